// The multiplex-table, H.223, V.76, network-access and ATM types: the octets
// their constraints give, the values and objects a new value or a selected
// alternative holds, the bounds the encoder keeps, and the line-list trace of
// the network access parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "asn1gen/AlignedPer.h"
#include "asn1gen/Samples.h"
#include "h245/H222Capability.h"
#include "h245/H223AL1MParameters.h"
#include "h245/H223AL1MParameters_arqType.h"
#include "h245/H223AL1MParameters_crcLength.h"
#include "h245/H223AL3MParameters.h"
#include "h245/H223AL3MParameters_arqType.h"
#include "h245/H223AL3MParameters_crcLength.h"
#include "h245/H223AnnexCArqParameters.h"
#include "h245/H223AnnexCArqParameters_numberOfRetransmissions.h"
#include "h245/H223LogicalChannelParameters_adaptationLayerType.h"
#include "h245/H223LogicalChannelParameters_adaptationLayerType_al3.h"
#include "h245/MultiplexElement.h"
#include "h245/MultiplexEntryDescriptor.h"
#include "h245/MultiplexEntryRejectionDescriptions.h"
#include "h245/MultiplexEntrySend.h"
#include "h245/MultiplexEntrySendAck.h"
#include "h245/MultiplexEntrySendReject.h"
#include "h245/MultiplexEntrySendRelease.h"
#include "h245/NetworkAccessParameters.h"
#include "h245/NewATMVCCommand.h"
#include "h245/NewATMVCCommand_aal_aal1.h"
#include "h245/NewATMVCCommand_aal_aal5.h"
#include "h245/NewATMVCIndication.h"
#include "h245/NewATMVCIndication_aal_aal1.h"
#include "h245/NewATMVCIndication_aal_aal5.h"
#include "h245/Q2931Address.h"
#include "h245/RequestMultiplexEntryRejectionDescriptions.h"
#include "h245/Samples.h"
#include "h245/TransportAddress.h"
#include "h245/V76HDLCParameters.h"
#include "h245/V76LogicalChannelParameters_mode_eRM.h"
#include "h245/VCCapability.h"
#include "h245/VCCapability_availableBitRates_type.h"
#include "x691/IA5String.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/NumericString.h"

#include "h245/testing/MessageFixtures.h"

