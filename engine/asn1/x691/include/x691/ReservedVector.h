#pragma once

#include <cstddef>
#include <utility>

#include "ctl/Vector.h"

namespace x691 {

// A vector of a value's items (characters, arcs) that makes room for a known
// number of items at once and moves without copying, so that decoding a value
// allocates its items once.
template <typename T>
class ReservedVector : public ctl::Vector<T> {
public:
    ReservedVector() = default;
    ReservedVector(const ctl::Vector<T>& items) : ctl::Vector<T>(items) {}
    ReservedVector(const ReservedVector& other) = default;
    ReservedVector(ReservedVector&& other) noexcept { this->items_.swap(other.items_); }
    ReservedVector& operator=(const ReservedVector& other) = default;
    ReservedVector& operator=(ReservedVector&& other) noexcept
    {
        this->items_.swap(other.items_);
        return *this;
    }
    ~ReservedVector() override = default;

    void Reserve(std::size_t n) { this->items_.reserve(n); }
    // Drops the items from n on.
    void Truncate(std::size_t n)
    {
        if (n < this->items_.size())
            this->items_.resize(n);
    }
    // Appends n value-initialised items and returns the first of them.
    T* Extend(std::size_t n)
    {
        const std::size_t at = this->items_.size();
        this->items_.resize(at + n);
        return this->items_.data() + at;
    }
};

}  // namespace x691
