// Scalar kinds carried in real H.245 and H.225.0 messages, checked against tshark's
// dissector of the published module. The messages' structure (CHOICE indexes,
// extension bits, presence bits) is written by hand here; the scalars are the
// codec's own.
#include <gtest/gtest.h>

#include "x691/testing/TestBytes.h"
#include "x691/testing/TsharkOracle.h"
#include <functional>

#include "x691/BitString.h"
#include "x691/Boolean.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/ObjectId.h"
#include "x691/Null.h"
#include "x691/OctetString.h"

namespace x691::testing {
namespace {

// A value whose encoding the test writes by hand, for the contents of an open
// type whose type the codec's scalar kinds cannot build alone.
struct Written : Null {
    explicit Written(std::function<void(PERStream&)> write) : write_(std::move(write)) {}
    void Encode(Stream& stream) override { write_(static_cast<PERStream&>(stream)); }
    std::function<void(PERStream&)> write_;
};

class PEROracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TsharkOracle::Available())
            GTEST_FAIL() << "tshark is not installed (scripts/setup installs it)";
    }

    static TsharkResult Check(PERStream& stream, const char* dissector = "h245dg")
    {
        stream.CompleteEncoding();
        EXPECT_FALSE(stream.Failed());
        TsharkResult result = TsharkOracle::Decode(dissector, Contents(stream));
        EXPECT_TRUE(result.ran);
        for (const auto& problem : result.problems)
            ADD_FAILURE() << "tshark: " << problem;
        return result;
    }

    // MultimediaSystemControlMessage and its request, response or indication
    // alternative (root CHOICEs with extension markers).
    static void Envelope(PERStream& stream, std::uint32_t kind, std::uint32_t alternative, std::uint32_t alternatives)
    {
        stream.WriteBit(false);
        stream.EncodeConstrainedNumber(kind, 0, 3);
        stream.WriteBit(false);
        stream.EncodeConstrainedNumber(alternative, 0, static_cast<int>(alternatives) - 1);
    }

    static void EncodeInteger(PERStream& stream, int lower, int upper, int value)
    {
        Integer integer;
        integer.SetConstraints(FixedConstraint, lower, upper);
        integer.SetValue(value);
        integer.Encode(stream);
    }
};

TEST_F(PEROracle, BatchedPdusAreJudgedOneByOne)
{
    // A clean empty-body envelope, the same cut short, and an empty PDU.
    const std::vector<std::uint8_t> clean{0x28, 0x10, 0x01, 0x00, 0x10, 0x80, 0x01, 0x00};
    const std::vector<std::uint8_t> cut{0x28, 0x10, 0x01};
    const auto results = TsharkOracle::DecodeAll("h225", {clean, cut, {}, clean});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[0].Clean());
    EXPECT_TRUE(results[1].ran);
    EXPECT_FALSE(results[1].problems.empty());
    EXPECT_FALSE(results[2].ran);
    EXPECT_TRUE(results[3].Clean());
    EXPECT_EQ(results[3].Show("h225.h245Tunnelling"), "0");
}

TEST_F(PEROracle, MasterSlaveDeterminationIntegers)
{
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
        EXPECT_EQ(ToHex(Contents(stream)), c.octets);
        EXPECT_EQ(result.Show("h245.terminalType"), std::to_string(c.terminalType));
        EXPECT_EQ(result.Show("h245.statusDeterminationNumber"), std::to_string(c.statusDeterminationNumber));
    }
}

TEST_F(PEROracle, TerminalCapabilitySetProtocolIdentifier)
{
    PERStream stream;
    Envelope(stream, 0, 2, 11);  // request: terminalCapabilitySet
    stream.WriteBit(false);      // no extension additions
    stream.WriteBits(0, 3);      // no OPTIONAL component
    EncodeInteger(stream, 0, 255, 255);
    ObjectId("0.0.8.245.0.8").Encode(stream);
    const TsharkResult result = Check(stream);
    EXPECT_EQ(ToHex(Contents(stream)), "02 00 FF 06 00 08 81 75 00 08");
    EXPECT_EQ(result.Show("h245.sequenceNumber"), "255");
    EXPECT_EQ(result.Show("h245.protocolIdentifier"), "0.0.8.245.0.8");
}

