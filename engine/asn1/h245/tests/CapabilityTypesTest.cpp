// The capability details: octets the module fixes for them, the additions
// their constructors mark, the values their constraints hold, their trace
// texts, and the lists and choices that their callers fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "h245/AudioCapability_g7231.h"
#include "h245/AudioToneCapability.h"
#include "h245/ConferenceCapability.h"
#include "h245/CustomPictureClockFrequency.h"
#include "h245/CustomPictureFormat_pixelAspectInformation.h"
#include "h245/CustomPictureFormat_pixelAspectInformation_pixelAspectCode.h"
#include "h245/DataApplicationCapability.h"
#include "h245/DataApplicationCapability_application.h"
#include "h245/DataApplicationCapability_application_t38fax.h"
#include "h245/DataProtocolCapability.h"
#include "h245/EncryptionCapability.h"
#include "h245/H223AnnexCCapability.h"
#include "h245/H223Capability.h"
#include "h245/H2250Capability.h"
#include "h245/H263ModeComboFlags.h"
#include "h245/H263Options.h"
#include "h245/H263VideoCapability.h"
#include "h245/MediaChannelCapability.h"
#include "h245/MediaDistributionCapability.h"
#include "h245/MediaEncryptionAlgorithm.h"
#include "h245/MediaPacketizationCapability.h"
#include "h245/MediaTransportType.h"
#include "h245/MultiplexedStreamCapability.h"
#include "h245/MultipointCapability.h"
#include "h245/ParameterIdentifier.h"
#include "h245/ParameterValue.h"
#include "h245/QOSCapability.h"
#include "h245/RTPH263VideoRedundancyEncoding.h"
#include "h245/RefPictureSelection.h"
#include "h245/RefPictureSelection_additionalPictureMemory.h"
#include "h245/T84Profile_t84Restricted.h"
#include "h245/UserInputCapability.h"
#include "x691/Boolean.h"
#include "x691/Integer.h"

#include "TypeChecks.h"

