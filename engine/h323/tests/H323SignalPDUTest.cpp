// H.225.0 signal PDUs: alias texts, the calling party's description, the ring
// pattern, supplementary services, and reading and writing on a loopback
// transport with their trace texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltSetup.h"
#include "SocketPeer.h"
#include "TraceSink.h"
#include "h225/AliasAddress.h"
#include "h225/PartyNumber.h"
#include "h225/PrivatePartyNumber.h"
#include "h225/PublicPartyNumber.h"
#include "h225/Setup_UUIE.h"
#include "h225/TransportAddress.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/SupplementaryService.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportTCP.h"
#include "h323trace/TraceHexDump.h"
#include "x691/BMPString.h"
#include "x691/IA5String.h"
#include "x691/Integer.h"
#include "testbed/common/Patience.h"
#include "x691/OctetString.h"
#include "x880/ROS.h"
#include "x880/ReturnResult.h"

namespace h323 {
namespace {

using testing::SocketPeer;
using Bytes = std::vector<std::uint8_t>;

// Alternative 0 holds dialled digits and alternative 1 a general H.323 name. The text alone
// decides which is used, and it must read back unchanged either way.
TEST(SignalPDUAliases, DialStringsAndFilledAliases)
{
    EXPECT_TRUE(IsDialString(""));
    EXPECT_TRUE(IsDialString("0123456789*#"));
    // The comma is no dial character here, yet the table below shows that an alias containing one
    // still goes into alternative 0.
    EXPECT_FALSE(IsDialString("12,3"));
    EXPECT_FALSE(IsDialString("12a"));

    // Alternative 0 takes at most 128 characters from digits, '#', '*' and ','. With 129 digits,
    // or with any other character, the text moves to alternative 1.
    const struct {
        std::string text;
        unsigned alternative;
    } cases[] = {
        {"5", 0},
        {"0123456789#*,", 0},
        {std::string(128, '7'), 0},
        {std::string(129, '7'), 1},
        {"123-4", 1},
        {"12a", 1},
        {"Local User", 1},
    };
    for (const auto& c : cases) {
        h225::AliasAddress alias;
        FillAliasAddress(c.text, alias);
        EXPECT_EQ(alias.GetIndex(), c.alternative) << c.text;
        EXPECT_EQ(AliasAddressToText(alias), c.text);
    }

    // The list keeps the order of the texts and chooses for each entry separately: "Alice" becomes
    // a name and "42" becomes digits.
    h225::ArrayOf_AliasAddress list;
    ctl::Vector<ctl::String> texts;
    texts.Add("Alice");
    texts.Add("42");
    FillAliasAddressList(texts, list);
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(static_cast<h225::AliasAddress&>(list[0]).GetIndex(), 1u);
    EXPECT_EQ(static_cast<h225::AliasAddress&>(list[1]).GetIndex(), 0u);
}

TEST(SignalPDUAliases, TextOfEveryAlternative)
{
    // SetTag selects an alternative and creates its object, so each fill calls it before it
    // touches the object. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const struct {
        const char* name;
        void (*fill)(h225::AliasAddress&);
        const char* text;
    } cases[] = {
        {"url", [](h225::AliasAddress& a) {
             a.SetTag(2, x691::DefaultTagClass);
             static_cast<x691::IA5String*>(a.GetObject())->SetValue("http://x");
         }, "http://x"},
        {"email", [](h225::AliasAddress& a) {
             a.SetTag(4, x691::DefaultTagClass);
             static_cast<x691::IA5String*>(a.GetObject())->SetValue("a@b");
         }, "a@b"},
        {"transport", [](h225::AliasAddress& a) {
             a.SetTag(3, x691::DefaultTagClass);
             H323TransportAddress("ip$10.1.2.3:1720").FillTransportAddress(*a.GetTransportAddress());
         }, "ip$10.1.2.3:1720"},
        {"public party", [](h225::AliasAddress& a) {
             // Party numbers are a choice inside a choice, so both tags have to be set, the outer
             // one first. Public and private numbers read back with a prefix, whereas a data party
             // number gives its bare digits.
             a.SetTag(5, x691::DefaultTagClass);
             a.GetPartyNumber()->SetTag(0, x691::DefaultTagClass);
             a.GetPartyNumber()->GetPublicPartyNumber()->publicNumberDigits.SetValue("123");
         }, "PublicParty:123"},
        {"private party", [](h225::AliasAddress& a) {
             a.SetTag(5, x691::DefaultTagClass);
             a.GetPartyNumber()->SetTag(3, x691::DefaultTagClass);
             a.GetPartyNumber()->GetPrivatePartyNumber()->privateNumberDigits.SetValue("77");
         }, "PrivateParty:77"},
        {"data party", [](h225::AliasAddress& a) {
             a.SetTag(5, x691::DefaultTagClass);
             a.GetPartyNumber()->SetTag(1, x691::DefaultTagClass);
             static_cast<x691::IA5String*>(a.GetPartyNumber()->GetObject())->SetValue("99");
         }, "99"},
        {"unknown party", [](h225::AliasAddress& a) {
             // Tag 7 lies beyond the party number alternatives; the text must then be empty, as it
             // is for an alias with nothing selected.
             a.SetTag(5, x691::DefaultTagClass);
             a.GetPartyNumber()->SetTag(7, x691::DefaultTagClass);
         }, ""},
        {"mobile", [](h225::AliasAddress& a) { a.SetTag(6, x691::DefaultTagClass); }, ""},
        {"nothing selected", [](h225::AliasAddress&) {}, ""},
    };
    for (const auto& c : cases) {
        h225::AliasAddress alias;
        c.fill(alias);
        EXPECT_EQ(AliasAddressToText(alias), c.text) << c.name;
    }
}

// A received Setup from the given display name and aliases, sent from 10.0.0.7.
void MakeSetup(H323SignalPDU& pdu, const char* display, std::vector<const char*> aliases)
{
    pdu.GetQ931().BuildSetup(1);
    // Without a display name the element is left out altogether, which is not the same as an empty
    // name.
    if (display)
        pdu.GetQ931().SetDisplayName(display);
    pdu.h323_uu_pdu.h323_message_body.SetTag(0, x691::DefaultTagClass);
    h225::Setup_UUIE& setup = *pdu.h323_uu_pdu.h323_message_body.GetSetup_UUIE();
    // Optional field 7 is the source call signalling address and field 1 below is the list of
    // source aliases. Each has to be marked as included to count as present.
    setup.IncludeOptionalField(7);
    H323TransportAddress("ip$10.0.0.7:1720").FillTransportAddress(setup.sourceCallSignalAddress);
    // Returning here leaves field 1 out, so the Setup has no alias list at all rather than an
    // empty one.
    if (aliases.empty())
        return;
    setup.IncludeOptionalField(1);
    ctl::Vector<ctl::String> texts;
    for (const char* alias : aliases)
        texts.Add(alias);
    FillAliasAddressList(texts, setup.sourceAddress);
}

TEST(SignalPDU, DescribeSourceNamesDisplayAliasesAndHost)
{
    const struct {
        const char* display;
        std::vector<const char*> aliases;
        const char* text;
    } cases[] = {
        {"D", {"D", "N"}, "D (N) [10.0.0.7]"},
        {nullptr, {"N"}, "N [10.0.0.7]"},
        {nullptr, {}, "10.0.0.7"},
        {"D", {"N", "10.0.0.7", "M"}, "D (N, M) [10.0.0.7]"},
    };
    for (const auto& c : cases) {
        H323SignalPDU pdu;
        MakeSetup(pdu, c.display, c.aliases);
        EXPECT_EQ(pdu.DescribeSource(nullptr), c.text);
    }
    // Without a Setup body only the display and the transport's host count.
    H323SignalPDU facility;
    facility.GetQ931().BuildFacility(1, true);
    facility.GetQ931().SetDisplayName("D");
    // There is no transport either, so the host is empty but its brackets remain.
    EXPECT_EQ(facility.DescribeSource(nullptr), "D []");
}

TEST(SignalPDU, RingPatternFromSignal)
{
    // Signals 0x40 to 0x47 give patterns 0 to 7, so 0x43 gives 3; any other value gives 0. The -1
    // row sets no signal element. A pattern of 0 therefore does not tell whether a signal was
    // present.
    const struct {
        int signal;
        unsigned pattern;
    } cases[] = {{-1, 0}, {0x40, 0}, {0x43, 3}, {0x47, 7}, {0x48, 0}, {0x3F, 0}};
    for (const auto& c : cases) {
        H323SignalPDU pdu;
        if (c.signal >= 0)
            pdu.GetQ931().SetSignalInfo(static_cast<unsigned>(c.signal));
        EXPECT_EQ(pdu.GetRingPattern(), c.pattern) << c.signal;
    }
}

TEST(SignalPDU, AttachingAServiceReplacesTheEarlierOne)
{
    H323SignalPDU pdu;
    // The second round must replace the service with invoke id 4, so that only the one with 9 is
    // left.
    for (int invokeId : {4, 9}) {
        x880::ROS ros;
        ros.SetTag(1, x691::DefaultTagClass);
        ros.GetReturnResult()->invokeId.SetValue(invokeId);
        pdu.AttachSupplementaryService(ros);
    }
    ASSERT_TRUE(pdu.h323_uu_pdu.HasOptionalField(1));
    ASSERT_EQ(pdu.h323_uu_pdu.h4501SupplementaryService.GetSize(), 1u);
    // The service travels as an encoded octet string and is decoded into this object. The pointers
    // taken below point into it, so it has to outlive them.
    h4501::SupplementaryService service;
    ASSERT_TRUE(static_cast<x691::OctetString&>(pdu.h323_uu_pdu.h4501SupplementaryService[0]).DecodeSubType(service));
    const h4501::ArrayOf_ROS* apdus = service.serviceApdu.GetArrayOf_ROS();
    ASSERT_NE(apdus, nullptr);
    ASSERT_EQ(apdus->GetSize(), 1u);
    const auto* result = static_cast<x880::ROS&>((*apdus)[0]).GetReturnResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->invokeId.GetValue(), 9);
}

