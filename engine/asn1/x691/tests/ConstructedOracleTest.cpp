// The constructed kinds and strings of the codec building real H.245
// messages, checked against tshark's dissector of the published module.
#include <gtest/gtest.h>

#include <memory>

#include "x691/testing/TestBytes.h"
#include "x691/testing/TsharkOracle.h"
#include "x691/Array.h"
#include "x691/Choice.h"
#include "x691/GeneralString.h"
#include "x691/Integer.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/Sequence.h"

namespace x691::testing {
namespace {

// A CHOICE whose selected alternative the test makes beforehand.
class TestChoice : public Choice {
public:
    // `root` is the number of root alternatives. An index at or above it is written as an
    // extension, provided `extensible` is set.
    TestChoice(bool extensible, std::uint32_t root) : Choice(0, Universal, extensible, root) {}
    ASNType* Clone() const override { return nullptr; }
    TestChoice* Select(unsigned index, ASNType* object)
    {
        // Takes ownership of `object`. CreateObject hands out whatever lies in pending_, so the
        // object must be parked there before SetTag selects the alternative.
        pending_.reset(object);
        SetTag(index, DefaultTagClass);
        return this;
    }
    bool CreateObject() override
    {
        // The move leaves pending_ empty, so a second call without a new Select would store null
        // and return false.
        SetObject(std::move(pending_));
        return GetObject() != nullptr;
    }

private:
    std::unique_ptr<ASNType> pending_;
};

// A SEQUENCE of given components, OPTIONAL ones numbered in order.
class TestSequence : public Sequence {
public:
    struct Component {
        std::unique_ptr<ASNType> value;
        int optional = -1;  // presence number, -1 for a mandatory component
    };
    TestSequence(unsigned optionals, bool extensible) : Sequence(16, Universal, optionals, extensible, 0) {}
    ASNType* Clone() const override { return nullptr; }
    // Takes ownership of `value`. Components are encoded in the order they are added, so the calls
    // must follow the order of the SEQUENCE definition; a presence number of 0 or more also sets
    // that bit in the preamble.
    TestSequence& Add(ASNType* value, int optional = -1)
    {
        components.push_back({std::unique_ptr<ASNType>(value), optional});
        if (optional >= 0)
            IncludeOptionalField(static_cast<unsigned>(optional));
        return *this;
    }
    void Encode(Stream& stream) override
    {
        PreambleEncode(stream);
        for (auto& c : components) {
            // A mandatory component is written regardless; an optional one must agree with its
            // presence bit, or a decoder would read the following octets as the wrong component.
            if (c.optional < 0 || HasOptionalField(static_cast<unsigned>(c.optional)))
                c.value->Encode(stream);
        }
        UnknownExtensionsEncode(stream);
    }
    std::vector<Component> components;
};

// A SEQUENCE OF whose elements the test adds.
class TestList : public Array {
public:
    ASNType* Clone() const override { return nullptr; }
    std::unique_ptr<ASNType> CreateObject() const override { return std::move(pending_); }
    TestList* Add(ASNType* element)
    {
        pending_.reset(element);
        // Growing by exactly one asks CreateObject for one element, the one just parked in
        // pending_. A larger step would find nothing left for the second.
        SetSize(GetSize() + 1);
        return this;
    }

private:
    // Mutable because CreateObject is const in the base class but has to move the element out.
    mutable std::unique_ptr<ASNType> pending_;
};

// With SIZE (1..256) the length is written as its distance from 1, so "Orvane" with 6 octets gets
// the length octet 05. The caller owns the result.
ASNType* Octets(const char* text)
{
    auto v = std::make_unique<OctetString>();
    v->SetConstraints(FixedConstraint, 1, 256);
    v->SetValue(text);
    return v.release();
}

// The bounds decide the width on the wire: 1..15 takes 4 bits, 0..255 one aligned octet. The
// caller owns the result.
ASNType* Number(int lower, int upper, int value)
{
    auto v = std::make_unique<Integer>();
    v->SetConstraints(FixedConstraint, lower, upper);
    v->SetValue(value);
    return v.release();
}

class ConstructedOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tshark shows up
        // as a failure and not as a skipped test.
        if (!TsharkOracle::Available())
            GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    }

    static TsharkResult Check(ASNType& message)
    {
        PERStream stream;
        message.Encode(stream);
        stream.CompleteEncoding();
        EXPECT_FALSE(stream.Failed());
        TsharkResult result = TsharkOracle::Decode("h245dg", Contents(stream));
        EXPECT_TRUE(result.ran);
        for (const auto& problem : result.problems)
            ADD_FAILURE() << "tshark: " << problem;
        return result;
    }
};

TEST_F(ConstructedOracle, VendorIdentificationWithOptionalComponents)
{
    auto* vendor = new TestSequence(2, true);
    vendor->Add((new TestChoice(false, 2))->Select(0, new ObjectId("1.3.6.1.4.1")))
        .Add(Octets("Orvane"), 0)
        .Add(Octets("1.0"), 1);
    TestChoice message(true, 4);
    // Index 17 lies past the 14 root alternatives, so it is written as extension bit 1, the small
    // number 17 - 14 = 3, and the vendor sequence as an open type.
    message.Select(3, (new TestChoice(true, 14))->Select(17, vendor));  // indication: vendorIdentification
    const TsharkResult result = Check(message);
    EXPECT_EQ(result.Show("h245.object"), "1.3.6.1.4.1");
    EXPECT_EQ(result.Show("h245.productNumber"), "Orvane");
    EXPECT_EQ(result.Show("h245.versionNumber"), "1.0");
}

TEST_F(ConstructedOracle, UserInputAsGeneralString)
{
    TestChoice message(true, 4);
    message.Select(3, (new TestChoice(true, 14))  // indication: userInput
                          ->Select(13, (new TestChoice(true, 2))->Select(1, new GeneralString("123#*"))));
    const TsharkResult result = Check(message);
    EXPECT_EQ(result.Show("h245.alphanumeric"), "123#*");
}

TEST_F(ConstructedOracle, MultiplexEntrySendWithAListOfSequences)
{
    auto* descriptors = new TestList;
    for (const int entry : {3, 5, 15}) {
        auto* descriptor = new TestSequence(1, false);
        descriptor->Add(Number(1, 15, entry));
        descriptors->Add(descriptor);
    }
    // The bounds must come after the elements: a lower bound of 1 makes an empty list grow to one
    // element at once, while pending_ is still empty. The count 3 is then written as 3 - 1 = 2 in
    // 4 bits.
    descriptors->SetConstraints(FixedConstraint, 1, 15);
    auto* send = new TestSequence(0, true);
    send->Add(Number(0, 255, 9)).Add(descriptors);
    TestChoice message(true, 4);
    message.Select(0, (new TestChoice(true, 11))->Select(6, send));  // request: multiplexEntrySend
    const TsharkResult result = Check(message);
    EXPECT_EQ(result.Show("h245.sequenceNumber"), "9");
    const std::vector<std::string> entries = result.ShowAll("h245.multiplexTableEntryNumber");
    EXPECT_EQ(entries, (std::vector<std::string>{"3", "5", "15"}));
}

}  // namespace
}  // namespace x691::testing
