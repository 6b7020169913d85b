/*
 * Encodes and decodes values as BER elements: identifier, definite length, contents. Primitive
 * values pass through ReadPrimitive and WritePrimitive, which move whole contents by way of a
 * buffer. Constructed values nest: decoding keeps the ends of the open contents in ends_, and
 * encoding keeps the places of the open length fields in open_, so that EndConstructed can correct
 * them. A sequence is spread over several calls: the preamble opens it, its fields and known
 * additions follow, and the unknown extensions step must come last, because it closes the level.
 */
#include "x691/BERStream.h"

#include <climits>

#include "x691/Array.h"
#include "x691/BMPString.h"
#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/Choice.h"
#include "x691/ConstrainedString.h"
#include "x691/Enumeration.h"
#include "x691/GeneralString.h"
#include "x691/IA5String.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/NumericString.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/PrintableString.h"
#include "x691/Real.h"
#include "x691/Sequence.h"
#include "x691/Set.h"
#include "x691/VisibleString.h"

namespace x691 {

namespace {

// Two's complement contents of a whole number in the fewest octets that keep
// its sign (X.690 8.3).
void IntegerContents(std::int64_t v, ctl::MemoryBuffer& contents)
{
    // The loop takes the first width whose signed range holds v: 200 is beyond the 127 of one
    // octet and becomes 00 C8, while -128 still fits in the single octet 80. Stopping at 8 octets
    // keeps the shift within 64 bits.
    unsigned octets = 1;
    while (octets < 8) {
        const std::int64_t limit = std::int64_t{1} << (8 * octets - 1);
        if (v >= -limit && v < limit)
            break;
        ++octets;
    }
    for (unsigned i = octets; i-- > 0;)
        contents << static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
}

// Reads contents of 1 to 5 octets as a two's complement number.
bool IntegerFromContents(const ctl::MemoryBuffer& contents, std::int64_t* v)
{
    // Five octets are let in because an unsigned number from 2^31 on needs a leading zero octet;
    // the callers narrow the range further.
    if (contents.size == 0 || contents.size > 5)
        return false;
    // Only the first octet carries the sign; the others add as unsigned digits of base 256. FF 38
    // gives -1 * 256 + 56 = -200.
    std::int64_t n = static_cast<std::int8_t>(contents.data[0]);
    for (std::uint32_t i = 1; i < contents.size; ++i)
        n = n * 256 + contents.data[i];
    *v = n;
    return true;
}

}  // namespace

// Tag numbers from 31 on take one octet per 7 bits after the first: 200 needs two groups, so three
// octets. WriteIdentifier relies on this count for its loop.
std::uint32_t BERStream::IdentifierOctets(unsigned tagNumber)
{
    std::uint32_t octets = 1;
    if (tagNumber >= 31) {
        for (unsigned n = tagNumber; n != 0; n >>= 7)
            ++octets;
    }
    return octets;
}

// Lengths up to 127 fit in one octet. A longer one takes a count octet and then its own octets, so
// 300 takes three.
std::uint32_t BERStream::LengthOctets(std::uint32_t length)
{
    std::uint32_t octets = 1;
    if (length >= 128) {
        for (std::uint32_t n = length; n != 0; n >>= 8)
            ++octets;
    }
    return octets;
}

// Only the innermost end has to be looked at, since DecodeHeader refuses a length that goes past
// the contents around it. A position of -1 turns into a huge unsigned number and yields 0.
std::uint32_t BERStream::Remaining() const
{
    const std::uint32_t end = ends_.empty() ? size : std::min(size, ends_.back());
    return static_cast<std::uint32_t>(position_) < end ? end - static_cast<std::uint32_t>(position_) : 0;
}

// ReadOctet returns 0 both for a zero octet and at the end of the buffer, so the check beforehand
// is what tells them apart. It also stops a read from crossing the end of the open contents.
bool BERStream::NextOctet(std::uint8_t* octet)
{
    if (Remaining() == 0)
        return false;
    *octet = ReadOctet();
    return true;
}

// Drops the innermost end without moving the position, so a caller has to have read the contents
// to their end first.
void BERStream::LeaveContents()
{
    if (!ends_.empty())
        ends_.pop_back();
}

bool BERStream::DecodeHeader(unsigned* tagNumber, int* tagClass, bool* primitive, std::uint32_t* length)
{
    std::uint8_t octet = 0;
    if (!NextOctet(&octet))
        return false;
    *tagClass = octet >> 6;
    *primitive = (octet & 0x20) == 0;
    // The value 31 in the low five bits means that the tag number follows in 7-bit groups, with
    // the top bit set on each group but the last: 87 68 is 7 * 128 + 104 = 1000.
    unsigned tag = octet & 0x1F;
    if (tag == 31) {
        tag = 0;
        do {
            // Refuses a tag number whose next shift by 7 would push bits out of the unsigned.
            if (tag > (UINT_MAX >> 7) || !NextOctet(&octet))
                return false;
            tag = (tag << 7) | (octet & 0x7F);
        } while (octet & 0x80);
    }
    *tagNumber = tag;
    if (!NextOctet(&octet))
        return false;
    std::uint32_t n = octet;
    // With the top bit set, the low seven bits count the length octets that follow: 82 01 2C is a
    // length of 300.
    if (octet & 0x80) {
        // The indefinite form (no length octets) and lengths of more than
        // four octets are refused.
        const unsigned octets = octet & 0x7F;
        if (octets == 0 || octets > 4)
            return false;
        n = 0;
        for (unsigned i = 0; i < octets; ++i) {
            if (!NextOctet(&octet))
                return false;
            n = (n << 8) | octet;
        }
    }
    // The contents must fit in what is left of the enclosing contents, so callers can read or
    // enter them without checking the length again.
    if (n > Remaining())
        return false;
    *length = n;
    return true;
}

// The position goes back on success as well as on failure, so the value that is chosen from the
// tag can read the same header itself. A header whose length does not fit fails here too.
bool BERStream::PeekHeader(unsigned* tagNumber, int* tagClass, bool* primitive)
{
    const int start = position_;
    std::uint32_t length = 0;
    const bool ok = DecodeHeader(tagNumber, tagClass, primitive, &length);
    SetPosition(start);
    return ok;
}

// On a match the position is at the first contents octet. Otherwise it returns to the start of the
// element, though *length may already have been overwritten.
bool BERStream::CheckHeader(const ASNType& value, std::uint32_t* length)
{
    const int start = position_;
    unsigned tagNumber = 0;
    int tagClass = 0;
    bool primitive = true;
    if (DecodeHeader(&tagNumber, &tagClass, &primitive, length) && tagNumber == value.GetTagNumber() &&
        tagClass == value.GetTagClass())
        return true;
    SetPosition(start);
    return false;
}

void BERStream::WriteIdentifier(const ASNType& value, bool primitive)
{
    const unsigned tagNumber = value.GetTagNumber();
    const auto head = static_cast<std::uint8_t>(((value.GetTagClass() & 3) << 6) | (primitive ? 0 : 0x20));
    if (tagNumber < 31) {
        WriteOctet(static_cast<std::uint8_t>(head | tagNumber));
        return;
    }
    WriteOctet(head | 0x1F);
    // Groups go out most significant first, and each but the last has its top bit set: a primitive
    // value with tag number 200 and class 2 gives 9F 81 48.
    for (std::uint32_t group = IdentifierOctets(tagNumber) - 1; group-- > 0;)
        WriteOctet(static_cast<std::uint8_t>(((tagNumber >> (7 * group)) & 0x7F) | (group > 0 ? 0x80 : 0)));
}

void BERStream::WriteLength(std::uint32_t length)
{
    const std::uint32_t octets = LengthOctets(length);
    if (octets == 1) {
        WriteOctet(static_cast<std::uint8_t>(length));
        return;
    }
    // The first octet holds the number of length octets, and the length follows most significant
    // octet first: 300 becomes 82 01 2C.
    WriteOctet(static_cast<std::uint8_t>(0x80 | (octets - 1)));
    for (std::uint32_t i = octets - 1; i-- > 0;)
        WriteOctet(static_cast<std::uint8_t>(length >> (8 * i)));
}

void BERStream::EncodeHeader(const ASNType& value)
{
    WriteIdentifier(value, value.IsPrimitive());
    WriteLength(value.GetDataLength());
}

bool BERStream::ReadPrimitive(const ASNType& value, ctl::MemoryBuffer& contents)
{
    std::uint32_t length = 0;
    if (!CheckHeader(value, &length))
        return false;
    // ReadOctets leaves the buffer alone when it copies nothing, so the size is cleared here to
    // make an element of length 0 give empty contents.
    contents.size = 0;
    return ReadOctets(contents, length) == length;
}

// The length written is that of the contents handed in, not GetDataLength, so the two cannot
// disagree for a primitive value.
void BERStream::WritePrimitive(const ASNType& value, const void* contents, std::uint32_t length)
{
    WriteIdentifier(value, true);
    WriteLength(length);
    WriteOctets(contents, length);
}

// The length from GetDataLength is provisional. Its place and the start of the contents are
// remembered so that EndConstructed can write the real one; each call needs its matching
// EndConstructed, innermost value first.
void BERStream::BeginConstructed(const ASNType& value)
{
    WriteIdentifier(value, false);
    const auto lengthAt = static_cast<std::uint32_t>(position_);
    WriteLength(value.GetDataLength());
    open_.push_back({lengthAt, static_cast<std::uint32_t>(position_)});
}

void BERStream::EndConstructed()
{
    // A position of -1 marks an encoding that is already completed.
    if (open_.empty() || position_ < 0)
        return;
    const OpenValue open = open_.back();
    open_.pop_back();
    // The real length is measured from what was written. If 100 was announced and 200 octets came,
    // the field needs two octets instead of one, so one is inserted and the contents and the
    // position shift by one. Outer values still in open_ begin further ahead in the buffer, so
    // their recorded places stay valid.
    const std::uint32_t length = static_cast<std::uint32_t>(position_) - open.contentsAt;
    const std::uint32_t written = open.contentsAt - open.lengthAt;
    const std::uint32_t needed = LengthOctets(length);
    // Rewrite the length field in place, after making it the right size.
    const std::uint8_t room[8] = {};
    if (needed > written)
        Insert(room, needed - written, open.lengthAt);
    else if (needed < written)
        Erase(open.lengthAt, written - needed);
    position_ += static_cast<int>(needed) - static_cast<int>(written);
    std::uint8_t* at = data + open.lengthAt;
    // The field is rewritten even when its size did not change, because the announced length may
    // still differ from the real one.
    if (needed == 1) {
        *at = static_cast<std::uint8_t>(length);
        return;
    }
    *at++ = static_cast<std::uint8_t>(0x80 | (needed - 1));
    for (std::uint32_t i = needed - 1; i-- > 0;)
        *at++ = static_cast<std::uint8_t>(length >> (8 * i));
}

bool BERStream::DecodeNull(Null& value)
{
    ctl::MemoryBuffer contents;
    return ReadPrimitive(value, contents);
}

void BERStream::EncodeNull(Null& value)
{
    WritePrimitive(value, nullptr, 0);
}

bool BERStream::DecodeBoolean(Boolean& value)
{
    ctl::MemoryBuffer contents;
    if (!ReadPrimitive(value, contents) || contents.size != 1)
        return false;
    // BER takes any nonzero octet as true; the value is normalised to 1.
    value.value_ = contents.data[0] != 0 ? 1 : 0;
    return true;
}

void BERStream::EncodeBoolean(Boolean& value)
{
    const std::uint8_t octet = value.value_ ? 1 : 0;
    WritePrimitive(value, &octet, 1);
}

// An INTEGER of a range above 2147483647 holds unsigned numbers, which take a
// fifth octet from 2^31 on; every other one is a signed 32-bit number. Values
// outside a constraint without extension marker are refused.
bool BERStream::DecodeInteger(Integer& value)
{
    ctl::MemoryBuffer contents;
    std::int64_t v = 0;
    if (!ReadPrimitive(value, contents) || !IntegerFromContents(contents, &v))
        return false;
    if (value.IsSigned() ? v < INT_MIN || v > INT_MAX : v < 0 || v > UINT32_MAX)
        return false;
    // The range check above makes this cast lossless: 3000000000 arrives as 00 B2 D0 5E 00 and
    // keeps its 32 bits, which value_ stores as an int.
    const auto bits = static_cast<std::uint32_t>(v);
    const int type = value.GetConstraintType();
    if ((type == FixedConstraint || type == PartiallyConstrained) && !value.InBounds(bits))
        return false;
    value.value_ = static_cast<int>(bits);
    return true;
}

void BERStream::EncodeInteger(Integer& value)
{
    ctl::MemoryBuffer contents;
    // The number is widened according to its signedness, so that an unsigned one from 2^31 on is
    // not written as negative.
    IntegerContents(value.IsSigned() ? std::int64_t{value.value_} : std::int64_t{value.GetUnsignedValue()}, contents);
    WritePrimitive(value, contents.data, contents.size);
}

bool BERStream::DecodeEnumeration(Enumeration& value)
{
    ctl::MemoryBuffer contents;
    std::int64_t v = 0;
    if (!ReadPrimitive(value, contents) || !IntegerFromContents(contents, &v) || v < 0 || v > INT_MAX)
        return false;
    // Without an extension marker, a number above the highest root value is refused; with one, it
    // is kept as it is.
    if (!value.extensible_ && static_cast<std::uint32_t>(v) > value.highestRoot_)
        return false;
    value.value_ = static_cast<std::uint32_t>(v);
    return true;
}

void BERStream::EncodeEnumeration(Enumeration& value)
{
    ctl::MemoryBuffer contents;
    // The unsigned value widens without a sign, so 200 is written as 00 C8 and does not read back
    // as negative.
    IntegerContents(value.value_, contents);
    WritePrimitive(value, contents.data, contents.size);
}

bool BERStream::DecodeReal(Real& value)
{
    ctl::MemoryBuffer contents;
    return ReadPrimitive(value, contents) && value.DecodeContents(contents.data, contents.size);
}

void BERStream::EncodeReal(Real& value)
{
    ctl::MemoryBuffer contents;
    value.EncodeContents(contents);
    WritePrimitive(value, contents.data, contents.size);
}

bool BERStream::DecodeObjectId(ObjectId& value)
{
    ctl::MemoryBuffer contents;
    return ReadPrimitive(value, contents) && value.DecodeArcs(contents.data, contents.size);
}

void BERStream::EncodeObjectId(ObjectId& value)
{
    ctl::MemoryBuffer contents;
    value.EncodeArcs(contents);
    WritePrimitive(value, contents.data, contents.size);
}

// BIT STRING: the number of unused bits of the last octet (0 to 7, 0 for an
// empty string), then the bits.
bool BERStream::DecodeBitString(BitString& value)
{
    ctl::MemoryBuffer contents;
    if (!ReadPrimitive(value, contents) || contents.size == 0)
        return false;
    const std::uint8_t unused = contents.data[0];
    if (unused > 7 || (contents.size == 1 && unused != 0))
        return false;
    // Three contents octets with 4 unused bits hold (3 - 1) * 8 - 4 = 12 bits.
    const std::uint32_t count = (contents.size - 1) * 8 - unused;
    // BER has no extension bit to tell whether a size lies outside the root, so an extensible
    // constraint accepts any size. The string decoders and DecodeArray do the same.
    if (!value.SizeAllowed(count, value.IsExtensible()))
        return false;
    value.octets_.Assign(contents.data + 1, contents.size - 1);
    value.bitCount_ = count;
    // The sender may put anything in the unused bits; they are cleared so that they do not stay in
    // the stored octets.
    value.ClearBitsFrom(count);
    return true;
}

void BERStream::EncodeBitString(BitString& value)
{
    const std::uint32_t count = value.bitCount_;
    const std::uint32_t octets = (count + 7) / 8;
    ctl::MemoryBuffer contents;
    // The outer remainder turns 8 into 0 for whole octets: 12 bits leave 4 unused, 16 bits leave
    // none.
    contents << static_cast<char>((8 - count % 8) % 8);
    contents.Append(value.octets_.Data(), std::min(octets, value.octets_.Size()));
    // Stored octets may be fewer than the bit count calls for; zero octets make up the difference,
    // after the leading count octet.
    while (contents.size < octets + 1)
        contents << '\0';
    WritePrimitive(value, contents.data, contents.size);
}

bool BERStream::DecodeOctetString(OctetString& value)
{
    ctl::MemoryBuffer contents;
    if (!ReadPrimitive(value, contents) || !value.SizeAllowed(contents.size, value.IsExtensible()))
        return false;
    value.value_ = contents;
    return true;
}

void BERStream::EncodeOctetString(OctetString& value)
{
    WritePrimitive(value, value.value_.data, value.value_.size);
}

bool BERStream::DecodeConstrainedString(ConstrainedString& value)
{
    ctl::MemoryBuffer contents;
    if (!ReadPrimitive(value, contents) || !value.SizeAllowed(contents.size, value.IsExtensible()))
        return false;
    // The text is collected apart, so a character that is not permitted leaves the value's old
    // text in place.
    ctl::String text;
    for (std::uint32_t i = 0; i < contents.size; ++i) {
        if (!value.IsPermitted(contents.data[i]))
            return false;
        text += static_cast<char>(contents.data[i]);
    }
    value.value_ = std::move(text);
    value.set_ = false;
    return true;
}

void BERStream::EncodeConstrainedString(ConstrainedString& value)
{
    WritePrimitive(value, value.value_.data(), static_cast<std::uint32_t>(value.value_.size()));
}

// BMPString: each character in two octets, most significant first.
bool BERStream::DecodeBMPString(BMPString& value)
{
    ctl::MemoryBuffer contents;
    // The size constraint counts characters, not octets: 10 octets are checked as 5 characters,
    // and an odd number is refused.
    if (!ReadPrimitive(value, contents) || contents.size % 2 != 0 ||
        !value.SizeAllowed(contents.size / 2, value.IsExtensible()))
        return false;
    ctl::Vector<unsigned short> characters;
    for (std::uint32_t i = 0; i < contents.size; i += 2) {
        const auto c = static_cast<unsigned short>((contents.data[i] << 8) | contents.data[i + 1]);
        if (!value.IsCharacterPermitted(c))
            return false;
        characters.Add(c);
    }
    value.Store(characters);
    return true;
}

void BERStream::EncodeBMPString(BMPString& value)
{
    ctl::MemoryBuffer contents;
    for (const unsigned short c : value.Characters()) {
        contents << static_cast<char>(c >> 8);
        contents << static_cast<char>(c & 0xFF);
    }
    WritePrimitive(value, contents.data, contents.size);
}

// CHOICE: the alternatives are numbered by their tag numbers. The header is
// only looked at; the selected alternative reads the element itself. An
// element that no alternative takes is refused.
bool BERStream::DecodeChoice(Choice& value)
{
    unsigned tagNumber = 0;
    int tagClass = 0;
    bool primitive = true;
    if (!PeekHeader(&tagNumber, &tagClass, &primitive))
        return false;
    // A CHOICE has no header of its own in BER, so the tag of the element is what selects the
    // alternative.
    value.SetTag(tagNumber, tagClass);
    ASNType* object = value.GetObject();
    return object && object->Decode(*this);
}

void BERStream::EncodeChoice(Choice& value)
{
    ASNType* object = value.GetObject();
    if (!object) {
        MarkFailed();
        return;
    }
    object->Encode(*this);
}

// SEQUENCE OF: elements until the contents end; each is made as it is read,
// and one that reads nothing stops the decoding.
bool BERStream::DecodeArray(Array& value)
{
    value.RemoveAll();
    std::uint32_t length = 0;
    if (!CheckHeader(value, &length))
        return false;
    EnterContents(length);
    while (InsideContents()) {
        const int before = position_;
        ASNType* element = value.AddElement();
        // Without the position check, an element that consumes nothing would keep this loop adding
        // elements forever.
        if (!element || !element->Decode(*this) || position_ == before)
            return false;
    }
    LeaveContents();
    // The number of elements is known only after the last one, so the size is checked here and not
    // before the loop.
    return value.SizeAllowed(static_cast<std::uint32_t>(value.GetSize()), value.IsExtensible());
}

void BERStream::EncodeArray(Array& value)
{
    BeginConstructed(value);
    for (std::size_t i = 0; i < value.GetSize(); ++i)
        value[i].Encode(*this);
    EndConstructed();
}

// SEQUENCE and SET: the presence maps are not part of BER; they become what
// the contents hold as they are read.
bool BERStream::DecodeSequencePreamble(Sequence& value)
{
    // What an earlier decode left behind is cleared first, and the optional map gets one cleared
    // bit per optional field.
    value.kept_.clear();
    value.optionalMap_.Clear();
    value.optionalMap_.Resize(value.optionalCount_);
    value.extensionMap_.Clear();
    value.extensionState_ = 0;
    std::uint32_t length = 0;
    if (!CheckHeader(value, &length))
        return false;
    // This level stays open for the fields and is closed by DecodeUnknownExtensions.
    EnterContents(length);
    return true;
}

void BERStream::EncodeSequencePreamble(Sequence& value)
{
    BeginConstructed(value);
}

// A known addition is read when the next member carries its tag (a CHOICE,
// whose tag follows its alternative, is tried on any member), and written
// when it is present.
bool BERStream::DecodeKnownExtension(Sequence& value, int number, ASNType& field)
{
    // An absent addition is no error: true is returned with its presence unmarked and the position
    // unmoved, so the next field can try the same member.
    if (!InsideContents())
        return true;
    if (!dynamic_cast<Choice*>(&field)) {
        unsigned tagNumber = 0;
        int tagClass = 0;
        bool primitive = true;
        if (!PeekHeader(&tagNumber, &tagClass, &primitive))
            return false;
        if (tagNumber != field.GetTagNumber() || tagClass != field.GetTagClass())
            return true;
    }
    if (!field.Decode(*this))
        return false;
    // The mark is set only after the field was decoded. BER carries no presence map, so this is
    // how EncodeKnownExtension later learns to write the field.
    value.IncludeOptionalField(static_cast<unsigned>(number));
    return true;
}

void BERStream::EncodeKnownExtension(Sequence& value, int number, ASNType& field)
{
    if (value.HasOptionalField(static_cast<unsigned>(number)))
        field.Encode(*this);
}

// Reads what is left of the contents after the known fields and keeps it, so that
// EncodeUnknownExtensions can write it again. It has to run even when nothing is left, because it
// closes the level that the preamble opened.
bool BERStream::DecodeUnknownExtensions(Sequence& value)
{
    while (InsideContents()) {
        const int start = position_;
        unsigned tagNumber = 0;
        int tagClass = 0;
        bool primitive = true;
        if (!PeekHeader(&tagNumber, &tagClass, &primitive))
            return false;
        auto member = CreateObjectForTag(tagNumber, tagClass, primitive);
        if (!member->Decode(*this) || position_ == start)
            return false;
        value.AddKept(std::move(member));
    }
    LeaveContents();
    return true;
}

void BERStream::EncodeUnknownExtensions(Sequence& value)
{
    for (const auto& member : value.kept_)
        member->Encode(*this);
    // Closes the value opened by EncodeSequencePreamble and corrects its length, so this call is
    // needed even without kept members.
    EndConstructed();
}

std::unique_ptr<ASNType> BERStream::CreateObjectForTag(unsigned tagNumber, int tagClass, bool primitive) const
{
    if (tagClass == Universal) {
        switch (tagNumber) {
        case 1:
            return std::make_unique<Boolean>();
        case 2:
            return std::make_unique<Integer>();
        case 3:
            return std::make_unique<BitString>();
        case 4:
            return std::make_unique<OctetString>();
        case 5:
            return std::make_unique<Null>();
        case 6:
            return std::make_unique<ObjectId>();
        case 9:
            return std::make_unique<Real>();
        case 10:
            // The highest possible root value keeps DecodeEnumeration from refusing a number on
            // account of its size in the root.
            return std::make_unique<Enumeration>(10, Universal, false, UINT32_MAX);
        case 16:
            return std::make_unique<Sequence>();
        case 17:
            return std::make_unique<Set>();
        case 18:
            return std::make_unique<NumericString>();
        case 19:
            return std::make_unique<PrintableString>();
        case 22:
            return std::make_unique<IA5String>();
        case 26:
            return std::make_unique<VisibleString>();
        case 27:
            return std::make_unique<GeneralString>();
        case 30:
            return std::make_unique<BMPString>();
        default:
            break;
        }
    }
    // Members with other tags keep their tag number and class, so they are written back under the
    // same identifier: primitive contents stay raw octets, and a constructed member becomes a
    // sequence whose own members are kept in turn.
    if (primitive)
        return std::make_unique<OctetString>(tagNumber, tagClass);
    return std::make_unique<Sequence>(tagNumber, tagClass);
}

}  // namespace x691