ctl::MemoryBuffer Octets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t octets[4] = {a, b, c, d};
    return ctl::MemoryBuffer(octets, 4);
}

// Puts the four-octet TPKT header before a PDU: version 3, a reserved zero, then the length with
// its high octet first. The length counts the header too, so a PDU of 12 octets gets 03 00 00 10.
Bytes Frame(const Bytes& pdu)
{
    Bytes frame(pdu.size() + 4);
    frame[0] = 3;
    frame[2] = static_cast<std::uint8_t>((pdu.size() + 4) >> 8);
    frame[3] = static_cast<std::uint8_t>(pdu.size() + 4);
    std::copy(pdu.begin(), pdu.end(), frame.begin() + 4);
    return frame;
}

// Joins a real TCP transport to a plain socket peer over loopback, so a test can feed raw octets
// to Read or look at what Write sends. The trace sink records the messages meanwhile.
class SignalPDUTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport = std::make_unique<H323TransportTCP>(&endpoint, Octets(0, 0, 0, 0), false);
        transport->SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(listener.Port())));
        // The listening socket completes the connection in its backlog, so Connect can return
        // before Accept is called and one thread is enough.
        ASSERT_TRUE(transport->Connect());
        peer = listener.Accept();
        transport->SetReadTimeout(testbed::PatienceMs);
    }

    // The trace texts of the signal PDU.
    std::vector<std::string> PduTraces() const
    {
        // Traces of other classes are filtered out. The "raw data" test is needed because Write
        // traces its octets as a separate text that does not name the class.
        std::vector<std::string> traces;
        for (const std::string& trace : sink.Traces())
            if (trace.find("H323SignalPDU::") != std::string::npos || trace.rfind("raw data", 0) == 0)
                traces.push_back(trace);
        return traces;
    }

    // Members are destroyed in reverse order, so the transport goes before the endpoint it was
    // given, and the sink, made first, goes last.
    testing::TraceSink sink;
    H323EndPoint endpoint;
    SocketPeer listener = SocketPeer::Listen(0);
    std::unique_ptr<H323TransportTCP> transport;
    SocketPeer peer;
};

