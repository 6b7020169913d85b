#include "x691/ASNType.h"

namespace x691 {

ASNType::ASNType(unsigned tagNumber, int tagClass, bool extensible)
    : extensible_(extensible), tagClass_(tagClass == DefaultTagClass ? ContextSpecific : tagClass),
      tagNumber_(tagNumber)
{
}

void ASNType::SetTag(unsigned tagNumber, int tagClass)
{
    tagNumber_ = tagNumber;
    if (tagClass != DefaultTagClass)
        tagClass_ = tagClass;
}

void ASNType::SetConstraints(int, int, int) {}

void ASNType::SetCharacterRange(int, int, int) {}

void ASNType::SetCharacterSet(int, const char*) {}

int ASNType::CompareKinds(const ASNType& other) const
{
    const int order = GetTypeName().compare(other.GetTypeName());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace x691
