/*
 * Encodes integers in big-endian order, raw bytes and zero padding into the space between ptr_ and
 * end_. Each write calls Check first, which makes room when there is too little, and then moves
 * ptr_.
 */
#include "glimra/protocol/OutStream.h"

#include <cstring>

namespace glimra {

void OutStream::WriteBytes(const void* data, size_t length)
{
    const auto* in = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // May grant less than asked, so the copy goes on in pieces until all is taken.
        size_t n = Check(1, length);
        std::memcpy(ptr_, in, n);
        ptr_ += n;
        in += n;
        length -= n;
    }
}

void OutStream::WriteU8(uint8_t value)
{
    Check(1);
    *ptr_++ = value;
}

void OutStream::WriteU16(uint16_t value)
{
    Check(2);
    *ptr_++ = static_cast<uint8_t>(value >> 8);
    *ptr_++ = static_cast<uint8_t>(value);
}

void OutStream::WriteU32(uint32_t value)
{
    Check(4);
    *ptr_++ = static_cast<uint8_t>(value >> 24);
    *ptr_++ = static_cast<uint8_t>(value >> 16);
    *ptr_++ = static_cast<uint8_t>(value >> 8);
    *ptr_++ = static_cast<uint8_t>(value);
}

void OutStream::Pad(size_t count)
{
    while (count > 0) {
        size_t n = Check(1, count);
        std::memset(ptr_, 0, n);
        ptr_ += n;
        count -= n;
    }
}

}  // namespace glimra
