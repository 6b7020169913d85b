/*
 * Keeps a string of 16-bit characters within a size constraint and a permitted alphabet, and maps
 * permitted characters to indexes and back. Changes of range or alphabet end in Recompute, which
 * rebuilds the filtered alphabet and the bit widths and then runs the held characters through
 * SetValue again. Padding can be held as a mere count in padding_ until the characters are asked
 * for, so the setters call Characters() before they touch first_, the character the padding is
 * made of.
 */
#include "x691/BMPString.h"

#include <algorithm>

#include "x691/PERStream.h"

namespace x691 {

// Cuts first, then drops characters that are not permitted, then pads. With sizes 3 to 4 and the
// range A to Z, "A1B2C" is cut to "A1B2", filtered to "AB" and padded to "ABA"; the C does not
// move up into the freed place.
void BMPString::SetValue(const ctl::Vector<unsigned short>& characters)
{
    // Sizes outside the root of an extensible constraint are coded as
    // extensions, so only a constraint without "..." cuts and pads.
    const bool bounded = constraintType_ == FixedConstraint || constraintType_ == PartiallyConstrained;
    std::size_t taken = characters.Size();
    // The bound is read as unsigned, so one held as a negative int is a very large limit and not a
    // size below zero.
    if (bounded)
        taken = std::min<std::size_t>(taken, static_cast<std::uint32_t>(upperBound_));
    ReservedVector<unsigned short> value;
    // Room for the padding is reserved at once, so that the loop that adds it need not enlarge the
    // buffer.
    value.Reserve(bounded ? std::max<std::size_t>(taken, SizeLowerBound()) : taken);
    for (std::size_t i = 0; i < taken; ++i) {
        if (IsCharacterPermitted(characters[i]))
            value.Add(characters[i]);
    }
    while (bounded && value.Size() < SizeLowerBound())
        value.Add(first_);
    Store(std::move(value));
}

// Turns the counted padding into stored characters. The count ends at 0, so a second call adds
// nothing; the method can be const because the string it stands for stays the same.
void BMPString::MakePadding() const
{
    value_.Reserve(padding_);
    for (; padding_ != 0; --padding_)
        value_.Add(first_);
}

// Reads "&#N;" as the character with the decimal number N and takes each other byte as a character
// of its own. In "A&#8364;" the digits give 8364, so the string becomes 0041 20AC. A null text
// counts as empty.
BMPString& BMPString::operator=(const char* text)
{
    ctl::Vector<unsigned short> characters;
    const std::string_view in = text ? text : "";
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 2 < in.size() && in[i + 1] == '#') {
            std::size_t j = i + 2;
            std::uint32_t number = 0;
            // Stopping at 65536 keeps the number from overflowing: the largest value the loop can
            // reach is 65535 * 10 + 9 = 655359.
            while (j < in.size() && in[j] >= '0' && in[j] <= '9' && number < 65536)
                number = number * 10 + static_cast<std::uint32_t>(in[j++] - '0');
            // At least one digit, a closing semicolon and a number of at most 65535 are required.
            // Otherwise, as with "&#;" or "&#70000;", the ampersand is taken literally and the
            // scan goes on with the next byte.
            if (j > i + 2 && j < in.size() && in[j] == ';' && number < 65536) {
                characters.Add(static_cast<unsigned short>(number));
                // This is the position of the semicolon; the loop's own increment steps past it.
                i = j;
                continue;
            }
        }
        // Without the cast to unsigned char, a byte such as E9 could be sign-extended to FFE9
        // instead of 00E9.
        characters.Add(static_cast<unsigned char>(in[i]));
    }
    SetValue(characters);
    return *this;
}

ctl::String BMPString::GetValue() const
{
    ctl::String text;
    ctl::String reference;
    for (const unsigned short c : Characters()) {
        // Zero is written as a reference too, since a raw zero byte would end the text when it is
        // assigned back through a char pointer.
        if (c >= 1 && c <= 255) {
            text += static_cast<char>(c);
        } else {
            reference.Format("&#%u;", static_cast<unsigned>(c));
            text += reference;
        }
    }
    return text;
}

