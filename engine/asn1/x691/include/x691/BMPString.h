#pragma once

#include <cstdint>
#include <vector>

#include "ctl/String.h"
#include "ctl/Vector.h"
#include "x691/ASNConstrainedType.h"
#include "x691/ReservedVector.h"

namespace x691 {

// BMPString: 16-bit characters. The permitted characters are those of a range
// (first..last, 0..65535 when built) and, when the alphabet is not empty, of
// the alphabet as well.
//
// One thread at a time reads a value, as one thread at a time changes it: the
// first read of a padded empty string that needs its characters (their text,
// a print, an encoding, a comparison, a copy) stores the padding characters,
// so two threads reading one value at once would both write them. No engine path
// shares a value between threads; one that did would hold a lock around
// every use, reads included.
class BMPString : public ASNConstrainedType {
public:
    BMPString() : BMPString(30, Universal) {}
    BMPString(unsigned tagNumber, int tagClass) : ASNConstrainedType(tagNumber, tagClass) {}

    // Takes at most upper characters, drops those not permitted, and pads with
    // the first character of the range up to the lower bound.
    void SetValue(const ctl::Vector<unsigned short>& characters);
    // 8-bit text in which "&#N;" (N decimal, below 65536) stands for the
    // character N; any other octet stands for itself.
    BMPString& operator=(const char* text);
    const ctl::Vector<unsigned short>& GetCharacters() const { return Characters(); }
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(value_.Size()) + padding_; }
    // The value as 8-bit text: characters 1 to 255 as themselves, the others as
    // "&#N;".
    ctl::String GetValue() const;

    // Permits the whole range 0..65535 again with 16-bit widths; returns 16.
    int ResetCharacterRange();
    bool IsCharacterPermitted(unsigned short c) const
    {
        if (c < first_ || c > last_)
            return false;
        return alphabet_.Size() == 0 || InAlphabet(c);
    }
    void SetCharacterRange(int type, int first, int last) override;
    void SetCharacterSet(int type, const char* characters) override;
    void SetConstraints(int type, int lower, int upper) override;

    unsigned short GetFirstCharacter() const { return first_; }
    unsigned short GetLastCharacter() const { return last_; }
    const ctl::Vector<unsigned short>& GetAlphabet() const { return alphabet_; }
    unsigned GetUnalignedWidth() const { return unalignedWidth_; }
    unsigned GetAlignedWidth() const { return alignedWidth_; }

    // The permitted characters as PER numbers them (X.691 clause 27): how many
    // there are, the largest, the position of a permitted character and the
    // character at a position (false for one outside).
    std::uint32_t PermittedCount() const;
    unsigned short LargestPermitted() const;
    bool IndexOf(unsigned short c, std::uint32_t* index) const;
    bool CharacterAt(std::uint32_t index, unsigned short* c) const;

    ctl::String GetTypeName() const override;
    // " N characters: " and the codes, 16 to a line.
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    // Character by character, then the shorter first.
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    friend class PERStream;
    friend class BERStream;

    // Widths from the range and the alphabet, then the value set again.
    void Recompute();
    bool InAlphabet(unsigned short c) const;

    // The characters, the padding made first.
    const ReservedVector<unsigned short>& Characters() const
    {
        if (padding_ != 0)
            MakePadding();
        return value_;
    }
    void MakePadding() const;
    // Replaces the characters.
    void Store(ReservedVector<unsigned short>&& characters)
    {
        value_ = std::move(characters);
        padding_ = 0;
    }

    // A string padded to the lower bound of its SIZE while it holds no
    // characters (as every one is built with a lower bound above 0) keeps
    // the number of padding characters, the first of the range, instead of
    // storing them: most such strings are absent members that are never read,
    // or are replaced by a decoding. When padding_ is not 0 value_ is empty.
    mutable ReservedVector<unsigned short> value_;
    mutable std::uint32_t padding_ = 0;
    // Sorted, without repeats; empty means every character of the range.
    ctl::Vector<unsigned short> alphabet_;
    // The alphabet's characters inside the range.
    std::vector<unsigned short> effective_;
    unsigned short first_ = 0;
    unsigned short last_ = 65535;
    unsigned unalignedWidth_ = 16;
    unsigned alignedWidth_ = 16;
};

}  // namespace x691
