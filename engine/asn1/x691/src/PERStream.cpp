#include "x691/PERStream.h"

#include <bit>
#include <cstring>
#include <utility>

#include "OctetCounts.h"
#include "x691/ASNType.h"

namespace x691 {

unsigned BitsForRange(std::uint32_t n)
{
    if (n == 0)
        return 32;
    return static_cast<unsigned>(std::bit_width(n - 1));
}

PERStream::PERStream(bool aligned) : aligned_(aligned)
{
    packed_ = true;
}

PERStream::PERStream(const ctl::MemoryBuffer& source, bool aligned) : Stream(source), aligned_(aligned)
{
    packed_ = true;
}

PERStream::PERStream(ctl::MemoryBuffer&& source, bool aligned) : Stream(std::move(source)), aligned_(aligned)
{
    packed_ = true;
}

PERStream::PERStream(const void* octets, std::uint32_t length, bool aligned)
    : Stream(octets, length), aligned_(aligned)
{
    packed_ = true;
}

bool PERStream::ReadBitsAnyWidth(unsigned n, std::uint32_t* value)
{
    if (n > 32 || n > AvailableBits())
        return false;
    if (n == 0) {
        *value = 0;
        return true;
    }
    // The field and the used bits before it span at most five octets, all
    // present (checked above); they are read as one number.
    const unsigned total = 8 - static_cast<unsigned>(bitsLeft_) + n;
    const unsigned octets = (total + 7) / 8;
    std::uint64_t window = 0;
    for (unsigned i = 0; i < octets; ++i)
        window = (window << 8) | data[position_ + static_cast<int>(i)];
    window >>= 8 * octets - total;
    *value = static_cast<std::uint32_t>(window & ((std::uint64_t{1} << n) - 1));
    position_ += static_cast<int>(total / 8);
    bitsLeft_ = 8 - static_cast<int>(total % 8);
    return true;
}

void PERStream::WriteBitsAnyWidth(std::uint32_t value, unsigned n)
{
    if (n == 0 || position_ < 0)
        return;
    if (n > 32)
        n = 32;
    // Every octet the field touches, zero-filled.
    const std::uint64_t beyond = n > static_cast<unsigned>(bitsLeft_) ? n - bitsLeft_ : 0;
    GrowTo(static_cast<std::uint64_t>(position_) + 1 + (beyond + 7) / 8);
    if (failed_ && size <= static_cast<std::uint32_t>(position_) + (beyond + 7) / 8)
        return;
    const std::uint64_t bits = n == 32 ? value : (value & ((1u << n) - 1));
    // The used bits of the current octet and the field, at most 39 bits, as
    // one number whose octets are or-ed into place.
    const unsigned total = 8 - static_cast<unsigned>(bitsLeft_) + n;
    const unsigned octets = (total + 7) / 8;
    const std::uint64_t window = bits << (8 * octets - total);
    for (unsigned i = 0; i < octets; ++i)
        data[position_ + static_cast<int>(i)] |= static_cast<std::uint8_t>(window >> (8 * (octets - 1 - i)));
    position_ += static_cast<int>(total / 8);
    bitsLeft_ = 8 - static_cast<int>(total % 8);
}

void PERStream::WriteOctetField(const std::uint8_t* octets, std::uint32_t n)
{
    if (bitsLeft_ == 8) {
        WriteOctets(octets, n);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        WriteBits(octets[i], 8);
}

bool PERStream::ReadOctetField(std::uint8_t* octets, std::uint32_t n)
{
    if (8ull * n > AvailableBits())
        return false;
    if (bitsLeft_ == 8) {
        if (n != 0)
            std::memcpy(octets, data + position_, n);
        position_ += static_cast<int>(n);
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t octet = 0;
        ReadBits(8, &octet);
        octets[i] = static_cast<std::uint8_t>(octet);
    }
    return true;
}

// Constrained whole number, X.691 10.5. On an ALIGNED stream a range up to 255
// is a bit-field, 256 one aligned octet, up to 65536 two aligned octets, and a
// larger range an octet count (1 to 4, as a bit-field) and that many octets.
void PERStream::EncodeConstrainedNumberAnyRange(std::uint32_t value, int lower, int upper)
{
    const std::uint32_t offset = value - static_cast<std::uint32_t>(lower);
    const std::uint32_t span = static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower);
    if (offset > span) {
        MarkFailed();
        return;
    }
    if (span == 0)
        return;
    const std::uint32_t range = span + 1;  // 0 for the full 32-bit range
    unsigned bits = BitsForRange(range);
    if (aligned_ && (range == 0 || range > 255)) {
        if (range == 0 || range > 65536) {
            const unsigned octets = UnsignedOctets(offset);
            const unsigned maxOctets = (bits + 7) / 8;
            EncodeConstrainedNumber(octets, 1, static_cast<int>(maxOctets));
            bits = 8 * octets;
        } else {
            bits = range > 256 ? 16 : 8;
        }
        AlignForWrite();
    }
    WriteBits(offset, bits);
}

int PERStream::DecodeConstrainedNumberAnyRange(int lower, int upper, std::uint32_t* value)
{
    const std::uint32_t span = static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower);
    if (span == 0) {
        *value = static_cast<std::uint32_t>(lower);
        return 0;
    }
    const std::uint32_t range = span + 1;
    unsigned bits = BitsForRange(range);
    if (aligned_ && (range == 0 || range > 255)) {
        if (range == 0 || range > 65536) {
            std::uint32_t octets = 0;
            if (DecodeConstrainedNumber(1, static_cast<int>((bits + 7) / 8), &octets) != 0)
                return -1;
            bits = 8 * octets;
        } else {
            bits = range > 256 ? 16 : 8;
        }
        AlignForRead();
    }
    std::uint32_t offset = 0;
    if (!ReadBits(bits, &offset) || offset > span)
        return -1;
    *value = static_cast<std::uint32_t>(lower) + offset;
    return 0;
}

