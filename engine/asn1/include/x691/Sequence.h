#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "x691/ASNType.h"
#include "x691/BitString.h"

namespace x691 {

class PERStream;

// SEQUENCE. The base of every generated SEQUENCE type holds what they share:
// the presence map of the OPTIONAL root components, the map of extension
// additions, and the additions the type does not know, kept as they were
// received so that they are written back unchanged.
//
// Presence numbers: root OPTIONAL components are 0 to n-1; extension addition
// i (from 0, known ones first) is n + i.
//
// A generated type decodes as PreambleDecode, its root components (OPTIONAL
// ones only when present), KnownExtensionDecode for each known addition, and
// last UnknownExtensionsDecode; it encodes in the same order.
class Sequence : public ASNType {
public:
    Sequence(unsigned tagNumber = 16, int tagClass = Universal, unsigned optionalCount = 0, bool extensible = false,
             unsigned knownExtensions = 0)
        : ASNType(tagNumber, tagClass, extensible), optionalCount_(optionalCount), knownExtensions_(knownExtensions)
    {
        optionalMap_.SetConstraints(FixedConstraint, static_cast<int>(optionalCount), static_cast<int>(optionalCount));
    }
    Sequence(const Sequence& other);
    Sequence& operator=(const Sequence& other);
    ~Sequence() override;

    bool HasOptionalField(unsigned number) const
    {
        if (number < optionalCount_)
            return optionalMap_.GetBit(number);
        return extensionMap_.GetBit(number - optionalCount_);
    }
    void IncludeOptionalField(unsigned number);

    bool PreambleDecode(Stream& stream);
    void PreambleEncode(Stream& stream);
    bool KnownExtensionDecode(Stream& stream, unsigned number, ASNType& field);
    void KnownExtensionEncode(Stream& stream, unsigned number, ASNType& field);
    bool UnknownExtensionsDecode(Stream& stream);
    void UnknownExtensionsEncode(Stream& stream);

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

private:
    friend class PERStream;
    friend class BERStream;

    // Number of bits of the extension map that an encoding writes: up to the
    // last addition marked present, or as many as a decoding read; bits past
    // the known additions and those a decoding read are never written.
    std::uint32_t EncodedMapLength() const;
    // Whether the encoding carries any extension addition.
    bool AnyAdditionPresent() const;
    void AddKept(std::unique_ptr<ASNType> value) { kept_.push_back(std::move(value)); }

    std::vector<std::unique_ptr<ASNType>> kept_;
    BitString optionalMap_;
    unsigned optionalCount_;
    unsigned knownExtensions_;
    // 0: no additions; negative: additions follow but the map has not been read
    // or written yet in this coding; positive: the map's length once it has.
    int extensionState_ = 0;
    BitString extensionMap_;
    // Map bits past the known additions that the last PER decoding read; the
    // kept additions are the set ones among them, in order.
    std::uint32_t unknownMapBits_ = 0;
};

}  // namespace x691
