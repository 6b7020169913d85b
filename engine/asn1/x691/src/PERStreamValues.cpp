// PER coding of the scalar kinds: NULL, BOOLEAN, INTEGER, ENUMERATED, REAL,
// OBJECT IDENTIFIER, BIT STRING and OCTET STRING.
#include <cstring>
#include <utility>

#include "OctetCounts.h"
#include "Subidentifiers.h"
#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"
#include "x691/Real.h"

namespace x691 {

namespace {

// Bits of a bit string from bit `first` on, as 8-bit fields and a last shorter one.
void WriteBitRun(PERStream& stream, const BitOctets& octets, std::uint32_t first, std::uint32_t count)
{
    const std::uint8_t* data = octets.Data();
    if (first % 8 == 0 && stream.GetBitsLeft() == 8 && count >= 8) {
        stream.WriteOctets(data + first / 8, count / 8);
        first += count / 8 * 8;
        count %= 8;
    }
    while (count > 0) {
        const unsigned take = count < 8 ? count : 8;
        std::uint32_t field = 0;
        for (unsigned i = 0; i < take; ++i) {
            const std::uint32_t bit = first + i;
            const bool set = bit / 8 < octets.Size() && ((data[bit / 8] >> (7 - bit % 8)) & 1);
            field = (field << 1) | (set ? 1 : 0);
        }
        stream.WriteBits(field, take);
        first += take;
        count -= take;
    }
}

}  // namespace

bool PERStream::DecodeNull(Null&)
{
    return true;
}

void PERStream::EncodeNull(Null&) {}

bool PERStream::DecodeBoolean(Boolean& value)
{
    if (AvailableBits() == 0)
        return false;
    value.value_ = ReadBit() ? 1 : 0;
    return true;
}

void PERStream::EncodeBoolean(Boolean& value)
{
    WriteBit(value.value_ != 0);
}

// INTEGER, X.691 clause 12: a constrained whole number inside a bounded root
// (after the extension bit 0 of an extensible one); a semi-constrained whole
// number for a lower bound only; two's complement in the fewest octets when
// unconstrained or outside the root of an extensible constraint.
void PERStream::EncodeInteger(Integer& value)
{
    const int type = value.constraintType_;
    const auto bits = static_cast<std::uint32_t>(value.value_);
    if (type == Unconstrained || value.EncodeExtensionBit(*this, bits)) {
        const unsigned octets = SignedOctets(value.value_);
        EncodeLength(octets, 0, kNoUpperBound);
        WriteBits(bits, 8 * octets);
        return;
    }
    if (!value.InBounds(bits)) {
        MarkFailed();
        return;
    }
    if (type == PartiallyConstrained) {
        const std::uint32_t offset = bits - static_cast<std::uint32_t>(value.lowerBound_);
        const unsigned octets = UnsignedOctets(offset);
        EncodeLength(octets, 0, kNoUpperBound);
        WriteBits(offset, 8 * octets);
        return;
    }
    EncodeConstrainedNumber(bits, value.lowerBound_, value.upperBound_);
}

bool PERStream::DecodeInteger(Integer& value)
{
    const int type = value.constraintType_;
    bool extended = false;
    if (value.extensible_) {
        if (AvailableBits() == 0)
            return false;
        extended = ReadBit();
    }
    if (type == Unconstrained || type == PartiallyConstrained || extended) {
        std::uint32_t octets = 0;
        if (DecodeLength(0, kNoUpperBound, &octets) != 0 || octets < 1 || octets > 4)
            return false;
        AlignForRead();
        std::uint32_t raw = 0;
        if (!ReadBits(8 * octets, &raw))
            return false;
        if (type == PartiallyConstrained && !extended) {
            const std::uint32_t span =
                static_cast<std::uint32_t>(value.upperBound_) - static_cast<std::uint32_t>(value.lowerBound_);
            if (raw > span)
                return false;
            value.value_ = static_cast<int>(static_cast<std::uint32_t>(value.lowerBound_) + raw);
            return true;
        }
        // Two's complement: extend the sign of the first octet.
        const unsigned unused = 32 - 8 * octets;
        value.value_ = static_cast<int>(raw << unused) >> unused;
        return true;
    }
    std::uint32_t v = 0;
    if (DecodeConstrainedNumber(value.lowerBound_, value.upperBound_, &v) != 0)
        return false;
    value.value_ = static_cast<int>(v);
    return true;
}

// ENUMERATED, X.691 clause 13: the root index as a constrained whole number;
// an extension value as the normally small number of its index among the
// additions.
void PERStream::EncodeEnumeration(Enumeration& value)
{
    const bool extension = value.value_ > value.highestRoot_;
    if (value.extensible_) {
        WriteBit(extension);
        if (extension) {
            EncodeSmallNumber(value.value_ - value.highestRoot_ - 1);
            return;
        }
    } else if (extension) {
        MarkFailed();
        return;
    }
    EncodeConstrainedNumber(value.value_, 0, static_cast<int>(value.highestRoot_));
}

bool PERStream::DecodeEnumeration(Enumeration& value)
{
    if (value.extensible_) {
        if (AvailableBits() == 0)
            return false;
        if (ReadBit()) {
            std::uint32_t index = 0;
            if (!DecodeSmallNumber(&index) || index >= UINT32_MAX - value.highestRoot_)
                return false;
            value.value_ = value.highestRoot_ + 1 + index;
            return true;
        }
    }
    std::uint32_t v = 0;
    if (DecodeConstrainedNumber(0, static_cast<int>(value.highestRoot_), &v) != 0)
        return false;
    value.value_ = v;
    return true;
}

// REAL, X.691 clause 15: the X.690 contents octets behind an unbounded length.
void PERStream::EncodeReal(Real& value)
{
    ctl::MemoryBuffer contents;
    value.EncodeContents(contents);
    EncodeOctetRun(contents);
}

bool PERStream::DecodeReal(Real& value)
{
    ctl::MemoryBuffer contents;
    return DecodeOctetRun(contents) && value.DecodeContents(contents.data, contents.size);
}

// OBJECT IDENTIFIER, X.691 clause 24: the X.690 contents octets behind an
// unbounded length.
void PERStream::EncodeObjectId(ObjectId& value)
{
    // The identifiers a message carries have a handful of arcs: their
    // contents are made on the stack and written behind their length.
    const ctl::Vector<unsigned int>& arcs = value.GetArcs();
    constexpr std::size_t kShortArcs = 24;  // at most 5 x 24 + 1 octets, below 128
    if (arcs.Size() >= 2 && arcs.Size() <= kShortArcs) {
        std::uint8_t contents[5 * kShortArcs + 1];
        std::uint32_t n = PutSubidentifier(contents, 40ull * arcs[0] + arcs[1]);
        for (std::size_t i = 2; i < arcs.Size(); ++i)
            n += PutSubidentifier(contents + n, arcs[i]);
        WriteUnboundedLength(n);
        WriteOctetField(contents, n);
        return;
    }
    ctl::MemoryBuffer contents;
    value.EncodeArcs(contents);
    EncodeOctetRun(contents);
}

bool PERStream::DecodeObjectId(ObjectId& value)
{
    // Contents in one part on an ALIGNED stream are read where they lie.
    if (aligned_) {
        const int position = position_;
        const int bitsLeft = bitsLeft_;
        std::uint32_t n = 0;
        bool more = false;
        if (ReadUnboundedLength(&n, &more) && !more) {
            if (8ull * n > AvailableBits())
                return false;
            const std::uint8_t* contents = data + position_;
            position_ += static_cast<int>(n);
            return value.DecodeArcs(n == 0 ? nullptr : contents, n);
        }
        position_ = position;
        bitsLeft_ = bitsLeft;
    }
    ctl::MemoryBuffer contents;
    return DecodeOctetRun(contents) && value.DecodeArcs(contents.data, contents.size);
}

// BIT STRING, X.691 clause 16: a fixed size up to 16 bits is a bit-field, a
// fixed size below 64K aligned bits; any other size has a length and then the
// bits, aligned when there are any.
void PERStream::EncodeBitString(BitString& value)
{
    const std::uint32_t count = value.bitCount_;
    SizeForm form;
    if (!value.EncodeSizePrefix(*this, count, &form))
        return;
    if (form == SizeForm::Unbounded) {
        EncodeUnboundedRun(count, [&](std::uint32_t first, std::uint32_t n) {
            WriteBitRun(*this, value.octets_, first, n);
        });
        return;
    }
    if (count == 0)
        return;
    if (form == SizeForm::Bounded || count > 16)
        AlignForWrite();
    WriteBitRun(*this, value.octets_, 0, count);
}

bool PERStream::DecodeBitString(BitString& value)
{
    std::uint32_t count = 0;
    SizeForm form;
    bool extended = false;
    if (!value.DecodeSizePrefix(*this, &count, &form, &extended))
        return false;
    BitOctets bits;
    const auto readBits = [&](std::uint32_t first, std::uint32_t n) {
        if (n > AvailableBits())
            return false;
        const std::uint32_t octets = static_cast<std::uint32_t>((static_cast<std::uint64_t>(first) + n + 7) / 8);
        if (octets > bits.Size())
            bits.Resize(octets);
        std::uint8_t* data = bits.Data();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t at = first + i;
            if (ReadBit())
                data[at / 8] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
        }
        return true;
    };
    if (form == SizeForm::Unbounded) {
        if (!DecodeUnboundedRun(&count, readBits) || !value.SizeAllowed(count, extended))
            return false;
    } else if (count > 0) {
        if (form == SizeForm::Bounded || count > 16)
            AlignForRead();
        if (!readBits(0, count))
            return false;
    }
    value.bitCount_ = count;
    value.octets_ = bits;
    return true;
}

