/*
 * Defines small SEQUENCE, CHOICE and SEQUENCE OF types that drive the shared base classes. A
 * sequence codes its preamble, then its root fields in declared order, then the additions it
 * knows, and leaves the rest to the base class. A choice builds the object for its current index
 * in CreateObject, and a list returns a new element from its own. The Known template argument
 * yields an older and a newer version of one type from the same code, so one can be made to read
 * what the other wrote.
 */
#pragma once

// Small hand-written types in the pattern of the generated message types, for
// the tests and fuzzers of the constructed kinds:
//
//   Record ::= SEQUENCE { id INTEGER (0..255), name IA5String (SIZE (1..16)) OPTIONAL,
//                         flag BOOLEAN OPTIONAL, ..., note OCTET STRING }
//   RecordV2 ::= the same with two more additions, count INTEGER and done BOOLEAN
//   Shape ::= CHOICE { circle INTEGER (0..65535), square NULL, label IA5String, ...,
//                      record Record, code BOOLEAN }
//   ShapeV1 ::= Shape without its extension alternatives
//   RecordList ::= SEQUENCE OF Record
//   ShapeList ::= SEQUENCE (SIZE (1..4, ...)) OF Shape
//   Grid ::= SEQUENCE OF SEQUENCE OF INTEGER (0..255)
//   Node ::= CHOICE { leaf NULL, node Node }
//   Bag ::= SEQUENCE { shapes ShapeList, grid Grid OPTIONAL, node Node, ... }
//   Pdu ::= CHOICE { initial [APPLICATION 101] Record, list [APPLICATION 102] RecordList },
//           its alternatives numbered by their tags as BER reads them
#include <memory>

#include "x691/Array.h"
#include "x691/Boolean.h"
#include "x691/Choice.h"
#include "x691/IA5String.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/OctetString.h"
#include "x691/Sequence.h"

namespace x691::testing {

// Known is the number of extension additions this version understands, 1 for Record and 3 for
// RecordV2. The optional root fields are numbered 0 for name and 1 for flag, and the additions
// continue with 2, 3 and 4. Record has the count and done members as well but never codes them.
template <unsigned Known>
class RecordOf : public Sequence {
public:
    explicit RecordOf(unsigned tagNumber = 16, int tagClass = Universal)
        : Sequence(tagNumber, tagClass, 2, true, Known), id(2, Universal), name(22, Universal),
          flag(1, Universal), note(4, Universal), count(2, Universal), done(1, Universal)
    {
        id.SetConstraints(FixedConstraint, 0, 255);
        name.SetConstraints(FixedConstraint, 1, 16);
    }
    // The caller owns the copy. Every concrete type here overrides Clone, because an inherited one
    // would create an object of the base type.
    ASNType* Clone() const override { return new RecordOf(*this); }

    bool Decode(Stream& stream) override
    {
        // The preamble has to be read first, since it carries the presence bits that the optional
        // fields below depend on.
        if (!PreambleDecode(stream) || !id.Decode(stream))
            return false;
        if (HasOptionalField(0) && !name.Decode(stream))
            return false;
        if (HasOptionalField(1) && !flag.Decode(stream))
            return false;
        if (!KnownExtensionDecode(stream, 2, note))
            return false;
        // In Record these two are skipped, so when it reads a RecordV2 encoding, count and done
        // are left to UnknownExtensionsDecode.
        if (Known > 1 && (!KnownExtensionDecode(stream, 3, count) || !KnownExtensionDecode(stream, 4, done)))
            return false;
        return UnknownExtensionsDecode(stream);
    }
    // PER writes no tags, so the fields must go out in exactly the order in which Decode reads
    // them. The additions are passed on without a presence test here, unlike name and flag.
    void Encode(Stream& stream) override
    {
        PreambleEncode(stream);
        id.Encode(stream);
        if (HasOptionalField(0))
            name.Encode(stream);
        if (HasOptionalField(1))
            flag.Encode(stream);
        KnownExtensionEncode(stream, 2, note);
        if (Known > 1) {
            KnownExtensionEncode(stream, 3, count);
            KnownExtensionEncode(stream, 4, done);
        }
        UnknownExtensionsEncode(stream);
    }
    std::uint32_t GetDataLength() const override
    {
        std::uint32_t length = id.GetObjectLength();
        if (HasOptionalField(0))
            length += name.GetObjectLength();
        if (HasOptionalField(1))
            length += flag.GetObjectLength();
        return length;
    }
    // The first field that differs decides, so ids 1 and 2 settle the order before name is looked
    // at. The cast needs other to be the same instantiation: a Record must not be compared with a
    // RecordV2. name and flag are compared by their stored values whether or not they are marked
    // present.
    int Compare(const ASNType& other) const override
    {
        const auto& that = static_cast<const RecordOf&>(other);
        for (const auto& [mine, theirs] : {std::pair<const ASNType*, const ASNType*>{&id, &that.id},
                                           {&name, &that.name},
                                           {&flag, &that.flag}}) {
            if (const int order = mine->Compare(*theirs))
                return order;
        }
        return Sequence::Compare(other);
    }

