/*
 * Collects output in a heap buffer that grows as needed and keeps what was written; growth moves
 * the bytes, so pointers into the buffer do not survive a write that needs more room.
 */
#include "glimra/protocol/MemoryOutStream.h"

#include <cstring>
#include <limits>
#include <new>

namespace glimra {

MemoryOutStream::MemoryOutStream() : buffer_(std::make_unique_for_overwrite<uint8_t[]>(kInitialSize))
{
    ptr_ = buffer_.get();
    end_ = ptr_ + kInitialSize;
}

size_t MemoryOutStream::MakeRoom(size_t itemSize, size_t itemCount)
{
    size_t used = Length();
    size_t capacity = static_cast<size_t>(end_ - buffer_.get());
    // Divides so that the test itself cannot overflow; the sum and product below then fit.
    if (itemSize != 0 && itemCount > (std::numeric_limits<size_t>::max() - used) / itemSize) throw std::bad_alloc();
    size_t needed = used + itemSize * itemCount;
    // At least doubles: with 90 of 100 bytes used, 20 more give 200, while 300 more give 390.
    size_t newCapacity = needed > capacity * 2 ? needed : capacity * 2;
    auto bigger = std::make_unique_for_overwrite<uint8_t[]>(newCapacity);
    std::memcpy(bigger.get(), buffer_.get(), used);
    buffer_ = std::move(bigger);
    ptr_ = buffer_.get() + used;
    end_ = buffer_.get() + newCapacity;
    return itemCount;
}

void MemoryOutStream::Reserve(size_t capacity)
{
    if (capacity > static_cast<size_t>(end_ - buffer_.get())) MakeRoom(1, capacity - Length());
}

void MemoryOutStream::WriteBytes(const void* data, size_t length)
{
    if (length == 0) return;
    if (static_cast<size_t>(end_ - ptr_) < length) MakeRoom(length, 1);
    std::memcpy(ptr_, data, length);
    ptr_ += length;
}

}  // namespace glimra