TEST_F(PEROracle, NonStandardDataOfEverySize)
{
    const std::vector<std::uint32_t> sizes = {0u, 1u, 2u, 3u, 127u, 128u, 200u, 16383u, 16384u, 20000u};
    std::vector<Bytes> datas;
    std::vector<Bytes> pdus;
    for (const std::uint32_t size : sizes) {
        Bytes& data = datas.emplace_back(size);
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
        stream.CompleteEncoding();
        EXPECT_FALSE(stream.Failed()) << size;
        pdus.push_back(Contents(stream));
    }
    // One run of tshark for all sizes.
    const auto results = TsharkOracle::DecodeAll("h245dg", pdus);
    ASSERT_EQ(results.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint32_t size = sizes[i];
        const TsharkResult& result = results[i];
        EXPECT_TRUE(result.ran) << size;
        for (const auto& problem : result.problems)
            ADD_FAILURE() << "tshark: " << problem << " (" << size << " octets)";
        EXPECT_EQ(result.Show("h245.object"), "1.2.840.113549") << size;
        ASSERT_NE(result.Show("h245.data"), "<absent>") << size;
        if (size > 0 && size <= 3) {
            std::string shown;
            for (const auto b : datas[i])
                shown += (shown.empty() ? "" : ":") + ToHex({b});
            EXPECT_EQ(result.Show("h245.data"), shown);
        }
    }
}

TEST_F(PEROracle, VendorIdentificationInAnExtensionAlternative)
{
    OctetString productNumber("Orvane");
    productNumber.SetConstraints(FixedConstraint, 1, 256);
    OctetString versionNumber("1.0");
    versionNumber.SetConstraints(FixedConstraint, 1, 256);

    // VendorIdentification, the open type's contents.
    Written vendor([&](PERStream& per) {
        per.WriteBit(false);  // no extension additions
        per.WriteBits(3, 2);  // productNumber and versionNumber present
        per.WriteBit(false);  // vendor: NonStandardIdentifier object
        ObjectId("1.3.6.1.4.1").Encode(per);
        productNumber.Encode(per);
        versionNumber.Encode(per);
    });

    PERStream stream;
    stream.WriteBit(false);
    stream.EncodeConstrainedNumber(3, 0, 3);  // indication
    stream.WriteBit(true);                    // an extension alternative of IndicationMessage
    stream.EncodeSmallNumber(3);              // vendorIdentification
    stream.EncodeOpenType(&vendor);
    const TsharkResult result = Check(stream);
    EXPECT_EQ(result.Show("h245.object"), "1.3.6.1.4.1");
    EXPECT_EQ(result.Show("h245.productNumber"), "Orvane");
    EXPECT_EQ(result.Show("h245.versionNumber"), "1.0");
}