// OCTET STRING, X.691 clause 17: a fixed size up to two octets is a bit-field,
// a fixed size below 64K aligned octets; any other size has a length and then
// the octets, aligned when there are any.
void PERStream::EncodeOctetString(OctetString& value)
{
    const std::uint32_t count = value.value_.size;
    SizeForm form;
    if (!value.EncodeSizePrefix(*this, count, &form))
        return;
    if (form == SizeForm::Unbounded) {
        EncodeOctetRun(value.value_);
        return;
    }
    if (count == 0)
        return;
    if (form == SizeForm::Bounded || count > 2)
        AlignForWrite();
    WriteOctetField(value.value_.data, count);
}

bool PERStream::DecodeOctetString(OctetString& value)
{
    std::uint32_t count = 0;
    SizeForm form;
    bool extended = false;
    if (!value.DecodeSizePrefix(*this, &count, &form, &extended))
        return false;
    if (form == SizeForm::Unbounded) {
        ctl::MemoryBuffer octets;
        if (!DecodeOctetRun(octets) || !value.SizeAllowed(octets.size, extended))
            return false;
        value.value_ = std::move(octets);
        return true;
    }
    ctl::MemoryBuffer& octets = value.value_;
    if (count > 0) {
        if (form == SizeForm::Bounded || count > 2)
            AlignForRead();
        if (8ull * count > AvailableBits())
            return false;
        // Known to be there: read into the value's own block, which a
        // value decoded again already has room in. An empty buffer keeps
        // no block, as a decoding into a new one would leave it.
        octets.size = 0;
        octets.Reserve(count);
        octets.size = count;
        ReadOctetField(octets.data, count);
    } else {
        octets.size = 0;
        octets.Compact();
    }
    return true;
}

}  // namespace x691
