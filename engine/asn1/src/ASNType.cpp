/*
 * Supplies the defaults that value types inherit: setters for constraints that do nothing, a full
 * BER length built on GetDataLength, and an order by type name for values of different kinds.
 */
#include "x691/ASNType.h"

#include "x691/BERStream.h"

namespace x691 {

void ASNType::SetTag(unsigned tagNumber, int tagClass)
{
    // The number is replaced in any case, while DefaultTagClass leaves the class as it was.
    tagNumber_ = tagNumber;
    if (tagClass != DefaultTagClass)
        tagClass_ = tagClass;
}

void ASNType::SetConstraints(int, int, int) {}

void ASNType::SetCharacterRange(int, int, int) {}

void ASNType::SetCharacterSet(int, const char*) {}

std::uint32_t ASNType::GetObjectLength() const
{
    const std::uint32_t length = GetDataLength();
    return BERStream::IdentifierOctets(tagNumber_) + BERStream::LengthOctets(length) + length;
}

int ASNType::CompareKinds(const ASNType& other) const
{
    const int order = GetTypeName().compare(other.GetTypeName());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace x691
