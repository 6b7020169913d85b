/*
 * Decodes big-endian integers, raw bytes and strings from the buffered bytes between ptr_ and
 * end_. Each read first asks Check for the bytes it needs, which may wait for more, and only then
 * moves ptr_; when none come, it throws. ReadBytes and Skip work in pieces, so they can cover more
 * than the buffer holds.
 */
#include "glimra/protocol/InStream.h"

#include <cstring>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

void InStream::Require(size_t size)
{
    // Every concrete stream throws when a waiting refill cannot deliver; this
    // keeps a reader from ever taking bytes that are not buffered.
    if (Check(size, 1, true) == 0) throw CriticalException(kReceiveFailed);
}

size_t InStream::MoveUnreadTo(uint8_t* start)
{
    size_t consumed = static_cast<size_t>(ptr_ - start);
    size_t unread = static_cast<size_t>(end_ - ptr_);
    // The two ranges may overlap, hence memmove. With 10 bytes buffered and 7 of them read, 3 move
    // to the start and 7 is returned.
    std::memmove(start, ptr_, unread);
    ptr_ = start;
    end_ = start + unread;
    return consumed;
}

void InStream::ReadBytes(void* destination, size_t length)
{
    auto* out = static_cast<uint8_t*>(destination);
    while (length > 0) {
        size_t n = Check(1, length, true);
        if (n == 0) throw CriticalException(kReceiveFailed);
        std::memcpy(out, ptr_, n);
        ptr_ += n;
        out += n;
        length -= n;
    }
}

uint8_t InStream::ReadU8()
{
    Require(1);
    return *ptr_++;
}

uint16_t InStream::ReadU16()
{
    Require(2);
    uint16_t value = static_cast<uint16_t>(ptr_[0] << 8 | ptr_[1]);
    ptr_ += 2;
    return value;
}

uint32_t InStream::ReadU32()
{
    Require(4);
    uint32_t value = static_cast<uint32_t>(ptr_[0]) << 24 | static_cast<uint32_t>(ptr_[1]) << 16 |
                     static_cast<uint32_t>(ptr_[2]) << 8 | static_cast<uint32_t>(ptr_[3]);
    ptr_ += 4;
    return value;
}

void InStream::Skip(size_t count)
{
    while (count > 0) {
        size_t n = Check(1, count, true);
        if (n == 0) throw CriticalException(kReceiveFailed);
        ptr_ += n;
        count -= n;
    }
}

std::string InStream::ReadString()
{
    uint32_t length = ReadU32();
    // Tested before the string is allocated, as the peer chooses the length.
    if (length > kMaxStringLength) throw GlimraException(kStringTooLongCategory, 0);
    std::string text(length, '\0');
    ReadBytes(text.data(), length);
    return text;
}

}  // namespace glimra
