// PER coding of the known-multiplier character strings, X.691 clause 30: the
// 8-bit restricted strings and BMPString.
#include <bit>
#include <cstring>

#include "x691/BMPString.h"
#include "x691/ConstrainedString.h"
#include "x691/PERStream.h"

namespace x691 {

namespace {

// How the characters of one string are written.
struct CharacterCoding {
    unsigned width;  // bits per character
    bool codes;      // each character as its own code, not as its index in the alphabet
    bool aligned;    // the characters start on an octet boundary
};

// The width is b (UNALIGNED) or b rounded up to a power of two (ALIGNED), b
// being the bits the alphabet's size needs. Characters are written as their
// codes when the largest permitted code fits that width, else as indices. In
// the ALIGNED variant they start on an octet boundary unless the string is
// short: at most 16 bits for a fixed size, below 16 bits for a bounded one.
CharacterCoding CodingFor(const PERStream& stream, const ASNConstrainedType& value, unsigned unalignedWidth,
                          unsigned alignedWidth, std::uint32_t largest, SizeForm form)
{
    CharacterCoding coding{};
    coding.width = stream.IsAligned() ? alignedWidth : unalignedWidth;
    coding.codes = coding.width >= 32 || largest < (std::uint64_t{1} << coding.width);
    const std::uint64_t bits = std::uint64_t{coding.width} * static_cast<std::uint32_t>(value.GetUpperBound());
    if (!stream.IsAligned())
        coding.aligned = false;
    else if (form == SizeForm::Fixed)
        coding.aligned = bits > 16;
    else if (form == SizeForm::Bounded)
        coding.aligned = bits >= 16;
    else
        coding.aligned = true;
    return coding;
}

// Whether the characters are whole octets that start on an octet boundary,
// where they are copied as octets rather than coded as bit-fields.
bool InWholeOctets(const PERStream& stream, const CharacterCoding& coding)
{
    return coding.width >= 8 && coding.width <= 32 && coding.width % 8 == 0 && stream.GetBitsLeft() == 8;
}

// Copies count 16-bit characters between octets, most significant octet
// first, and characters in the machine's order: four at a time in one word
// whose octets are swapped in pairs, on a machine that stores the least
// significant octet first.
void SwapCharacterOctets(const void* from, void* to, std::uint32_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(from);
    auto* out = static_cast<std::uint8_t*>(to);
    std::uint32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
        for (; i + 4 <= count; i += 4) {
            std::uint64_t word;
            std::memcpy(&word, in + 2 * i, sizeof word);
            word = ((word & kLow) << 8) | ((word >> 8) & kLow);
            std::memcpy(out + 2 * i, &word, sizeof word);
        }
    }
    for (; i < count; ++i) {
        const auto c = static_cast<unsigned short>(in[2 * i] << 8 | in[2 * i + 1]);
        std::memcpy(out + 2 * i, &c, sizeof c);
    }
}

// Whether each of the n characters has a number (below).
template <typename Number>
bool NumberEach(const Number& number, std::uint32_t n, bool codes)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t v = 0;
        if (!number(i, codes, &v))
            return false;
    }
    return true;
}

// Writes characters first to first + count - 1 as octets, step octets each.
template <typename Number>
void PutEach(const Number& number, std::uint8_t* out, std::uint32_t first, std::uint32_t count, unsigned step,
             bool codes)
{
    for (std::uint32_t i = first; i < first + count; ++i) {
        std::uint32_t v = 0;
        number(i, codes, &v);
        for (unsigned k = step; k-- > 0;)
            *out++ = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

// Writes n characters; number(i, codes, &v) gives the code (or, with codes
// false, the index) of character i and false for a character the alphabet
// does not hold, which refuses the value. numbered(codes) tells whether every
// character has a number, as NumberEach does, and putOctets(out, first,
// count, step, codes) writes whole-octet characters as PutEach does.
template <typename Number, typename Numbered, typename PutOctets>
void EncodeCharacters(PERStream& stream, const ASNConstrainedType& value, std::uint32_t n, unsigned unalignedWidth,
                      unsigned alignedWidth, std::uint32_t largest, const Number& number, const Numbered& numbered,
                      const PutOctets& putOctets)
{
    // The codes-or-indices choice does not depend on the size form.
    const bool codes = CodingFor(stream, value, unalignedWidth, alignedWidth, largest, SizeForm::Fixed).codes;
    if (!numbered(codes)) {
        stream.MarkFailed();
        return;
    }
    SizeForm form;
    if (!value.EncodeSizePrefix(stream, n, &form))
        return;
    const CharacterCoding coding = CodingFor(stream, value, unalignedWidth, alignedWidth, largest, form);
    const auto write = [&](std::uint32_t first, std::uint32_t count) {
        if (count > 0 && coding.aligned)
            stream.AlignForWrite();
        // Whole-octet characters on an octet boundary go out as octets,
        // straight into the buffer.
        if (InWholeOctets(stream, coding)) {
            const unsigned step = coding.width / 8;
            std::uint8_t* out = stream.WriteSpace(static_cast<std::uint64_t>(count) * step);
            if (out)
                putOctets(out, first, count, step, coding.codes);
            return;
        }
        for (std::uint32_t i = first; i < first + count; ++i) {
            std::uint32_t v = 0;
            number(i, coding.codes, &v);
            stream.WriteBits(v, coding.width);
        }
    };
    if (form == SizeForm::Unbounded)
        stream.EncodeUnboundedRun(n, write);
    else
        write(0, n);
}

// Takes count whole-octet characters of step octets each, one at a time,
// through append (below); returns how many it took before one was refused.
template <typename Append>
std::uint32_t AppendEach(const Append& append, const std::uint8_t* octets, std::uint32_t count, unsigned step,
                         bool codes)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < step; ++k)
            v = (v << 8) | *octets++;
        if (!append(v, codes))
            return i;
    }
    return count;
}

