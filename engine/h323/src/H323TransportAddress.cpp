/*
 * Keeps a transport address as text of the form ip$host:port and converts it to and from H.225
 * addresses and raw IP octets. Constructors from text go through Normalise, while those from
 * binary values format the text directly. GetIpAndPort is the way back: it splits the text,
 * resolves the host if needed and serves FillTransportAddress as well. Empty text stands for an
 * unusable address, and the conversions refuse it.
 */
#include "h323/H323TransportAddress.h"

#include <cstdlib>

#include "ctl/Network.h"
#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "h323/H323TransportTCP.h"
#include "h323trace/Trace.h"
#include "x691/ASNType.h"

namespace h323 {

namespace {

constexpr char Prefix[] = "ip$";
constexpr std::size_t PrefixLength = 3;

bool IsDotted(const ctl::String& host)
{
    // This checks the characters, not the form: "1..2" passes, and DottedAddress leaves the
    // verdict to InetAddr.
    return !host.empty() && host.find_first_not_of("0123456789.") == ctl::String::npos;
}

// The network-order address of a dotted host; false when it is not one.
bool DottedAddress(const ctl::String& host, std::uint32_t& address)
{
    if (!IsDotted(host))
        return false;
    address = ctl::InetAddr(host);
    // All ones is the failure value, so the broadcast address, which has the same value, is
    // refused too.
    return address != 0xFFFFFFFF;
}

ctl::String FormatAddress(const unsigned char* ip, std::uint32_t port)
{
    ctl::String text;
    text.Format("%s%u.%u.%u.%u:%u", Prefix, ip[0], ip[1], ip[2], ip[3], port);
    return text;
}

}  // namespace

H323TransportAddress::H323TransportAddress(const char* text) : ctl::String(text)
{
    Normalise();
}

H323TransportAddress::H323TransportAddress(const ctl::String& text) : ctl::String(text)
{
    Normalise();
}

H323TransportAddress::H323TransportAddress(const h225::TransportAddress& address)
{
    const h225::TransportAddress_ipAddress* ip =
        address.GetIndex() == 0 ? address.GetTransportAddress_ipAddress() : nullptr;
    if (!ip)
        return;
    // A value shorter than four octets is padded with zeros, a longer one is cut.
    unsigned char octets[4] = {};
    const ctl::MemoryBuffer& value = ip->ip.GetValue();
    for (std::uint32_t i = 0; i < 4 && i < value.size; ++i)
        octets[i] = value.data[i];
    assign(FormatAddress(octets, static_cast<std::uint32_t>(ip->port.GetValue())));
}

H323TransportAddress::H323TransportAddress(const ctl::MemoryBuffer& ip, std::uint32_t port)
{
    unsigned char octets[4] = {};
    for (std::uint32_t i = 0; i < 4 && i < ip.size; ++i)
        octets[i] = ip.data[i];
    assign(FormatAddress(octets, port));
}

// "host:1720" becomes "ip$host:1720". Text that already has a '$' must start with the prefix:
// "ip$host" stays as it is, "x$host" is cleared.
void H323TransportAddress::Normalise()
{
    if (empty())
        return;
    if (find('$') != npos) {
        if (compare(0, PrefixLength, Prefix) != 0)
            clear();
        return;
    }
    insert(0, Prefix);
}

// The port is left alone when the text has none, so callers set their default beforehand. It may
// already be changed when a later step fails, whereas ip is replaced on success only.
bool H323TransportAddress::GetIpAndPort(ctl::MemoryBuffer& ip, std::uint32_t& port, const char*) const
{
    if (compare(0, PrefixLength, Prefix) != 0) {
        PostTrace({"H323\tH323TransportAddress::GetIpAndPort - use of non IP transport address: ", *this, "\r\n"});
        return false;
    }
    ctl::String host;
    const std::size_t colon = size() > PrefixLength ? find(':', PrefixLength) : npos;
    if (colon != npos) {
        host = substr(PrefixLength, colon - PrefixLength);
        // atoi stops at the first character that is not a digit, so "ip$host:" gives port 0.
        port = static_cast<std::uint32_t>(std::atoi(c_str() + colon + 1));
    } else
        host = substr(PrefixLength);
    if (host.empty()) {
        PostTrace({"H323\tH323TransportAddress::GetIpAndPort - illegal IP transport address: ", *this, "\r\n"});
        return false;
    }
    std::uint32_t address = 0;
    // "*" counts as found with the address still 0, which means any address.
    bool found = host == "*";
    if (!found)
        found = DottedAddress(host, address);
    if (!found) {
        ctl::String resolved;
        // The resolver answers in text, so its result needs the same conversion as a dotted host.
        found = ctl::ResolveHostAddress(host, resolved) && DottedAddress(resolved, address);
    }
    if (!found) {
        PostTrace({"H323\tH323TransportAddress::GetIpAndPort - could not find host: ", *this, "\r\n"});
        return false;
    }
    // Append adds behind existing contents, so an old address has to be dropped first. The value
    // is in network order, hence its bytes in memory are the octets in order.
    ip.size = 0;
    ip.Append(&address, 4);
    return true;
}

bool H323TransportAddress::FillTransportAddress(h225::TransportAddress& address) const
{
    ctl::MemoryBuffer ip;
    // The standard H.225 call signalling port, used when the text names none.
    std::uint32_t port = 1720;
    if (!GetIpAndPort(ip, port, "tcp"))
        return false;
    address.SetTag(0, x691::DefaultTagClass);
    h225::TransportAddress_ipAddress* alternative = address.GetTransportAddress_ipAddress();
    if (!alternative)
        return false;
    alternative->ip.SetValue(ip);
    alternative->port.SetValue(static_cast<int>(port));
    return true;
}

std::unique_ptr<H323Transport> H323TransportAddress::MakeTransport(H323EndPoint* endpoint) const
{
    if (compare(0, PrefixLength, Prefix) != 0)
        return nullptr;
    const std::uint32_t any = 0;
    // The new transport does not listen and has no peer yet: host and port of this text reach it
    // through SetRemoteAddress.
    return std::make_unique<H323TransportTCP>(endpoint, ctl::MemoryBuffer(&any, 4), false);
}

ctl::String H323TransportAddress::HostText() const
{
    if (compare(0, PrefixLength, Prefix) != 0)
        return *this;
    const std::size_t colon = find(':', PrefixLength);
    const ctl::String host = substr(PrefixLength, colon == npos ? npos : colon - PrefixLength);
    if (IsDotted(host))
        return host;
    ctl::String resolved;
    // An empty result tells the caller that the name could not be resolved.
    if (!ctl::ResolveHostAddress(host, resolved))
        return ctl::String();
    return resolved;
}

}  // namespace h323
