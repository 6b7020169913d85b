#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "ctl/Vector.h"
#include "x691/ASNType.h"
#include "x691/ReservedVector.h"

namespace x691 {

// OBJECT IDENTIFIER: its arcs in order.
class ObjectId : public ASNType {
public:
    // Dotted text such as "0.0.8.2250.0.2"; null gives no arcs.
    explicit ObjectId(const char* text = nullptr);
    ObjectId(unsigned tagNumber, int tagClass) : ASNType(tagNumber, tagClass, false) {}

    // Replaces the arcs by those of the dotted text (null empties them). Each
    // part converts as a C decimal conversion does; "a..b" puts an arc 0 between.
    void SetValue(const char* text);
    void SetValue(const ctl::String& text);
    const ctl::Vector<unsigned int>& GetArcs() const { return arcs_; }

    // Appends the X.690 contents octets of the arcs; fewer than two arcs empty
    // the buffer.
    void EncodeArcs(ctl::MemoryBuffer& buffer) const;
    // Replaces the arcs by those of n contents octets read from the stream.
    bool DecodeArcs(Stream& stream, std::uint32_t n);
    bool DecodeArcs(const std::uint8_t* octets, std::uint32_t n);

    ctl::String GetTypeName() const override;
    // Appends the dotted form.
    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    ASNType* Clone() const override;
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;

private:
    ReservedVector<unsigned int> arcs_;
};

}  // namespace x691
