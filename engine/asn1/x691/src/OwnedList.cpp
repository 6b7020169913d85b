#include "x691/OwnedList.h"

#include <cstring>
#include <limits>
#include <new>

namespace x691 {

// The pointer arrays come from the same per-thread free lists as the values:
// a decoding makes and drops one for each list it fills.
void OwnedList::Regrow(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max() / sizeof(ASNType*))
        throw std::bad_alloc();
    auto* items = static_cast<ASNType**>(ASNType::operator new(n * sizeof(ASNType*)));
    if (size_ != 0)
        std::memcpy(items, items_, size_ * sizeof(ASNType*));
    if (items_)
        ASNType::operator delete(items_, capacity_ * sizeof(ASNType*));
    items_ = items;
    capacity_ = static_cast<std::uint32_t>(n);
}

void OwnedList::Release() noexcept
{
    ASNType** items = items_;
    const std::uint32_t size = size_;
    const std::uint32_t capacity = capacity_;
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        delete items[i];
    ASNType::operator delete(items, capacity * sizeof(ASNType*));
}

}  // namespace x691
