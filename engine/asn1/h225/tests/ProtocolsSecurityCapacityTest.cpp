// Supported protocols, security tokens, call capacity, circuits and service
// control: their wire octets, the mandatory addition of the capability types,
// the classes that CHOICE alternatives create, and the alternatives and
// additions kept as octets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "x691/FieldText.h"
#include "h225/AliasAddress.h"
#include "h225/ArrayOf_ServiceControlSession.h"
#include "h225/CallCapacityInfo.h"
#include "h225/CallCreditServiceControl.h"
#include "h225/CircuitIdentifier.h"
#include "h225/CryptoH323Token.h"
#include "h225/CryptoH323Token_cryptoEPPwdHash.h"
#include "h225/CryptoH323Token_cryptoGKPwdHash.h"
#include "h225/DataRate.h"
#include "h225/EncodedFastStartToken.h"
#include "h225/H310Caps.h"
#include "h225/H320Caps.h"
#include "h225/H321Caps.h"
#include "h225/H322Caps.h"
#include "h225/H323Caps.h"
#include "h225/H324Caps.h"
#include "h225/NonStandardProtocol.h"
#include "h225/SecurityCapabilities.h"
#include "h225/ServiceControlSession.h"
#include "h225/SupportedProtocols.h"
#include "h225/T120OnlyCaps.h"
#include "h225/T38FaxAnnexbOnlyCaps.h"
#include "h225/VoiceCaps.h"
#include "h235/CryptoToken.h"
#include "h235/ENCRYPTED.h"
#include "h235/EncodedPwdCertToken.h"
#include "h235/SIGNED.h"
#include "x691/IA5String.h"
#include "x691/PERStream.h"

#include "AlignedPer.h"
#include "MessageFixtures.h"

