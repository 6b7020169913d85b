#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace ctl {

// A first-in, first-out queue. It has no lock; its users guard it.
template <typename T>
class Queue {
public:
    virtual ~Queue() = default;

    void Push(const T& value) { items_.push_back(value); }
    void Push(T&& value) { items_.push_back(std::move(value)); }

    // Takes the front element into the output; leaves the output untouched and
    // returns false when the queue is empty.
    bool Pop(T& value)
    {
        if (items_.empty())
            return false;
        value = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    std::size_t Size() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }

protected:
    std::deque<T> items_;
};

}  // namespace ctl
