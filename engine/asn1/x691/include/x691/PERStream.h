#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "x691/Sequence.h"
#include "x691/Stream.h"

namespace x691 {

// Smallest i from 0 to 32 with 2^i >= n: the bits a range of n values needs.
// n = 0 stands for the full 32-bit range and gives 32.
unsigned BitsForRange(std::uint32_t n);

// The packed encoding rules of X.691, ALIGNED or UNALIGNED. Bits run from the
// most significant bit of each octet; every multi-bit field is written most
// significant bit first and may cross octet boundaries. An encoder only sets
// bits and relies on the buffer growing zero-filled.
class PERStream : public Stream {
public:
    // Items per fragment unit of the unbounded length form (X.691 10.9.3.8).
    static constexpr std::uint32_t kFragmentUnit = 16384;
    // An upper length bound of 2147483647 means that there is none.
    static constexpr int kNoUpperBound = 2147483647;

    explicit PERStream(bool aligned = true);
    explicit PERStream(const ctl::MemoryBuffer& source, bool aligned = true);
    // A stream over the octets, taken over without a copy, for decoding.
    PERStream(ctl::MemoryBuffer&& source, bool aligned);
    PERStream(const void* octets, std::uint32_t length, bool aligned = true);

    bool IsAligned() const { return aligned_; }

    bool DecodeNull(Null& value) override;
    void EncodeNull(Null& value) override;
    bool DecodeBoolean(Boolean& value) override;
    void EncodeBoolean(Boolean& value) override;
    bool DecodeInteger(Integer& value) override;
    void EncodeInteger(Integer& value) override;
    bool DecodeEnumeration(Enumeration& value) override;
    void EncodeEnumeration(Enumeration& value) override;
    bool DecodeReal(Real& value) override;
    void EncodeReal(Real& value) override;
    bool DecodeObjectId(ObjectId& value) override;
    void EncodeObjectId(ObjectId& value) override;
    bool DecodeBitString(BitString& value) override;
    void EncodeBitString(BitString& value) override;
    bool DecodeOctetString(OctetString& value) override;
    void EncodeOctetString(OctetString& value) override;
    bool DecodeConstrainedString(ConstrainedString& value) override;
    void EncodeConstrainedString(ConstrainedString& value) override;
    bool DecodeBMPString(BMPString& value) override;
    void EncodeBMPString(BMPString& value) override;
    bool DecodeChoice(Choice& value) override;
    void EncodeChoice(Choice& value) override;
    bool DecodeArray(Array& value) override;
    void EncodeArray(Array& value) override;
    bool DecodeSequencePreamble(Sequence& value) override;
    void EncodeSequencePreamble(Sequence& value) override;
    bool DecodeKnownExtension(Sequence& value, int number, ASNType& field) override;
    void EncodeKnownExtension(Sequence& value, int number, ASNType& field) override;
    bool DecodeUnknownExtensions(Sequence& value) override;
    void EncodeUnknownExtensions(Sequence& value) override;

    // The next bit; false also when no bit is available.
    bool ReadBit()
    {
        if (AvailableBits() == 0)
            return false;
        --bitsLeft_;
        const bool bit = (data[position_] >> bitsLeft_) & 1;
        if (bitsLeft_ == 0) {
            bitsLeft_ = 8;
            ++position_;
        }
        return bit;
    }
    void WriteBit(bool bit)
    {
        // Into an octet already in the buffer (one begun, or one an alignment
        // step or a length placeholder made), or into a new octet appended
        // within the capacity, directly.
        if (position_ >= 0 && (static_cast<std::uint32_t>(position_) < size ||
                               (bitsLeft_ == 8 && static_cast<std::uint32_t>(position_) == size && size < capacity))) {
            if (static_cast<std::uint32_t>(position_) == size)
                data[size++] = 0;
            --bitsLeft_;
            if (bit)
                data[position_] |= static_cast<std::uint8_t>(1u << bitsLeft_);
            if (bitsLeft_ == 0) {
                bitsLeft_ = 8;
                ++position_;
            }
            return;
        }
        WriteBits(bit ? 1 : 0, 1);
    }
    // n from 0 to 32; fails without moving when n exceeds the available bits.
    bool ReadBits(unsigned n, std::uint32_t* value)
    {
        // A field of 1 to 25 bits with four octets in the buffer lies within
        // one big-endian 32-bit word at the position, whatever bits of the
        // current octet are already used.
        if (n - 1 < kWordField && position_ >= 0 && static_cast<std::uint32_t>(position_) + 4 <= size) {
            const unsigned used = 8 - static_cast<unsigned>(bitsLeft_);
            *value = (LoadWord(data + position_) << used) >> (32 - n);
            Advance(used + n);
            return true;
        }
        return ReadBitsAnyWidth(n, value);
    }
    void WriteBits(std::uint32_t value, unsigned n)
    {
        // The same word on the encoding side, where the storage holds four
        // octets at the position: the octets past the end of the encoding are
        // cleared, as growing the buffer would, and the field is or-ed in.
        if (n - 1 < kWordField && position_ >= 0 && static_cast<std::uint32_t>(position_) + 4 <= capacity) {
            const unsigned used = 8 - static_cast<unsigned>(bitsLeft_);
            const unsigned total = used + n;
            std::uint8_t* at = data + position_;
            const auto position = static_cast<std::uint32_t>(position_);
            const std::uint32_t end = position + (total + 7) / 8;
            // Octets between the end and the position (an alignment step
            // leaves at most one) are cleared first; those of the word past
            // the end are masked off below.
            if (size < position) [[unlikely]] {
                std::memset(data + size, 0, position - size);
                size = position;
            }
            const std::uint32_t kept = std::min<std::uint32_t>(size - position, 4);
            const auto mask = static_cast<std::uint32_t>(~(0xFFFFFFFFull >> (8 * kept)));
            if (size < end)
                size = end;
            const std::uint32_t field = value & (0xFFFFFFFFu >> (32 - n));
            StoreWord(at, (LoadWord(at) & mask) | (field << (32 - total)));
            Advance(total);
            return;
        }
        WriteBitsAnyWidth(value, n);
    }
    // Bits from the position to the end of the buffer.
    std::uint64_t AvailableBits() const
    {
        const std::uint32_t left = OctetsLeft();
        return left == 0 ? 0 : static_cast<std::uint64_t>(bitsLeft_) + 8ull * (left - 1);
    }

