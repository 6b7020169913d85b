/*
 * Keeps a string of 8-bit characters within its kind's canonical set, a permitted alphabet that
 * may be narrower, and a size constraint. KindCharset builds one set per kind, shared by its
 * strings; SetAlphabet gives a string a set of its own, and charset_ points to the one in force.
 * New values pass through Assign, so a changed alphabet or constraint must be in place before the
 * value is assigned again.
 */
#include "x691/ConstrainedString.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "x691/PERStream.h"

namespace x691 {

ConstrainedString::ConstrainedString(unsigned tagNumber, int tagClass, const char* list, int first, int last,
                                     const char* text)
    : ASNConstrainedType(tagNumber, tagClass), charset_(&KindCharset(list, first, last))
{
    // The initializer has to set charset_ before this call, because the value is filtered against
    // it.
    SetValue(text);
}

ConstrainedString::ConstrainedString(const ConstrainedString& other)
    : ASNConstrainedType(other), value_(other.value_), set_(other.set_), charset_(other.charset_),
      ownCharset_(other.ownCharset_ ? std::make_unique<Charset>(*other.ownCharset_) : nullptr)
{
    // The copied pointer still refers to the other string's own set and would dangle once that
    // string is gone.
    if (ownCharset_)
        charset_ = ownCharset_.get();
}

ConstrainedString::~ConstrainedString() = default;

// Takes over only the characters. This string keeps its own alphabet and size constraint and
// applies them to the new value.
ConstrainedString& ConstrainedString::operator=(const ConstrainedString& other)
{
    if (this != &other)
        Assign(other.value_);
    return *this;
}

// For a kind given by its range, first and last must lie within 0 to 255, as they index the table
// directly.
const ConstrainedString::Charset& ConstrainedString::KindCharset(const char* list, int first, int last)
{
    // A handful of kinds, each set built on its first string.
    struct Kind {
        std::string list;
        bool listed;
        int first;
        int last;
        Charset charset;
    };
    static std::mutex lock;
    // Strings keep pointers to these sets. Holding each kind by unique_ptr leaves its address
    // unchanged when the vector grows, and no entry is removed.
    static std::vector<std::unique_ptr<Kind>> kinds;
    // Held over both search and insertion, so that two threads cannot build the same kind twice or
    // read the vector while it grows.
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& kind : kinds) {
        // List kinds are matched by their text and range kinds by their ends; the listed flag
        // keeps one sort from matching the other.
        if (kind->listed == (list != nullptr) && (list ? kind->list == list : kind->first == first && kind->last == last))
            return kind->charset;
    }
    auto kind = std::make_unique<Kind>();
    kind->listed = list != nullptr;
    kind->first = first;
    kind->last = last;
    Charset& charset = kind->charset;
    if (list) {
        kind->list = list;
        for (const char* c = list; *c; ++c)
            charset.canonical[static_cast<unsigned char>(*c)] = true;
    } else {
        for (int c = first; c <= last; ++c)
            charset.canonical[static_cast<unsigned>(c)] = true;
    }
    const auto size = static_cast<std::uint32_t>(std::count(charset.canonical.begin(), charset.canonical.end(), true));
    charset.canonicalWidth = BitsForRange(size);
    Permit(charset, charset.canonical);
    kinds.push_back(std::move(kind));
    return kinds.back()->charset;
}

// Keeps the wanted characters that are also canonical and numbers them in ascending order. With
// the digits as canonical set, wanting "31A" gives 1 the index 0 and 3 the index 1; the other
// entries stay -1.
void ConstrainedString::Permit(Charset& charset, const std::array<bool, 256>& wanted)
{
    std::array<bool, 256> permitted{};
    bool any = false;
    for (unsigned c = 0; c < 256; ++c) {
        permitted[c] = wanted[c] && charset.canonical[c];
        any = any || permitted[c];
    }
    // A constraint that permits none of the kind's characters leaves the whole
    // canonical set, so that the value stays codable.
    if (!any)
        permitted = charset.canonical;
    // Collected first and stored in one append: the buffer grows to exactly
    // what it is asked for, and a character at a time would copy it per character.
    unsigned char characters[256];
    std::uint32_t count = 0;
    charset.index.fill(-1);
    for (unsigned c = 0; c < 256; ++c) {
        if (permitted[c]) {
            charset.index[c] = static_cast<std::int16_t>(count);
            characters[count++] = static_cast<unsigned char>(c);
        }
    }
    // Append adds at the current size, so this makes the new alphabet replace the old one.
    charset.alphabet.size = 0;
    charset.alphabet.Append(characters, count);
    charset.unalignedWidth = BitsForRange(charset.alphabet.size);
    charset.alignedWidth = 1;
    while (charset.alignedWidth < charset.unalignedWidth)
        charset.alignedWidth *= 2;
}