    Integer id;
    IA5String name;
    Boolean flag;
    OctetString note;
    Integer count;  // known to RecordV2 only
    Boolean done;   // known to RecordV2 only
};

using Record = RecordOf<1>;
using RecordV2 = RecordOf<3>;

// The order must match the case numbers in ShapeOf::CreateObject, from circle as 0 to code as 4.
constexpr const char* kShapeNames = "circle square label record code ";

// Known counts the extension alternatives after the three root ones: Shape knows record and code,
// ShapeV1 neither.
template <std::uint32_t Known>
class ShapeOf : public Choice {
public:
    explicit ShapeOf(unsigned tagNumber = 0, int tagClass = Universal)
        : Choice(tagNumber, tagClass, true, 3, kShapeNames)
    {
    }
    ASNType* Clone() const override { return new ShapeOf(*this); }
    bool CreateObject() override
    {
        switch (GetIndex()) {
        case 0: {
            auto circle = std::make_unique<Integer>();
            circle->SetConstraints(FixedConstraint, 0, 65535);
            SetObject(std::move(circle));
            return true;
        }
        case 1:
            SetObject(std::make_unique<Null>());
            return true;
        case 2:
            SetObject(std::make_unique<IA5String>());
            return true;
        case 3:
            // An alternative this version does not know leaves the switch and ends like an index
            // out of range, so ShapeV1 refuses index 3.
            if (Known < 1)
                break;
            SetObject(std::make_unique<Record>());
            return true;
        case 4:
            if (Known < 2)
                break;
            SetObject(std::make_unique<Boolean>());
            return true;
        default:
            break;
        }
        // Clears the object, so that none from an earlier index stays behind when false is
        // returned.
        SetObject(nullptr);
        return false;
    }
};

using Shape = ShapeOf<2>;
using ShapeV1 = ShapeOf<0>;

template <typename Element>
class ListOf : public Array {
public:
    explicit ListOf(unsigned tagNumber = 16, int tagClass = Universal) : Array(tagNumber, tagClass) {}
    ASNType* Clone() const override { return new ListOf(*this); }
    // Elements are default constructed, so an element type has to set its constraints in its own
    // constructor, as Byte does. Unlike in a choice, the new object is returned, not stored.
    std::unique_ptr<ASNType> CreateObject() const override { return std::make_unique<Element>(); }
};

using RecordList = ListOf<Record>;

class ShapeList : public ListOf<Shape> {
public:
    ShapeList() { SetConstraints(ExtendableConstraint, 1, 4); }
    // Without this override the copy would be a plain ListOf<Shape>.
    ASNType* Clone() const override { return new ShapeList(*this); }
};

class Byte : public Integer {
public:
    Byte() { SetConstraints(FixedConstraint, 0, 255); }
    ASNType* Clone() const override { return new Byte(*this); }
};

using Row = ListOf<Byte>;
using Grid = ListOf<Row>;

class Node : public Choice {
public:
    Node() : Choice(0, Universal, false, 2, "leaf node ") {}
    ASNType* Clone() const override { return new Node(*this); }
    // The inner Node is made only when index 1 is chosen, so constructing a Node does not recurse.
    // Each level adds one object: indexes 1, 1, 0 give a leaf inside two nodes.
    bool CreateObject() override
    {
        if (GetIndex() == 0)
            SetObject(std::make_unique<Null>());
        else if (GetIndex() == 1)
            SetObject(std::make_unique<Node>());
        else
            SetObject(nullptr);
        return GetObject() != nullptr;
    }
};

class Bag : public Sequence {
public:
    // The one optional field is grid, and no additions are known, so any that arrive go to
    // UnknownExtensionsDecode.
    Bag() : Sequence(16, Universal, 1, true, 0) {}
    ASNType* Clone() const override { return new Bag(*this); }

    bool Decode(Stream& stream) override
    {
        // The chain stops at the first part that fails, and an absent grid counts as success
        // without reading anything.
        return PreambleDecode(stream) && shapes.Decode(stream) && (!HasOptionalField(0) || grid.Decode(stream)) &&
               node.Decode(stream) && UnknownExtensionsDecode(stream);
    }
    void Encode(Stream& stream) override
    {
        PreambleEncode(stream);
        shapes.Encode(stream);
        if (HasOptionalField(0))
            grid.Encode(stream);
        node.Encode(stream);
        UnknownExtensionsEncode(stream);
    }
    std::uint32_t GetDataLength() const override
    {
        return shapes.GetObjectLength() + (HasOptionalField(0) ? grid.GetObjectLength() : 0) +
               node.GetObjectLength();
    }
    int Compare(const ASNType& other) const override
    {
        const auto& that = static_cast<const Bag&>(other);
        if (const int order = shapes.Compare(that.shapes))
            return order;
        if (const int order = grid.Compare(that.grid))
            return order;
        if (const int order = node.Compare(that.node))
            return order;
        return Sequence::Compare(other);
    }

    ShapeList shapes;
    Grid grid;
    Node node;
};

class Pdu : public Choice {
public:
    // list follows initial=101 and so gets 102. CreateObject tests for these numbers, which are
    // also the application tags given to the objects, so all three places must change together.
    Pdu() : Choice(0, Universal, false, 0, "initial=101 list ") {}
    ASNType* Clone() const override { return new Pdu(*this); }
    bool CreateObject() override
    {
        if (GetIndex() == 101)
            SetObject(std::make_unique<Record>(101, Application));
        else if (GetIndex() == 102)
            SetObject(std::make_unique<RecordList>(102, Application));
        else
            SetObject(nullptr);
        return GetObject() != nullptr;
    }
};

}  // namespace x691::testing