int BMPString::ResetCharacterRange()
{
    // A string that already permits every character (as each is built) has
    // nothing to recompute.
    if (first_ == 0 && last_ == 65535 && alphabet_.Size() == 0 && unalignedWidth_ == 16 && alignedWidth_ == 16)
        return 16;
    Characters();
    first_ = 0;
    last_ = 65535;
    unalignedWidth_ = 16;
    alignedWidth_ = 16;
    Recompute();
    return 16;
}

// The binary search relies on SetCharacterSet storing the alphabet in ascending order.
bool BMPString::InAlphabet(unsigned short c) const
{
    return std::binary_search(alphabet_.begin(), alphabet_.end(), c);
}

// The ends may come in either order and are clamped to 16 bits: 70000 and 65 give the range 65 to
// 65535. A new range leaves an alphabet in place, and Recompute intersects the two; Unconstrained
// drops the alphabet as well.
void BMPString::SetCharacterRange(int type, int first, int last)
{
    // The padding is made of the first character of the range as it was.
    Characters();
    if (type == Unconstrained) {
        first_ = 0;
        last_ = 65535;
        alphabet_.RemoveAll();
    } else {
        first_ = static_cast<unsigned short>(std::clamp(std::min(first, last), 0, 65535));
        last_ = static_cast<unsigned short>(std::clamp(std::max(first, last), 0, 65535));
    }
    Recompute();
}

// A listed alphabet leaves the range as it is, so only listed characters inside the range count.
// Unconstrained or a null list opens the full range again.
void BMPString::SetCharacterSet(int type, const char* characters)
{
    Characters();
    alphabet_.RemoveAll();
    if (type == Unconstrained || !characters) {
        first_ = 0;
        last_ = 65535;
    } else {
        std::vector<unsigned short> sorted;
        for (const char* c = characters; *c; ++c)
            sorted.push_back(static_cast<unsigned char>(*c));
        std::sort(sorted.begin(), sorted.end());
        // Duplicates must go, as a character's index is its position in the list: "BABA" becomes
        // A, B with the indexes 0 and 1.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (const unsigned short c : sorted)
            alphabet_.Add(c);
    }
    Recompute();
}

void BMPString::SetConstraints(int type, int lower, int upper)
{
    // This comes first because the code below works from the constraint type and bounds as they
    // stand after the call.
    ASNConstrainedType::SetConstraints(type, lower, upper);
    if (alphabet_.Size() != 0) {
        SetValue(ctl::Vector<unsigned short>(Characters()));
        return;
    }
    // Without an alphabet every character the value holds is permitted (its
    // padding too, the first of the range), so only its size changes: in
    // place, as SetValue would cut and pad it.
    if (constraintType_ != FixedConstraint && constraintType_ != PartiallyConstrained)
        return;
    const std::size_t upperSize = static_cast<std::uint32_t>(upperBound_);
    if (value_.Size() == 0) {
        // Padding only: its count changes, and nothing is stored.
        padding_ = static_cast<std::uint32_t>(std::min<std::size_t>(padding_, upperSize));
        // Raising to the lower bound follows the cut to the upper one: a count of 2 under sizes 5
        // to 8 stays 2 at first and then becomes 5.
        padding_ = std::max(padding_, SizeLowerBound());
        return;
    }
    if (value_.Size() > upperSize)
        value_.Truncate(upperSize);
    if (value_.Size() < SizeLowerBound()) {
        value_.Reserve(SizeLowerBound());
        while (value_.Size() < SizeLowerBound())
            value_.Add(first_);
    }
}