void PERStream::WriteUnboundedLength(std::uint32_t n)
{
    AlignForWrite();
    if (n < 128)
        WriteBits(n, 8);
    else
        WriteBits(0x8000 | n, 16);
}

void PERStream::WriteFragmentPrefix(std::uint32_t m)
{
    AlignForWrite();
    WriteBits(0xC0 | m, 8);
}

bool PERStream::ReadUnboundedLength(std::uint32_t* n, bool* more)
{
    AlignForRead();
    std::uint32_t first = 0;
    if (!ReadBits(8, &first))
        return false;
    *more = false;
    if ((first & 0x80) == 0) {
        *n = first;
        return true;
    }
    if ((first & 0x40) == 0) {
        std::uint32_t second = 0;
        if (!ReadBits(8, &second))
            return false;
        *n = ((first & 0x3F) << 8) | second;
        return true;
    }
    const std::uint32_t units = first & 0x3F;
    if (units < 1 || units > 4)
        return false;
    *n = units * kFragmentUnit;
    *more = true;
    return true;
}

// Length determinant, X.691 10.9: below an upper bound of 64K a constrained
// whole number (nothing at all for a fixed length); otherwise the unbounded
// form, one octet below 128, two octets below 16384.
void PERStream::EncodeLength(std::uint32_t length, int lower, int upper)
{
    if (static_cast<std::uint32_t>(upper) < 65536) {
        EncodeConstrainedNumber(length, lower, upper);
        return;
    }
    if (length >= kFragmentUnit || length < static_cast<std::uint32_t>(lower < 0 ? 0 : lower)) {
        MarkFailed();
        return;
    }
    WriteUnboundedLength(length);
}

int PERStream::DecodeLength(int lower, int upper, std::uint32_t* length)
{
    if (static_cast<std::uint32_t>(upper) < 65536)
        return DecodeConstrainedNumber(lower, upper, length);
    std::uint32_t n = 0;
    bool more = false;
    if (!ReadUnboundedLength(&n, &more) || more)
        return -1;
    if (n < static_cast<std::uint32_t>(lower < 0 ? 0 : lower) ||
        (upper != kNoUpperBound && n > static_cast<std::uint32_t>(upper)))
        return -1;
    *length = n;
    return 0;
}

// Normally small non-negative whole number, X.691 10.6: below 64 a 0 bit and
// six bits; otherwise a 1 bit and a semi-constrained whole number.
void PERStream::EncodeSmallNumber(std::uint32_t value)
{
    if (value < 64) {
        WriteBits(value, 7);
        return;
    }
    WriteBit(true);
    const unsigned octets = UnsignedOctets(value);
    EncodeLength(octets, 0, kNoUpperBound);
    AlignForWrite();
    WriteBits(value, 8 * octets);
}