namespace h245 {
namespace {

using namespace testing;

x691::Integer& IntegerOf(const x691::Choice& choice) { return static_cast<x691::Integer&>(*choice.GetObject()); }

TEST(CapabilityTypes, OctetsTheModuleFixes)
{
    AudioCapability_g7231 g7231;
    g7231.maxAl_sduAudioFrames.SetValue(8);
    AudioCapability_g7231 g7231Suppressed;
    g7231Suppressed.maxAl_sduAudioFrames.SetValue(8);
    g7231Suppressed.silenceSuppression.SetValue(true);
    // The extension bit, the six bits of the map (only cif set), a pad bit,
    // then 1 - 1 in one octet.
    RefPictureSelection_additionalPictureMemory memory;
    memory.IncludeOptionalField(2);
    // The extension bit and nineteen false values.
    T84Profile_t84Restricted restricted;
    // The extension bit, the ten values and the three sizes; marked, a map of
    // one bit and the addition as an open type.
    H223AnnexCCapability annexC;
    H223AnnexCCapability annexCWithRs;
    annexCWithRs.IncludeOptionalField(0);
    annexCWithRs.rsCodeCapability.SetValue(true);
    // The extension bit and one clear presence bit.
    MediaChannelCapability channel;
    // The extension bit, the clear presence bit, chair control, then the one
    // addition its constructor marks.
    ConferenceCapability conference;
    // Both mandatory additions go out with a new value: a map of two set bits.
    H223Capability h223;
    h223.h223MultiplexTableCapability.SetTag(0, kTag);
    // Only errorCompensation is marked: a map of six bits, the last one set.
    H263VideoCapability h263;
    // Both additions: videoBadMBsCap and the version 3 options.
    H263Options options;
    // Additions 2 and 3 of the H.225.0 capability after its seven root fields.
    H2250Capability h2250;

    ExpectOctets({
        {"g7231 8 frames", g7231, {0x07, 0x00}},
        {"g7231 8 frames, silence suppression", g7231Suppressed, {0x07, 0x80}},
        {"additional picture memory, cif only", memory, {0x10, 0x00}},
        {"t84Restricted, twenty 0 bits", restricted, {0x00, 0x00, 0x00}},
        {"H.223 Annex C", annexC, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"H.223 Annex C with rsCodeCapability", annexCWithRs,
         {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x80}},
        {"media channel without transport", channel, {0x00}},
        {"new conference capability", conference, {0x80, 0x20, 0x01, 0x00}},
        {"new H.223 capability", h223,
         {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC0, 0x01, 0x00, 0x01, 0x00}},
        {"new H.263 capability", h263, {0x80, 0x00, 0x00, 0x00, 0x50, 0x40, 0x01, 0x00}},
        {"new H.263 options", options, {0x80, 0x00, 0x00, 0x00, 0x0E, 0x01, 0x00, 0x02, 0x00, 0x00}},
        {"new H.225.0 capability", h2250,
         {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x80, 0x01, 0x00, 0x01, 0x00}},
    });
}

TEST(CapabilityTypes, ListsStayOutUntilMarked)
{
    // The list already holds one element, but its bit (the second one) is
    // clear, and a decode of the value does not mark it either.
    MultiplexedStreamCapability muxStream;
    muxStream.multiplexFormat.SetTag(2, kTag);
    static_cast<H223Capability&>(*muxStream.multiplexFormat.GetObject()).h223MultiplexTableCapability.SetTag(0, kTag);
    EXPECT_EQ(muxStream.capabilityOnMuxStream.GetSize(), 1u);
    const Bytes octets = Encode(muxStream);
    ASSERT_FALSE(octets.empty());
    EXPECT_EQ(octets[0] & 0x40, 0);
    MultiplexedStreamCapability back;
    back.IncludeOptionalField(0);
    ASSERT_TRUE(Decode(back, octets));
    EXPECT_FALSE(back.HasOptionalField(0));
}

TEST(CapabilityTypes, MaxBitRateTakesOneToFourOctets)
{
    DataApplicationCapability data;
    // dsvdControl: the extension bit 0 and index 8 in four bits; then two bits
    // of octet count and the octets.
    data.application.SetTag(8, kTag);
    const struct {
        std::uint32_t rate;
        Bytes octets;
    } cases[] = {
        {0, {0x20, 0x00}},
        {255, {0x20, 0xFF}},
        {256, {0x21, 0x01, 0x00}},
        {65536, {0x22, 0x01, 0x00, 0x00}},
        {16777216, {0x23, 0x01, 0x00, 0x00, 0x00}},
        {4294967295u, {0x23, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        data.maxBitRate.SetValue(static_cast<int>(c.rate));
        EXPECT_EQ(Encode(data), c.octets) << c.rate;
        DataApplicationCapability back;
        ASSERT_TRUE(Decode(back, c.octets)) << c.rate;
        EXPECT_EQ(back.maxBitRate.GetUnsignedValue(), c.rate);
    }
}

TEST(CapabilityTypes, AdditionsTheConstructorsMark)
{
    H2250Capability h2250;
    EXPECT_FALSE(h2250.HasOptionalField(0));
    EXPECT_FALSE(h2250.HasOptionalField(1));
    EXPECT_TRUE(h2250.HasOptionalField(2));
    EXPECT_TRUE(h2250.HasOptionalField(3));
    H263VideoCapability h263;
    for (unsigned n = 0; n < 15; ++n)
        EXPECT_EQ(h263.HasOptionalField(n), n == 12) << n;
    EXPECT_EQ(h263.maxBitRate.GetValue(), 1);
    EXPECT_EQ(h263.slowCifMPI.GetValue(), 1);
    EXPECT_EQ(h263.hrd_B.GetValue(), 0);
    H263Options options;
    for (unsigned n = 0; n < 7; ++n)
        EXPECT_EQ(options.HasOptionalField(n), n >= 5) << n;
    H263ModeComboFlags flags;
    EXPECT_TRUE(flags.HasOptionalField(0));
    EXPECT_TRUE(flags.HasOptionalField(1));
    RefPictureSelection selection;
    EXPECT_FALSE(selection.HasOptionalField(0));
    EXPECT_TRUE(selection.HasOptionalField(1));
    H223Capability h223;
    for (unsigned n = 0; n < 6; ++n)
        EXPECT_EQ(h223.HasOptionalField(n), n < 2) << n;

    // Additions are left out of the comparison.
    H263VideoCapability other;
    other.IncludeOptionalField(9);
    other.slowCifMPI.SetValue(30);
    other.IncludeOptionalField(14);
    EXPECT_EQ(other.Compare(h263), 0);
    EXPECT_EQ(other.GetDataLength(), h263.GetDataLength());
    H223AnnexCCapability annexC;
    H223AnnexCCapability annexCWithRs;
    annexCWithRs.IncludeOptionalField(0);
    annexCWithRs.rsCodeCapability.SetValue(true);
    EXPECT_EQ(annexC.Compare(annexCWithRs), 0);
}

TEST(CapabilityTypes, DecodeWithoutExtensionsKeepsNoAdditions)
{
    // An H.263 capability whose sender has no additions: errorCompensation
    // is absent with its constructed value, the options marked before go,
    // and the value goes out again as it came.
    H263VideoCapability h263;
    h263.errorCompensation.SetValue(true);
    h263.IncludeOptionalField(14);
    // Extension bit 0, no optional field, maxBitRate 850, five false values.
    const Bytes rootOnly = {0x00, 0x40, 0x03, 0x51, 0x00};
    ASSERT_TRUE(Decode(h263, rootOnly));
    EXPECT_EQ(h263.maxBitRate.GetValue(), 850);
    EXPECT_FALSE(h263.HasOptionalField(12));
    EXPECT_FALSE(h263.errorCompensation.GetValue());
    EXPECT_FALSE(h263.HasOptionalField(14));
    EXPECT_EQ(Encode(h263), rootOnly);

    // A map that the sender carries replaces the marks: the transport
    // capability and the two BOOLEANs, not the redundancy encodings.
    H2250Capability sent;
    sent.IncludeOptionalField(0);
    H2250Capability h2250;
    h2250.IncludeOptionalField(1);
    ASSERT_TRUE(Decode(h2250, Encode(sent)));
    for (unsigned n = 0; n < 4; ++n)
        EXPECT_EQ(h2250.HasOptionalField(n), n != 1) << n;
}

TEST(CapabilityTypes, TraceTexts)
{
    AudioCapability_g7231 g7231;
    AudioCapability_g7231 g7231Thirty;
    g7231Thirty.maxAl_sduAudioFrames.SetValue(30);
    g7231Thirty.silenceSuppression.SetValue(true);
    MediaTransportType compressed;
    compressed.SetTag(4, kTag);
    MediaTransportType udp;
    udp.SetTag(0, kTag);
    DataApplicationCapability data;
    data.application.SetTag(8, kTag);
    data.maxBitRate.SetValue(64000);
    QOSCapability qos;
    MediaPacketizationCapability packetization;
    MediaDistributionCapability distribution;
    distribution.centralizedAudio.SetValue(true);
    distribution.IncludeOptionalField(1);
    T84Profile_t84Restricted restricted;
    H263VideoCapability h263;
    H263Options options;

    const std::string block9 = Blanks(9);
    const std::string field11 = Blanks(11);
    const std::string field13 = Blanks(13);
    ExpectTexts({
        {"g7231 appends its value pair", g7231, "x", "x1 FALSE"},
        {"g7231 30 with suppression", g7231Thirty, "", "30 TRUE"},
        {"compressed AAL5 transport", compressed, "", "atm_AAL5_compressed {none}"},
        {"UDP transport", udp, "", "ip_UDP <<null>>"},
        {"data application replaces", data, "old",
         "\r\n" + block9 + "{\r\n" + field11 + "application = dsvdControl <<null>>\r\n" + field11 +
             "maxBitRate = 64000\r\n" + block9 + "}\r\n"},
        {"QOS capability without fields", qos, "old", "\r\n" + block9 + "{\r\n" + block9 + "}\r\n"},
        {"packetization without payload types", packetization, "",
         "\r\n" + block9 + "{\r\n" + field11 + "h261aVideoPacketization = FALSE\r\n" + block9 + "}\r\n"},
        {"media distribution, distributed data only", distribution, "",
         "\r\n" + block9 + "{\r\n" + field13 + "centralizedControl = FALSE\r\n" + field13 +
             "distributedControl = FALSE\r\n" + field13 + "centralizedAudio = TRUE\r\n" + field13 +
             "distributedAudio = FALSE\r\n" + field13 + "centralizedVideo = FALSE\r\n" + field13 +
             "distributedVideo = FALSE\r\n" + field13 + "distributedData = " +
             Printed(distribution.distributedData) + "\r\n" + block9 + "}\r\n"},
        {"t84Restricted shows no field", restricted, "", "{none}"},
        {"new H.263 capability, generic", h263, "old", "{none}"},
        {"new H.263 options, generic", options, "", "{none}"},
    });
}

TEST(CapabilityTypes, H2250CapabilityTrace)
{
    H2250Capability h2250;
    h2250.maximumAudioDelayJitter.SetValue(60);
    h2250.receiveMultipointCapability.mediaDistributionCapability.SetSize(1);
    const std::string field = Blanks(9);
    const auto line = [&](const char* label, const x691::ASNType& value) {
        return field + label + " = " + Printed(value) + "\r\n";
    };
    const std::string roots =
        field + "maximumAudioDelayJitter = 60\r\n" +
        line("receiveMultipointCapability", h2250.receiveMultipointCapability) +
        line("transmitMultipointCapability", h2250.transmitMultipointCapability) +
        line("receiveAndTransmitMultipointCapability", h2250.receiveAndTransmitMultipointCapability) +
        line("mcCapability", h2250.mcCapability) + field + "rtcpVideoControlCapability = FALSE\r\n" +
        line("mediaPacketizationCapability", h2250.mediaPacketizationCapability);
    EXPECT_EQ(Printed(h2250, "old"), "\r\n     {\r\n" + roots + field + "logicalChannelSwitchingCapability = FALSE\r\n" +
                                         field + "t120DynamicPortCapability = FALSE\r\n     }\r\n");

    // The multipoint capability's own block, its list one element long.
    const std::string multipoint = Printed(h2250.receiveMultipointCapability);
    EXPECT_EQ(multipoint.rfind("\r\n" + Blanks(9) + "{\r\n" + Blanks(13) + "multicastCapability = FALSE\r\n" +
                                   Blanks(13) + "multiUniCastConference = FALSE\r\n" + Blanks(13) +
                                   "mediaDistributionCapability = ",
                               0),
              0u)
        << multipoint;
    EXPECT_NE(multipoint.find(Printed(static_cast<const MediaDistributionCapability&>(
                  h2250.receiveMultipointCapability.mediaDistributionCapability[0]))),
              std::string::npos)
        << multipoint;
}

TEST(CapabilityTypes, ValuesStayInsideTheirConstraints)
{
    ParameterIdentifier identifier;
    identifier.SetTag(0, kTag);
    EXPECT_EQ(IntegerOf(identifier).GetValue(), 0);
    IntegerOf(identifier).SetValue(200);
    EXPECT_EQ(IntegerOf(identifier).GetValue(), 127);

    ParameterValue value;
    value.SetTag(5, kTag);
    IntegerOf(value).SetValue(static_cast<int>(4294967295u));
    EXPECT_EQ(IntegerOf(value).GetUnsignedValue(), 4294967295u);
    value.SetTag(1, kTag);
    IntegerOf(value).SetValue(300);
    EXPECT_EQ(IntegerOf(value).GetValue(), 255);
    value.SetTag(7, kTag);
    EXPECT_EQ(static_cast<x691::Array&>(*value.GetObject()).GetSize(), 0u);

    AudioToneCapability tone;
    EXPECT_EQ(tone.dynamicRTPPayloadType.GetValue(), 96);
    tone.dynamicRTPPayloadType.SetValue(128);
    EXPECT_EQ(tone.dynamicRTPPayloadType.GetValue(), 127);
    tone.dynamicRTPPayloadType.SetValue(95);
    EXPECT_EQ(tone.dynamicRTPPayloadType.GetValue(), 96);

    AudioCapability_g7231 g7231;
    g7231.maxAl_sduAudioFrames.SetValue(300);
    EXPECT_EQ(g7231.maxAl_sduAudioFrames.GetValue(), 256);

    H263VideoCapability h263;
    h263.maxBitRate.SetValue(192401);
    EXPECT_EQ(h263.maxBitRate.GetValue(), 192400);

    CustomPictureFormat_pixelAspectInformation_pixelAspectCode codes;
    ASSERT_EQ(codes.GetSize(), 1u);
    auto& code = static_cast<x691::Integer&>(codes[0]);
    EXPECT_EQ(code.GetValue(), 1);
    code.SetValue(15);
    EXPECT_EQ(code.GetValue(), 14);
}

TEST(CapabilityTypes, NewListsHoldTheirLowerBound)
{
    EncryptionCapability encryption;
    ASSERT_EQ(encryption.GetSize(), 1u);
    EXPECT_EQ(static_cast<const MediaEncryptionAlgorithm&>(encryption[0]).GetObject(), nullptr);

    UserInputCapability userInput;
    userInput.SetTag(0, kTag);
    EXPECT_EQ(static_cast<x691::Array&>(*userInput.GetObject()).GetSize(), 1u);

    H263Options options;
    EXPECT_EQ(options.customPictureClockFrequency.GetSize(), 1u);
    EXPECT_EQ(options.customPictureFormat.GetSize(), 1u);
    EXPECT_EQ(options.modeCombos.GetSize(), 1u);

    RTPH263VideoRedundancyEncoding redundancy;
    ASSERT_EQ(redundancy.containedThreads.GetSize(), 1u);
    redundancy.frameToThreadMapping.SetTag(1, kTag);
    EXPECT_EQ(static_cast<x691::Array&>(*redundancy.frameToThreadMapping.GetObject()).GetSize(), 1u);

    MultipointCapability multipoint;
    EXPECT_EQ(multipoint.mediaDistributionCapability.GetSize(), 0u);
    H2250Capability h2250;
    EXPECT_EQ(h2250.redundancyEncodingCapability.GetSize(), 1u);
}

TEST(CapabilityTypes, ListsPastTheirUpperBoundDoNotEncode)
{
    H263Options options;
    options.IncludeOptionalField(2);
    options.customPictureClockFrequency.SetSize(16);
    EXPECT_FALSE(Refused(options));
    options.customPictureClockFrequency.SetSize(17);
    EXPECT_TRUE(Refused(options));

    UserInputCapability userInput;
    userInput.SetTag(0, kTag);
    static_cast<x691::Array&>(*userInput.GetObject()).SetSize(17);
    EXPECT_TRUE(Refused(userInput));
}

TEST(CapabilityTypes, CallersSelectNestedChoices)
{
    // The data protocol of an application is left for the caller to select:
    // the application's index is not passed on.
    DataApplicationCapability_application application;
    application.SetTag(1, kTag);
    auto* protocol = dynamic_cast<DataProtocolCapability*>(application.GetObject());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetIndex(), 0u);
    EXPECT_EQ(protocol->GetObject(), nullptr);
    protocol->SetTag(1, kTag);
    // Extension bit 0, index 1 in four bits, then the protocol's extension
    // bit and index 1 (v14buffered) in three bits.
    EXPECT_EQ(Encode(application), (Bytes{0x08, 0x80}));

    // T.38 fax is an extension alternative: the extension bit, the small
    // number 2 and the alternative as an open type.
    application.SetTag(12, kTag);
    auto* fax = dynamic_cast<DataApplicationCapability_application_t38fax*>(application.GetObject());
    ASSERT_NE(fax, nullptr);
    fax->t38FaxProtocol.SetTag(1, kTag);
    fax->t38FaxProfile.t38FaxRateManagement.SetTag(0, kTag);
    const Bytes octets = Encode(application);
    ASSERT_GE(octets.size(), 2u);
    EXPECT_EQ(octets[0], 0x82);
    EXPECT_EQ(octets[1], octets.size() - 2);
    DataApplicationCapability_application back;
    ASSERT_TRUE(Decode(back, octets));
    EXPECT_EQ(back.Compare(application), 0);

    application.SetTag(14, kTag);
    EXPECT_EQ(application.GetObject(), nullptr);

    CustomPictureFormat_pixelAspectInformation aspect;
    aspect.SetTag(0, kTag);
    ASSERT_NE(dynamic_cast<x691::Boolean*>(aspect.GetObject()), nullptr);
    EXPECT_FALSE(static_cast<x691::Boolean&>(*aspect.GetObject()).GetValue());
}

}  // namespace
}  // namespace h245
