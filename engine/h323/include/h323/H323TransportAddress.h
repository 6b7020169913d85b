#pragma once

#include <cstdint>
#include <memory>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace h225 {
class TransportAddress;
}

namespace h323 {

class H323EndPoint;
class H323Transport;

// A transport address as text: "ip$", a host (dotted IPv4, a name, or "*" for
// any local address) and an optional ":port". Any other prefix before a dollar
// sign names a kind of address this stack does not carry.
class H323TransportAddress : public ctl::String {
public:
    H323TransportAddress() = default;
    // The text, normalised.
    H323TransportAddress(const char* text);
    H323TransportAddress(const ctl::String& text);
    // The ipAddress alternative as "ip$a.b.c.d:port"; empty for any other.
    explicit H323TransportAddress(const h225::TransportAddress& address);
    // 4 octets in network order and a port.
    H323TransportAddress(const ctl::MemoryBuffer& ip, std::uint32_t port);

    // Gives a bare host the "ip$" prefix and empties an address of another kind.
    void Normalise();
    // The IPv4 address (4 octets, network order) and the port: the port keeps
    // its preset value when the text names none. False, with a trace line, for
    // an address of another kind, an empty host or a host that does not resolve.
    bool GetIpAndPort(ctl::MemoryBuffer& ip, std::uint32_t& port, const char* protocol = "tcp") const;
    // Writes the address, port 1720 unless it names one, into the PDU's
    // ipAddress alternative; false (the PDU untouched) when it has no IP form.
    bool FillTransportAddress(h225::TransportAddress& address) const;
    // An unconnected TCP transport for an "ip$" address; null for any other.
    std::unique_ptr<H323Transport> MakeTransport(H323EndPoint* endpoint) const;
    // The host as dotted text (resolved when it is a name; empty when it does
    // not resolve); the whole text for an address of another kind.
    ctl::String HostText() const;
};

}  // namespace h323
