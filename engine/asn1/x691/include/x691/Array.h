#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "x691/ASNConstrainedType.h"
#include "x691/OwnedList.h"

namespace x691 {

// SEQUENCE OF. The constraint is the SIZE constraint of the list. Generated
// types implement CreateObject, which makes one element of the element type.
//
// One thread at a time reads a list, as one thread at a time changes it: the
// first read that needs the elements (the size, an element, a print, an
// encoding, a comparison, a copy) makes those its SIZE lower bound asked for,
// so two threads reading one value at once would both build them. No engine path shares a value
// between threads; one that did would hold a lock around every use, reads
// included.
class Array : public ASNConstrainedType {
public:
    Array(unsigned tagNumber = 16, int tagClass = Universal) : ASNConstrainedType(tagNumber, tagClass) {}
    Array(const Array& other);
    Array& operator=(const Array& other);
    ~Array() override = default;

    virtual std::unique_ptr<ASNType> CreateObject() const = 0;

    std::size_t GetSize() const
    {
        Realize();
        return elements_.size();
    }
    // Appends new elements until the list has n; a longer list stays as it is.
    void SetSize(std::size_t n);
    // Stores the constraint and grows the list to its lower bound.
    void SetConstraints(int type, int lower, int upper) override;
    // The element at the index, which must be below GetSize.
    ASNType& operator[](std::size_t index) const
    {
        Realize();
        return *elements_[index];
    }

    ctl::String GetTypeName() const override;
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    bool IsPrimitive() const override { return false; }
    // The elements pairwise, then the shorter list first.
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    friend class PERStream;
    friend class BERStream;

    void RemoveAll()
    {
        elements_.clear();
        pending_ = 0;
    }
    // Appends one new element and returns it; none when CreateObject made none.
    ASNType* AddElement();
    // Makes the elements that the SIZE lower bound asked for. They are made on
    // first use of the list rather than by the constructor: a message holds
    // many lists that stay absent or are replaced by a decoding, and each
    // element may hold lists of its own, so building them all at once would
    // make every message build a tree many times its size.
    void Realize() const
    {
        if (pending_ != 0)
            MakePending();
    }
    void MakePending() const;

    mutable OwnedList elements_;
    // Elements still to be made at the end of the list.
    mutable std::uint32_t pending_ = 0;
};

}  // namespace x691