bool PERStream::DecodeSmallNumber(std::uint32_t* value)
{
    if (AvailableBits() == 0)
        return false;
    if (!ReadBit())
        return ReadBits(6, value);
    std::uint32_t octets = 0;
    if (DecodeLength(0, kNoUpperBound, &octets) != 0 || octets < 1 || octets > 4)
        return false;
    AlignForRead();
    return ReadBits(8 * octets, value);
}

// Open type, X.691 10.2: the value's complete encoding (at least one octet)
// behind an unbounded length, fragmented when it is long.
void PERStream::EncodeOpenType(ASNType* value)
{
    // On an ALIGNED stream the field starts on an octet boundary, where the
    // value's own encoding lines up with this stream's octets: it is written
    // in place behind a one-octet length, which is corrected afterwards.
    if (aligned_ && position_ >= 0) {
        AlignForWrite();
        const int lengthAt = position_;
        WriteBits(0, 8);
        const int start = position_;
        if (value)
            value->Encode(*this);
        if (position_ == start)
            WriteBit(false);
        StepToOctetBoundary();
        GrowTo(static_cast<std::uint32_t>(position_));
        if (position_ >= 0 && static_cast<std::uint32_t>(position_) <= size) {
            const auto length = static_cast<std::uint32_t>(position_ - start);
            if (length < 128) {
                data[lengthAt] = static_cast<std::uint8_t>(length);
                return;
            }
            if (length < kFragmentUnit) {
                GrowTo(static_cast<std::uint64_t>(position_) + 1);
                if (static_cast<std::uint32_t>(position_) < size) {
                    std::memmove(data + start + 1, data + start, length);
                    data[lengthAt] = static_cast<std::uint8_t>(0x80 | (length >> 8));
                    data[lengthAt + 1] = static_cast<std::uint8_t>(length & 0xFF);
                    ++position_;
                    return;
                }
            }
            // Fragments: the octets are taken out and written again behind
            // their fragment prefixes.
            const ctl::MemoryBuffer octets(data + start, length);
            std::memset(data + lengthAt, 0, size - static_cast<std::uint32_t>(lengthAt));
            SetPosition(lengthAt);
            EncodeOctetRun(octets);
        }
        return;
    }
    PERStream inner(aligned_);
    if (value)
        value->Encode(inner);
    if (inner.GetPosition() == 0)
        inner.WriteBit(false);
    inner.CompleteEncoding();
    if (inner.Failed())
        MarkFailed();
    EncodeOctetRun(inner);
}

void PERStream::EncodeOctetRun(const ctl::MemoryBuffer& octets)
{
    EncodeUnboundedRun(octets.size, [&](std::uint32_t first, std::uint32_t count) {
        WriteOctetField(octets.data + first, count);
    });
}

bool PERStream::DecodeOctetRun(ctl::MemoryBuffer& octets)
{
    octets.size = 0;
    std::uint32_t total = 0;
    return DecodeUnboundedRun(&total, [&](std::uint32_t, std::uint32_t count) {
        if (8ull * count > AvailableBits())
            return false;
        const std::uint32_t start = octets.size;
        octets.Reserve(start + count);
        octets.size = start + count;
        return ReadOctetField(octets.data + start, count);
    });
}

bool PERStream::DecodeOpenType(ASNType* value)
{
    // A field in one part is decoded where it lies, with the stream's end
    // moved to the field's end for the time, so that the value can never read
    // past its field; the stream then goes on behind the field.
    if (aligned_) {
        const int position = position_;
        const int bitsLeft = bitsLeft_;
        std::uint32_t n = 0;
        bool more = false;
        // Most fields are shorter than 128 octets: one length octet.
        StepToOctetBoundary();
        bool single = false;
        if (OctetsLeft() != 0 && data[position_] < 0x80) {
            n = data[position_++];
            single = true;
        }
        if ((single || ReadUnboundedLength(&n, &more)) && !more) {
            if (8ull * n > AvailableBits())
                return false;
            const std::uint32_t end = static_cast<std::uint32_t>(position_) + n;
            bool ok = true;
            if (value) {
                const std::uint32_t whole = size;
                size = end;
                ok = value->Decode(*this);
                size = whole;
            }
            SetPosition(static_cast<int>(end));
            return ok;
        }
        position_ = position;
        bitsLeft_ = bitsLeft;
    }
    ctl::MemoryBuffer contents;
    if (!DecodeOctetRun(contents))
        return false;
    if (!value)
        return true;
    PERStream inner(std::move(contents), aligned_);
    inner.ShareLimits(*this);
    return value->Decode(inner);
}

}  // namespace x691
