/*
 * Represents a truth value that prints as TRUE or FALSE and takes one octet of data. Encoding and
 * decoding are handed to the stream, which picks the method for this type.
 */
#include "x691/Boolean.h"

#include "x691/Stream.h"

namespace x691 {

ctl::String Boolean::GetTypeName() const
{
    return "Boolean";
}

void Boolean::Print(ctl::String& output) const
{
    output = value_ == 1 ? "TRUE" : "FALSE";
}

std::uint32_t Boolean::GetDataLength() const
{
    return 1;
}

ASNType* Boolean::Clone() const
{
    return new Boolean(*this);
}

int Boolean::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Boolean*>(&other);
    if (!that)
        return CompareKinds(other);
    if (GetValue() == that->GetValue())
        return 0;
    // The two differ here, so exactly one is true, and FALSE sorts before TRUE.
    return GetValue() ? 1 : -1;
}

bool Boolean::Decode(Stream& stream)
{
    return stream.DecodeBoolean(*this);
}

void Boolean::Encode(Stream& stream)
{
    stream.EncodeBoolean(*this);
}

}  // namespace x691
