/*
 * Keeps a growable run of bytes and writes values into it in a fixed little-endian form. The
 * stream operators end in WriteLittleEndian or Append, which add at the end and move size forward;
 * Append gets more room through Reserve. Bytes up to size are content, and those up to capacity
 * are spare room. Each block belongs to one buffer, and growing or compacting may move it, so
 * pointers into data do not outlast such a call.
 */
#include "ctl/MemoryBuffer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "ctl/ThreadBlocks.h"

namespace ctl {

namespace {

// Small blocks (most of a message's fields) come from the thread's kept
// blocks; larger ones from the allocator.
unsigned char* NewBlock(std::uint32_t n)
{
    if (n <= blocks::kListedUpTo)
        return static_cast<unsigned char*>(blocks::Take(n));
    return static_cast<unsigned char*>(::operator new(n));
}

// The length must be the one NewBlock was given, because it alone decides where the block goes
// back to. This is why capacity has to hold exactly the requested length.
void DeleteBlock(unsigned char* block, std::uint32_t n) noexcept
{
    if (n <= blocks::kListedUpTo)
        blocks::Give(block, n);
    else
        ::operator delete(block);
}

std::uint32_t CheckedSum(std::uint32_t a, std::uint32_t b)
{
    // Compared by subtraction, since a + b could wrap before it was tested. A sum of exactly
    // 4294967295 still passes.
    if (b > std::numeric_limits<std::uint32_t>::max() - a)
        throw std::length_error("ctl::MemoryBuffer larger than 4 GiB");
    return a + b;
}

}  // namespace

MemoryBuffer::MemoryBuffer(const void* bytes, std::uint32_t length)
{
    if (length != 0 && bytes) {
        Reserve(length);
        std::memcpy(data, bytes, length);
        size = length;
    }
}

MemoryBuffer::MemoryBuffer(const MemoryBuffer& other)
{
    // The copy gets a block as large as the source's, spare room included, whereas copy assignment
    // asks only for the bytes in use.
    if (other.capacity != 0) {
        data = NewBlock(other.capacity);
        std::memcpy(data, other.data, other.capacity);
        capacity = other.capacity;
        size = other.size;
    }
}

MemoryBuffer::MemoryBuffer(MemoryBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      capacity(std::exchange(other.capacity, 0)),
      size(std::exchange(other.size, 0))
{
}

// Most buffers of a decoded message are empty (its absent fields): they hold
// no block and return nothing.
MemoryBuffer::~MemoryBuffer()
{
    if (data)
        DeleteBlock(data, capacity);
}

MemoryBuffer& MemoryBuffer::operator=(const MemoryBuffer& other)
{
    if (this != &other) {
        // Reserving comes first: if the allocation throws, the old content is still whole. After
        // it the Append fits and does not allocate. A larger block already held is kept.
        Reserve(other.size);
        size = 0;
        Append(other.data, other.size);
    }
    return *this;
}

MemoryBuffer& MemoryBuffer::operator=(MemoryBuffer&& other) noexcept
{
    if (this != &other) {
        DeleteBlock(data, capacity);
        data = std::exchange(other.data, nullptr);
        capacity = std::exchange(other.capacity, 0);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

void MemoryBuffer::Reserve(std::uint32_t n)
{
    // Never shrinks, and grows to exactly n with no extra. Many small appends therefore move the
    // block each time unless the room is reserved beforehand.
    if (n == 0 || n <= capacity)
        return;
    auto* block = NewBlock(n);
    // With size 0 nothing is carried over, so bytes placed in the spare room are lost unless size
    // already covers some content.
    if (size > 0)
        std::memcpy(block, data, capacity);
    DeleteBlock(data, capacity);
    data = block;
    capacity = n;
}

void MemoryBuffer::ReserveRounded(std::uint32_t n)
{
    // Rounds up to a multiple of 256: for 300 the rest is 44, so 212 is added and 512 reserved.
    // 256 stays 256, and 0 reserves nothing.
    const std::uint32_t rest = n % 256;
    Reserve(rest == 0 ? n : CheckedSum(n, 256 - rest));
}

void MemoryBuffer::Compact()
{
    // An empty buffer gives its block back altogether, returning to the state without a block.
    if (size == 0) {
        DeleteBlock(data, capacity);
        data = nullptr;
        capacity = 0;
        return;
    }
    if (size == capacity)
        return;
    auto* block = NewBlock(size);
    std::memcpy(block, data, size);
    DeleteBlock(data, capacity);
    data = block;
    capacity = size;
}

void MemoryBuffer::Append(const void* bytes, std::uint32_t length)
{
    if (length == 0 || !bytes)
        return;
    // Checked before anything changes, so a length_error leaves the buffer as it was.
    const std::uint32_t needed = CheckedSum(size, length);
    const auto* source = static_cast<const unsigned char*>(bytes);
    if (needed > capacity) {
        // The bytes may come from this very buffer; keep them across the move.
        if (data && source >= data && source < data + capacity) {
            // Reserve frees the old block, and source would then point into freed memory.
            const MemoryBuffer copy(source, length);
            Reserve(needed);
            std::memcpy(data + size, copy.data, length);
            size = needed;
            return;
        }
        Reserve(needed);
    }
    std::memmove(data + size, source, length);
    size = needed;
}

void MemoryBuffer::Insert(const void* bytes, std::uint32_t length, std::uint32_t position)
{
    // The end is a valid position and means Append; anything beyond it is ignored without an
    // error.
    if (position == size) {
        Append(bytes, length);
        return;
    }
    if (position > size || length == 0 || !bytes)
        return;
    // The result is put together in a second buffer, so bytes may point into this one: it stays
    // unchanged until the final assignment. Inserting "XY" at 2 into "abcde" joins "ab", "XY" and
    // "cde".
    MemoryBuffer joined;
    joined.Reserve(CheckedSum(size, length));
    joined.Append(data, position);
    joined.Append(bytes, length);
    joined.Append(data + position, size - position);
    *this = joined;
}

void MemoryBuffer::Erase(std::uint32_t position, std::uint32_t length)
{
    if (position > size)
        return;
    // A length past the end is cut to what is there. With size 10, position 7 and length 100 it
    // becomes 3, and size ends at 7. Subtracting avoids the overflow that position + length could
    // have.
    if (length > size - position)
        length = size - position;
    if (length == 0)
        return;
    std::memmove(data + position, data + position + length, size - position - length);
    size -= length;
}

// Writes the low byteCount bytes of value, lowest first: 0x1234 with a count of 2 gives 34 12. The
// count must not exceed 8, the width of the value and of the local array.
void MemoryBuffer::WriteLittleEndian(std::uint64_t value, unsigned byteCount)
{
    // A field that fits is written in place: the writers of a frame reserve its
    // length first, and then every field is a few stores.
    if (capacity - size >= byteCount) {
        for (unsigned i = 0; i < byteCount; ++i)
            data[size + i] = static_cast<unsigned char>(value >> (8 * i));
        size += byteCount;
        return;
    }
    unsigned char bytes[8];
    for (unsigned i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    Append(bytes, byteCount);
}

MemoryBuffer& MemoryBuffer::operator<<(char value)
{
    WriteLittleEndian(static_cast<unsigned char>(value), 1);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(signed char value)
{
    WriteLittleEndian(static_cast<unsigned char>(value), 1);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(unsigned char value)
{
    WriteLittleEndian(value, 1);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(bool value)
{
    WriteLittleEndian(value ? 1 : 0, 1);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(std::int16_t value)
{
    WriteLittleEndian(static_cast<std::uint16_t>(value), 2);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(std::uint16_t value)
{
    WriteLittleEndian(value, 2);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(std::int32_t value)
{
    WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(std::uint32_t value)
{
    WriteLittleEndian(value, 4);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(double value)
{
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    // The bit pattern is copied, not converted, so each double reads back exactly. 1.0 becomes six
    // zero bytes followed by F0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 8);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(const String& text)
{
    // The closing NUL is written as well and marks the end for a reader, as no length goes in
    // front: "ab" takes 3 bytes, an empty text 1.
    Append(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(const char* text)
{
    if (!text)
        text = "";
    Append(text, static_cast<std::uint32_t>(std::strlen(text) + 1));
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(const GlobalUniqueId& id)
{
    // The three integer fields are written low byte first, while Data4 is a byte array and keeps
    // its stored order.
    WriteLittleEndian(id.Data1, 4);
    WriteLittleEndian(id.Data2, 2);
    WriteLittleEndian(id.Data3, 2);
    Append(id.Data4, sizeof id.Data4);
    return *this;
}

MemoryBuffer& MemoryBuffer::operator<<(const MemoryBuffer& nested)
{
    // Writing the length prefix changes size, which would be nested.size too. A buffer of 3 bytes
    // would announce 3 and then append 7, so a copy is taken first.
    if (&nested == this) {
        const MemoryBuffer copy(nested);
        return *this << copy;
    }
    WriteLittleEndian(nested.size, 4);
    Append(nested.data, nested.size);
    return *this;
}

void MemoryBuffer::HexDump(String& text) const
{
    constexpr std::uint32_t LineBytes = 16;
    for (std::uint32_t offset = 0; offset < size; offset += LineBytes) {
        const std::uint32_t count = size - offset < LineBytes ? size - offset : LineBytes;
        // Tab, offset, 16 places of 3 characters with two extra blanks, 16
        // characters, CR LF, NUL: 85 at most with an offset of 8 digits.
        char line[96];
        int used = std::snprintf(line, sizeof line, "\t%06X  ", static_cast<unsigned>(offset));
        for (std::uint32_t i = 0; i < LineBytes; ++i) {
            if (i < count)
                used += std::snprintf(line + used, sizeof line - used, "%02X ", data[offset + i]);
            else
                used += std::snprintf(line + used, sizeof line - used, "   ");
            // An extra blank follows the 8th and the 16th place. Missing bytes are filled with
            // blanks, so the characters of a short last line still start in the same column.
            if (i == 7 || i == 15)
                line[used++] = ' ';
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char c = data[offset + i];
            line[used++] = (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
        }
        // Only a full line gets a line end: 20 bytes give one line with CR LF and a second one of
        // 4 bytes without it.
        if (count == LineBytes) {
            line[used++] = '\r';
            line[used++] = '\n';
        }
        text.append(line, static_cast<std::size_t>(used));
    }
}

}  // namespace ctl