TEST_F(SignalPDUTransport, MessageWithoutUserUserReadsAsEmptyBody)
{
    // A Q.931 Status with call reference 0x8005, a cause and a call state, but no User-User
    // element (0x7E). The cause octet 0x9E without its top bit is 30.
    const Bytes status{0x08, 0x02, 0x80, 0x05, 0x7D, 0x08, 0x02, 0x80, 0x9E, 0x14, 0x01, 0x00};
    peer.Write(Frame(status));
    H323SignalPDU pdu;
    ASSERT_TRUE(pdu.Read(*transport));
    // Index 8 is the empty body of H.225.0. Read reports success, so a caller has to look at the
    // body to learn that no H.225.0 message came.
    EXPECT_EQ(pdu.h323_uu_pdu.h323_message_body.GetIndex(), 8u);
    EXPECT_EQ(pdu.GetQ931().GetCause(), 30u);

    ctl::String raw, q931;
    // The expected text uses the same print helpers as the stack, so this checks the wording,
    // nesting and indents of the trace, not the dump format itself.
    TraceHexDump(raw, ctl::MemoryBuffer(status.data(), static_cast<std::uint32_t>(status.size())), 3);
    pdu.GetQ931().PrintIndented(q931, 5);
    EXPECT_EQ(PduTraces(),
              (std::vector<std::string>{
                  "H225\tH323SignalPDU::Read - received raw data:\r\n {" + raw + " }\r\n",
                  "H225\tH323SignalPDU::Read - no Q931 User-User Information Element, Q.931 PDU:\r\n {\r\n"
                  "   q931pdu =\r\n   {\r\n" + q931 + "   }\r\n }\r\n"}));
}