    // Aligns a decoding stream: steps past a partly read octet (ALIGNED only).
    void AlignForRead()
    {
        if (aligned_)
            StepToOctetBoundary();
    }
    // Aligns an encoding stream (ALIGNED only); the skipped bits stay 0.
    void AlignForWrite()
    {
        if (aligned_ && position_ >= 0)
            StepToOctetBoundary();
    }

    // Normally small non-negative whole number (X.691 10.6).
    bool DecodeSmallNumber(std::uint32_t* value);
    void EncodeSmallNumber(std::uint32_t value);

    // Normally small length (X.691 10.9.3.4), n from 1 on: up to 64 a 0 bit and
    // n - 1 in six bits; above, a 1 bit and the unbounded length form.
    bool DecodeNormallySmallLength(std::uint32_t* n);
    void EncodeNormallySmallLength(std::uint32_t n);

    // Length determinant (X.691 10.9) with bounds lower..upper; an upper bound of
    // 2147483647, or one of 65536 and more, selects the unbounded form. Lengths
    // of 16384 and more in that form need fragments: use the run helpers below.
    // 0 on success, -1 on failure.
    int DecodeLength(int lower, int upper, std::uint32_t* length);
    void EncodeLength(std::uint32_t length, int lower, int upper);

    // Constrained whole number (X.691 10.5): the 32-bit pattern value lies in
    // lower..upper (a range may reach 4294967295, stored as -1). Values outside
    // are refused by both directions. 0 on success, -1 on failure.
    int DecodeConstrainedNumber(int lower, int upper, std::uint32_t* value)
    {
        // Ranges of 2 to 65536 values (choice indices, integers, lengths)
        // are coded here; wider ones and single values below.
        const std::uint32_t span = static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower);
        if (span - 1 < 65535) {
            if (aligned_ && span >= 255)
                StepToOctetBoundary();
            std::uint32_t offset = 0;
            if (!ReadBits(NumberBits(span), &offset) || offset > span)
                return -1;
            *value = static_cast<std::uint32_t>(lower) + offset;
            return 0;
        }
        return DecodeConstrainedNumberAnyRange(lower, upper, value);
    }
    void EncodeConstrainedNumber(std::uint32_t value, int lower, int upper)
    {
        const std::uint32_t span = static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower);
        const std::uint32_t offset = value - static_cast<std::uint32_t>(lower);
        if (span - 1 < 65535 && offset <= span) {
            if (aligned_ && span >= 255 && position_ >= 0)
                StepToOctetBoundary();
            WriteBits(offset, NumberBits(span));
            return;
        }
        EncodeConstrainedNumberAnyRange(value, lower, upper);
    }

    // Open type (X.691 10.2): the complete encoding of the value (or one 0x00
    // octet for none) behind an unbounded length.
    void EncodeOpenType(ASNType* value);
    // Reads the octets of an open type and decodes the value from them alone, so
    // that the value can never read past its field; with no value the field is
    // skipped. The stream ends up behind the field.
    bool DecodeOpenType(ASNType* value);

    // Writes n items behind the unbounded length form, in fragments of up to
    // 4 x 16384 items followed by the remaining length (0 when none remain).
    // write(first, count) writes count items starting at item first.
    template <typename WriteItems>
    void EncodeUnboundedRun(std::uint32_t n, WriteItems&& write);
    // Reads items behind the unbounded length form, fragment by fragment.
    // read(first, count) reads count items (and must check that they are
    // present); total receives the number of items.
    template <typename ReadItems>
    bool DecodeUnboundedRun(std::uint32_t* total, ReadItems&& read);

    // Steps to the next octet boundary and makes n zero octets there for the
    // caller to fill; the position moves past them. None (and nothing
    // written) when the buffer cannot grow that far.
    std::uint8_t* WriteSpace(std::uint64_t n)
    {
        if (position_ < 0)
            return nullptr;
        StepToOctetBoundary();
        const std::uint64_t end = static_cast<std::uint64_t>(position_) + n;
        GrowTo(end);
        if (size < end)
            return nullptr;
        std::uint8_t* at = data + position_;
        position_ = static_cast<int>(end);
        return at;
    }
    // n octets as 8-bit fields from the current bit position; written with
    // WriteOctets when the position is on an octet boundary.
    void WriteOctetField(const std::uint8_t* octets, std::uint32_t n);
    bool ReadOctetField(std::uint8_t* octets, std::uint32_t n);
    // Octets behind the unbounded length form: written whole, read into the
    // buffer (replacing its contents).
    void EncodeOctetRun(const ctl::MemoryBuffer& octets);
    bool DecodeOctetRun(ctl::MemoryBuffer& octets);

    // A presence map of n bits as a bit-field (never aligned): read in place
    // of the map's contents (false when fewer bits are left), or written.
    bool ReadPresenceBits(PresenceMap& map, std::uint32_t n)
    {
        // Most maps are one field of up to 32 bits.
        if (n - 1 < 32) {
            std::uint32_t bits = 0;
            if (!ReadBits(n, &bits))
                return false;
            map.Resize(n);
            map.SetField(0, n, bits);
            return true;
        }
        return ReadPresenceFields(map, n);
    }
    void WritePresenceBits(const PresenceMap& map, std::uint32_t n)
    {
        if (n - 1 < 32) {
            WriteBits(map.GetField(0, n), n);
            return;
        }
        WritePresenceFields(map, n);
    }

