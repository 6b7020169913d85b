/*
 * Codes the parts of a SEQUENCE that surround its fields: the preamble, the map of extension
 * additions, and the additions themselves, most of it through calls back into the stream. The
 * preamble comes first and the unknown additions last, and on decoding the last step also leaves
 * the nesting level that the first one entered. extensionState_ ties the steps together: negative
 * while the extension map is still to be coded, 0 when there are no additions, otherwise the
 * length of the coded map. PresenceMap keeps its first 64 bits in first_ and the rest in more_.
 */
#include "x691/Sequence.h"

#include <algorithm>

#include "CompareLists.h"
#include "x691/PERStream.h"

namespace x691 {

// Reallocates the words behind the first 64 bits when their number changes. size_ must still hold
// the old size, as it tells how many words can be copied; it is not updated here. Added words
// start as zero.
void PresenceMap::ResizeLong(std::uint32_t n)
{
    const std::uint32_t had = MoreWords(size_);
    const std::uint32_t words = MoreWords(n);
    if (words != had) {
        std::unique_ptr<std::uint64_t[]> more;
        if (words != 0) {
            more = std::make_unique<std::uint64_t[]>(words);
            std::copy_n(more_.get(), std::min(had, words), more.get());
        }
        more_ = std::move(more);
    }
    // Clears the bits past the new end, so that growing again later does not bring old ones back.
    // At n = 100 the last word keeps 100 - 64 = 36 bits.
    if (n < 64)
        first_ &= TopBits(n);
    else if (n % 64 != 0)
        more_[words - 1] &= TopBits(n % 64);
}

// Copies only the words in more_; first_ and size_ are left to the caller. The old words are
// released after the new ones are filled.
void PresenceMap::CopyMore(const PresenceMap& other)
{
    const std::uint32_t words = MoreWords(other.size_);
    auto more = std::make_unique<std::uint64_t[]>(words);
    std::copy_n(other.more_.get(), words, more.get());
    more_ = std::move(more);
}

// An n beyond the end is cut to size_, and an empty range has no set bit. Above 64, first_ is
// tested whole before the single bits that follow.
bool PresenceMap::AnyBelow(std::uint32_t n) const
{
    if (n > size_)
        n = size_;
    if (n == 0)
        return false;
    if (n <= 64)
        return (first_ & TopBits(n)) != 0;
    if (first_ != 0)
        return true;
    for (std::uint32_t i = 64; i < n; ++i) {
        if (Get(i))
            return true;
    }
    return false;
}

// Returns size_ when no bit is set from `from` on, so callers must compare the result with the
// size before using it as an index.
std::uint32_t PresenceMap::NextSetLong(std::uint32_t from) const
{
    for (std::uint32_t i = from; i < size_; ++i) {
        if (Get(i))
            return i;
    }
    return size_;
}

// The highest of the count bits lands at first. Field 6 (binary 110) with count 3 at bit 62 sets
// bits 62 and 63 and clears 64; going bit by bit lets a field cross from first_ into more_.
// GetFieldBitByBit reads it back in the same order.
void PresenceMap::SetFieldBitByBit(std::uint32_t first, unsigned count, std::uint32_t field)
{
    for (unsigned i = 0; i < count; ++i)
        Set(first + i, (field >> (count - 1 - i)) & 1);
}

std::uint32_t PresenceMap::GetFieldBitByBit(std::uint32_t first, unsigned count) const
{
    std::uint32_t field = 0;
    for (unsigned i = 0; i < count; ++i)
        field = (field << 1) | (Get(first + i) ? 1u : 0u);
    return field;
}

Sequence::Sequence(const Sequence& other)
    : ASNType(other), optionalMap_(other.optionalMap_), optionalCount_(other.optionalCount_),
      knownExtensions_(other.knownExtensions_), extensionState_(other.extensionState_),
      extensionMap_(other.extensionMap_), unknownMapBits_(other.unknownMapBits_)
{
    // The kept values are owned, so a copy needs clones of its own.
    for (const auto& value : other.kept_)
        kept_.emplace_back(value->Clone());
}

Sequence& Sequence::operator=(const Sequence& other)
{
    if (this == &other)
        return *this;
    ASNType::operator=(other);
    // Cloned into a local list first, so kept_ is replaced only when every clone exists.
    OwnedList kept;
    for (const auto& value : other.kept_)
        kept.emplace_back(value->Clone());
    kept_ = std::move(kept);
    optionalMap_ = other.optionalMap_;
    optionalCount_ = other.optionalCount_;
    knownExtensions_ = other.knownExtensions_;
    extensionState_ = other.extensionState_;
    extensionMap_ = other.extensionMap_;
    unknownMapBits_ = other.unknownMapBits_;
    return *this;
}

// Numbers run through the optional root fields first and then on into the additions. With
// optionalCount_ 3, number 5 is bit 2 of the extension map, which grows to 3 bits if it is
// shorter.
void Sequence::IncludeOptionalField(unsigned number)
{
    if (number < optionalCount_) {
        optionalMap_.Set(number, true);
        return;
    }
    const std::uint32_t m = number - optionalCount_;
    if (extensionMap_.Size() <= m)
        extensionMap_.Resize(m + 1);
    extensionMap_.Set(m, true);
}

// The map is a normally small length (X.691 10.9.3.4) and a bit-field of that
// many bits, not aligned.
bool Sequence::ExtensionMapDecode(PERStream& stream, bool* present)
{
    *present = extensionState_ != 0;
    // The map is read once; for later additions the answer already in *present is enough.
    if (extensionState_ >= 0)
        return true;
    std::uint32_t length = 0;
    // A map longer than the remaining input is refused before any of it is read.
    if (!stream.DecodeNormallySmallLength(&length) || length > stream.AvailableBits())
        return false;
    PresenceMap map;
    if (!stream.ReadPresenceBits(map, length))
        return false;
    // The extension bit promised at least one addition.
    if (!map.AnyBelow(length))
        return false;
    extensionMap_ = std::move(map);
    // Set last, so a failed read leaves the state negative. The length is above 0 here, as the map
    // has a set bit.
    extensionState_ = static_cast<int>(length);
    return true;
}

// Tells whether there are additions to write. The first call with a negative state writes the map
// and stores its length, so later calls do not write it again.
bool Sequence::ExtensionMapEncode(PERStream& stream)
{
    if (extensionState_ == 0)
        return false;
    if (extensionState_ < 0) {
        const std::uint32_t length = EncodedMapLength();
        stream.EncodeNormallySmallLength(length);
        stream.WritePresenceBits(extensionMap_, length);
        extensionState_ = static_cast<int>(length);
    }
    return true;
}

bool Sequence::PreambleDecode(Stream& stream)
{
    if (!stream.EnterNesting())
        return false;
    return stream.DecodeSequencePreamble(*this);
}

void Sequence::PreambleEncode(Stream& stream)
{
    stream.EncodeSequencePreamble(*this);
}

bool Sequence::KnownExtensionDecodeAt(Stream& stream, unsigned number, ASNType& field)
{
    return stream.DecodeKnownExtension(*this, static_cast<int>(number), field);
}

void Sequence::KnownExtensionEncodeAt(Stream& stream, unsigned number, ASNType& field)
{
    stream.EncodeKnownExtension(*this, static_cast<int>(number), field);
}

bool Sequence::UnknownExtensionsDecode(Stream& stream)
{
    // In PER a SEQUENCE without the extension bit has no additions to read.
    const bool ok = (stream.IsPacked() && extensionState_ == 0) || stream.DecodeUnknownExtensions(*this);
    // Balances EnterNesting in PreambleDecode, and runs whether or not the additions could be
    // read.
    stream.LeaveNesting();
    return ok;
}

void Sequence::UnknownExtensionsEncode(Stream& stream)
{
    if (stream.IsPacked() && extensionState_ == 0)
        return;
    stream.EncodeUnknownExtensions(*this);
}

ctl::String Sequence::GetTypeName() const
{
    return "Sequence";
}

// Replaces the output and lists the kept values, one to a line, such as "field[0]Universal-9-Real
// > = 2.5". A tag class outside the table is left without a name.
void Sequence::Print(ctl::String& output) const
{
    static const char* const kClassNames[] = {"Universal", "Application", "ContextSpecific", "Private"};
    output = "{";
    if (kept_.empty()) {
        output += "none}";
        return;
    }
    ctl::String line;
    ctl::String text;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const ASNType& value = *kept_[i];
        line.Format("field[%d]", static_cast<int>(i));
        output += line;
        const int tagClass = value.GetTagClass();
        if (tagClass >= Universal && tagClass <= Private)
            output += kClassNames[tagClass];
        text = "";
        value.Print(text);
        line.Format("-%u-%s > = ", value.GetTagNumber(), value.GetTypeName().c_str());
        output += line;
        output += text;
        output += "\n";
    }
    output += "}";
}

// Sums the whole encoded length of each kept value, not just its contents; no kept values give 0.
std::uint32_t Sequence::GetDataLength() const
{
    std::uint32_t length = 0;
    for (const auto& value : kept_)
        length += value->GetObjectLength();
    return length;
}

ASNType* Sequence::Clone() const
{
    return new Sequence(*this);
}

// Two sequences are compared by their kept values alone; the presence maps and extension state
// have no part in it.
int Sequence::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Sequence*>(&other);
    if (!that)
        return CompareKinds(other);
    return CompareLists(kept_, that->kept_);
}

// With no fields of its own to read, this type goes straight from the preamble to the additions.
bool Sequence::Decode(Stream& stream)
{
    return PreambleDecode(stream) && UnknownExtensionsDecode(stream);
}

void Sequence::Encode(Stream& stream)
{
    PreambleEncode(stream);
    UnknownExtensionsEncode(stream);
}

}  // namespace x691
