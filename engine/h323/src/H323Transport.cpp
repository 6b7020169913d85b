/*
 * Holds what H.323 transports share on top of a socket, and the part that is specific to IP. The
 * base class supplies neutral answers: its address fillers do nothing, and it neither accepts nor
 * opens a control channel. H323TransportIP keeps the local and remote address and port, and writes
 * them into H.225 signalling and H.245 media addresses. Local addresses pass through the endpoint
 * first, which may substitute another one for the given peer.
 */
#include "h323/H323Transport.h"

#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/UnicastAddress_iPAddress.h"
#include "h323/H323EndPoint.h"
#include "h323trace/Trace.h"
#include "x691/ASNType.h"

namespace h323 {

H323Transport::H323Transport(H323EndPoint* endpoint) : endpoint_(endpoint) {}

H323Transport::~H323Transport()
{
    H323Socket::Close();
}

bool H323Transport::Close()
{
    PostTrace({"H323\tH323Transport::Close\r\n"});
    return H323Socket::Close();
}

void H323Transport::FillSignalAddress(h225::TransportAddress&, bool) {}

void H323Transport::FillMediaAddress(h245::TransportAddress&, std::uint32_t) {}

bool H323Transport::AcceptControlChannel(ControlChannelCall&)
{
    return false;
}

std::unique_ptr<H323Transport> H323Transport::OpenControlListener(ControlChannelCall&)
{
    return nullptr;
}

bool H323Transport::IsCompatibleAddress(const h225::TransportAddress&) const
{
    return false;
}

void H323Transport::CleanUpOnTermination()
{
    // The socket is closed before the thread is let go, so the thread's reads no longer have an
    // open connection to work on.
    Close();
    SetReadTimeout(0);
    if (thread_) {
        PostTrace({"H323\tH323Transport::CleanUpOnTermination\r\n"});
        thread_ = nullptr;
    }
}

H323TransportIP::H323TransportIP(H323EndPoint* endpoint, const ctl::MemoryBuffer& localIP, std::uint32_t remotePort)
    : H323Transport(endpoint), localIP_(localIP), remotePort_(remotePort)
{
    const std::uint32_t none = 0;
    // Four zero octets stand in until the real peer is known, so users of remoteIP_ find a
    // full-length address from the start.
    remoteIP_.Append(&none, 4);
}

H323TransportIP::~H323TransportIP() = default;

void H323TransportIP::FillSignalAddress(h225::TransportAddress& address, bool local)
{
    // The tag selects the ipAddress alternative and has to be set before the getter can return it.
    address.SetTag(0, x691::DefaultTagClass);
    h225::TransportAddress_ipAddress* ip = address.GetTransportAddress_ipAddress();
    if (!ip)
        return;
    if (local) {
        // The endpoint gets a copy, so an adjustment made for this peer does not change localIP_.
        ctl::MemoryBuffer adjusted(localIP_);
        if (endpoint_)
            endpoint_->AdjustLocalAddress(adjusted, remoteIP_);
        ip->ip.SetValue(adjusted);
        ip->port.SetValue(static_cast<int>(localPort_));
    } else {
        ip->ip.SetValue(remoteIP_);
        ip->port.SetValue(static_cast<int>(remotePort_));
    }
}

void H323TransportIP::FillMediaAddress(h245::TransportAddress& address, std::uint32_t port)
{
    address.SetTag(0, x691::DefaultTagClass);
    h245::UnicastAddress* unicast = address.GetUnicastAddress();
    if (!unicast)
        return;
    unicast->SetTag(0, x691::DefaultTagClass);
    h245::UnicastAddress_iPAddress* ip = unicast->GetUnicastAddress_iPAddress();
    if (!ip)
        return;
    ctl::MemoryBuffer adjusted(localIP_);
    if (endpoint_)
        endpoint_->AdjustLocalAddress(adjusted, remoteIP_);
    ip->network.SetValue(adjusted);
    // Two reserved values ask for the transport's own local or remote port; any other value is
    // written as given.
    if (port == LocalPortValue)
        port = localPort_;
    else if (port == RemotePortValue)
        port = remotePort_;
    ip->tsapIdentifier.SetValue(static_cast<int>(port));
}

H323TransportAddress H323TransportIP::RemoteAddress() const
{
    return H323TransportAddress(remoteIP_, remotePort_);
}

H323TransportAddress H323TransportIP::LocalAddress() const
{
    return H323TransportAddress(localIP_, localPort_);
}

bool H323TransportIP::IsCompatibleAddress(const h225::TransportAddress& address) const
{
    // Index 0 is ipAddress, the alternative that FillSignalAddress writes.
    return address.GetIndex() == 0;
}

}  // namespace h323
