#include "x691/OwnedList.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace x691 {

void OwnedList::Regrow(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max() / sizeof(ASNType*))
        throw std::bad_alloc();
    // The pointers move as plain words.
    auto* items = static_cast<ASNType**>(std::realloc(items_, n * sizeof(ASNType*)));
    if (!items)
        throw std::bad_alloc();
    items_ = items;
    capacity_ = static_cast<std::uint32_t>(n);
}

void OwnedList::Release() noexcept
{
    ASNType** items = items_;
    const std::uint32_t size = size_;
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        delete items[i];
    std::free(items);
}

}  // namespace x691
