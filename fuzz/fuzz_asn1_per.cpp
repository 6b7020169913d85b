// Fuzzes the PER decoder of the scalar kinds. The first octet picks the kind
// (an INTEGER inside an open type for kind 7), its constraint and the variant;
// the rest is the encoding. A value that decodes must encode without refusal
// and decode again to an equal value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"
#include "x691/Real.h"

namespace {

struct Constraint {
    int type;
    int lower;
    // May be below lower, as in 0 to -1. The enumeration case casts it to unsigned, which turns -1
    // into 4294967295.
    int upper;
};

// Constraints of the kinds the message modules use.
const Constraint kConstraints[] = {
    {x691::Unconstrained, 0, -1},
    {x691::FixedConstraint, 0, 7},
    {x691::FixedConstraint, 1, 256},
    {x691::FixedConstraint, 0, 65535},
    {x691::FixedConstraint, 0, -1},
    {x691::FixedConstraint, -10, 100000},
    {x691::ExtendableConstraint, 0, 255},
    {x691::PartiallyConstrained, 3, 2147483647},
    {x691::FixedConstraint, 16, 16},
    {x691::FixedConstraint, 2, 2},
    {x691::FixedConstraint, 0, 70000},
    {x691::ExtendableConstraint, 1, 4},
};

// Builds a fresh value of the kind; 4 to 6 ignore the constraint, and the enumeration uses only
// its type and upper. Both calls for one input must pass the same arguments, since a PER encoding
// carries neither type nor constraint and is readable only by a like value.
std::unique_ptr<x691::ASNType> Make(unsigned kind, const Constraint& c)
{
    switch (kind) {
    case 0: {
        auto v = std::make_unique<x691::Integer>();
        v->SetConstraints(c.type, c.lower, c.upper);
        return v;
    }
    case 1:
        return std::make_unique<x691::Enumeration>(10, x691::Universal, c.type == x691::ExtendableConstraint,
                                                   static_cast<std::uint32_t>(c.upper));
    case 2: {
        auto v = std::make_unique<x691::BitString>();
        v->SetConstraints(c.type, c.lower, c.upper);
        return v;
    }
    case 3: {
        auto v = std::make_unique<x691::OctetString>();
        v->SetConstraints(c.type, c.lower, c.upper);
        return v;
    }
    case 4:
        return std::make_unique<x691::ObjectId>();
    case 5:
        return std::make_unique<x691::Boolean>();
    case 6:
        return std::make_unique<x691::Real>();
    default: {
        auto v = std::make_unique<x691::Integer>();
        v->SetConstraints(c.type, c.lower, c.upper);
        return v;
    }
    }
}

// Make builds the same Integer for kinds 0 and 7; the open type is added only here and in Encode,
// so the two must branch on the same kind.
bool Decode(unsigned kind, x691::ASNType& value, x691::PERStream& stream)
{
    return kind == 7 ? stream.DecodeOpenType(&value) : value.Decode(stream);
}

void Encode(unsigned kind, x691::ASNType& value, x691::PERStream& stream)
{
    if (kind == 7)
        stream.EncodeOpenType(&value);
    else
        value.Encode(stream);
}

bool IsNaN(const x691::ASNType& value)
{
    const auto* real = dynamic_cast<const x691::Real*>(&value);
    return real && std::isnan(real->GetValue());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const unsigned selector = data[0];
    const unsigned kind = selector % 8;
    // The upper five bits pick the constraint, and the topmost also the alignment: 0x8F is 143, so
    // kind 7, entry 17 % 12 = 5, unaligned. Each alignment covers 16 consecutive quotients, so it
    // reaches all 12 entries.
    const Constraint& constraint = kConstraints[(selector / 8) % (sizeof kConstraints / sizeof kConstraints[0])];
    const bool aligned = (selector & 0x80) == 0;

    auto value = Make(kind, constraint);
    x691::PERStream in(data + 1, static_cast<std::uint32_t>(size - 1), aligned);
    // Refused input is an ordinary outcome; after this point a refusal or a mismatch traps.
    if (!Decode(kind, *value, in))
        return 0;
    if (in.GetPosition() > static_cast<int>(in.size) + 1)
        __builtin_trap();

    x691::PERStream out(aligned);
    Encode(kind, *value, out);
    out.CompleteEncoding();
    if (out.Failed())
        __builtin_trap();
    auto again = Make(kind, constraint);
    x691::PERStream back(out, aligned);
    if (!Decode(kind, *again, back))
        __builtin_trap();
    // NaN is unequal even to itself, so such a REAL is excused from the comparison, though it must
    // still encode and decode.
    if (!IsNaN(*value) && again->Compare(*value) != 0)
        __builtin_trap();
    // The text is not compared with anything; printing only has to get through whatever value was
    // decoded.
    ctl::String text;
    value->Print(text);
    return 0;
}
