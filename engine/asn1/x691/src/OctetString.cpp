/*
 * Holds a run of octets, which may itself be the complete encoding of another value. The SetValue
 * overloads apply the size constraint when a value is stored, and assignment goes through them.
 * EncodeSubType and DecodeSubType wrap and unwrap a nested value through a PER stream of their
 * own, apart from the stream that codes this object.
 */
#include "x691/OctetString.h"

#include <algorithm>
#include <cstring>

#include "h323trace/TraceHexDump.h"
#include "x691/PERStream.h"

namespace x691 {

OctetString::OctetString(const char* data, std::uint32_t length) : ASNConstrainedType(4, Universal)
{
    // A length of 0 means zero-terminated text, so data with zero octets inside needs its length
    // given. The constraint is not applied here.
    if (data)
        value_.Append(data, length == 0 ? static_cast<std::uint32_t>(std::strlen(data)) : length);
}

void OctetString::SetValue(const void* data, std::uint32_t length)
{
    // Sizes outside the root of an extensible constraint are coded as
    // extensions, so only a constraint without "..." cuts the value.
    if (constraintType_ != ExtendableConstraint)
        length = std::min(length, static_cast<std::uint32_t>(upperBound_));
    value_.size = 0;
    value_.Append(data, length);
}

void OctetString::SetValue(const ctl::MemoryBuffer& buffer)
{
    // The size is widened to 64 bits so that it compares correctly with a signed lower bound. A
    // buffer that is too short is not padded: the overload called here can cut but not lengthen.
    if (constraintType_ != ExtendableConstraint && (buffer.size > static_cast<std::uint32_t>(upperBound_) ||
                                                    static_cast<std::int64_t>(buffer.size) < lowerBound_)) {
        SetValue(buffer.data, buffer.size);
        return;
    }
    value_ = buffer;
}

void OctetString::SetValue(const char* text)
{
    // Null leaves the present value as it is.
    if (text)
        SetValue(text, static_cast<std::uint32_t>(std::strlen(text)));
}

OctetString& OctetString::operator=(const ctl::MemoryBuffer& buffer)
{
    SetValue(buffer);
    return *this;
}

bool OctetString::EncodeSubType(ASNType& value)
{
    PERStream stream(true);
    value.Encode(stream);
    // The encoding must be completed before its octets are copied. They are stored even if the
    // stream failed, so the result has to be checked.
    stream.CompleteEncoding();
    SetValue(static_cast<const ctl::MemoryBuffer&>(stream));
    return !stream.Failed();
}

bool OctetString::DecodeSubType(ASNType& value) const
{
    // The aligned variant must match the one EncodeSubType writes.
    PERStream stream(value_, true);
    return value.Decode(stream);
}

ctl::String OctetString::GetTypeName() const
{
    return "Octet String";
}

void OctetString::Print(ctl::String& output) const
{
    output.Format("%d octets\r\n", static_cast<int>(value_.size));
    output += "   {";
    ctl::String dump;
    h323::TraceHexDump(dump, value_, 5);
    output += dump;
    output += "   }";
}

std::uint32_t OctetString::GetDataLength() const
{
    return value_.size;
}

ASNType* OctetString::Clone() const
{
    return new OctetString(*this);
}

int OctetString::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const OctetString*>(&other);
    if (!that)
        return CompareKinds(other);
    const std::uint32_t common = std::min(value_.size, that->value_.size);
    // An empty value may have no storage, so memcmp is skipped when there is nothing to compare.
    const int order = common == 0 ? 0 : std::memcmp(value_.data, that->value_.data, common);
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (value_.size == that->value_.size)
        return 0;
    // With equal leading octets the shorter string sorts first: 12 comes before 12 00.
    return value_.size < that->value_.size ? -1 : 1;
}

bool OctetString::Decode(Stream& stream)
{
    return stream.DecodeOctetString(*this);
}

void OctetString::Encode(Stream& stream)
{
    stream.EncodeOctetString(*this);
}

}  // namespace x691