TEST_F(SignalPDUTransport, UserUserCutShortReadsAsEmptyBody)
{
    H323SignalPDU sent;
    testing::BuildHandSetup(sent);
    // The H.225.0 part must be encoded into the Q.931 message first, or there would be no
    // User-User element to fetch and shorten.
    sent.EncodeUserUser();
    ctl::MemoryBuffer userUser = sent.GetQ931().GetIE(Q931::UserUserIE);
    // If the element had four octets or fewer, setting the size below would cut nothing off.
    ASSERT_GT(userUser.size, 4u);
    userUser.size = 4;
    sent.GetQ931().SetIE(Q931::UserUserIE, userUser);
    ctl::MemoryBuffer octets;
    ASSERT_TRUE(sent.GetQ931().Encode(octets));
    peer.Write(Frame(Bytes(octets.data, octets.data + octets.size)));

    H323SignalPDU pdu;
    ASSERT_TRUE(pdu.Read(*transport));
    EXPECT_EQ(pdu.h323_uu_pdu.h323_message_body.GetIndex(), 8u);
    const auto traces = PduTraces();
    ASSERT_EQ(traces.size(), 2u);
    // rfind from position 0 returns 0 only if the trace begins with this text; the partial PDU
    // printed after it is not compared.
    EXPECT_EQ(traces[1].rfind("H225\tH323SignalPDU::Read - PER decode failure in Q.931 User-User Information "
                              "Element, Partial PDU\r\n q931pdu = \r\n",
                              0),
              0u);
}

TEST_F(SignalPDUTransport, UnparsableQ931FailsTheRead)
{
    // Here the Q.931 message itself cannot be parsed, so Read fails instead of giving an empty
    // body. The raw octets are still traced first, which makes the parse error the second trace.
    peer.Write(Frame({0x08, 0x01, 0x00, 0x01, 0x05}));
    H323SignalPDU pdu;
    EXPECT_FALSE(pdu.Read(*transport));
    const auto traces = PduTraces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1], "H225\tH323SignalPDU::Read - Parse error of Q931 PDU\r\n");
}

