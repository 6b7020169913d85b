/*
 * Holds an enumerated value as an unsigned number, together with the highest value of its
 * extension root and a table of names for printing. Comparison goes by the number alone; coding is
 * left to the stream.
 */
#include "x691/Enumeration.h"

#include "OctetCounts.h"
#include "x691/Stream.h"

namespace x691 {

Enumeration::Enumeration(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t highestRootValue,
                         const char* names)
    : ASNType(tagNumber, tagClass, extensible), highestRoot_(highestRootValue), names_(names)
{
}

ctl::String Enumeration::GetTypeName() const
{
    return "Enumeration";
}

void Enumeration::Print(ctl::String& output) const
{
    // Find puts the name straight into output. A value without a name prints as its number, such
    // as "<7>".
    if (!names_.Map().Find(value_, output))
        output.Format("<%u>", value_);
}

std::uint32_t Enumeration::GetDataLength() const
{
    return SignedOctets(static_cast<std::int32_t>(value_));
}

ASNType* Enumeration::Clone() const
{
    return new Enumeration(*this);
}

int Enumeration::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Enumeration*>(&other);
    if (!that)
        return CompareKinds(other);
    // Comparing instead of subtracting avoids the wrap of an unsigned difference.
    return value_ < that->value_ ? -1 : (value_ > that->value_ ? 1 : 0);
}

bool Enumeration::Decode(Stream& stream)
{
    return stream.DecodeEnumeration(*this);
}

void Enumeration::Encode(Stream& stream)
{
    stream.EncodeEnumeration(*this);
}

}  // namespace x691
