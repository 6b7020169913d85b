// The MCS connect PDUs in BER: the alternatives by their application tags,
// the fields in order, comparison and clones, and every generated sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcspdu/ConnectMCSPDU.h"
#include "mcspdu/Connect_Initial.h"
#include "mcspdu/Connect_Result.h"
#include "mcspdu/DomainParameters.h"
#include "mcspdu/Samples.h"
#include "x691/BERStream.h"

namespace mcspdu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a copy of the octets, as the stream that holds them ends with this function. A failed
// encoding is reported without stopping the test, and the caller still gets what was written.
Bytes Encode(x691::ASNType& value)
{
    x691::BERStream out;
    value.Encode(out);
    out.CompleteEncoding();
    EXPECT_FALSE(out.Failed());
    return Bytes(out.data, out.data + out.size);
}

// Passes on the verdict of the value's own Decode. Octets left unread at the end would not show
// here; comparing a second encoding with the input brings them to light.
bool Decode(x691::ASNType& value, const Bytes& octets)
{
    x691::BERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
    return value.Decode(in);
}

// 30 18 and eight INTEGERs of one octet: first, first + 1, ...
Bytes DomainOctets(std::uint8_t first)
{
    // 0x18 is 24, eight INTEGERs of three octets each. The values must stay below 0x80 to fit one
    // content octet: first = 0x30 ends at 0x37.
    Bytes octets = {0x30, 0x18};
    for (std::uint8_t i = 0; i < 8; ++i)
        octets.insert(octets.end(), {0x02, 0x01, static_cast<std::uint8_t>(first + i)});
    return octets;
}

// The pointers stand in the order in which the fields are encoded, so a domain filled from first
// must encode to DomainOctets(first).
void SetDomain(DomainParameters& domain, int first)
{
    x691::Integer* fields[] = {&domain.maxChannelIds, &domain.maxUserIds,  &domain.maxTokenIds,
                               &domain.numPriorities, &domain.minThroughput, &domain.maxHeight,
                               &domain.maxMCSPDUsize, &domain.protocolVersion};
    for (int i = 0; i < 8; ++i)
        fields[i]->SetValue(first + i);
}

TEST(ConnectPDU, ConnectInitialDecodesFromItsApplicationTag)
{
    // calling 01, called 02, upward, three parameter sets, user data AB.
    Bytes contents = {0x04, 0x01, 0x01, 0x04, 0x01, 0x02, 0x01, 0x01, 0x01};
    // Different starting values make a mix-up between the three sets visible. The sixth INTEGER of
    // the second set is 0x20 + 5 = 0x25, and the eighth of the third is 0x30 + 7 = 0x37, as
    // checked below.
    for (const std::uint8_t first : {0x10, 0x20, 0x30}) {
        const Bytes domain = DomainOctets(first);
        contents.insert(contents.end(), domain.begin(), domain.end());
    }
    contents.insert(contents.end(), {0x04, 0x01, 0xAB});
    // 7F is application class, constructed, with the tag number in the next octet: 0x65 is 101.
    // The contents are 9 + 3 * 26 + 3 = 90 octets, below 128, so one length octet is enough.
    Bytes octets = {0x7F, 0x65, static_cast<std::uint8_t>(contents.size())};
    octets.insert(octets.end(), contents.begin(), contents.end());

    ConnectMCSPDU pdu(0, x691::Universal);
    ASSERT_TRUE(Decode(pdu, octets));
    EXPECT_EQ(pdu.GetIndex(), 101u);
    EXPECT_EQ(pdu.GetTagName(), "connect_initial");
    // The cast yields null if another alternative was chosen, and the assertion then stops the
    // test before the fields are read.
    const auto* initial = dynamic_cast<const Connect_Initial*>(pdu.GetObject());
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->GetTagClass(), x691::Application);
    EXPECT_EQ(initial->callingDomainSelector.GetValue().data[0], 0x01);
    EXPECT_EQ(initial->calledDomainSelector.GetValue().data[0], 0x02);
    EXPECT_TRUE(initial->upwardFlag.GetValue());
    EXPECT_EQ(initial->targetParameters.maxChannelIds.GetValue(), 0x10);
    EXPECT_EQ(initial->minimumParameters.maxHeight.GetValue(), 0x25);
    EXPECT_EQ(initial->maximumParameters.protocolVersion.GetValue(), 0x37);
    EXPECT_EQ(initial->userData.GetValue().data[0], 0xAB);
    // Equality also pins the form of the output: TRUE is written as 01, as in the input, and
    // lengths take the short form.
    EXPECT_EQ(Encode(pdu), octets);
}