TEST_F(PEROracle, NewATMVCIndicationBooleansAndIntegers)
{
    for (const bool locked : {false, true}) {
        PERStream stream;
        Envelope(stream, 3, 12, 14);  // indication: newATMVCIndication
        stream.WriteBit(false);       // no extension additions
        EncodeInteger(stream, 0, 65535, 4660);
        EncodeInteger(stream, 1, 65535, 65535);
        Boolean(locked).Encode(stream);
        Boolean(!locked).Encode(stream);
        stream.WriteBit(false);   // aal: a root alternative
        stream.WriteBit(true);    // aal5
        stream.WriteBit(false);   // no extension additions
        EncodeInteger(stream, 0, 65535, 1500);
        EncodeInteger(stream, 0, 65535, 0);
        stream.WriteBit(false);   // multiplex: a root alternative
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

TEST_F(PEROracle, GenericRequestWithFullRangeIntegers)
{
    const Bytes uuid = Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    for (const int value : {0, 255, 65536, 16777216, -1}) {
        // GenericMessage, the open type's contents.
        Written generic([&](PERStream& per) {
            per.WriteBit(false);  // no extension additions
            per.WriteBits(3, 2);  // subMessageIdentifier and messageContent present
            per.WriteBit(false);  // messageIdentifier: a root alternative
            per.EncodeConstrainedNumber(2, 0, 3);  // uuid
            OctetString id;
            id.SetConstraints(FixedConstraint, 16, 16);
            id.SetValue(uuid.data(), 16);
            id.Encode(per);
            EncodeInteger(per, 0, 127, 5);  // subMessageIdentifier
            per.EncodeLength(1, 0, PERStream::kNoUpperBound);  // one GenericParameter
            per.WriteBit(false);  // no extension additions
            per.WriteBit(false);  // no supersedes
            per.WriteBit(false);  // parameterIdentifier: a root alternative
            per.EncodeConstrainedNumber(0, 0, 3);  // standard
            EncodeInteger(per, 0, 127, 99);
            per.WriteBit(false);  // parameterValue: a root alternative
            per.EncodeConstrainedNumber(5, 0, 7);  // unsigned32Max
            EncodeInteger(per, 0, -1, value);
        });

        PERStream stream;
        stream.WriteBit(false);
        stream.EncodeConstrainedNumber(0, 0, 3);  // request
        stream.WriteBit(true);                    // an extension alternative of RequestMessage
        stream.EncodeSmallNumber(4);              // genericRequest
        stream.EncodeOpenType(&generic);
        const TsharkResult result = Check(stream);
        const std::string shown = std::to_string(static_cast<std::uint32_t>(value));
        EXPECT_EQ(result.Show("h245.subMessageIdentifier"), "5");
        EXPECT_EQ(result.Show("h245.unsigned32Max"), shown);
        EXPECT_EQ(result.Show("h245.standard"), "99");
        EXPECT_EQ(result.Show("h245.uuid"), "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff");
    }
}

// An H.225.0 Information message whose extension additions carry a call
// identifier and a clear token with Diffie-Hellman bit strings of variable size.
TEST_F(PEROracle, H225ClearTokenBitStrings)
{
    const Bytes guid = Hex("10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
    const Bytes halfkey = Hex("F0 0F AA 55 01");
    auto bitString = [](const Bytes& octets, std::uint32_t bits) {
        BitString value(bits, octets.data());
        value.SetConstraints(FixedConstraint, 0, 2048);
        return value;
    };
    BitString half = bitString(halfkey, 37);
    BitString modSize = bitString(Hex("80"), 1);
    BitString generator = bitString({}, 0);

    Written callIdentifier([&](PERStream& per) {
        per.WriteBit(false);  // no extension additions
        OctetString id;
        id.SetConstraints(FixedConstraint, 16, 16);
        id.SetValue(guid.data(), 16);
        id.Encode(per);
    });
    Written tokens([&](PERStream& per) {
        per.EncodeLength(1, 0, PERStream::kNoUpperBound);  // one ClearToken
        per.WriteBit(false);                               // no extension additions
        per.WriteBits(0x20, 8);                            // only dhkey present
        ObjectId("0.0.8.235.0.2.5").Encode(per);           // tokenOID
        per.WriteBit(false);                               // DHset: no extension additions
        half.Encode(per);
        modSize.Encode(per);
        generator.Encode(per);
    });

    PERStream stream;
    stream.WriteBit(false);  // H323-UserInformation: no extension additions
    stream.WriteBit(false);  // no user-data
    stream.WriteBit(false);  // H323-UU-PDU: no extension additions
    stream.WriteBit(false);  // no nonStandardData
    stream.WriteBit(false);  // h323-message-body: a root alternative
    stream.EncodeConstrainedNumber(4, 0, 6);  // information
    stream.WriteBit(true);   // Information-UUIE: extension additions present
    stream.WriteBit(false);  // no nonStandardData
    ObjectId("0.0.8.2250.0.4").Encode(stream);
    stream.EncodeSmallNumber(1);  // a map of two additions
    stream.WriteBits(3, 2);       // callIdentifier and tokens
    stream.EncodeOpenType(&callIdentifier);
    stream.EncodeOpenType(&tokens);
    const TsharkResult result = Check(stream, "h225");
    EXPECT_EQ(result.Show("h225.protocolIdentifier"), "0.0.8.2250.0.4");
    EXPECT_EQ(result.Show("h225.guid"), "10213243-5465-7687-98a9-bacbdcedfe0f");
    EXPECT_EQ(result.Show("h235.tokenOID"), "0.0.8.235.0.2.5");
    EXPECT_EQ(result.Show("h235.halfkey"), "f0:0f:aa:55:00");
    EXPECT_EQ(result.Show("h235.modSize"), "80");
    EXPECT_EQ(result.ShowAll("per.bit_string_length"), (std::vector<std::string>{"37", "1", "0"}));
}

// An H.225.0 ReleaseComplete message whose extension additions carry the call
// identifier and an extensible ENUMERATED.
TEST_F(PEROracle, H225ScreeningIndicatorEnumeration)
{
    for (const std::uint32_t value : {0u, 2u, 3u, 4u}) {
        Enumeration screening(10, Universal, true, 3);
        screening.SetValue(value);
        Written callIdentifier([](PERStream& per) {
            per.WriteBit(false);  // no extension additions
            OctetString id;
            id.SetConstraints(FixedConstraint, 16, 16);
            id.SetValue(Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10").data(), 16);
            id.Encode(per);
        });

        PERStream stream;
        stream.WriteBits(0, 4);  // H323-UserInformation and H323-UU-PDU: no additions, no options
        stream.WriteBit(false);  // h323-message-body: a root alternative
        stream.EncodeConstrainedNumber(5, 0, 6);  // releaseComplete
        stream.WriteBit(true);   // ReleaseComplete-UUIE: extension additions present
        stream.WriteBit(false);  // no reason
        ObjectId("0.0.8.2250.0.4").Encode(stream);
        stream.EncodeSmallNumber(5);     // a map of six additions
        stream.WriteBits(0x21, 6);       // callIdentifier and screeningIndicator
        stream.EncodeOpenType(&callIdentifier);
        stream.EncodeOpenType(&screening);
        const TsharkResult result = Check(stream, "h225");
        EXPECT_EQ(result.Show("h225.screeningIndicator"), std::to_string(value));
    }
}

}  // namespace
}  // namespace x691::testing