namespace h245 {
namespace {

using namespace asn1gen::testing;
constexpr auto kTag = x691::DefaultTagClass;

// Needs an INTEGER alternative to be selected: without an object GetObject gives null, and the
// static cast does not check the class.
x691::Integer& IntegerOf(x691::Choice& choice) { return static_cast<x691::Integer&>(*choice.GetObject()); }

// The value's trace text, printed onto the text given.
std::string Text(const x691::ASNType& value, const char* before = "")
{
    // Starting from a text that already holds something shows whether Print appends or replaces.
    ctl::String text = before;
    value.Print(text);
    return text;
}

// Encodes to the octets and decodes from them into a copy that compares equal.
void ExpectOctets(const char* what, x691::ASNType& value, const Bytes& octets)
{
    EXPECT_EQ(Encode(value), octets) << what;
    // Clone gives a decoding target of the value's own class, which the ASNType reference hides;
    // the unique_ptr owns it.
    std::unique_ptr<x691::ASNType> back(value.Clone());
    // ASSERT returns from this helper, not from the calling test, so the remaining rows of a table
    // still run.
    ASSERT_TRUE(Decode(*back, octets)) << what;
    EXPECT_EQ(back->Compare(value), 0) << what;
}

// Shared by the AL1M and AL3M types, whose arqType choices are separate classes with the same
// layout: 0 creates a Null, 1 and 2 create H223AnnexCArqParameters, and 3 creates nothing.
template <typename ArqType>
void ExpectArqAlternatives()
{
    ArqType arq;
    for (unsigned index : {1u, 2u}) {
        arq.SetTag(index, kTag);
        EXPECT_NE(dynamic_cast<H223AnnexCArqParameters*>(arq.GetObject()), nullptr) << index;
    }
    // Going back to 0 after 2 also checks that the Null replaces a parameter object, and index 3
    // after it that no object is left over.
    arq.SetTag(0, kTag);
    EXPECT_NE(dynamic_cast<x691::Null*>(arq.GetObject()), nullptr);
    arq.SetTag(3, kTag);
    EXPECT_EQ(arq.GetObject(), nullptr);
}

TEST(MuxTypes, ChannelParameterChoices)
{
    ExpectArqAlternatives<H223AL1MParameters_arqType>();
    ExpectArqAlternatives<H223AL3MParameters_arqType>();

    // INTEGER alternatives start at their lower bound and stay in range.
    H223AnnexCArqParameters_numberOfRetransmissions retransmissions;
    MultiplexElement_type channel;
    MultiplexElement_repeatCount repeat;
    VCCapability_availableBitRates_type bitRate;
    // Rows hold references to the choices above, so they share state. The bitRate choice comes
    // twice: the first row leaves 65535 stored, 70000 cut to the upper bound, and the second still
    // expects 1 at first, so selecting index 0 again must make a fresh integer at its lower bound.
    const struct {
        const char* what;
        x691::Choice& choice;
        unsigned index;
        long initial;
        long set;
        long stored;
    } integers[] = {
        {"finite retransmissions", retransmissions, 0, 0, 17, 16},
        {"logicalChannelNumber", channel, 0, 0, 65536, 65535},
        {"finite repeat count", repeat, 0, 1, 0, 1},
        {"singleBitRate", bitRate, 0, 1, 70000, 65535},
        {"singleBitRate 0", bitRate, 0, 1, 0, 1},
    };
    for (const auto& c : integers) {
        // SetTag has to come first: it creates the integer that IntegerOf dereferences.
        c.choice.SetTag(c.index, kTag);
        EXPECT_EQ(IntegerOf(c.choice).GetValue(), c.initial) << c.what;
        IntegerOf(c.choice).SetValue(c.set);
        EXPECT_EQ(IntegerOf(c.choice).GetValue(), c.stored) << c.what;
    }

    // A CRC length prints its alternative's name, extension ones included.
    H223AL1MParameters_crcLength al1;
    H223AL3MParameters_crcLength al3;
    for (x691::Choice* crc : {static_cast<x691::Choice*>(&al1), static_cast<x691::Choice*>(&al3)}) {
        crc->SetTag(7, kTag);
        // rfind limited to position 0 matches at the very start or not at all, so this is a prefix
        // test; what follows the name is left open.
        EXPECT_EQ(Text(*crc).rfind("crcNotUsed", 0), 0u);
        crc->SetTag(4, kTag);
        EXPECT_EQ(Text(*crc).rfind("crc8bit", 0), 0u);
        crc->SetTag(1, kTag);
        EXPECT_EQ(Text(*crc).rfind("crc12bit", 0), 0u);
    }
}

TEST(MuxTypes, AddressAlphabets)
{
    NetworkAccessParameters_networkAddress address;
    address.SetTag(1, kTag);
    auto& e164 = static_cast<x691::IA5String&>(*address.GetObject());
    // Ten digits, '#', '*' and ',' make 13.
    EXPECT_EQ(e164.GetAlphabet().size, 13u);
    for (const char c : std::string("0123456789#*,"))
        EXPECT_TRUE(e164.IsPermitted(static_cast<unsigned char>(c))) << c;
    for (const char c : std::string("A+ -a"))
        EXPECT_FALSE(e164.IsPermitted(static_cast<unsigned char>(c))) << c;
    // Characters outside the alphabet are dropped and the rest kept in order: '+' and the blank
    // go, leaving 4930,1#. Text that is too long is cut, here from 200 characters to 128.
    e164.SetValue("+49 30,1#");
    EXPECT_EQ(e164.GetValue(), "4930,1#");
    e164.SetValue(std::string(200, '5').c_str());
    EXPECT_EQ(e164.GetLength(), 128u);

    Q2931Address_address q2931;
    q2931.SetTag(0, kTag);
    auto& international = static_cast<x691::NumericString&>(*q2931.GetObject());
    // Twenty digits are cut to the first 16.
    international.SetValue("12345678901234567890");
    EXPECT_EQ(international.GetValue(), "1234567890123456");
    // An empty number is brought up to the lower bound of one character; the test leaves open
    // which character fills it.
    international.SetValue("");
    EXPECT_EQ(international.GetLength(), 1u);
}

TEST(MuxTypes, UnknownAdaptationLayerKeptAsOctets)
{
    // Extension bit, extension index 3 (one past al3M), an open type of one octet.
    const Bytes octets = {0x83, 0x01, 0x5A};
    // 0x83 is extension bit 1, a 0 marking a small number, and 3 in six bits. With six root
    // alternatives before the extensions the index is 6 + 3 = 9. No class belongs to it, so the
    // single octet 0x5A is kept and written back as it came.
    H223LogicalChannelParameters_adaptationLayerType layer;
    ASSERT_TRUE(Decode(layer, octets));
    EXPECT_EQ(layer.GetIndex(), 9u);
    EXPECT_EQ(Encode(layer), octets);

    // A known extension alternative is decoded into its class.
    H223LogicalChannelParameters_adaptationLayerType known;
    // Index 8 is al3M, 6 + 2. Its three inner choices are set by hand below, as selecting the
    // outer alternative leaves them to the caller.
    known.SetTag(8, kTag);
    auto& al3m = *dynamic_cast<H223AL3MParameters*>(known.GetObject());
    al3m.headerFormat.SetTag(1, kTag);
    al3m.crcLength.SetTag(7, kTag);
    al3m.arqType.SetTag(0, kTag);
    H223LogicalChannelParameters_adaptationLayerType back;
    ASSERT_TRUE(Decode(back, Encode(known)));
    // Shows that the open type was decoded into H223AL3MParameters and not kept as octets, as the
    // unknown alternative above was.
    ASSERT_NE(dynamic_cast<H223AL3MParameters*>(back.GetObject()), nullptr);
    EXPECT_EQ(back.Compare(known), 0);
}

TEST(MuxTypes, NewMultiplexValuesHoldTheirLowerBounds)
{
    MultiplexElement_type type;
    // A sub-element list has at least two elements, so selecting it creates both, and sub[1] can
    // be used without SetSize.
    type.SetTag(1, kTag);
    auto& sub = static_cast<x691::Array&>(*type.GetObject());
    ASSERT_EQ(sub.GetSize(), 2u);
    EXPECT_NE(dynamic_cast<MultiplexElement*>(&sub[1]), nullptr);

    MultiplexEntrySendAck ack;
    ASSERT_EQ(ack.multiplexTableEntryNumber.GetSize(), 1u);
    EXPECT_EQ(static_cast<x691::Integer&>(ack.multiplexTableEntryNumber[0]).GetValue(), 1);
    MultiplexEntrySend send;
    EXPECT_EQ(send.multiplexEntryDescriptors.GetSize(), 1u);

    // A new rejection's cause stands at its first alternative without object
    // and reads back as unspecifiedCause.
    MultiplexEntrySendReject reject;
    ASSERT_EQ(reject.rejectionDescriptions.GetSize(), 1u);
    auto& description = static_cast<MultiplexEntryRejectionDescriptions&>(reject.rejectionDescriptions[0]);
    EXPECT_EQ(description.multiplexTableEntryNumber.GetValue(), 1);
    EXPECT_EQ(description.cause.GetObject(), nullptr);
    MultiplexEntrySendReject received;
    // Encoding works though the cause has no object: index 0 is written, and decoding it selects
    // that alternative and creates its Null. After the trip GetObject is therefore not null, where
    // the original's was.
    ASSERT_TRUE(Decode(received, Encode(reject)));
    const auto& cause = static_cast<MultiplexEntryRejectionDescriptions&>(received.rejectionDescriptions[0]).cause;
    EXPECT_EQ(cause.GetIndex(), 0u);
    EXPECT_NE(dynamic_cast<x691::Null*>(cause.GetObject()), nullptr);
}

TEST(MuxTypes, MultiplexTableOctets)
{
    // Entry numbers 5, 1 and 15: the count less one and each number less one
    // in four bits, behind the extension bit.
    MultiplexEntrySendRelease release;
    // Element 1 is left unset and keeps its lower bound 1. The bits are the extension bit, then 2,
    // 4, 0 and 14 in four bits each: 0 0010 0100 0000 1110, which is 0x12 0x07 0x00.
    release.multiplexTableEntryNumber.SetSize(3);
    static_cast<x691::Integer&>(release.multiplexTableEntryNumber[0]).SetValue(5);
    static_cast<x691::Integer&>(release.multiplexTableEntryNumber[2]).SetValue(15);
    // No extension bit: the element starts with its type's index.
    MultiplexElement element;
    fixtures::SetElement(element, 3, 1);
    // Comes after SetElement, so the element ends with repeat alternative 1. In the octets, index
    // bit 0 pads to 0x00, channel 3 takes two aligned octets, and the bit 1 of the repeat count
    // pads to 0x80.
    element.repeatCount.SetTag(1, kTag);
    // With bit 0 clear only the map bit and the entry number, though the
    // element list holds an element already.
    MultiplexEntryDescriptor descriptor;
    // Map bit 0, then 15 less 1 as 1110, padded to 0x70.
    descriptor.multiplexTableEntryNumber.SetValue(15);
    MultiplexEntryRejectionDescriptions tooComplex;
    tooComplex.multiplexTableEntryNumber.SetValue(15);
    // The cause adds its own extension bit 0 and index 1 in one bit: 0 1110 0 1 pads to 0x72.
    tooComplex.cause.SetTag(1, kTag);
    // A cause of one root alternative writes no index.
    RequestMultiplexEntryRejectionDescriptions unspecified;
    unspecified.multiplexTableEntryNumber.SetValue(15);
    unspecified.cause.SetTag(0, kTag);
    H222Capability h222;

    const struct {
        const char* what;
        x691::ASNType& value;
        Bytes octets;
    } cases[] = {
        {"release of entries 5, 1, 15", release, {0x12, 0x07, 0x00}},
        {"element: channel 3 until the closing flag", element, {0x00, 0x00, 0x03, 0x80}},
        {"descriptor 15 without element list", descriptor, {0x70}},
        {"entry 15 descriptorTooComplex", tooComplex, {0x72}},
        {"request entry 15 unspecifiedCause", unspecified, {0x70}},
        {"H.222 capability, no virtual channels", h222, {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases)
        ExpectOctets(c.what, c.value, c.octets);
}

TEST(MuxTypes, ListsPastTheirSizeDoNotEncode)
{
    MultiplexEntrySendRelease release;
    // Fifteen is the largest size that encodes. Sixteen less one would still fit the four bits of
    // the count, so the refusal has to come from a check of the size; SetSize itself accepts the
    // longer list.
    release.multiplexTableEntryNumber.SetSize(15);
    EXPECT_FALSE(Refused(release));
    release.multiplexTableEntryNumber.SetSize(16);
    EXPECT_TRUE(Refused(release));

    MultiplexEntrySend send;
    send.multiplexEntryDescriptors.SetSize(16);
    EXPECT_TRUE(Refused(send));

    // A gateway list past 256 addresses is refused, not cut.
    VCCapability capability;
    // This setup is the same for both sizes tried below, so the gateway list is what separates the
    // accepted 256 from the refused 257.
    capability.availableBitRates.type.SetTag(0, kTag);
    capability.IncludeOptionalField(2);
    auto& gateways = capability.aal1ViaGateway.gatewayAddress;
    // Fills the list from its start on each call, so the element added by growing from 256 to 257
    // has an address too. An element without one might be refused for that reason and hide the
    // size check.
    const auto fill = [&gateways](std::size_t size) {
        gateways.SetSize(size);
        for (std::size_t i = 0; i < size; ++i) {
            auto& address = static_cast<Q2931Address&>(gateways[i]).address;
            address.SetTag(0, kTag);
            static_cast<x691::NumericString&>(*address.GetObject()).SetValue("1");
        }
    };
    fill(256);
    VCCapability back;
    ASSERT_TRUE(Decode(back, Encode(capability)));
    EXPECT_EQ(back.aal1ViaGateway.gatewayAddress.GetSize(), 256u);
    fill(257);
    EXPECT_TRUE(Refused(capability));
}

// An element nesting sub-lists to the depth, each level's second element a
// channel of its own.
MultiplexElement Nested(int depth)
{
    // For depth 2, top holds the list [inner, channel 0], inner holds [leaf, channel 1], and leaf
    // is channel 2. The element pointer walks down through objects owned by top, so it must not be
    // used once top is returned.
    MultiplexElement top;
    MultiplexElement* element = &top;
    for (int level = 0; level < depth; ++level) {
        element->type.SetTag(1, kTag);
        element->repeatCount.SetTag(1, kTag);
        // The new list already has its two elements: [1] becomes a plain channel and [0] the next
        // level down.
        auto& list = static_cast<x691::Array&>(*element->type.GetObject());
        fixtures::SetElement(static_cast<MultiplexElement&>(list[1]), level, 1);
        element = &static_cast<MultiplexElement&>(list[0]);
    }
    fixtures::SetElement(*element, depth, 1);
    return top;
}

TEST(MuxTypes, NestedElementsStopAtTheDecodersDepthLimit)
{
    auto shallow = Nested(20);
    MultiplexElement back;
    ASSERT_TRUE(Decode(back, Encode(shallow)));
    EXPECT_EQ(back.Compare(shallow), 0);

    // Twenty levels decode and 150 do not, so the decoder's limit lies between them. Exceeding it
    // is reported as a failed decode, which keeps the recursion bounded for deeply nested input.
    auto deep = Nested(150);
    MultiplexElement refused;
    EXPECT_FALSE(Decode(refused, Encode(deep)));
}

TEST(MuxTypes, SamplesSteeredPastNestedElementsEnd)
{
    // Steered to a repeat count, a sample must not follow the element's
    // sub-lists for ever: the element holds a repeat count of its own.
    auto& registry = asn1gen::SampleRegistry::Instance();
    // Find needs the module's types registered first. Instance() is shared by the whole process,
    // so the addition outlives this test.
    registry.Add(asn1gen::samples::h245_module());
    const auto* send = registry.Find("h245::MultiplexEntrySend");
    ASSERT_NE(send, nullptr);
    // MakeSample must return for both variants; a sampler that kept descending from type into the
    // sub-lists and their elements would not end. The round trip then shows that the finished
    // sample encodes and decodes to an equal value.
    for (unsigned variant : {0u, 1u}) {
        auto sample = asn1gen::MakeSample(*send, 0, 4, "h245::MultiplexElement_repeatCount", variant);
        ASSERT_NE(sample, nullptr);
        MultiplexEntrySend back;
        ASSERT_TRUE(Decode(back, Encode(*sample))) << variant;
        EXPECT_EQ(back.Compare(*sample), 0) << variant;
    }
}

TEST(MuxTypes, ChannelParameterOctetsAndBounds)
{
    // The send buffer size takes one to three octets behind a two-bit length.
    H223AnnexCArqParameters arq;
    arq.numberOfRetransmissions.SetTag(0, kTag);
    V76HDLCParameters hdlc;
    hdlc.crcLength.SetTag(0, kTag);
    // 4095 less the lower bound 1 is 4094, or 0x0FFE, hence 0x0F 0xFE; the loopback flag is the
    // top bit of the last octet.
    hdlc.n401.SetValue(4095);
    hdlc.loopbackTestProcedure.SetValue(true);
    V76LogicalChannelParameters_mode_eRM widest;
    // Extension bit 0 and 126 as 1111110 make 0x7E; recovery adds its extension bit 0 and index 2
    // as 10, padded to 0x40.
    widest.windowSize.SetValue(127);
    widest.recovery.SetTag(2, kTag);
    V76LogicalChannelParameters_mode_eRM narrowest;
    narrowest.recovery.SetTag(0, kTag);

    // The two-bit length is the octet count less one: 0 takes one octet (00, so 0x00), 256 takes
    // two (01, so 0x40) and 16777215 takes three (10, so 0x80). The leading zero octet holds the
    // extension bits and the retransmission choice with its count of 0.
    const struct {
        long sendBufferSize;
        Bytes octets;
    } buffers[] = {
        {0, {0x00, 0x00, 0x00}},
        {256, {0x00, 0x40, 0x01, 0x00}},
        {16777215, {0x00, 0x80, 0xFF, 0xFF, 0xFF}},
    };
    // One arq serves the three rows; a pass changes its buffer size and nothing else.
    for (const auto& c : buffers) {
        arq.sendBufferSize.SetValue(c.sendBufferSize);
        ExpectOctets("sendBufferSize", arq, c.octets);
    }
    // n401 in two aligned octets; the window size in seven bits.
    ExpectOctets("HDLC n401 4095, loopback", hdlc, {0x00, 0x0F, 0xFE, 0x80});
    ExpectOctets("window 127, mSREJ", widest, {0x7E, 0x40});
    ExpectOctets("window 1, rej", narrowest, {0x00, 0x00});

    H223AL1MParameters al1m;
    H223AL3MParameters al3m;
    H223LogicalChannelParameters_adaptationLayerType_al3 al3;
    V76LogicalChannelParameters_mode_eRM erm;
    EXPECT_EQ(al1m.rcpcCodeRate.GetValue(), 8);
    EXPECT_EQ(erm.windowSize.GetValue(), 1);
    // Integers are clamped when they are set, not when they are encoded: 7 rises to 8 and 33 falls
    // to 32. The lists in ListsPastTheirSizeDoNotEncode behave differently: they keep the excess
    // and are refused by the encoder.
    const struct {
        const char* what;
        x691::Integer& value;
        long set;
        long stored;
    } clamps[] = {
        {"AL1M rcpcCodeRate 7", al1m.rcpcCodeRate, 7, 8},
        {"AL1M rcpcCodeRate 33", al1m.rcpcCodeRate, 33, 32},
        {"AL3M rcpcCodeRate 33", al3m.rcpcCodeRate, 33, 32},
        {"AL3M rsCodeCorrection 128", al3m.rsCodeCorrection, 128, 127},
        {"al3 controlFieldOctets 3", al3.controlFieldOctets, 3, 2},
        {"al3 sendBufferSize 2^24", al3.sendBufferSize, 16777216, 16777215},
        {"windowSize 0", erm.windowSize, 0, 1},
        {"windowSize 128", erm.windowSize, 128, 127},
    };
    for (const auto& c : clamps) {
        c.value.SetValue(c.set);
        EXPECT_EQ(c.value.GetValue(), c.stored) << c.what;
    }
}

TEST(MuxTypes, NetworkAccessParametersPrintFieldLines)
{
    NetworkAccessParameters access;
    access.networkAddress.SetTag(1, kTag);
    static_cast<x691::IA5String&>(*access.networkAddress.GetObject()).SetValue("5551234");
    const std::string field(11, ' ');
    // Nested values contribute their own Text, so the expectation covers the layout of the lines
    // and not how a nested choice prints.
    const std::string address = field + "networkAddress = " + Text(access.networkAddress) + "\r\n";
    const std::string associate = field + "associateConference = FALSE\r\n";
    // Appended to what the text holds, no braces: two lines with every bit clear.
    EXPECT_EQ(Text(access, "kept"), "kept" + address + associate);

    // The optional lines appear once IncludeOptionalField has set their bits. They follow the
    // order of the type's fields, not of these calls: distribution is printed before
    // networkAddress, which was set first.
    access.IncludeOptionalField(0);
    access.distribution.SetTag(1, kTag);
    access.IncludeOptionalField(1);
    access.externalReference.SetValue(fixtures::kHost, 4);
    access.IncludeOptionalField(2);
    access.t120SetupProcedure.SetTag(2, kTag);
    EXPECT_EQ(Text(access),
              field + "distribution = " + Text(access.distribution) + "\r\n" + address + associate +
                  field + "externalReference = " + Text(access.externalReference) + "\r\n" + field +
                  "t120SetupProcedure = " + Text(access.t120SetupProcedure) + "\r\n");
}

TEST(MuxTypes, LocalAreaAddressIsSelectedByTheCaller)
{
    NetworkAccessParameters_networkAddress address;
    address.SetTag(2, kTag);
    auto* transport = dynamic_cast<TransportAddress*>(address.GetObject());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->GetIndex(), 0u);
    EXPECT_EQ(transport->GetObject(), nullptr);
    // Has to run before encoding, as up to here the inner address has no object. Port 5000 is
    // 0x1388, the last two octets expected below; the four before them are the IPv4 address.
    fixtures::SetIpAddress(*transport, 5000);
    // Index 2 of three, unicast, IPv4, then the address and port.
    ExpectOctets("local area address", address, {0x40, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x13, 0x88});
}

// Command and indication have separate but parallel aal classes, so the template picks those that
// belong to Aal. Index 2 creates no object, and the aal5 object left from index 1 must be gone
// after it.
template <typename Aal>
void ExpectAalAlternatives()
{
    using Aal1 = std::conditional_t<std::is_same_v<Aal, NewATMVCCommand_aal>, NewATMVCCommand_aal_aal1,
                                    NewATMVCIndication_aal_aal1>;
    using Aal5 = std::conditional_t<std::is_same_v<Aal, NewATMVCCommand_aal>, NewATMVCCommand_aal_aal5,
                                    NewATMVCIndication_aal_aal5>;
    Aal aal;
    EXPECT_EQ(aal.GetObject(), nullptr);
    aal.SetTag(0, kTag);
    EXPECT_NE(dynamic_cast<Aal1*>(aal.GetObject()), nullptr);
    aal.SetTag(1, kTag);
    EXPECT_NE(dynamic_cast<Aal5*>(aal.GetObject()), nullptr);
    aal.SetTag(2, kTag);
    EXPECT_EQ(aal.GetObject(), nullptr);
}

// The parts of a new virtual channel filled alike in a command or an indication.
template <typename VC>
struct VirtualChannel {
    VC vc;
    // Order matters for the aal: SetTag(0) creates the Aal1 object that the cast then refers to.
    // The static cast is unchecked, so index 0 and the class chosen from VC have to match.
    VirtualChannel()
    {
        vc.resourceID.SetValue(65535);
        vc.bitRate.SetValue(65535);
        vc.bitRateLockedToNetworkClock.SetValue(true);
        vc.aal.SetTag(0, kTag);
        using Aal1 = std::conditional_t<std::is_same_v<VC, NewATMVCCommand>, NewATMVCCommand_aal_aal1,
                                        NewATMVCIndication_aal_aal1>;
        auto& fields = static_cast<Aal1&>(*vc.aal.GetObject());
        // The aal1 bits are 0 for the sequence, 0 10 for clock recovery, 0 11 for error
        // correction, 1 for structured transfer and 0 for the flag left clear: 0010 0111 0, which
        // is 0x27 0x00.
        fields.clockRecovery.SetTag(2, kTag);
        fields.errorCorrection.SetTag(3, kTag);
        fields.structuredDataTransfer.SetValue(true);
        vc.multiplex.SetTag(2, kTag);
        vc.reverseParameters.bitRate.SetValue(500);
        vc.reverseParameters.multiplex.SetTag(1, kTag);
    }
};

TEST(MuxTypes, AtmCommandAndIndicationCodeAlike)
{
    ExpectAalAlternatives<NewATMVCCommand_aal>();
    ExpectAalAlternatives<NewATMVCIndication_aal>();

    VirtualChannel<NewATMVCCommand> command;
    VirtualChannel<NewATMVCIndication> indication;
    // Clock recovery 2 of three, error correction 3 of four, structured data.
    ExpectOctets("aal1", *command.vc.aal.GetObject(), {0x27, 0x00});
    EXPECT_EQ(Encode(*indication.vc.aal.GetObject()), (Bytes{0x27, 0x00}));
    // The extension bit and two bits for index 2.
    ExpectOctets("multiplex programStream", indication.vc.multiplex, {0x40});
    EXPECT_EQ(Encode(command.vc.multiplex), (Bytes{0x40}));
    EXPECT_EQ(Encode(command.vc.reverseParameters), Encode(indication.vc.reverseParameters));

    // The command carries its reverse parameters in the root, the indication
    // as an addition present from the start: extension bit 1, then at the end
    // the one-bit map and the parameters as an open type.
    const Bytes commandOctets = Encode(command.vc);
    const Bytes indicationOctets = Encode(indication.vc);
    EXPECT_EQ(commandOctets.front() & 0x80, 0);
    EXPECT_EQ(indicationOctets.front() & 0x80, 0x80);
    // One length octet is enough while the parameters take fewer than 128 octets. The open type
    // starts on an octet boundary, so the tail can be compared as whole octets.
    Bytes tail = {static_cast<std::uint8_t>(Encode(indication.vc.reverseParameters).size())};
    const Bytes reverse = Encode(indication.vc.reverseParameters);
    tail.insert(tail.end(), reverse.begin(), reverse.end());
    // If the encoding were shorter than the tail, the iterator arithmetic below would step before
    // its first octet.
    ASSERT_GT(indicationOctets.size(), tail.size());
    EXPECT_EQ(Bytes(indicationOctets.end() - static_cast<long>(tail.size()), indicationOctets.end()), tail);
    NewATMVCIndication back;
    ASSERT_TRUE(Decode(back, indicationOctets));
    // Compared on its own, since the indication's Compare leaves the reverse parameters out and
    // would not notice their loss.
    EXPECT_EQ(back.reverseParameters.Compare(indication.vc.reverseParameters), 0);

    // Only the command compares its reverse parameters.
    VirtualChannel<NewATMVCCommand> otherCommand;
    // 501 against the 500 that VirtualChannel sets is the sole difference between the two
    // commands.
    otherCommand.vc.reverseParameters.bitRate.SetValue(501);
    EXPECT_NE(otherCommand.vc.Compare(command.vc), 0);
    VirtualChannel<NewATMVCIndication> otherIndication;
    otherIndication.vc.reverseParameters.bitRate.SetValue(501);
    EXPECT_EQ(otherIndication.vc.Compare(indication.vc), 0);
}

TEST(MuxTypes, VirtualChannelCapability)
{
    // Neither AAL: the preamble, the two stream flags and the bit rate.
    VCCapability capability;
    capability.transportStream.SetValue(true);
    capability.availableBitRates.type.SetTag(0, kTag);
    // 100 less 1 is 99, or 0x63, in two aligned octets. Before them 0x10 is 000 for the preamble,
    // 1 for the transport stream and 0 for the program stream, then zeros.
    IntegerOf(capability.availableBitRates.type).SetValue(100);
    ExpectOctets("transport stream at 100", capability, {0x10, 0x00, 0x63});

    // The gateway addition takes no part in comparing.
    std::unique_ptr<x691::ASNType> gateway(capability.Clone());
    auto& withGateway = static_cast<VCCapability&>(*gateway);
    // Values that differ in this addition compare as equal, so code that must notice a change in
    // it has to compare the gateway itself. The program stream set further down does count.
    withGateway.IncludeOptionalField(2);
    withGateway.aal1ViaGateway.srtsClockRecovery.SetValue(true);
    EXPECT_EQ(withGateway.Compare(capability), 0);
    withGateway.programStream.SetValue(true);
    EXPECT_NE(withGateway.Compare(capability), 0);
}

}  // namespace
}  // namespace h245