// Reads the characters; reserve(n) makes room for n characters in all once
// they are known to be there, append(v, codes) takes the code (or, with codes
// false, the index) read and answers false for one outside the alphabet, and
// takeOctets(octets, count, step, codes) takes whole-octet characters from the
// buffer as AppendEach does, returning how many it took.
template <typename Reserve, typename Append, typename TakeOctets>
bool DecodeCharacters(PERStream& stream, const ASNConstrainedType& value, unsigned unalignedWidth,
                      unsigned alignedWidth, std::uint32_t largest, const Reserve& reserve, const Append& append,
                      const TakeOctets& takeOctets)
{
    std::uint32_t n = 0;
    SizeForm form;
    bool extended = false;
    if (!value.DecodeSizePrefix(stream, &n, &form, &extended))
        return false;
    const CharacterCoding coding = CodingFor(stream, value, unalignedWidth, alignedWidth, largest, form);
    std::uint64_t total = 0;
    const auto read = [&](std::uint32_t, std::uint32_t count) {
        if (count > 0 && coding.aligned)
            stream.AlignForRead();
        total += count;
        // Characters of no bits at all (a one-character alphabet, UNALIGNED)
        // are limited like the other values made from no input.
        if (static_cast<std::uint64_t>(count) * coding.width > stream.AvailableBits() ||
            (coding.width == 0 && total > Stream::kMaxEmptyElements))
            return false;
        reserve(total);
        // Whole-octet characters on an octet boundary are read as octets.
        if (InWholeOctets(stream, coding)) {
            const unsigned step = coding.width / 8;
            const std::uint32_t taken = takeOctets(stream.data + stream.GetPosition(), count, step, coding.codes);
            if (taken < count) {
                stream.SetPosition(stream.GetPosition() + static_cast<int>((taken + 1) * step));
                return false;
            }
            stream.SetPosition(stream.GetPosition() + static_cast<int>(count * step));
            return true;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t v = 0;
            if (!stream.ReadBits(coding.width, &v) || !append(v, coding.codes))
                return false;
        }
        return true;
    };
    if (form == SizeForm::Unbounded)
        return stream.DecodeUnboundedRun(&n, read) && value.SizeAllowed(n, extended);
    return read(0, n);
}

}  // namespace

void PERStream::EncodeConstrainedString(ConstrainedString& value)
{
    const ctl::String& text = value.value_;
    const auto largest = static_cast<unsigned char>(value.GetAlphabet().data[value.GetAlphabet().size - 1]);
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto number = [&](std::uint32_t i, bool codes, std::uint32_t* v) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!value.IsPermitted(c))
            return false;
        *v = codes ? c : static_cast<std::uint32_t>(value.IndexOf(c));
        return true;
    };
    EncodeCharacters(
        *this, value, n, value.GetUnalignedWidth(), value.GetAlignedWidth(), largest, number,
        [&](bool codes) { return NumberEach(number, n, codes); },
        [&](std::uint8_t* out, std::uint32_t first, std::uint32_t count, unsigned step, bool codes) {
            PutEach(number, out, first, count, step, codes);
        });
}

