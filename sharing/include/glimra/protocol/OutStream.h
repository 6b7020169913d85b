#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

// Buffered big-endian output. Writers ask with Check for room for whole items,
// write them in place at Ptr() and move on with Advance().
class OutStream {
public:
    virtual ~OutStream() = default;

    virtual void WriteBytes(const void* data, size_t length);
    // Bytes written since creation.
    virtual size_t Length() const = 0;
    // Passes the buffered bytes on; the base has nowhere to pass them.
    virtual void Flush() {}

    // Number of whole items (at most itemCount) that fit at once; makes room
    // first when not even one fits. The result is at least 1.
    size_t Check(size_t itemSize, size_t itemCount = 1)
    {
        size_t room = static_cast<size_t>(end_ - ptr_);
        if (room < itemSize) return MakeRoom(itemSize, itemCount);
        size_t items = room / itemSize;
        return items < itemCount ? items : itemCount;
    }

    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    // Writes `count` zero bytes.
    void Pad(size_t count);

    uint8_t* Ptr() { return ptr_; }
    uint8_t* End() { return end_; }
    void Advance(size_t count) { ptr_ += count; }

protected:
    virtual size_t MakeRoom(size_t itemSize, size_t itemCount) = 0;

    uint8_t* ptr_ = nullptr;
    uint8_t* end_ = nullptr;
};

}  // namespace glimra