// Brings everything derived from range and alphabet up to date. The aligned width is the unaligned
// one rounded up to a power of two, so 5 bits become 8.
void BMPString::Recompute()
{
    effective_.clear();
    // Filtering keeps the ascending order, on which IndexOf and LargestPermitted depend.
    for (const unsigned short c : alphabet_) {
        if (c >= first_ && c <= last_)
            effective_.push_back(c);
    }
    unalignedWidth_ = BitsForRange(PermittedCount());
    alignedWidth_ = 1;
    while (alignedWidth_ < unalignedWidth_)
        alignedWidth_ *= 2;
    // This step comes last, so that the held characters are filtered and padded under the new
    // range and alphabet.
    SetValue(ctl::Vector<unsigned short>(Characters()));
}

std::uint32_t BMPString::PermittedCount() const
{
    // Both ends belong to the range, hence the 1. The full range gives 65536, which no longer fits
    // in 16 bits.
    if (alphabet_.Size() == 0)
        return static_cast<std::uint32_t>(last_ - first_) + 1;
    return static_cast<std::uint32_t>(effective_.size());
}

unsigned short BMPString::LargestPermitted() const
{
    if (alphabet_.Size() == 0)
        return last_;
    // An alphabet that shares no character with the range has no largest one, and 0 is returned.
    return effective_.empty() ? 0 : effective_.back();
}

// Gives the position of a character among the permitted ones: C is 2 in the range A to Z, but 1 in
// the alphabet "ACE". On failure *index is left untouched.
bool BMPString::IndexOf(unsigned short c, std::uint32_t* index) const
{
    if (alphabet_.Size() == 0) {
        if (c < first_ || c > last_)
            return false;
        *index = static_cast<std::uint32_t>(c - first_);
        return true;
    }
    const auto it = std::lower_bound(effective_.begin(), effective_.end(), c);
    if (it == effective_.end() || *it != c)
        return false;
    *index = static_cast<std::uint32_t>(it - effective_.begin());
    return true;
}

// The inverse of IndexOf. The check matters because a bit field can hold more values than there
// are characters: 5 bits can carry 30 when only 26 are permitted.
bool BMPString::CharacterAt(std::uint32_t index, unsigned short* c) const
{
    if (index >= PermittedCount())
        return false;
    *c = alphabet_.Size() == 0 ? static_cast<unsigned short>(first_ + index) : effective_[index];
    return true;
}

ctl::String BMPString::GetTypeName() const
{
    return "BMP String";
}

void BMPString::Print(ctl::String& output) const
{
    const ReservedVector<unsigned short>& value = Characters();
    output.Format(" %d characters: ", static_cast<int>(value.Size()));
    ctl::String code;
    for (std::size_t i = 0; i < value.Size(); ++i) {
        // This also holds for the first character, so the codes start on a line of their own,
        // sixteen to a line.
        if (i % 16 == 0)
            output += "\r\n";
        code.Format("%04X  ", static_cast<unsigned>(value[i]));
        output += code;
    }
}

std::uint32_t BMPString::GetDataLength() const
{
    // Each character takes two octets, so a length of 3 gives 6.
    return 2 * GetLength();
}

ASNType* BMPString::Clone() const
{
    return new BMPString(*this);
}

// Orders by the first differing character code, then by length, so "AB" comes before "ABC" and
// both come before "B".
int BMPString::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const BMPString*>(&other);
    if (!that)
        return CompareKinds(other);
    const ReservedVector<unsigned short>& mine = Characters();
    const ReservedVector<unsigned short>& theirs = that->Characters();
    const std::size_t common = std::min(mine.Size(), theirs.Size());
    for (std::size_t i = 0; i < common; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    if (mine.Size() == theirs.Size())
        return 0;
    return mine.Size() < theirs.Size() ? -1 : 1;
}

bool BMPString::Decode(Stream& stream)
{
    return stream.DecodeBMPString(*this);
}

void BMPString::Encode(Stream& stream)
{
    stream.EncodeBMPString(*this);
}

}  // namespace x691
