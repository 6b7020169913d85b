// The user-information envelope: its octets as the call stack builds it, the
// bodies it selects and receives, and its trace form.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "h225/H323_UU_PDU.h"
#include "h225/H323_UserInformation.h"
#include "x691/OctetString.h"

#include "AlignedPer.h"

namespace h225 {
namespace {

using testing::Bytes;
using testing::Decode;
using testing::Encode;

TEST(Envelope, EmptyBodyEnvelopeIsItsEightOctets)
{
    H323_UserInformation envelope;
    envelope.h323_uu_pdu.h323_message_body.SetTag(8, x691::DefaultTagClass);
    // No user data; PDU extended; body extension 1 as a one-octet open type;
    // the addition map up to the last addition marked (two bits "01") and
    // h245Tunneling FALSE as an open type.
    const Bytes written{0x28, 0x10, 0x01, 0x00, 0x02, 0x80, 0x01, 0x00};
    EXPECT_EQ(Encode(envelope), written);

    // Peers that send a bit for each of the nine known additions are read
    // alike.
    const Bytes fullMap{0x28, 0x10, 0x01, 0x00, 0x10, 0x80, 0x01, 0x00};
    for (const Bytes& octets : {written, fullMap}) {
        H323_UserInformation received;
        ASSERT_TRUE(Decode(received, octets));
        EXPECT_EQ(received.h323_uu_pdu.h323_message_body.GetIndex(), 8u);
        EXPECT_TRUE(received.h323_uu_pdu.HasOptionalField(2));
        EXPECT_FALSE(received.h323_uu_pdu.h245Tunneling.GetValue());
        EXPECT_EQ(received.Compare(envelope), 0);
    }
}

TEST(Envelope, NewEnvelopeTunnelsNothingAndHoldsNoBody)
{
    H323_UserInformation envelope;
    const auto& pdu = envelope.h323_uu_pdu;
    EXPECT_FALSE(envelope.HasOptionalField(0));
    EXPECT_FALSE(pdu.HasOptionalField(0));
    EXPECT_TRUE(pdu.HasOptionalField(2));
    for (unsigned n : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
        EXPECT_FALSE(pdu.HasOptionalField(n)) << n;
    EXPECT_FALSE(pdu.h245Tunneling.GetValue());
    EXPECT_EQ(pdu.h323_message_body.GetIndex(), 0u);
    EXPECT_EQ(pdu.h323_message_body.GetObject(), nullptr);
    EXPECT_EQ(pdu.h323_message_body.GetSetup_UUIE(), nullptr);
}

TEST(Envelope, AccessorsAnswerOnlyForTheirOwnBody)
{
    H323_UU_PDU_h323_message_body body;
    body.SetTag(7, x691::DefaultTagClass);
    EXPECT_NE(body.GetProgress_UUIE(), nullptr);
    EXPECT_EQ(body.GetStatus_UUIE(), nullptr);
    EXPECT_EQ(body.GetSetup_UUIE(), nullptr);

    // Every known index makes its object; beyond the last there is none.
    const struct {
        unsigned index;
        bool (*held)(const H323_UU_PDU_h323_message_body&);
    } accessors[] = {
        {0, [](const H323_UU_PDU_h323_message_body& b) { return b.GetSetup_UUIE() != nullptr; }},
        {1, [](const H323_UU_PDU_h323_message_body& b) { return b.GetCallProceeding_UUIE() != nullptr; }},
        {2, [](const H323_UU_PDU_h323_message_body& b) { return b.GetConnect_UUIE() != nullptr; }},
        {3, [](const H323_UU_PDU_h323_message_body& b) { return b.GetAlerting_UUIE() != nullptr; }},
        {5, [](const H323_UU_PDU_h323_message_body& b) { return b.GetReleaseComplete_UUIE() != nullptr; }},
        {6, [](const H323_UU_PDU_h323_message_body& b) { return b.GetFacility_UUIE() != nullptr; }},
        {7, [](const H323_UU_PDU_h323_message_body& b) { return b.GetProgress_UUIE() != nullptr; }},
        {9, [](const H323_UU_PDU_h323_message_body& b) { return b.GetStatus_UUIE() != nullptr; }},
    };
    for (unsigned index = 0; index <= 13; ++index) {
        body.SetTag(index, x691::DefaultTagClass);
        EXPECT_EQ(body.GetObject() != nullptr, index <= 12) << index;
        for (const auto& accessor : accessors)
            EXPECT_EQ(accessor.held(body), accessor.index == index) << index << " " << accessor.index;
    }
}

TEST(Envelope, UnknownBodyIsKeptAsItsOctets)
{
    // PDU without extension bit; body extension index 13 (6 past progress)
    // carrying the two octets AB CD.
    H323_UU_PDU pdu;
    ASSERT_TRUE(Decode(pdu, {0x21, 0x80, 0x02, 0xAB, 0xCD}));
    const auto& body = pdu.h323_message_body;
    EXPECT_EQ(body.GetIndex(), 13u);
    const auto* kept = dynamic_cast<const x691::OctetString*>(body.GetObject());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Bytes(kept->GetValue().data, kept->GetValue().data + kept->GetValue().size), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(body.GetSetup_UUIE(), nullptr);
    EXPECT_EQ(body.GetStatus_UUIE(), nullptr);
    EXPECT_EQ(body.GetProgress_UUIE(), nullptr);

    // Without the extension bit h245Tunneling stays absent, and the PDU
    // goes back on the wire as it came, the unknown body unchanged.
    EXPECT_FALSE(pdu.HasOptionalField(2));
    EXPECT_FALSE(pdu.h245Tunneling.GetValue());
    EXPECT_EQ(Encode(pdu), (Bytes{0x21, 0x80, 0x02, 0xAB, 0xCD}));
}

TEST(Envelope, ReusedPduForgetsTheAdditionsOfTheMessageBefore)
{
    H323_UU_PDU sent;
    sent.h323_message_body.SetTag(8, x691::DefaultTagClass);
    sent.h245Tunneling.SetValue(true);
    sent.IncludeOptionalField(7);
    H323_UU_PDU pdu;
    ASSERT_TRUE(Decode(pdu, Encode(sent)));
    EXPECT_TRUE(pdu.h245Tunneling.GetValue());
    EXPECT_TRUE(pdu.HasOptionalField(7));

    // The next message carries no additions: h245Tunneling is absent and back
    // to its constructed FALSE rather than the value of the message before.
    ASSERT_TRUE(Decode(pdu, {0x20, 0x40, 0x01, 0x00}));
    EXPECT_FALSE(pdu.HasOptionalField(2));
    EXPECT_FALSE(pdu.h245Tunneling.GetValue());
    EXPECT_FALSE(pdu.HasOptionalField(7));
}

TEST(Envelope, TruncatedBodyRefusesToDecode)
{
    // Body index 0 (setup), cut off inside its protocol identifier.
    H323_UU_PDU pdu;
    EXPECT_FALSE(Decode(pdu, {0x00, 0x80, 0x06, 0x00}));
}

TEST(Envelope, TraceFormOfNewEnvelope)
{
    H323_UserInformation envelope;
    ctl::String text = "kept:";
    envelope.PrintIndented(text, 0);
    EXPECT_EQ(text, "kept:"
                    "h323_uu_pdu =\r\n"
                    "{\r\n"
                    "  h323_message_body = setup (NULL)\r\n"
                    "  h245Tunneling = FALSE\r\n"
                    "}\r\n");
}

TEST(Envelope, TraceFormShowsPresentComponentsAndUserData)
{
    H323_UserInformation envelope;
    envelope.h323_uu_pdu.h323_message_body.SetTag(8, x691::DefaultTagClass);
    envelope.h323_uu_pdu.h245Tunneling.SetValue(true);
    envelope.h323_uu_pdu.IncludeOptionalField(7);
    envelope.IncludeOptionalField(0);
    envelope.user_data.protocol_discriminator.SetValue(5);
    const std::uint8_t octets[] = {0x41};
    envelope.user_data.user_information.SetValue(octets, sizeof octets);

    ctl::String userData;
    envelope.user_data.Print(userData);
    ctl::String integer;
    envelope.user_data.protocol_discriminator.Print(integer);
    ctl::String octetText;
    envelope.user_data.user_information.Print(octetText);
    EXPECT_EQ(userData, "           protocol_discriminator =\r\n           " + integer + "\r\n" +
                            "           user_information =\r\n           " + octetText + "\r\n");

    ctl::String text;
    envelope.PrintIndented(text, 3);
    EXPECT_EQ(text, "   h323_uu_pdu =\r\n"
                    "   {\r\n"
                    "     h323_message_body = empty <<null>>\r\n"
                    "     h245Tunneling = TRUE\r\n"
                    "     provisionalRespToH245Tunneling = <<null>>\r\n"
                    "   }\r\n"
                    "   user_data = " +
                        userData + "\r\n");
}

TEST(Envelope, CompareLooksAtBodyAndNonStandardDataOnly)
{
    H323_UU_PDU a;
    H323_UU_PDU b;
    a.h323_message_body.SetTag(8, x691::DefaultTagClass);
    b.h323_message_body.SetTag(8, x691::DefaultTagClass);
    b.h245Tunneling.SetValue(true);
    b.IncludeOptionalField(7);
    EXPECT_EQ(a.Compare(b), 0);
    b.h323_message_body.SetTag(7, x691::DefaultTagClass);
    EXPECT_NE(a.Compare(b), 0);
}

}  // namespace
}  // namespace h225
