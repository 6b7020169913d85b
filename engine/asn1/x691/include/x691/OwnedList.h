#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "x691/ASNType.h"

namespace x691 {

// Values owned in order: the elements of a SEQUENCE OF, the kept additions of
// a SEQUENCE. A message holds dozens of such lists, nearly all empty, so an
// empty list is one null pointer and two counts, and dropping it is one test.
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    OwnedList(OwnedList&& other) noexcept { Swap(other); }
    // Takes the other list's values; this list's go with the other list.
    OwnedList& operator=(OwnedList&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~OwnedList()
    {
        if (items_)
            Release();
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ASNType* operator[](std::size_t index) const { return items_[index]; }
    ASNType* back() const { return items_[size_ - 1]; }
    ASNType* const* begin() const { return items_; }
    ASNType* const* end() const { return items_ + size_; }

    // Makes room for n values in all.
    void reserve(std::size_t n)
    {
        if (n > capacity_)
            Regrow(n);
    }
    void push_back(std::unique_ptr<ASNType> value)
    {
        if (size_ == capacity_)
            Regrow(capacity_ < 4 ? 4 : 2 * static_cast<std::size_t>(capacity_));
        items_[size_++] = value.release();
    }
    // Takes a value that the list then owns (a clone, for instance).
    void emplace_back(ASNType* value) { push_back(std::unique_ptr<ASNType>(value)); }
    // Deletes the values and frees the room.
    void clear()
    {
        if (items_)
            Release();
    }

private:
    void Swap(OwnedList& other) noexcept
    {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    void Regrow(std::size_t n);
    void Release() noexcept;

    ASNType** items_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

}  // namespace x691
