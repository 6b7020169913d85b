#pragma once

#include <cstddef>
#include <list>
#include <utility>

namespace ctl {

// A doubly linked list in insertion order with its element count. Pointer
// elements are not deleted by the list.
template <typename T>
class List {
public:
    virtual ~List() = default;

    void Add(const T& value) { items_.push_back(value); }
    void Add(T&& value) { items_.push_back(std::move(value)); }
    std::size_t Count() const { return items_.size(); }
    void RemoveAll() { items_.clear(); }

    // Iteration from the first element in insertion order.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    std::list<T> items_;
};

}  // namespace ctl