TEST_F(SignalPDUTransport, TimeOutIsSilentOtherErrorsAreTraced)
{
    // Nothing has been sent, so the short limit runs out. A caller can poll this way without
    // filling the trace.
    transport->SetReadTimeout(20);
    H323SignalPDU pdu;
    EXPECT_FALSE(pdu.Read(*transport));
    EXPECT_EQ(transport->Error(), H323Socket::TimedOut);
    EXPECT_TRUE(PduTraces().empty());

    // The longer limit makes sure that the next read ends because of the closed connection and not
    // by timing out again.
    transport->SetReadTimeout(testbed::PatienceMs);
    // Replacing the peer closes its end of the connection.
    peer = SocketPeer();
    EXPECT_FALSE(pdu.Read(*transport));
    ASSERT_NE(transport->Error(), H323Socket::TimedOut);
    // A single trace also confirms that the timed-out read before it left none.
    EXPECT_EQ(PduTraces(), (std::vector<std::string>{"H225\tH323SignalPDU::Read - read error: " +
                                                      std::to_string(transport->Error()) + "\r\n"}));
}

TEST_F(SignalPDUTransport, WrittenSetupReadsBackWithItsBody)
{
    H323SignalPDU sent;
    testing::BuildHandSetup(sent);
    ASSERT_TRUE(sent.Write(*transport));

    ctl::MemoryBuffer octets;
    // Encoding the message again after Write gives the octets that must have gone out, here with
    // the header put before them.
    ASSERT_TRUE(sent.GetQ931().Encode(octets));
    const Bytes frame = peer.Read(octets.size + 4);
    EXPECT_EQ(frame, Frame(Bytes(octets.data, octets.data + octets.size)));
    // The first 23 octets are fixed by hand: five up to the Setup type 0x05, five of bearer
    // capability, a display element of length 0x0A with the ten letters, and 0x7E, which opens the
    // User-User element. This catches an error that encoding and decoding have in common.
    const Bytes start(frame.begin() + 4, frame.begin() + 4 + 23);
    EXPECT_EQ(start, (Bytes{0x08, 0x02, 0x12, 0x34, 0x05, 0x04, 0x03, 0x88, 0x80, 0xA5, 0x28, 0x0A,
                            'L', 'o', 'c', 'a', 'l', ' ', 'U', 's', 'e', 'r', 0x7E}));

    ctl::String dump, raw;
    sent.PrintIndented(dump, 3);
    TraceHexDump(raw, octets, 5);
    EXPECT_EQ(PduTraces(), (std::vector<std::string>{"H225\tH323SignalPDU::Write - sending PDU:\r\n {\r\n" + dump +
                                                         " }\r\n",
                                                     "raw data =\r\n {" + raw + " }\r\n"}));

    // The peer returns the very frame it received, so the reading side is tested on the
    // transport's own output.
    peer.Write(frame);
    H323SignalPDU received;
    ASSERT_TRUE(received.Read(*transport));
    ASSERT_NE(received.h323_uu_pdu.h323_message_body.GetSetup_UUIE(), nullptr);
    // Compare returns 0 for equal values, so every part of the H.225.0 message must survive the
    // round trip.
    EXPECT_EQ(received.h323_uu_pdu.Compare(sent.h323_uu_pdu), 0);
    EXPECT_EQ(received.GetQ931().GetDisplayName(), "Local User");
    EXPECT_EQ(received.DescribeSource(transport.get()), "Local User [127.0.0.1]");
    ctl::String receivedDump;
    received.PrintIndented(receivedDump, 3);
    // The two traces of Write are still in the sink, so only the last one belongs to this read.
    EXPECT_EQ(PduTraces().back(), "H225\tH323SignalPDU::Read - received PDU:\r\n {\r\n" + receivedDump + " }\r\n");
}

TEST_F(SignalPDUTransport, OversizedUserUserIsRefused)
{
    H323SignalPDU pdu;
    pdu.GetQ931().BuildFacility(1, false);
    // One octet over the limit, which makes 65535. The limit is thus 65534, and with the protocol
    // discriminator counted the element just fits a two-octet length.
    pdu.GetQ931().SetIE(Q931::UserUserIE, ctl::MemoryBuffer(std::string(Q931::MaximumUserUserSize + 1, 'x').data(),
                                                             Q931::MaximumUserUserSize + 1));
    // Write must refuse before it traces a "sending PDU" text, so the refusal is the only trace.
    EXPECT_FALSE(pdu.Write(*transport));
    EXPECT_EQ(PduTraces(),
              (std::vector<std::string>{"H225\tH323SignalPDU::Write - User-User element of 65535 octets is too long\r\n"}));
}

}  // namespace
}  // namespace h323
