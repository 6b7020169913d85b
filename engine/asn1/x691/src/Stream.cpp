/*
 * Moves whole octets in and out of a buffer inherited from ctl::MemoryBuffer, at a position held
 * as an octet index plus the bits left in that octet. Writes step to an octet boundary, grow the
 * buffer with zeroed octets and then copy, while reads are clipped to the octets left.
 * CompleteEncoding ends a write: it cuts size to the octets used and sets the position to -1,
 * after which WriteOctets does nothing.
 */
#include "x691/Stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "h323trace/TraceHexDump.h"

namespace x691 {

Stream::Stream(const ctl::MemoryBuffer& source) : ctl::MemoryBuffer(source.data, source.size) {}

Stream::Stream(ctl::MemoryBuffer&& source) : ctl::MemoryBuffer(std::move(source)) {}

Stream::Stream(const void* octets, std::uint32_t length) : ctl::MemoryBuffer(octets, length) {}

void Stream::Grow(std::uint64_t n)
{
    if (n > UINT32_MAX) {
        MarkFailed();
        return;
    }
    if (n > capacity) {
        // Reserve grows to exactly what it is asked; asking for twice the
        // capacity keeps a long encoding from copying its buffer per octet.
        const std::uint64_t doubled = std::max<std::uint64_t>(2ull * capacity, 256);
        // With capacity 300 and n 301 this reserves 600; with capacity 0 and n 10 it reserves the
        // floor of 256.
        Reserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(n, doubled), UINT32_MAX)));
    }
    std::memset(data + size, 0, static_cast<std::size_t>(n - size));
    size = static_cast<std::uint32_t>(n);
}

void Stream::SetPosition(int position)
{
    position_ = position;
    bitsLeft_ = 8;
}

std::uint8_t Stream::ReadOctet()
{
    if (OctetsLeft() == 0)
        return 0;
    const std::uint8_t octet = data[position_];
    ++position_;
    bitsLeft_ = 8;
    return octet;
}

void Stream::WriteOctet(std::uint8_t octet)
{
    WriteOctets(&octet, 1);
}

std::uint32_t Stream::ReadOctets(ctl::MemoryBuffer& buffer, std::uint32_t n)
{
    if (n == 0)
        return 0;
    StepToOctetBoundary();
    n = std::min(n, OctetsLeft());
    if (n == 0)
        return 0;
    buffer.size = 0;
    buffer.Append(data + position_, n);
    position_ += static_cast<int>(n);
    return n;
}

void Stream::WriteOctets(const void* octets, std::uint32_t n)
{
    if (n == 0 || position_ < 0)
        return;
    StepToOctetBoundary();
    GrowTo(static_cast<std::uint64_t>(position_) + n);
    // Growth can be refused and leave size short of the end of this write, and the copy would then
    // run past the buffer.
    if (failed_ && size < static_cast<std::uint64_t>(position_) + n)
        return;
    std::memcpy(data + position_, octets, n);
    position_ += static_cast<int>(n);
}

void Stream::CompleteEncoding()
{
    if (position_ < 0)
        return;
    StepToOctetBoundary();
    GrowTo(static_cast<std::uint32_t>(position_));
    size = static_cast<std::uint32_t>(position_);
    position_ = -1;
}

void Stream::PrintTrace(ctl::String& output) const
{
    // The second number counts the bits used in the current octet, so 3.0 is the start of octet 3.
    output.Format("   size = %d, pos = %d.%d \r\n", static_cast<int>(size), position_, 8 - bitsLeft_);
    output += "   {";
    ctl::String dump;
    h323::TraceHexDump(dump, *this, 5);
    output += dump;
    output += "   }\r\n";
}

}  // namespace x691