TEST(ConnectPDU, ConnectResultUserRejected)
{
    // 0x68 selects alternative 104; the contents are one ENUMERATED (0A) of one octet with the
    // value 15.
    const Bytes octets = {0x7F, 0x68, 0x03, 0x0A, 0x01, 0x0F};
    ConnectMCSPDU pdu(0, x691::Universal);
    ASSERT_TRUE(Decode(pdu, octets));
    EXPECT_EQ(pdu.GetIndex(), 104u);
    const auto* result = dynamic_cast<const Connect_Result*>(pdu.GetObject());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->result.GetValue(), 15u);
    ctl::String text;
    result->result.Print(text);
    EXPECT_NE(std::string(text.c_str()).find("rt-user-rejected"), std::string::npos) << text.c_str();

    ConnectMCSPDU built(0, x691::Universal);
    // SetTag has to come before GetObject, since it selects the alternative that the static_cast
    // below relies on.
    built.SetTag(104, x691::Application);
    static_cast<Connect_Result&>(*built.GetObject()).result.SetValue(15);
    EXPECT_EQ(Encode(built), octets);
}

TEST(ConnectPDU, MalformedInputIsRefused)
{
    const Bytes cases[] = {
        {},                                   // nothing
        {0x7F, 0x68, 0x03, 0x0A, 0x01},       // cut short
        {0x7F, 0x69, 0x03, 0x0A, 0x01, 0x0F}, // no alternative 105
        {0x7F, 0x68, 0x03, 0x02, 0x01, 0x0F}, // INTEGER where the ENUMERATED belongs
    };
    // A fresh PDU for each case keeps the remains of one refused input from affecting the next.
    // The empty case passes size 0, possibly with a null pointer, so the stream must check the
    // size before it reads.
    for (const Bytes& octets : cases) {
        ConnectMCSPDU pdu(0, x691::Universal);
        EXPECT_FALSE(Decode(pdu, octets)) << octets.size();
    }
}

TEST(ConnectPDU, DomainParametersAreEightIntegersInOrder)
{
    DomainParameters domain;
    SetDomain(domain, 1);
    EXPECT_EQ(Encode(domain), DomainOctets(1));
}

TEST(ConnectPDU, CompareAndClone)
{
    Connect_Initial a(101, x691::Application);
    Connect_Initial b(101, x691::Application);
    SetDomain(a.targetParameters, 3);
    SetDomain(b.targetParameters, 3);
    EXPECT_EQ(a.Compare(b), 0);
    // Just one field now differs, so a nonzero result can come from nowhere else.
    b.upwardFlag.SetValue(true);
    EXPECT_NE(a.Compare(b), 0);
    // Clone returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<x691::ASNType> clone(b.Clone());
    EXPECT_EQ(clone->Compare(b), 0);
    EXPECT_EQ(Encode(*clone), Encode(b));

    ConnectMCSPDU pdu(0, x691::Universal);
    pdu.SetTag(101, x691::Application);
    // Assigns into the object that SetTag made, so the PDU keeps its ownership and takes over the
    // field values.
    static_cast<Connect_Initial&>(*pdu.GetObject()) = b;
    std::unique_ptr<x691::ASNType> pduClone(pdu.Clone());
    EXPECT_EQ(pduClone->Compare(pdu), 0);
    EXPECT_EQ(Encode(*pduClone), Encode(pdu));
}

// Every sample encodes, decodes into a fresh value and encodes to the same
// octets in BER; its clone compares equal.
TEST(ConnectPDU, EverySampleRoundTripsInBER)
{
    const asn1gen::SampleModule& module = asn1gen::samples::mcspdu_module();
    // A module list that came out empty would let the loop pass without testing anything; the
    // fixed count rules that out.
    ASSERT_EQ(module.types.size(), 8u);
    for (const asn1gen::SampleType& type : module.types)
        for (unsigned variant = 0; variant < type.variants; ++variant) {
            SCOPED_TRACE(std::string(type.name) + " variant " + std::to_string(variant));
            auto sample = asn1gen::MakeSample(type, variant);
            ASSERT_NE(sample, nullptr);
            const Bytes first = Encode(*sample);
            // Decoding starts from a newly made value, so nothing of the sample can reach the
            // second encoding except through the octets.
            auto decoded = type.make();
            ASSERT_TRUE(Decode(*decoded, first));
            EXPECT_EQ(Encode(*decoded), first);
            // Equal octets alone would not reveal a field that the encoder leaves out both times;
            // comparing with the sample does, provided Compare looks at that field.
            EXPECT_EQ(decoded->Compare(*sample), 0);
            std::unique_ptr<x691::ASNType> clone(sample->Clone());
            EXPECT_EQ(clone->Compare(*sample), 0);
        }
}

}  // namespace
}  // namespace mcspdu
