/*
 * Keeps the state around a SEQUENCE's own components and hands the coding to the Stream.
 * PreambleDecode enters a nesting level that UnknownExtensionsDecode leaves, so a complete
 * decoding runs from the one to the other. IncludeOptionalField marks presence in one of two maps,
 * and EncodedMapLength limits how much of the extension map is written. extensionState_ sees to it
 * that this map passes through a PER stream once per coding, at the first addition that asks for
 * it.
 */
#include "x691/Sequence.h"

#include "CompareLists.h"
#include "x691/PERStream.h"

namespace x691 {

Sequence::Sequence(const Sequence& other)
    : ASNType(other), optionalMap_(other.optionalMap_), optionalCount_(other.optionalCount_),
      knownExtensions_(other.knownExtensions_), extensionState_(other.extensionState_),
      extensionMap_(other.extensionMap_), unknownMapBits_(other.unknownMapBits_)
{
    // The kept values are owned, so the copy needs clones of its own.
    for (const auto& value : other.kept_)
        kept_.emplace_back(value->Clone());
}

Sequence& Sequence::operator=(const Sequence& other)
{
    if (this == &other)
        return *this;
    ASNType::operator=(other);
    std::vector<std::unique_ptr<ASNType>> kept;
    for (const auto& value : other.kept_)
        kept.emplace_back(value->Clone());
    // The old values are released only after every clone has been made.
    kept_ = std::move(kept);
    optionalMap_ = other.optionalMap_;
    optionalCount_ = other.optionalCount_;
    knownExtensions_ = other.knownExtensions_;
    extensionState_ = other.extensionState_;
    extensionMap_ = other.extensionMap_;
    unknownMapBits_ = other.unknownMapBits_;
    return *this;
}

Sequence::~Sequence() = default;

void Sequence::IncludeOptionalField(unsigned number)
{
    if (number < optionalCount_) {
        optionalMap_.SetBit(number, true);
        return;
    }
    const std::uint32_t m = number - optionalCount_;
    // The map grows on demand and new bits start clear. With two optional components, number 5 is
    // addition 3: the map becomes four bits long and bits before it keep their state.
    if (extensionMap_.GetSize() <= m)
        extensionMap_.SetSize(m + 1);
    extensionMap_.SetBit(m, true);
}

std::uint32_t Sequence::EncodedMapLength() const
{
    // The map reaches the last addition marked (or the end of the map that a
    // decoding read), never past the additions that have something to write.
    const std::uint32_t limit = knownExtensions_ + unknownMapBits_;
    // With two known additions and no unknown bits read, a map of five bits is cut to two.
    return extensionMap_.GetSize() < limit ? extensionMap_.GetSize() : limit;
}

bool Sequence::AnyAdditionPresent() const
{
    // Marks beyond the known and kept additions have nothing to write.
    const std::uint32_t length = EncodedMapLength();
    for (std::uint32_t i = 0; i < length; ++i) {
        if (extensionMap_.GetBit(i))
            return true;
    }
    return false;
}

// The map is a normally small length (X.691 10.9.3.4) and a bit-field of that
// many bits, not aligned.
bool Sequence::ExtensionMapDecode(PERStream& stream, bool* present)
{
    *present = extensionState_ != 0;
    // Zero means that there is nothing to read, and a positive state that an earlier addition has
    // read the map already; *present is right in both cases.
    if (extensionState_ >= 0)
        return true;
    std::uint32_t length = 0;
    // The length is checked against the bits left before a map of that size is allocated, so a
    // short input cannot ask for a huge one.
    if (!stream.DecodeNormallySmallLength(&length) || length > stream.AvailableBits())
        return false;
    BitString map(length);
    bool any = false;
    for (std::uint32_t i = 0; i < length; ++i) {
        const bool bit = stream.ReadBit();
        map.SetBit(i, bit);
        any = any || bit;
    }
    // The extension bit promised at least one addition.
    if (!any)
        return false;
    // Map and state change together, after every check has passed; a refused map leaves both as
    // they were. The state becomes positive, as a set bit implies a length of at least 1.
    extensionMap_ = map;
    extensionState_ = static_cast<int>(length);
    return true;
}

bool Sequence::ExtensionMapEncode(PERStream& stream)
{
    if (extensionState_ == 0)
        return false;
    // The first addition writes the map. The state then holds its length, for example 3, and later
    // calls return true without writing it again.
    if (extensionState_ < 0) {
        const std::uint32_t length = EncodedMapLength();
        stream.EncodeNormallySmallLength(length);
        for (std::uint32_t i = 0; i < length; ++i)
            stream.WriteBit(extensionMap_.GetBit(i));
        extensionState_ = static_cast<int>(length);
    }
    return true;
}

bool Sequence::PreambleDecode(Stream& stream)
{
    // A decoding that gets past this point must end with UnknownExtensionsDecode, which gives the
    // level back.
    if (!stream.EnterNesting())
        return false;
    return stream.DecodeSequencePreamble(*this);
}

void Sequence::PreambleEncode(Stream& stream)
{
    stream.EncodeSequencePreamble(*this);
}

bool Sequence::KnownExtensionDecode(Stream& stream, unsigned number, ASNType& field)
{
    return stream.DecodeKnownExtension(*this, static_cast<int>(number), field);
}

void Sequence::KnownExtensionEncode(Stream& stream, unsigned number, ASNType& field)
{
    stream.EncodeKnownExtension(*this, static_cast<int>(number), field);
}

bool Sequence::UnknownExtensionsDecode(Stream& stream)
{
    const bool ok = stream.DecodeUnknownExtensions(*this);
    // The level is left on failure too, which is why the result is stored first.
    stream.LeaveNesting();
    return ok;
}

void Sequence::UnknownExtensionsEncode(Stream& stream)
{
    stream.EncodeUnknownExtensions(*this);
}

ctl::String Sequence::GetTypeName() const
{
    return "Sequence";
}

void Sequence::Print(ctl::String& output) const
{
    static const char* const kClassNames[] = {"Universal", "Application", "ContextSpecific", "Private"};
    // Replaces what output held, unlike BitString's Print, which appends.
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
        // The class value indexes the name table, so it is checked first; a class outside the
        // range prints no name. The table must stay in the order of the class values.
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

std::uint32_t Sequence::GetDataLength() const
{
    std::uint32_t length = 0;
    // Counts the kept additions with their tag and length octets. Components declared by a derived
    // type are not part of this sum.
    for (const auto& value : kept_)
        length += value->GetObjectLength();
    return length;
}

ASNType* Sequence::Clone() const
{
    // Makes a plain Sequence, so a derived type has to override this or its clones lose their own
    // fields.
    return new Sequence(*this);
}

int Sequence::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Sequence*>(&other);
    if (!that)
        return CompareKinds(other);
    // The presence maps and the extension state take no part in the order.
    return CompareLists(kept_, that->kept_);
}

bool Sequence::Decode(Stream& stream)
{
    // This base has no components of its own, so the end of the coding directly follows the
    // preamble. A failed preamble skips the rest.
    return PreambleDecode(stream) && UnknownExtensionsDecode(stream);
}

void Sequence::Encode(Stream& stream)
{
    // The preamble has to be written first, since a decoder reads it before anything else.
    PreambleEncode(stream);
    UnknownExtensionsEncode(stream);
}

}  // namespace x691
