// Scalar kinds carried in real H.245 messages, checked against tshark's
// dissector of the published module. The messages' structure (CHOICE indexes,
// extension bits, presence bits) is written by hand here; the scalars are the
// codec's own.
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "TsharkOracle.h"
#include "x691/Boolean.h"
#include "x691/Integer.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"

namespace x691::testing {
namespace {

// Each test writes one message by hand into a PERStream, passes it to Check and then compares the
// fields that tshark reports with the values put in. The helpers keep no state between tests.
class H245Oracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without the tools
        // reports skipped tests rather than failed ones.
        if (!TsharkOracle::Available())
            GTEST_SKIP() << "tshark is not installed";
    }

    // Finishes the encoding and runs it through the h245dg dissector, so it has to come after the
    // last write. The tests read Contents again afterwards and rely on the encoding having been
    // completed here.
    static TsharkResult Check(PERStream& stream)
    {
        stream.CompleteEncoding();
        EXPECT_FALSE(stream.Failed());
        TsharkResult result = TsharkOracle::Decode("h245dg", Contents(stream));
        // These are EXPECT checks because the function returns a value, which gtest's ASSERT
        // macros do not allow. A failed run therefore still returns a result, whose Show gives
        // "<absent>".
        EXPECT_TRUE(result.ran);
        for (const auto& problem : result.problems)
            ADD_FAILURE() << "tshark: " << problem;
        return result;
    }

    // MultimediaSystemControlMessage and its request, response or indication
    // alternative (root CHOICEs with extension markers).
    static void Envelope(PERStream& stream, std::uint32_t kind, std::uint32_t alternative, std::uint32_t alternatives)
    {
        // The two extension bits, the 2-bit kind and a 4-bit alternative fill exactly one octet.
        // Kind 0 with alternative 1 of 11 gives 0 00 0 0001, the leading 01 of the first test's
        // octets.
        stream.WriteBit(false);
        stream.EncodeConstrainedNumber(kind, 0, 3);
        stream.WriteBit(false);
        // The count of root alternatives sets the field width, so extension alternatives must not
        // be counted, and it must be at least 1. With 11 the range is 0..10 and takes four bits.
        stream.EncodeConstrainedNumber(alternative, 0, static_cast<int>(alternatives) - 1);
    }

    static void EncodeInteger(PERStream& stream, int lower, int upper, int value)
    {
        Integer integer;
        // FixedConstraint sets both bounds without an extension marker, so no extension bit
        // precedes the number.
        integer.SetConstraints(FixedConstraint, lower, upper);
        integer.SetValue(value);
        integer.Encode(stream);
    }
};

TEST_F(H245Oracle, MasterSlaveDeterminationIntegers)
{
    // The cases cover both ends of each range. A range of 256 takes one aligned octet, while
    // 0..16777215 is written as an octet count and then the fewest octets that hold the number.
    // For 65536 that is three octets: the count less one is 2, in two bits padded to 80, then 01
    // 00 00.
    const struct {
        int terminalType;
        int statusDeterminationNumber;
        const char* octets;
    } cases[] = {
        {50, 7, "01 00 32 00 07"},
        {0, 0, "01 00 00 00 00"},
        {255, 16777215, "01 00 FF 80 FF FF FF"},
        {128, 65536, "01 00 80 80 01 00 00"},
    };
    for (const auto& c : cases) {
        PERStream stream;
        Envelope(stream, 0, 1, 11);  // request: masterSlaveDetermination
        stream.WriteBit(false);      // no extension additions
        EncodeInteger(stream, 0, 255, c.terminalType);
        EncodeInteger(stream, 0, 16777215, c.statusDeterminationNumber);
        const TsharkResult result = Check(stream);
        // The octets are compared as well as the dissected fields, so a difference in padding or
        // length shows up even where tshark reads the same numbers.
        EXPECT_EQ(ToHex(Contents(stream)), c.octets);
        EXPECT_EQ(result.Show("h245.terminalType"), std::to_string(c.terminalType));
        EXPECT_EQ(result.Show("h245.statusDeterminationNumber"), std::to_string(c.statusDeterminationNumber));
    }
}

TEST_F(H245Oracle, TerminalCapabilitySetProtocolIdentifier)
{
    PERStream stream;
    Envelope(stream, 0, 2, 11);  // request: terminalCapabilitySet
    stream.WriteBit(false);      // no extension additions
    // With the extension bit this makes four zero bits, which are padded to the 00 octet because
    // the sequence number's one-octet field starts on an octet boundary.
    stream.WriteBits(0, 3);      // no OPTIONAL component
    EncodeInteger(stream, 0, 255, 255);
    ObjectId("0.0.8.245.0.8").Encode(stream);
    const TsharkResult result = Check(stream);
    // The identifier takes a length of 06 and six octets. Its first two arcs share one octet, 00,
    // and 245 needs two base-128 digits: 1 * 128 + 117 gives 81 75.
    EXPECT_EQ(ToHex(Contents(stream)), "02 00 FF 06 00 08 81 75 00 08");
    EXPECT_EQ(result.Show("h245.sequenceNumber"), "255");
    EXPECT_EQ(result.Show("h245.protocolIdentifier"), "0.0.8.245.0.8");
}

