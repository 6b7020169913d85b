#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "x691/ASNConstrainedType.h"

namespace x691 {

// Base of the 8-bit restricted character strings. Each kind has a canonical
// set (all its characters, in ascending code order); the permitted alphabet is
// the part of it that a FROM constraint allows. The setters keep the value
// inside the SIZE constraint and the alphabet: they cut, drop and pad.
class ConstrainedString : public ASNConstrainedType {
public:
    ConstrainedString(const ConstrainedString& other);
    ConstrainedString& operator=(const ConstrainedString& other);
    ~ConstrainedString() override;

    // Takes at most upper characters of the text (null counts as empty), drops
    // those outside the alphabet, and pads with the alphabet's first character
    // up to the lower bound.
    void SetValue(const char* text);
    const ctl::String& GetValue() const { return value_; }
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(value_.size()); }

    // Type 0 permits the whole canonical set; any other type the canonical
    // characters that occur in the text. The value is set again under the
    // new alphabet.
    void SetCharacterSet(int type, const char* characters) override;
    // The canonical characters from first to last (either order).
    void SetCharacterRange(int type, int first, int last) override;
    // Stores the constraint and sets the value again under it.
    void SetConstraints(int type, int lower, int upper) override;

    const ctl::MemoryBuffer& GetAlphabet() const { return charset_->alphabet; }
    bool IsPermitted(unsigned char c) const { return charset_->index[c] >= 0; }
    // Position of a permitted character in the alphabet, -1 for another.
    int IndexOf(unsigned char c) const { return charset_->index[c]; }
    unsigned GetCanonicalWidth() const { return charset_->canonicalWidth; }
    unsigned GetUnalignedWidth() const { return charset_->unalignedWidth; }
    unsigned GetAlignedWidth() const { return charset_->alignedWidth; }

    // The value up to its first NUL; a value given through the setters ends
    // in a blank (the filler that marks a set value), a decoded one does not.
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    // The values as standard strings compare (octets unsigned, a prefix first).
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

protected:
    // The canonical set is the characters of the list, or the codes first to
    // last when the list is null.
    ConstrainedString(unsigned tagNumber, int tagClass, const char* list, int first, int last, const char* text);

private:
    friend class PERStream;
    friend class BERStream;

    // The canonical set of a kind and the permitted alphabet with its widths.
    // The kind's whole set is built once and shared by every string of the
    // kind; a FROM constraint gives a string a set of its own.
    struct Charset {
        std::array<bool, 256> canonical{};
        unsigned canonicalWidth = 0;
        ctl::MemoryBuffer alphabet;
        std::array<std::int16_t, 256> index{};
        unsigned unalignedWidth = 0;
        unsigned alignedWidth = 0;
    };
    // The shared set of the kind whose canonical set is the list, or the codes
    // first to last when the list is null.
    static const Charset& KindCharset(const char* list, int first, int last);
    // Alphabet from a membership table over the canonical set, then widths.
    static void Permit(Charset& charset, const std::array<bool, 256>& wanted);

    // Sets the value from any octets (NULs included) under the constraints.
    void Assign(std::string_view text);
    // Gives this string a set of its own with that alphabet.
    void SetAlphabet(const std::array<bool, 256>& wanted);

    ctl::String value_;
    // Whether the value came through the setters rather than a decoding.
    bool set_ = true;
    const Charset* charset_;
    std::unique_ptr<Charset> ownCharset_;
};

}  // namespace x691
