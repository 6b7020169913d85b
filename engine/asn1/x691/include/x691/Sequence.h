#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "x691/ASNType.h"
#include "x691/BitString.h"
#include "x691/OwnedList.h"
#include "x691/Stream.h"

namespace x691 {

class PERStream;

// A presence map: a count of bits, each telling whether a component is there.
// The first 64 bits live in one word inside the value, so that building and
// copying a message's SEQUENCE values allocates nothing for their maps and a
// decoding reads them in whole fields; longer maps (extension additions past
// the 64th) go on the heap. Bits at and past the count are always 0.
//
// The bits are kept in the order they are coded: bit i of the map is bit
// 63 - i % 64 of its word, so that a field of the map is a plain shift of the
// word, in either direction.
class PresenceMap {
public:
    PresenceMap() = default;
    // n bits, those below 64 taken from the word (bit i of the map from bit i
    // of the word), the rest 0.
    PresenceMap(std::uint64_t first, std::uint32_t n)
    {
        Resize(n);
        if (first != 0)
            first_ = Reversed64(first) & TopBits(n < 64 ? n : 64);
    }
    PresenceMap(const PresenceMap& other) : first_(other.first_), size_(other.size_)
    {
        if (other.more_)
            CopyMore(other);
    }
    PresenceMap& operator=(const PresenceMap& other)
    {
        if (this == &other)
            return *this;
        if (other.more_)
            CopyMore(other);
        else
            more_.reset();
        first_ = other.first_;
        size_ = other.size_;
        return *this;
    }

    std::uint32_t Size() const { return size_; }
    bool Get(std::uint32_t index) const
    {
        if (index >= size_)
            return false;
        return (Word(index) >> (63 - index % 64)) & 1;
    }
    // Sets or clears a bit below the count.
    void Set(std::uint32_t index, bool bit)
    {
        if (index >= size_)
            return;
        const std::uint64_t mask = std::uint64_t{1} << (63 - index % 64);
        std::uint64_t& word = index < 64 ? first_ : more_[index / 64 - 1];
        word = bit ? (word | mask) : (word & ~mask);
    }
    // Grows to n bits, the new ones 0, or drops the bits from n on.
    void Resize(std::uint32_t n)
    {
        if (n > 64 || more_)
            ResizeLong(n);
        else if (n < size_)
            first_ &= TopBits(n);
        size_ = n;
    }
    void Clear()
    {
        first_ = 0;
        more_.reset();
        size_ = 0;
    }
    // Whether any of the bits below n is set.
    bool AnyBelow(std::uint32_t n) const;
    // The first set bit at or after from; a number at or past the count when
    // there is none.
    std::uint32_t NextSet(std::uint32_t from) const
    {
        if (from < 64 && !more_) {
            const std::uint64_t rest = first_ << from;
            return rest == 0 ? size_ : from + static_cast<std::uint32_t>(std::countl_zero(rest));
        }
        return NextSetLong(from);
    }
    // Bits first to first + count - 1 (count from 1 to 32, below the count of
    // the map) from or as a bit-field, whose most significant bit is bit first.
    void SetField(std::uint32_t first, unsigned count, std::uint32_t field)
    {
        if (first + count <= 64) {
            const unsigned shift = 64 - first - count;
            const std::uint64_t mask = ((std::uint64_t{1} << count) - 1) << shift;
            first_ = (first_ & ~mask) | ((std::uint64_t{field} << shift) & mask);
            return;
        }
        SetFieldBitByBit(first, count, field);
    }
    std::uint32_t GetField(std::uint32_t first, unsigned count) const
    {
        if (first + count <= 64)
            return static_cast<std::uint32_t>((first_ >> (64 - first - count)) & ((std::uint64_t{1} << count) - 1));
        return GetFieldBitByBit(first, count);
    }

private:
    std::uint64_t Word(std::uint32_t index) const { return index < 64 ? first_ : more_[index / 64 - 1]; }
    // The word's bits that hold map bits 0 to n - 1 (n from 0 to 64).
    static std::uint64_t TopBits(std::uint32_t n) { return n == 0 ? 0 : ~std::uint64_t{0} << (64 - n); }
    // The 64 bits in reverse order.
    static constexpr std::uint64_t Reversed64(std::uint64_t v)
    {
        v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
        v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
        v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
        return __builtin_bswap64(v);
    }
    std::uint32_t NextSetLong(std::uint32_t from) const;
    void SetFieldBitByBit(std::uint32_t first, unsigned count, std::uint32_t field);
    std::uint32_t GetFieldBitByBit(std::uint32_t first, unsigned count) const;
    // Words past the first that a map of n bits needs.
    static std::uint32_t MoreWords(std::uint32_t n) { return n > 64 ? (n - 1) / 64 : 0; }
    void ResizeLong(std::uint32_t n);
    void CopyMore(const PresenceMap& other);