// Starts from the canonical set and not from the alphabet in force, so a later call can permit
// characters again that an earlier one excluded.
void ConstrainedString::SetAlphabet(const std::array<bool, 256>& wanted)
{
    auto own = std::make_unique<Charset>();
    own->canonical = charset_->canonical;
    own->canonicalWidth = charset_->canonicalWidth;
    Permit(*own, wanted);
    // The old set may be the one charset_ points to, so it is released only after its canonical
    // part has been copied.
    ownCharset_ = std::move(own);
    charset_ = ownCharset_.get();
}

void ConstrainedString::SetValue(const char* text)
{
    Assign(text ? std::string_view(text) : std::string_view());
}

// Cuts before it filters: for digits with a fixed size of 4, "1a2b3" is cut to "1a2b", filtered to
// "12" and padded to "1200".
void ConstrainedString::Assign(std::string_view text)
{
    // Sizes outside the root of an extensible constraint are coded as
    // extensions, so only a constraint without "..." cuts and pads.
    const bool bounded = constraintType_ == FixedConstraint || constraintType_ == PartiallyConstrained;
    if (bounded && text.size() > static_cast<std::uint32_t>(upperBound_))
        text = text.substr(0, static_cast<std::uint32_t>(upperBound_));
    ctl::String value;
    for (const char c : text) {
        if (IsPermitted(static_cast<unsigned char>(c)))
            value += c;
    }
    // The padding is the lowest permitted character, as Permit fills the alphabet in ascending
    // order.
    if (bounded && value.size() < SizeLowerBound())
        value.append(SizeLowerBound() - value.size(), static_cast<char>(charset_->alphabet.data[0]));
    value_ = std::move(value);
    set_ = true;
}

void ConstrainedString::SetCharacterSet(int type, const char* characters)
{
    std::array<bool, 256> wanted{};
    if (type == Unconstrained || !characters)
        wanted = charset_->canonical;
    else
        for (const char* c = characters; *c; ++c)
            wanted[static_cast<unsigned char>(*c)] = true;
    SetAlphabet(wanted);
    Assign(ctl::String(value_));
}

// The ends may be swapped and are clamped to 0 to 255: 300 and 48 permit 48 to 255, as far as
// these characters are canonical.
void ConstrainedString::SetCharacterRange(int type, int first, int last)
{
    std::array<bool, 256> wanted{};
    const int low = std::clamp(std::min(first, last), 0, 255);
    const int high = std::clamp(std::max(first, last), 0, 255);
    for (int c = 0; c < 256; ++c)
        wanted[static_cast<unsigned>(c)] = type == Unconstrained || (c >= low && c <= high);
    SetAlphabet(wanted);
    Assign(ctl::String(value_));
}

void ConstrainedString::SetConstraints(int type, int lower, int upper)
{
    ASNConstrainedType::SetConstraints(type, lower, upper);
    Assign(ctl::String(value_));
}

void ConstrainedString::Print(ctl::String& output) const
{
    // Going through c_str() ends the output at the first zero character. The lengths then differ,
    // and the blank below is left out.
    output.assign(value_.c_str());
    if (set_ && output.size() == value_.size())
        output += ' ';
}

std::uint32_t ConstrainedString::GetDataLength() const
{
    return GetLength();
}

int ConstrainedString::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const ConstrainedString*>(&other);
    if (!that)
        return CompareKinds(other);
    const int order = value_.compare(that->value_);
    // Reduces the library's result, of which only the sign is specified, to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool ConstrainedString::Decode(Stream& stream)
{
    return stream.DecodeConstrainedString(*this);
}

void ConstrainedString::Encode(Stream& stream)
{
    stream.EncodeConstrainedString(*this);
}

}  // namespace x691