bool PERStream::DecodeConstrainedString(ConstrainedString& value)
{
    const auto largest = static_cast<unsigned char>(value.GetAlphabet().data[value.GetAlphabet().size - 1]);
    ctl::String text;
    const auto append = [&](std::uint32_t v, bool codes) {
        if (codes ? v > 255 || !value.IsPermitted(static_cast<unsigned char>(v)) : v >= value.GetAlphabet().size)
            return false;
        text += static_cast<char>(codes ? v : value.GetAlphabet().data[v]);
        return true;
    };
    const bool ok = DecodeCharacters(
        *this, value, value.GetUnalignedWidth(), value.GetAlignedWidth(), largest,
        [&](std::uint64_t n) { text.reserve(n); }, append,
        [&](const std::uint8_t* octets, std::uint32_t count, unsigned step, bool codes) {
            return AppendEach(append, octets, count, step, codes);
        });
    if (ok) {
        value.value_ = std::move(text);
        value.set_ = false;
    }
    return ok;
}

void PERStream::EncodeBMPString(BMPString& value)
{
    const std::uint32_t largest = value.LargestPermitted();
    const std::uint32_t n = value.GetLength();
    const unsigned short* characters = n == 0 ? nullptr : &value.Characters()[0];
    const auto number = [&](std::uint32_t i, bool codes, std::uint32_t* v) {
        const unsigned short c = characters[i];
        if (!value.IsCharacterPermitted(c))
            return false;
        if (codes) {
            *v = c;
            return true;
        }
        return value.IndexOf(c, v);
    };
    // Without an alphabet a character is permitted (and numbered) when it
    // lies in the range; codes of 16 bits are copied as they are.
    const auto numbered = [&](bool codes) {
        if (value.alphabet_.Size() != 0)
            return NumberEach(number, n, codes);
        const unsigned short first = value.first_;
        const unsigned short last = value.last_;
        // The whole range (as most strings have it) permits every code.
        if (first == 0 && last == 65535)
            return true;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (characters[i] < first || characters[i] > last)
                return false;
        }
        return true;
    };
    const auto putOctets = [&](std::uint8_t* out, std::uint32_t first, std::uint32_t count, unsigned step,
                               bool codes) {
        if (!codes || step != 2) {
            PutEach(number, out, first, count, step, codes);
            return;
        }
        // The characters were checked by numbered above.
        if (count != 0)
            SwapCharacterOctets(characters + first, out, count);
    };
    EncodeCharacters(*this, value, n, value.unalignedWidth_, value.alignedWidth_, largest, number, numbered,
                     putOctets);
}

bool PERStream::DecodeBMPString(BMPString& value)
{
    const std::uint32_t largest = value.LargestPermitted();
    ReservedVector<unsigned short> characters;
    const auto append = [&](std::uint32_t v, bool codes) {
        unsigned short c = 0;
        if (codes) {
            if (v > 65535 || !value.IsCharacterPermitted(static_cast<unsigned short>(v)))
                return false;
            c = static_cast<unsigned short>(v);
        } else if (!value.CharacterAt(v, &c)) {
            return false;
        }
        characters.Add(c);
        return true;
    };
    // Characters as their 16-bit codes (the usual case) go straight into
    // the value's storage.
    const auto takeOctets = [&](const std::uint8_t* octets, std::uint32_t count, unsigned step, bool codes) {
        if (!codes || step != 2)
            return AppendEach(append, octets, count, step, codes);
        unsigned short* out = characters.Extend(count);
        // Without an alphabet a character is permitted when it lies in the
        // range, which is read once here rather than again for each one.
        if (value.alphabet_.Size() == 0) {
            const unsigned short first = value.first_;
            const unsigned short last = value.last_;
            // The whole range (as most strings have it) permits every code.
            if (first == 0 && last == 65535) {
                if (count != 0)
                    SwapCharacterOctets(octets, out, count);
                return count;
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto c = static_cast<unsigned short>(octets[2 * i] << 8 | octets[2 * i + 1]);
                if (c < first || c > last)
                    return i;
                out[i] = c;
            }
            return count;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned short>(octets[2 * i] << 8 | octets[2 * i + 1]);
            if (!value.IsCharacterPermitted(c))
                return i;
            out[i] = c;
        }
        return count;
    };
    const bool ok = DecodeCharacters(*this, value, value.unalignedWidth_, value.alignedWidth_, largest,
                                     [&](std::uint64_t n) { characters.Reserve(n); }, append, takeOctets);
    if (ok)
        value.Store(std::move(characters));
    return ok;
}

}  // namespace x691