namespace h225 {
namespace {

using x691::FieldText;
using testing::Bytes;
using testing::CaseName;
using testing::EncodingCase;
using testing::ExpectEncoding;
using testing::Fresh;
using testing::Decode;
using testing::Encode;

constexpr auto kTag = x691::DefaultTagClass;

// A new capability value: extension bit 1, presence bit 0, a map of two bits
// (0 1), then supportedPrefixes as an open type holding the empty list.
const Bytes kNewCapability = {0x80, 0xA0, 0x01, 0x00};

// The limit is used only when set is true. The optional field is included either way, so with set
// false the value from construction is what gets encoded.
std::unique_ptr<x691::ASNType> CallCredit(int limit, bool set)
{
    auto credit = std::make_unique<CallCreditServiceControl>();
    credit->IncludeOptionalField(2);
    if (set)
        credit->callDurationLimit.SetValue(limit);
    return credit;
}

// The table is built on the first call and shared after that. A row holds the test name, a
// function that makes the value, and the expected octets; the Fresh rows check a value just as it
// is constructed.
const std::vector<EncodingCase>& EncodingCases()
{
    static const std::vector<EncodingCase> cases = {
        {"H310Caps", Fresh<H310Caps>, kNewCapability},
        {"H320Caps", Fresh<H320Caps>, kNewCapability},
        {"H321Caps", Fresh<H321Caps>, kNewCapability},
        {"H322Caps", Fresh<H322Caps>, kNewCapability},
        {"H323Caps", Fresh<H323Caps>, kNewCapability},
        {"H324Caps", Fresh<H324Caps>, kNewCapability},
        {"VoiceCaps", Fresh<VoiceCaps>, kNewCapability},
        {"T120OnlyCaps", Fresh<T120OnlyCaps>, kNewCapability},
        // Root alternative 5 in four bits after the extension bit, then H323Caps.
        {"SupportedProtocolsH323",
         [] {
             // The capability starts in the middle of an octet, right behind the choice: 0 0101
             // and then 1 0 0 make 2C, and the remaining bits 000001 01 make 05. The open type 01
             // 00 is aligned again.
             auto protocols = std::make_unique<SupportedProtocols>();
             protocols->SetTag(5, kTag);
             return protocols;
         },
         {0x2C, 0x05, 0x01, 0x00}},
        // 256 is the aligned octet FF; the channel rate 0 a count of one octet.
        {"DataRateMultiplierAtItsTop",
         [] {
             // The bits are 0 for the extension, 01 for presence and 00 for the count of the
             // channel rate, padded to 20. The rate itself is the octet 00, and the multiplier is
             // sent less 1, as 255.
             auto rate = std::make_unique<DataRate>();
             rate->IncludeOptionalField(1);
             rate->channelMultiplier.SetValue(256);
             return rate;
         },
         {0x20, 0x00, 0xFF}},
        // Extension bit 0, presence bit 0 for nonStandard, then three
        // choices of `none` (extension bit 0, index 01).
        {"SecurityCapabilitiesAllNone",
         [] {
             // Nothing here is aligned, so the bits run on: 0 0 001 001 fill the first octet (09),
             // and the last choice, 001 with padding, gives 20.
             auto capabilities = std::make_unique<SecurityCapabilities>();
             capabilities->encryption.SetTag(1, kTag);
             capabilities->authentication.SetTag(1, kTag);
             capabilities->integrity.SetTag(1, kTag);
             return capabilities;
         },
         {0x09, 0x20}},
        {"ServiceControlSessionCloses",
         [] {
             // The session number takes an aligned octet of its own. The reason follows as
             // extension bit 0 and index 10, padded to 40.
             auto session = std::make_unique<ServiceControlSession>();
             session->sessionId.SetValue(5);
             session->reason.SetTag(2, kTag);
             return session;
         },
         {0x00, 0x05, 0x40}},
        {"EmptyListIsItsLengthOnly", Fresh<ArrayOf_ServiceControlSession>, {0x00}},
        // Presence bits 00100, the count bits 00, one octet of the value less 1.
        {"CallDurationLimitAsBuilt", [] { return CallCredit(0, false); }, {0x10, 0x00}},
        {"CallDurationLimitAtItsTop", [] { return CallCredit(-1, true); }, {0x13, 0xFF, 0xFF, 0xFF, 0xFE}},
        // Eleven presence bits, voiceGwCallsAvailable first.
        {"CallCapacityMcuOnly",
         [] {
             // Field 10 is the last presence bit. Behind the extension bit and ten zeros it falls
             // in the second octet as 10; the final 00 is the included field, still empty.
             auto info = std::make_unique<CallCapacityInfo>();
             info->IncludeOptionalField(10);
             return info;
         },
         {0x00, 0x10, 0x00}},
        {"CallCapacityVoiceOnly",
         [] {
             // Field 0 is the first bit after the extension bit, hence 40 in the first octet.
             auto info = std::make_unique<CallCapacityInfo>();
             info->IncludeOptionalField(0);
             return info;
         },
         {0x40, 0x00, 0x00}},
    };
    return cases;
}

// The fixture has no state of its own; it only gives the table-driven tests a suite name.
class ProtocolsEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ProtocolsEncoding, EncodesToItsOctetsAndBack)
{
    ExpectEncoding(GetParam());
}

// CaseName supplies the test names. Google Test requires them to be unique within the suite and
// made of letters, digits and underscores, so new rows need names of that form.
INSTANTIATE_TEST_SUITE_P(Wire, ProtocolsEncoding, ::testing::ValuesIn(EncodingCases()), CaseName);

TEST(Capabilities, ADecodeWithoutAdditionsLeavesSupportedPrefixesAbsent)
{
    // A new value carries its supported prefixes; one decoded from a sender
    // without additions does not, and goes out again as it came.
    H323Caps caps;
    // After the extension bit and the presence bit, the size of the addition map is sent less 1 in
    // seven bits (0000001), then the map 01. Together they give 80 A0.
    EXPECT_EQ(Encode(caps), kNewCapability);
    // The same object is decoded into again, so the decoder must clear the presence of the
    // prefixes that construction had set. Otherwise the last check would see the addition written
    // back.
    ASSERT_TRUE(Decode(caps, {0x00}));
    EXPECT_FALSE(caps.HasOptionalField(2));
    EXPECT_FALSE(caps.HasOptionalField(1));
    EXPECT_EQ(Encode(caps), Bytes{0x00});
}

TEST(Capabilities, PrintThroughTheChoiceName)
{
    SupportedProtocols protocols;
    protocols.SetTag(5, kTag);
    // typeid of the dereferenced pointer gives the class of the object actually created, not the
    // base class. The printed text starts with the name of the alternative, H323, and not with the
    // class name.
    EXPECT_EQ(typeid(*protocols.GetObject()), typeid(H323Caps));
    EXPECT_EQ(FieldText(protocols), "H323 {none}");
}

TEST(Capabilities, AdditionsAreNotCompared)
{
    H310Caps plain;
    H310Caps withRates;
    // One value has a data rate and two prefixes, the other neither, yet Compare returns 0. An
    // equal result therefore doesn't mean that two capabilities encode to the same octets.
    withRates.IncludeOptionalField(1);
    withRates.dataRatesSupported.SetSize(1);
    withRates.supportedPrefixes.SetSize(2);
    EXPECT_EQ(plain.Compare(withRates), 0);

    T38FaxAnnexbOnlyCaps fax;
    T38FaxAnnexbOnlyCaps other;
    // A difference in the fax profile does count in the comparison, unlike the additions above.
    other.t38FaxProfile.fillBitRemoval.SetValue(true);
    EXPECT_NE(fax.Compare(other), 0);
}

TEST(Capabilities, MultiplierIsHeldInItsRange)
{
    DataRate rate;
    // The range is 1 to 256 and a new value starts at its lower end. Values outside are moved
    // silently to the nearest bound: 0 becomes 1 and 300 becomes 256.
    EXPECT_EQ(rate.channelMultiplier.GetValue(), 1);
    rate.channelMultiplier.SetValue(0);
    EXPECT_EQ(rate.channelMultiplier.GetValue(), 1);
    rate.channelMultiplier.SetValue(300);
    EXPECT_EQ(rate.channelMultiplier.GetValue(), 256);
}

TEST(Capabilities, ExtensionAlternativesDecodeByIndex)
{
    // Extension index 0: a NonStandardProtocol with no optional component and
    // an empty prefix list.
    SupportedProtocols nonStandard;
    // 80 is the extension bit with index 0, and 02 is the length of the open type. The nine root
    // alternatives come first in the numbering, so extension index 0 is reported as 9.
    ASSERT_TRUE(Decode(nonStandard, {0x80, 0x02, 0x00, 0x00}));
    EXPECT_EQ(nonStandard.GetIndex(), 9u);
    EXPECT_EQ(typeid(*nonStandard.GetObject()), typeid(NonStandardProtocol));

    SupportedProtocols fax;
    // Index 10 is extension index 1 (9 + 1), which does have a class, so the value can be built
    // here, encoded, decoded and compared in full.
    fax.SetTag(10, kTag);
    static_cast<T38FaxAnnexbOnlyCaps&>(*fax.GetObject()).t38FaxProtocol.SetTag(1, kTag);
    SupportedProtocols faxBack;
    ASSERT_TRUE(Decode(faxBack, Encode(fax)));
    EXPECT_EQ(typeid(*faxBack.GetObject()), typeid(T38FaxAnnexbOnlyCaps));
    EXPECT_EQ(faxBack.Compare(fax), 0);

    // Extension index 2 is not known: its one octet is kept and written back.
    const Bytes unknown = {0x82, 0x01, 0x5A};
    SupportedProtocols later;
    // The decode succeeds although no class exists for this index. The length 01 of the open type
    // tells the decoder how much to keep, so the value can be passed on unchanged.
    ASSERT_TRUE(Decode(later, unknown));
    EXPECT_TRUE(later.IsUnknownAlternative());
    EXPECT_EQ(Encode(later), unknown);
}

TEST(Circuits, AnExtensionAlternativeIsKeptAsOctets)
{
    const Bytes octets = {0x80, 0x02, 0xAB, 0xCD};
    CircuitIdentifier circuit;
    ASSERT_TRUE(Decode(circuit, octets));
    EXPECT_TRUE(circuit.IsUnknownAlternative());
    EXPECT_EQ(Encode(circuit), octets);
    CircuitIdentifier fresh;
    // Choosing an index without a class by hand doesn't fail at SetTag. It shows in CreateObject
    // returning false and in the null object, so callers must check before they dereference.
    fresh.SetTag(2, kTag);
    EXPECT_FALSE(fresh.CreateObject());
    EXPECT_EQ(fresh.GetObject(), nullptr);
}

TEST(CryptoTokens, AlternativesCreateTheirWrapperClasses)
{
    // The type is held by reference because std::type_info can't be copied. The objects that
    // typeid yields last until the program ends, so the reference stays valid.
    struct Alternative {
        unsigned index;
        const char* name;
        const std::type_info& type;
    };
    const Alternative alternatives[] = {
        {0, "CryptoEPPwdHash", typeid(CryptoH323Token_cryptoEPPwdHash)},
        {1, "CryptoGKPwdHash", typeid(CryptoH323Token_cryptoGKPwdHash)},
        {2, "CryptoEPPwdEncr", typeid(h235::ENCRYPTED<h235::EncodedPwdCertToken>)},
        {3, "CryptoGKPwdEncr", typeid(h235::ENCRYPTED<h235::EncodedPwdCertToken>)},
        {4, "CryptoEPCert", typeid(h235::SIGNED<h235::EncodedPwdCertToken>)},
        {5, "CryptoGKCert", typeid(h235::SIGNED<h235::EncodedPwdCertToken>)},
        {6, "CryptoFastStart", typeid(h235::SIGNED<EncodedFastStartToken>)},
        {7, "NestedCryptoToken", typeid(h235::CryptoToken)},
    };
    // Indexes 2 and 3 create the same class, and so do 4 and 5. The class alone can't tell such
    // alternatives apart, which is why the tag name is checked too.
    for (const auto& a : alternatives) {
        CryptoH323Token token;
        token.SetTag(a.index, kTag);
        // This check ends the test on a null object, before the next line dereferences it.
        ASSERT_NE(token.GetObject(), nullptr) << a.name;
        EXPECT_EQ(typeid(*token.GetObject()), a.type) << a.name;
        EXPECT_EQ(token.GetTagName(), a.name);
    }
    // The template argument makes separate classes, even though the signed content is held as
    // octets in both.
    EXPECT_NE(typeid(h235::SIGNED<EncodedFastStartToken>), typeid(h235::SIGNED<h235::EncodedPwdCertToken>));
    CryptoH323Token past;
    // The table covers 0 to 7, so 8 is the first index past it.
    past.SetTag(8, kTag);
    EXPECT_EQ(past.GetObject(), nullptr);
}

// The expected octets aren't written out but built from the components. An extension or presence
// bit in front of the sequence would change the result.
TEST(CryptoTokens, PasswordHashHasNoPreamble)
{
    CryptoH323Token_cryptoEPPwdHash hash;
    hash.alias.SetTag(0, kTag);
    static_cast<x691::IA5String&>(*hash.alias.GetObject()).SetValue("1234");
    hash.timeStamp.SetValue(1000);
    hash.token.algorithmOID.SetValue("1.2");
    hash.token.hash.SetSize(4);

    // The three components written back to back give the same octets.
    x691::PERStream parts;
    // All three go into one stream, in the order of the sequence, because the padding of each
    // aligned field depends on the bits written before it.
    hash.alias.Encode(parts);
    hash.timeStamp.Encode(parts);
    hash.token.Encode(parts);
    // The hash has only four bits and ends inside an octet, so the stream is completed before its
    // octets are read.
    parts.CompleteEncoding();
    EXPECT_EQ(Encode(hash), Bytes(parts.data, parts.data + parts.size));
}

TEST(CryptoTokens, FastStartKeepsItsSignedOctetsUnread)
{
    CryptoH323Token token;
    token.SetTag(6, kTag);
    // The cast depends on tag 6 creating this class, which the table of alternatives above checks.
    auto& fastStart = static_cast<h235::SIGNED<EncodedFastStartToken>&>(*token.GetObject());
    const Bytes signedOctets = {0x03, 0x00, 0x01, 0x02};
    // The length is passed explicitly because the second octet is zero.
    fastStart.toBeSigned.SetValue(signedOctets.data(), 4);
    fastStart.algorithmOID.SetValue("1.2");

    CryptoH323Token received;
    ASSERT_TRUE(Decode(received, Encode(token)));
    auto& back = static_cast<h235::SIGNED<EncodedFastStartToken>&>(*received.GetObject());
    // The signed part comes back as the same four octets. Keeping them exactly as received
    // matters, since a signature is computed over the encoded octets and not over the decoded
    // fields.
    EXPECT_EQ(back.toBeSigned.Compare(fastStart.toBeSigned), 0);
    EXPECT_EQ(back.toBeSigned.GetDataLength(), 4u);
}

TEST(FastStart, ElementDecodesIntoTheProposedChannel)
{
    // The channel is encoded twice over: as an octet string of its own, and within the Setup
    // message that carries it. Decoding the message gives back only the octet string.
    H323_UserInformation received;
    ASSERT_TRUE(Decode(received, fixtures::Encoded(fixtures::BuildSetupWithFastStart())));
    const auto& setup = *received.h323_uu_pdu.h323_message_body.GetSetup_UUIE();
    // Presence and size are asserted first, because the element at index 0 is read below.
    ASSERT_TRUE(setup.HasOptionalField(13));
    ASSERT_EQ(setup.fastStart.GetSize(), 1u);
    h245::OpenLogicalChannel channel;
    // The octets of the element are themselves a complete encoding, which DecodeSubType reads into
    // the given channel.
    ASSERT_TRUE(static_cast<const x691::OctetString&>(setup.fastStart[0]).DecodeSubType(channel));
    // The comparison holds only while the Setup fixture proposes the same channel as this H.245
    // fixture, so the two must change together. The pointers below lead into sent, which has to
    // stay alive until then.
    auto sent = h245::fixtures::OpenLogicalChannel();
    EXPECT_EQ(channel.Compare(*sent.GetRequestMessage()->GetOpenLogicalChannel()), 0);
}

}  // namespace
}  // namespace h225
