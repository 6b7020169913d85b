#include "x691/ASNType.h"

#include <new>

#include "ctl/ThreadBlocks.h"

#include "x691/BERStream.h"

namespace x691 {

// Values are made and dropped by the thousand for each message: their blocks
// come from the thread's kept blocks.
void* ASNType::operator new(std::size_t size)
{
    return ctl::blocks::Take(size);
}

void ASNType::operator delete(void* block, std::size_t size) noexcept
{
    ctl::blocks::Give(block, size);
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
