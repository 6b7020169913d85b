#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace ctl {

// A dynamic array in insertion order, indexed from 0. Pointer elements are not
// deleted by the vector; their owners delete them.
template <typename T>
class Vector {
public:
    virtual ~Vector() = default;

    void Add(const T& value) { items_.push_back(value); }
    void Add(T&& value) { items_.push_back(std::move(value)); }
    std::size_t Size() const { return items_.size(); }
    void RemoveAll() { items_.clear(); }

    T& operator[](std::size_t index) { return items_[index]; }
    const T& operator[](std::size_t index) const { return items_[index]; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    std::vector<T> items_;
};

}  // namespace ctl