TEST_F(H245Oracle, NonStandardDataOfEverySize)
{
    // The sizes sit on both sides of the points where the unconstrained length changes form: one
    // octet up to 127, two octets up to 16383, and fragments from 16384 on. A size of 16384 is one
    // full fragment closed by a zero length, and 20000 is a fragment of 16384 followed by 3616
    // octets.
    for (const std::uint32_t size : {0u, 1u, 2u, 3u, 127u, 128u, 200u, 16383u, 16384u, 20000u}) {
        Bytes data(size);
        for (std::uint32_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(0x30 + i % 10);
        PERStream stream;
        Envelope(stream, 0, 0, 11);  // request: nonStandard
        stream.WriteBit(false);      // NonStandardMessage: no extension additions
        stream.WriteBit(false);      // NonStandardIdentifier: object
        ObjectId("1.2.840.113549").Encode(stream);
        OctetString octets;
        octets.SetValue(data.data(), size);
        octets.Encode(stream);
        const TsharkResult result = Check(stream);
        EXPECT_EQ(result.Show("h245.object"), "1.2.840.113549") << size;
        // An empty string must still appear as a field, which is why absence is tested apart from
        // the value.
        ASSERT_NE(result.Show("h245.data"), "<absent>") << size;
        // The exact text is compared only for the shortest strings, as colon-separated hex: size 3
        // gives "30:31:32". For longer ones the test relies on the field being present and on
        // Check finding no problem.
        if (size > 0 && size <= 3) {
            std::string shown;
            for (const auto b : data)
                shown += (shown.empty() ? "" : ":") + ToHex({b});
            EXPECT_EQ(result.Show("h245.data"), shown);
        }
    }
}

TEST_F(H245Oracle, VendorIdentificationInAnExtensionAlternative)
{
    OctetString productNumber("Orvane");
    productNumber.SetConstraints(FixedConstraint, 1, 256);
    OctetString versionNumber("1.0");
    versionNumber.SetConstraints(FixedConstraint, 1, 256);

    // VendorIdentification, encoded on its own as the open type's contents.
    struct Vendor : OctetString {
        // Plain pointers that Vendor does not own. Both must be set before Encode runs, and the
        // strings must outlive the call to EncodeOpenType.
        OctetString* product;
        OctetString* version;
        void Encode(Stream& s) override
        {
            // The cast holds only because this value is encoded into a PERStream. Under BERStream
            // it would be undefined behaviour.
            auto& per = static_cast<PERStream&>(s);
            per.WriteBit(false);     // no extension additions
            per.WriteBits(3, 2);     // productNumber and versionNumber present
            per.WriteBit(false);     // vendor: NonStandardIdentifier object
            ObjectId("1.3.6.1.4.1").Encode(per);
            // Optional components follow in the order of their presence bits. "Orvane" has 6
            // octets within 1..256, so its length is written as the offset 5 from the lower bound.
            product->Encode(per);
            version->Encode(per);
        }
    } vendor;
    vendor.product = &productNumber;
    vendor.version = &versionNumber;

    PERStream stream;
    // Envelope cannot serve here because it always writes a clear extension bit for the inner
    // CHOICE.
    stream.WriteBit(false);
    stream.EncodeConstrainedNumber(3, 0, 3);  // indication
    stream.WriteBit(true);                    // an extension alternative of IndicationMessage
    // Extension alternatives are numbered from 0 again after the marker, so 3 means the fourth
    // addition. As a small number it is a zero bit followed by six bits, 0 000011.
    stream.EncodeSmallNumber(3);              // vendorIdentification
    // An extension alternative travels as an open type, its own complete encoding behind a length,
    // so that a decoder that does not know it can skip it.
    stream.EncodeOpenType(&vendor);
    const TsharkResult result = Check(stream);
    EXPECT_EQ(result.Show("h245.object"), "1.3.6.1.4.1");
    EXPECT_EQ(result.Show("h245.productNumber"), "Orvane");
    EXPECT_EQ(result.Show("h245.versionNumber"), "1.0");
}

TEST_F(H245Oracle, NewATMVCIndicationBooleansAndIntegers)
{
    // The two flags always have opposite values, and both combinations are run, so swapped or
    // stuck bits would show up in the named fields.
    for (const bool locked : {false, true}) {
        PERStream stream;
        Envelope(stream, 3, 12, 14);  // indication: newATMVCIndication
        stream.WriteBit(false);       // no extension additions
        EncodeInteger(stream, 0, 65535, 4660);
        // The lower bound is 1, so the field holds the offset 65534 (FF FE) while tshark must show
        // 65535. An encoder that forgot to subtract the bound would be caught here.
        EncodeInteger(stream, 1, 65535, 65535);
        Boolean(locked).Encode(stream);
        Boolean(!locked).Encode(stream);
        stream.WriteBit(false);   // aal: a root alternative
        stream.WriteBit(true);    // aal5
        stream.WriteBit(false);   // no extension additions
        EncodeInteger(stream, 0, 65535, 1500);
        EncodeInteger(stream, 0, 65535, 0);
        stream.WriteBit(false);   // multiplex: a root alternative
        // Three root alternatives need two bits.
        stream.EncodeConstrainedNumber(2, 0, 2);  // programStream
        const TsharkResult result = Check(stream);
        EXPECT_EQ(result.Show("h245.resourceID"), "4660");
        EXPECT_EQ(result.Show("h245.bitRate"), "65535");
        EXPECT_EQ(result.Show("h245.bitRateLockedToPCRClock"), locked ? "1" : "0");
        EXPECT_EQ(result.Show("h245.bitRateLockedToNetworkClock"), locked ? "0" : "1");
        EXPECT_EQ(result.Show("h245.forwardMaximumSDUSize"), "1500");
        EXPECT_EQ(result.Show("h245.backwardMaximumSDUSize"), "0");
    }
}

}  // namespace
}  // namespace x691::testing
