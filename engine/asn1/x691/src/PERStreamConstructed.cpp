// PER coding of the constructed kinds: SEQUENCE (with its presence map and
// extension additions), CHOICE and SEQUENCE OF.
#include <algorithm>

#include "x691/Array.h"
#include "x691/Choice.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"
#include "x691/Sequence.h"

namespace x691 {

bool PERStream::DecodeNormallySmallLength(std::uint32_t* n)
{
    if (AvailableBits() == 0)
        return false;
    if (!ReadBit()) {
        std::uint32_t v = 0;
        if (!ReadBits(6, &v))
            return false;
        *n = v + 1;
        return true;
    }
    return DecodeLength(0, kNoUpperBound, n) == 0 && *n > 0;
}

void PERStream::EncodeNormallySmallLength(std::uint32_t n)
{
    if (n >= 1 && n <= 64) {
        WriteBits(n - 1, 7);
        return;
    }
    WriteBit(true);
    EncodeLength(n, 0, kNoUpperBound);
}

bool PERStream::DecodeChoice(Choice& value)
{
    return value.DecodePER(*this);
}

void PERStream::EncodeChoice(Choice& value)
{
    value.EncodePER(*this);
}

// SEQUENCE OF, X.691 clause 20: the count as the SIZE constraint gives it,
// then the elements. Elements are made one at a time as they are read, so a
// count the data cannot back fails at the end of the data.
bool PERStream::DecodeArray(Array& value)
{
    value.RemoveAll();
    std::uint32_t count = 0;
    SizeForm form;
    bool extended = false;
    if (!value.DecodeSizePrefix(*this, &count, &form, &extended))
        return false;
    const auto readElements = [&](std::uint32_t, std::uint32_t n) {
        // Room for the elements the data can hold at one bit each, at most.
        const std::uint64_t room = std::min<std::uint64_t>(n, AvailableBits() + 1);
        value.elements_.reserve(value.elements_.size() + static_cast<std::size_t>(room));
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t before = AvailableBits();
            if (!CountObject())
                return false;
            ASNType* element = value.AddElement();
            if (!element || !element->Decode(*this))
                return false;
            if (AvailableBits() == before && !CountEmptyElement())
                return false;
        }
        return true;
    };
    if (form == SizeForm::Unbounded)
        return DecodeUnboundedRun(&count, readElements) && value.SizeAllowed(count, extended);
    return readElements(0, count);
}

void PERStream::EncodeArray(Array& value)
{
    const auto count = static_cast<std::uint32_t>(value.GetSize());
    SizeForm form;
    if (!value.EncodeSizePrefix(*this, count, &form))
        return;
    const auto writeElements = [&](std::uint32_t first, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            value[first + i].Encode(*this);
    };
    if (form == SizeForm::Unbounded)
        EncodeUnboundedRun(count, writeElements);
    else
        writeElements(0, count);
}

// Presence bits are a bit-field, first bit first, read and written 32 at a
// time.
bool PERStream::ReadPresenceFields(PresenceMap& map, std::uint32_t n)
{
    if (n > AvailableBits())
        return false;
    map.Resize(n);
    for (std::uint32_t first = 0; first < n; first += 32) {
        const unsigned count = n - first < 32 ? n - first : 32;
        std::uint32_t bits = 0;
        ReadBits(count, &bits);
        map.SetField(first, count, bits);
    }
    return true;
}

void PERStream::WritePresenceFields(const PresenceMap& map, std::uint32_t n)
{
    for (std::uint32_t first = 0; first < n; first += 32) {
        const unsigned count = n - first < 32 ? n - first : 32;
        WriteBits(map.GetField(first, count), count);
    }
}

// SEQUENCE, X.691 clause 19: the extension bit, then the presence bits of the
// OPTIONAL root components as a bit-field that is never aligned. The presence
// maps become exactly what the data carries.
bool PERStream::DecodeSequencePreamble(Sequence& value)
{
    value.kept_.clear();
    value.unknownMapBits_ = 0;
    value.extensionMap_.Clear();
    value.extensionState_ = 0;
    if (value.extensible_) {
        if (AvailableBits() == 0)
            return false;
        if (ReadBit())
            value.extensionState_ = -1;
    }
    return value.optionalCount_ == 0 || ReadPresenceBits(value.optionalMap_, value.optionalCount_);
}

void PERStream::EncodeSequencePreamble(Sequence& value)
{
    value.extensionState_ = 0;
    if (value.extensible_) {
        const bool additions = value.AnyAdditionPresent();
        WriteBit(additions);
        if (additions)
            value.extensionState_ = -1;
    }
    WritePresenceBits(value.optionalMap_, value.optionalCount_);
}

// A known extension addition is an open type; the map read before it says
// whether it is there.
bool PERStream::DecodeKnownExtension(Sequence& value, int number, ASNType& field)
{
    bool present = false;
    if (!value.ExtensionMapDecode(*this, &present))
        return false;
    if (!present)
        return true;
    if (number < static_cast<int>(value.optionalCount_))
        return false;
    const auto m = static_cast<std::uint32_t>(number) - value.optionalCount_;
    if (!value.extensionMap_.Get(m))
        return true;
    return DecodeOpenType(&field);
}

void PERStream::EncodeKnownExtension(Sequence& value, int number, ASNType& field)
{
    if (!value.ExtensionMapEncode(*this) || number < static_cast<int>(value.optionalCount_))
        return;
    const auto m = static_cast<std::uint32_t>(number) - value.optionalCount_;
    if (m < value.EncodedMapLength() && value.extensionMap_.Get(m))
        EncodeOpenType(&field);
}

// Additions beyond the known ones keep the octets of their open types, the
// present ones only: a long map of mostly zero bits makes no objects.
bool PERStream::DecodeUnknownExtensions(Sequence& value)
{
    bool present = false;
    if (!value.ExtensionMapDecode(*this, &present))
        return false;
    if (!present)
        return true;
    const std::uint32_t length = value.extensionMap_.Size();
    for (std::uint32_t i = value.knownExtensions_; i < length; ++i) {
        if (!value.extensionMap_.Get(i))
            continue;
        if (!CountObject())
            return false;
        auto kept = std::make_unique<OctetString>();
        if (!DecodeOctetRun(kept->value_))
            return false;
        value.AddKept(std::move(kept));
    }
    if (length > value.knownExtensions_)
        value.unknownMapBits_ = length - value.knownExtensions_;
    return true;
}

void PERStream::EncodeUnknownExtensions(Sequence& value)
{
    if (!value.ExtensionMapEncode(*this))
        return;
    const std::uint32_t length = value.EncodedMapLength();
    std::size_t next = 0;
    for (std::uint32_t i = value.knownExtensions_; i < length && next < value.kept_.size(); ++i) {
        if (!value.extensionMap_.Get(i))
            continue;
        ASNType& kept = *value.kept_[next++];
        if (const auto* octets = dynamic_cast<const OctetString*>(&kept))
            EncodeOctetRun(octets->GetValue());
        else
            EncodeOpenType(&kept);
    }
}

}  // namespace x691
