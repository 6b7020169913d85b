#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {

// The engine's growable byte container. It grows to exactly the size asked, never
// by a factor; writers that know the final size call Reserve first.
//
// The << operators write the field encoding of the binary protocols: numbers
// little-endian with no alignment, padding or type tags; texts with their NUL;
// GUIDs in memory order; nested buffers behind a 4-byte length.
//
// Users read data and size directly; setting size to 0 and calling Compact
// clears the buffer and frees its block.
class MemoryBuffer {
public:
    unsigned char* data = nullptr;  // absent while capacity is 0
    std::uint32_t capacity = 0;     // bytes allocated in the block
    std::uint32_t size = 0;         // bytes in use, from the start of the block

    MemoryBuffer() = default;
    MemoryBuffer(const void* bytes, std::uint32_t length);
    MemoryBuffer(const MemoryBuffer& other);
    MemoryBuffer(MemoryBuffer&& other) noexcept;
    virtual ~MemoryBuffer();

    // Assignment keeps this buffer's capacity when it is large enough.
    MemoryBuffer& operator=(const MemoryBuffer& other);
    MemoryBuffer& operator=(MemoryBuffer&& other) noexcept;

    // Makes capacity at least n; never shrinks.
    void Reserve(std::uint32_t n);
    // Reserve of n rounded up to the next multiple of 256.
    void ReserveRounded(std::uint32_t n);
    // Replaces the block by one of exactly size bytes, or frees it when size is 0.
    void Compact();
    // Appends the bytes; nothing when the length is 0 or no bytes are given.
    void Append(const void* bytes, std::uint32_t length);
    // Inserts the bytes before the position; at size it appends, beyond size it
    // changes nothing.
    void Insert(const void* bytes, std::uint32_t length, std::uint32_t position);
    // Removes up to length bytes at the position; a position beyond size changes
    // nothing.
    void Erase(std::uint32_t position, std::uint32_t length);

    MemoryBuffer& operator<<(char value);
    MemoryBuffer& operator<<(signed char value);
    MemoryBuffer& operator<<(unsigned char value);
    MemoryBuffer& operator<<(bool value);
    MemoryBuffer& operator<<(std::int16_t value);
    MemoryBuffer& operator<<(std::uint16_t value);
    MemoryBuffer& operator<<(std::int32_t value);
    MemoryBuffer& operator<<(std::uint32_t value);
    // Also an OLE date: the 8 bytes of the IEEE 754 value.
    MemoryBuffer& operator<<(double value);
    MemoryBuffer& operator<<(const String& text);
    MemoryBuffer& operator<<(const char* text);
    MemoryBuffer& operator<<(const GlobalUniqueId& id);
    MemoryBuffer& operator<<(const MemoryBuffer& nested);

    // Appends a hex dump of all size bytes to the text: full lines of 16 bytes
    // end in CR LF, a short last line does not.
    void HexDump(String& text) const;

private:
    void WriteLittleEndian(std::uint64_t value, unsigned byteCount);
};

}  // namespace ctl