    std::uint64_t first_ = 0;
    // The words past the first, present only while the count is above 64.
    std::unique_ptr<std::uint64_t[]> more_;
    std::uint32_t size_ = 0;
};

// SEQUENCE. The base of every generated SEQUENCE type holds what they share:
// the presence map of the OPTIONAL root components, the map of extension
// additions, and the additions the type does not know, kept as they were
// received so that they are written back unchanged.
//
// Presence numbers: root OPTIONAL components are 0 to n-1; extension addition
// i (from 0, known ones first) is n + i.
//
// A generated type decodes as PreambleDecode, its root components (OPTIONAL
// ones only when present), its known additions (see NextKnownAddition), and
// last UnknownExtensionsDecode; it encodes in the same order.
class Sequence : public ASNType {
public:
    // presentRoots and presentAdditions mark the first 64 OPTIONAL root
    // components and extension additions present from the start (bit i for
    // component or addition i), as IncludeOptionalField would one by one: the
    // map of additions is as long as the last one marked.
    Sequence(unsigned tagNumber = 16, int tagClass = Universal, unsigned optionalCount = 0, bool extensible = false,
             unsigned knownExtensions = 0, std::uint64_t presentRoots = 0, std::uint64_t presentAdditions = 0)
        : ASNType(tagNumber, tagClass, extensible), optionalMap_(presentRoots, optionalCount),
          optionalCount_(optionalCount), knownExtensions_(knownExtensions),
          extensionMap_(presentAdditions, static_cast<std::uint32_t>(std::bit_width(presentAdditions)))
    {
    }
    Sequence(const Sequence& other);
    Sequence& operator=(const Sequence& other);
    ~Sequence() override = default;

    bool HasOptionalField(unsigned number) const
    {
        if (number < optionalCount_)
            return optionalMap_.Get(number);
        return extensionMap_.Get(number - optionalCount_);
    }
    void IncludeOptionalField(unsigned number);

    bool PreambleDecode(Stream& stream);
    void PreambleEncode(Stream& stream);
    // In PER an absent addition has nothing on the wire: most of a message's
    // additions are passed over here, without a call to the stream.
    bool KnownExtensionDecode(Stream& stream, unsigned number, ASNType& field)
    {
        if (stream.IsPacked() && AdditionAbsent(number))
            return true;
        return KnownExtensionDecodeAt(stream, number, field);
    }
    void KnownExtensionEncode(Stream& stream, unsigned number, ASNType& field)
    {
        if (stream.IsPacked() && AdditionAbsent(number))
            return;
        KnownExtensionEncodeAt(stream, number, field);
    }
    bool UnknownExtensionsDecode(Stream& stream);
    void UnknownExtensionsEncode(Stream& stream);
    // Generated types code their k known additions in a loop over those the
    // coding visits: the index j (from 0, presence number optional count + j)
    // of the next one at or after from, k when none is left. In PER only the
    // additions the map marks present once it has been read or written (none
    // without the extension bit); all of them otherwise. Each is coded with
    // KnownExtensionDecodeAt or KnownExtensionEncodeAt.
    unsigned NextKnownAddition(const Stream& stream, unsigned from, unsigned count) const
    {
        if (!stream.IsPacked() || extensionState_ < 0)
            return from;
        if (extensionState_ == 0)
            return count;
        const std::uint32_t next = extensionMap_.NextSet(from);
        return next < extensionMap_.Size() && next < count ? next : count;
    }

    // The map of extension additions, read or written at the first addition
    // (after the root components). Decode: false when the map cannot be read;
    // *present tells whether any addition follows. Encode: true when additions
    // follow.
    bool ExtensionMapDecode(PERStream& stream, bool* present);
    bool ExtensionMapEncode(PERStream& stream);

    unsigned GetOptionalCount() const { return optionalCount_; }
    unsigned GetKnownExtensionCount() const { return knownExtensions_; }
    // Extension additions the type does not know, present ones only: in PER
    // each is an OCTET STRING holding the octets of the addition's open type;
    // in BER each is a value the object factory made for a member the type
    // does not declare.
    std::size_t GetKeptCount() const { return kept_.size(); }
    ASNType& GetKept(std::size_t index) const { return *kept_[index]; }

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    bool IsPrimitive() const override { return false; }
    ASNType* Clone() const override;
    // The kept additions pairwise, then the shorter list first.
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

protected:
    // The known addition with this presence number, whether or not the
    // coding can already tell that it is absent.
    bool KnownExtensionDecodeAt(Stream& stream, unsigned number, ASNType& field);
    void KnownExtensionEncodeAt(Stream& stream, unsigned number, ASNType& field);

private:
    friend class PERStream;
    friend class BERStream;

    // Number of bits of the extension map that an encoding writes: up to the
    // last addition marked present, or as many as a decoding read; bits past
    // the known additions and those a decoding read are never written.
    std::uint32_t EncodedMapLength() const
    {
        const std::uint32_t limit = knownExtensions_ + unknownMapBits_;
        return extensionMap_.Size() < limit ? extensionMap_.Size() : limit;
    }
    // Whether the encoding carries any extension addition (most sequences
    // have no map at all).
    bool AnyAdditionPresent() const { return extensionMap_.Size() != 0 && extensionMap_.AnyBelow(EncodedMapLength()); }
    // Whether a PER coding can already tell that the known addition with this
    // presence number is absent: no extension bit, or a clear bit in a map
    // already read or written. Numbers of root components are left to the
    // stream, which refuses them.
    bool AdditionAbsent(unsigned number) const
    {
        if (extensionState_ == 0)
            return true;
        return extensionState_ > 0 && number >= optionalCount_ && !extensionMap_.Get(number - optionalCount_);
    }
    void AddKept(std::unique_ptr<ASNType> value) { kept_.push_back(std::move(value)); }

    OwnedList kept_;
    PresenceMap optionalMap_;
    unsigned optionalCount_;
    unsigned knownExtensions_;
    // 0: no additions; negative: additions follow but the map has not been read
    // or written yet in this coding; positive: the map's length once it has.
    int extensionState_ = 0;
    PresenceMap extensionMap_;
    // Map bits past the known additions that the last PER decoding read; the
    // kept additions are the set ones among them, in order.
    std::uint32_t unknownMapBits_ = 0;
};

}  // namespace x691
