/*
 * A value without content: it has a data length of 0, and coding it is left wholly to the stream.
 */
#include "x691/Null.h"

#include "x691/Stream.h"

namespace x691 {

ctl::String Null::GetTypeName() const
{
    return "Null";
}

void Null::Print(ctl::String& output) const
{
    output = "<<null>>";
}

std::uint32_t Null::GetDataLength() const
{
    return 0;
}

ASNType* Null::Clone() const
{
    return new Null(*this);
}

int Null::Compare(const ASNType& other) const
{
    // Nulls carry nothing to tell them apart, so two are equal.
    return dynamic_cast<const Null*>(&other) ? 0 : CompareKinds(other);
}

bool Null::Decode(Stream& stream)
{
    return stream.DecodeNull(*this);
}

void Null::Encode(Stream& stream)
{
    stream.EncodeNull(*this);
}

}  // namespace x691
