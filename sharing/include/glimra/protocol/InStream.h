#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra {

// Buffered big-endian input. Readers ask with Check how many whole items are
// buffered, then read them in place from Ptr() and move on with Advance().
class InStream {
public:
    virtual ~InStream() = default;

    virtual void ReadBytes(void* destination, size_t length);
    // Bytes consumed since creation.
    virtual size_t Position() const = 0;
    // True while unread bytes are buffered.
    virtual bool DataAvailable() const { return ptr_ < end_; }

    // Number of whole items (at most itemCount) buffered. When not even one
    // item is buffered it refills first; with `wait` set the result is at
    // least 1 or an exception is thrown, without it 0 means "not arrived yet".
    size_t Check(size_t itemSize, size_t itemCount = 1, bool wait = true)
    {
        size_t buffered = static_cast<size_t>(end_ - ptr_);
        if (buffered < itemSize) return Refill(itemSize, itemCount, wait);
        size_t items = buffered / itemSize;
        return items < itemCount ? items : itemCount;
    }

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    int32_t ReadS32() { return static_cast<int32_t>(ReadU32()); }
    void Skip(size_t count);
    // U32 length, then that many bytes. Lengths above 65535 are refused.
    std::string ReadString();

    const uint8_t* Ptr() const { return ptr_; }
    const uint8_t* End() const { return end_; }
    void Advance(size_t count) { ptr_ += count; }

    static constexpr uint32_t kMaxStringLength = 65535;

protected:
    // Makes room, reads more and returns the number of whole items buffered,
    // as Check describes.
    virtual size_t Refill(size_t itemSize, size_t itemCount, bool wait) = 0;

    // Moves the unread bytes to `start` of the stream's buffer and returns how
    // many consumed bytes that dropped from it.
    size_t MoveUnreadTo(uint8_t* start);

    const uint8_t* ptr_ = nullptr;
    const uint8_t* end_ = nullptr;

private:
    // Makes `size` bytes readable in place, waiting for them.
    void Require(size_t size);
};

}  // namespace glimra
