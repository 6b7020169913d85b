#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "x691/ASNConstrainedType.h"

namespace x691 {

// SEQUENCE OF. The constraint is the SIZE constraint of the list. Generated
// types implement CreateObject, which makes one element of the element type.
class Array : public ASNConstrainedType {
public:
    Array(unsigned tagNumber = 16, int tagClass = Universal);
    Array(const Array& other);
    Array& operator=(const Array& other);
    ~Array() override;

    virtual std::unique_ptr<ASNType> CreateObject() const = 0;

    std::size_t GetSize() const { return elements_.size(); }
    // Appends new elements until the list has n; a longer list stays as it is.
    void SetSize(std::size_t n);
    // Stores the constraint and grows the list to its lower bound.
    void SetConstraints(int type, int lower, int upper) override;
    // The element at the index, which must be below GetSize.
    ASNType& operator[](std::size_t index) const { return *elements_[index]; }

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

    void RemoveAll() { elements_.clear(); }
    // Appends one new element and returns it.
    ASNType& AddElement();

    std::vector<std::unique_ptr<ASNType>> elements_;
};

}  // namespace x691
