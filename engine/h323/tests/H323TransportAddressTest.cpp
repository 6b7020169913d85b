#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "TraceSink.h"
#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "h323/H323EndPoint.h"
#include "h323/H323TransportAddress.h"
#include "h323/H323TransportTCP.h"

namespace h323 {
namespace {

std::string Dotted(const ctl::MemoryBuffer& ip)
{
    // A buffer of another size is described instead of converted, since inet_ntop reads four
    // octets for AF_INET. An empty buffer gives "<0 octets>".
    if (ip.size != 4)
        return "<" + std::to_string(ip.size) + " octets>";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, ip.data, text, sizeof text);
    return text;
}

// One address text with its expected result. When ok is false, ip and port are not compared; when
// it is true, no trace may appear.
struct AddressCase {
    const char* text;
    bool normalise;
    bool ok;
    const char* ip;
    std::uint32_t port;
    const char* trace;  // the trace line's start, "" for none
};

TEST(H323TransportAddressTest, GetIpAndPortReadsEveryFormOfAddress)
{
    const AddressCase cases[] = {
        {"ip$10.1.2.3", false, true, "10.1.2.3", 1720, ""},
        {"ip$10.1.2.3:0", false, true, "10.1.2.3", 0, ""},
        {"ip$:1720", false, false, "", 0, "H323\tH323TransportAddress::GetIpAndPort - illegal IP transport address: "},
        {"ip$*:1503", false, true, "0.0.0.0", 1503, ""},
        {"ip$127.0.0.1:1721", false, true, "127.0.0.1", 1721, ""},
        {"localhost", true, true, "127.0.0.1", 1720, ""},
        {"localhost:1503", true, true, "127.0.0.1", 1503, ""},
        {"tcp$10.1.2.3:1720", false, false, "", 0,
         "H323\tH323TransportAddress::GetIpAndPort - use of non IP transport address: "},
        {"ip$no-such-host.invalid:1720", false, false, "", 0,
         "H323\tH323TransportAddress::GetIpAndPort - could not find host: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new sink for each case keeps the traces of earlier cases out of the counts below.
        testing::TraceSink sink;
        H323TransportAddress address;
        if (c.normalise)
            address = H323TransportAddress(c.text);
        else
            address.assign(c.text);
        ctl::MemoryBuffer ip;
        // A text without a port must leave 1720 here, while ":0" must really give 0.
        std::uint32_t port = 1720;
        EXPECT_EQ(address.GetIpAndPort(ip, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(Dotted(ip), c.ip);
            EXPECT_EQ(port, c.port);
            EXPECT_TRUE(sink.Traces().empty());
        } else {
            ASSERT_EQ(sink.Traces().size(), 1u);
            // A failure trace ends with the address itself, which equals the case's text because
            // every failing case uses assign.
            EXPECT_EQ(sink.Traces()[0], std::string(c.trace) + c.text + "\r\n");
        }
    }
}

TEST(H323TransportAddressTest, NormaliseKeepsOnlyIpAddresses)
{
    // A text without a prefix gets "ip$", one with another prefix becomes empty, and an empty text
    // stays empty. No port is added and no host is looked up: "myhost" becomes "ip$myhost".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"myhost", "ip$myhost"},
        {"myhost:1721", "ip$myhost:1721"},
        {"10.0.0.1", "ip$10.0.0.1"},
        {"ip$10.0.0.1:1720", "ip$10.0.0.1:1720"},
        {"tcp$10.0.0.1", ""},
    };
    for (const auto& [text, normal] : cases)
        EXPECT_EQ(H323TransportAddress(text), normal) << text;
}

TEST(H323TransportAddressTest, ConvertsToAndFromTheSignallingAddress)
{
    h225::TransportAddress pdu;
    EXPECT_TRUE(H323TransportAddress("ip$192.168.1.20").FillTransportAddress(pdu));
    ASSERT_NE(pdu.GetTransportAddress_ipAddress(), nullptr);
    // The text names no port, so the default 1720 is filled in, and the text made from the PDU
    // then shows it.
    EXPECT_EQ(pdu.GetTransportAddress_ipAddress()->port.GetValue(), 1720);
    EXPECT_EQ(H323TransportAddress(pdu), "ip$192.168.1.20:1720");

    h225::TransportAddress untouched;
    EXPECT_FALSE(H323TransportAddress("ip$:5").FillTransportAddress(untouched));
    // A failed conversion must leave the PDU with no alternative selected.
    EXPECT_EQ(untouched.GetObject(), nullptr);

    const unsigned char octets[4] = {10, 0, 0, 7};
    EXPECT_EQ(H323TransportAddress(ctl::MemoryBuffer(octets, 4), 1503), "ip$10.0.0.7:1503");
}

TEST(H323TransportAddressTest, HostTextAndTransportsFollowThePrefix)
{
    // The host text is the resolved address without prefix or port. It is empty if the host is not
    // found, and an address that is not IP comes back whole.
    EXPECT_EQ(H323TransportAddress("ip$10.0.0.1:1720").HostText(), "10.0.0.1");
    EXPECT_EQ(H323TransportAddress("ip$localhost:1720").HostText(), "127.0.0.1");
    EXPECT_EQ(H323TransportAddress("ip$no-such-host.invalid").HostText(), "");
    H323TransportAddress other;
    other.assign("tcp$x");
    EXPECT_EQ(other.HostText(), "tcp$x");

    H323EndPoint endpoint;
    EXPECT_EQ(other.MakeTransport(&endpoint), nullptr);
    auto transport = H323TransportAddress("ip$10.0.0.1").MakeTransport(&endpoint);
    ASSERT_NE(transport, nullptr);
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_EQ(transport->LocalAddress(), "ip$0.0.0.0:0");
    EXPECT_EQ(transport->RemoteAddress(), "ip$0.0.0.0:1720");
}

}  // namespace
}  // namespace h323
