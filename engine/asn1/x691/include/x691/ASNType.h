#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl/String.h"

namespace x691 {

class Stream;

// Tag classes of X.680. DefaultTagClass means "none given": constructors store
// ContextSpecific for it and SetTag keeps the class the value already has.
enum TagClass {
    Universal = 0,
    Application = 1,
    ContextSpecific = 2,
    Private = 3,
    DefaultTagClass = 4,
};

// Kinds of value or SIZE constraint. PartiallyConstrained has a lower bound only
// (the upper bound is passed as 2147483647); ExtendableConstraint carries "...".
enum ConstraintType {
    Unconstrained = 0,
    PartiallyConstrained = 1,
    FixedConstraint = 2,
    ExtendableConstraint = 3,
};

// Root of every ASN.1 value. A value knows its type (tag, constraints, names)
// and its contents but no encoding rules: Decode and Encode hand the value to
// the stream operation of its kind, so one value tree codes under PER or BER.
class ASNType {
public:
    // Constructors of the value kinds are defined in their headers: a message
    // tree holds hundreds of values by value, and each is built with every
    // message constructed or decoded.
    ASNType(unsigned tagNumber, int tagClass, bool extensible)
        : extensible_(extensible), tagClass_(tagClass == DefaultTagClass ? ContextSpecific : tagClass),
          tagNumber_(tagNumber)
    {
    }
    ASNType(const ASNType& other) = default;
    ASNType& operator=(const ASNType& other) = default;
    virtual ~ASNType() = default;

    // Values made on the heap (CHOICE alternatives, list elements, clones)
    // come from small per-thread free lists by size, so that decoding and
    // dropping a message costs no round trip through the general allocator
    // per value.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    virtual ctl::String GetTypeName() const = 0;
    // Writes the value as text; each kind fixes its own layout.
    virtual void Print(ctl::String& output) const = 0;
    // Number of BER content octets of the value.
    virtual std::uint32_t GetDataLength() const = 0;
    virtual bool IsPrimitive() const { return true; }
    // A deep copy that the caller owns.
    virtual ASNType* Clone() const = 0;
    // -1, 0 or 1 against a value of the same class.
    virtual int Compare(const ASNType& other) const = 0;
    virtual bool Decode(Stream& stream) = 0;
    virtual void Encode(Stream& stream) = 0;
    virtual void SetTag(unsigned tagNumber, int tagClass);
    virtual void SetConstraints(int type, int lower, int upper);
    virtual void SetCharacterRange(int type, int first, int last);
    virtual void SetCharacterSet(int type, const char* characters);

    // Octets of the whole BER encoding: identifier, length and contents
    // (GetDataLength), counted as the BER stream writes the header.
    std::uint32_t GetObjectLength() const;

    bool IsExtensible() const { return extensible_; }
    int GetTagClass() const { return tagClass_; }
    unsigned GetTagNumber() const { return tagNumber_; }

protected:
    // Orders values of different classes, which generated code never compares,
    // by their type names so that Compare stays total.
    int CompareKinds(const ASNType& other) const;

    bool extensible_;
    int tagClass_;
    unsigned tagNumber_;
};

}  // namespace x691