private:
    // Bits of a constrained number whose range is span + 1 values, span from
    // 1 to 65535: a bit-field of the bits the range needs, except that on an
    // ALIGNED stream a range of 256 is one octet and a larger one two (both
    // aligned, which the caller does).
    unsigned NumberBits(std::uint32_t span) const
    {
        if (aligned_ && span >= 255)
            return span == 255 ? 8 : 16;
        return static_cast<unsigned>(std::bit_width(span));
    }
    // Widest field that the one-word paths of ReadBits and WriteBits take.
    static constexpr unsigned kWordField = 25;
    static std::uint32_t LoadWord(const std::uint8_t* at)
    {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return __builtin_bswap32(word);
    }
    static void StoreWord(std::uint8_t* at, std::uint32_t word)
    {
        word = __builtin_bswap32(word);
        std::memcpy(at, &word, sizeof word);
    }
    // Moves the position on by the used bits of the current octet and a field
    // after them (total bits from the start of the current octet).
    void Advance(unsigned total)
    {
        position_ += static_cast<int>(total / 8);
        bitsLeft_ = 8 - static_cast<int>(total % 8);
    }
    bool ReadBitsAnyWidth(unsigned n, std::uint32_t* value);
    // Presence maps of any length, 32 bits at a time.
    bool ReadPresenceFields(PresenceMap& map, std::uint32_t n);
    void WritePresenceFields(const PresenceMap& map, std::uint32_t n);
    int DecodeConstrainedNumberAnyRange(int lower, int upper, std::uint32_t* value);
    void EncodeConstrainedNumberAnyRange(std::uint32_t value, int lower, int upper);
    void WriteBitsAnyWidth(std::uint32_t value, unsigned n);

    // The length octet(s) of one part of the unbounded form (n below 16384).
    void WriteUnboundedLength(std::uint32_t n);
    // A fragment prefix: m units of 16384 items follow (m from 1 to 4).
    void WriteFragmentPrefix(std::uint32_t m);
    // One part of the unbounded form: its item count and whether a fragment of
    // it is followed by more parts.
    bool ReadUnboundedLength(std::uint32_t* n, bool* more);

    bool aligned_;
};

template <typename WriteItems>
void PERStream::EncodeUnboundedRun(std::uint32_t n, WriteItems&& write)
{
    std::uint32_t first = 0;
    for (;;) {
        const std::uint32_t left = n - first;
        if (left < kFragmentUnit) {
            WriteUnboundedLength(left);
            write(first, left);
            return;
        }
        const std::uint32_t units = std::min<std::uint32_t>(left / kFragmentUnit, 4);
        WriteFragmentPrefix(units);
        write(first, units * kFragmentUnit);
        first += units * kFragmentUnit;
    }
}

template <typename ReadItems>
bool PERStream::DecodeUnboundedRun(std::uint32_t* total, ReadItems&& read)
{
    std::uint32_t first = 0;
    for (;;) {
        std::uint32_t n = 0;
        bool more = false;
        if (!ReadUnboundedLength(&n, &more) || n > UINT32_MAX - first || !read(first, n))
            return false;
        first += n;
        if (!more) {
            *total = first;
            return true;
        }
    }
}

}  // namespace x691
