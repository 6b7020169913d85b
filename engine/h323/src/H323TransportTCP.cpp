/*
 * Carries H.323 PDUs over TCP in TPKT frames, either on a connection it makes itself or on one it
 * accepts. A signalling transport calls OpenControlListener to get a second transport that listens
 * on the same local address; AcceptControlChannel then waits there and turns that same object into
 * the connection. Both Connect and a successful accept end in OnOpen, which records the addresses
 * actually in use. Accepting may run on another thread, so accepting_ counts the threads inside
 * and the destructor waits for them. ReadPDU and WritePDU remove and add the frame header.
 */
#include "h323/H323TransportTCP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "ctl/Network.h"
#include "h323/H323EndPoint.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

constexpr std::uint8_t TpktVersion = 3;
// A TPKT header is the version, a reserved octet and a two-octet length, high octet first, that
// counts the header too.
constexpr std::uint32_t TpktHeader = 4;
constexpr std::uint32_t BodyTimeout = 5000;
constexpr std::uint32_t AcceptTimeout = 30000;
constexpr std::uint32_t ConnectPoll = 50;
// 100 polls of 50 give a connect at most 5000, in the unit of ctl::Sleep, to complete.
constexpr int ConnectPolls = 100;

ctl::String Dotted(const ctl::MemoryBuffer& ip)
{
    unsigned char octets[4] = {};
    for (std::uint32_t i = 0; i < 4 && i < ip.size; ++i)
        octets[i] = ip.data[i];
    ctl::String text;
    text.Format("%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

}  // namespace

ctl::SOCKET_INFO H323TransportTCP::StreamDescription(const ctl::String& host, std::uint32_t port)
{
    ctl::SOCKET_INFO info;
    info.family = AF_INET;
    info.socketType = SOCK_STREAM;
    info.protocol = IPPROTO_TCP;
    info.kind = ctl::SOCKET_INFO::Overlapped;
    info.address = host;
    info.port = static_cast<std::uint16_t>(port);
    return info;
}

namespace {

// Counts a thread inside AcceptControlChannel for the destructor.
class AcceptScope {
public:
    explicit AcceptScope(std::atomic<int>& count) : count_(count) { ++count_; }
    ~AcceptScope()
    {
        --count_;
        count_.notify_all();
    }
    // A copy would count its thread out a second time.
    AcceptScope(const AcceptScope&) = delete;
    AcceptScope& operator=(const AcceptScope&) = delete;

private:
    std::atomic<int>& count_;
};

}  // namespace

H323TransportTCP::H323TransportTCP(H323EndPoint* endpoint, const ctl::MemoryBuffer& localIP, bool listen)
    : H323TransportIP(endpoint, localIP, 1720)
{
    if (!listen)
        return;
    const ctl::String host = Dotted(localIP_);
    ctl::SOCKET_INFO info = StreamDescription(host, 0);
    listener_ = std::make_unique<H323Socket>();
    // Without an endpoint or a configured base, the port is 0: the system picks one and
    // GetLocalPort reads it back.
    const std::uint32_t base = endpoint_ ? endpoint_->tcpPortBase : 0;
    const std::uint32_t maximum = endpoint_ ? endpoint_->tcpPortMaximum : 0;
    if (base == 0) {
        if (listener_->Listen(info))
            localPort_ = listener_->GetLocalPort();
    } else {
        std::uint32_t port = base;
        // With base 3000 and maximum 3002, ports 3000, 3001 and 3002 are tried in turn. The limit
        // 0xFFFF keeps the cast below from wrapping round to low ports. If none is free, the
        // listener stays closed and the check after the loop reports it.
        for (; port <= maximum && port <= 0xFFFF; ++port) {
            info.port = static_cast<std::uint16_t>(port);
            if (listener_->Listen(info))
                break;
        }
        localPort_ = port;
    }
    if (listener_->IsOpen()) {
        Trace("H225", "H323TransportTCP::H323TransportTCP", "TCP Listen for H245 on %s:%d", host.c_str(),
              static_cast<int>(localPort_));
        return;
    }
    // The error has to be saved before the listener that holds it is destroyed.
    listenError_ = listener_->Error();
    Trace("H225", "H323TransportTCP::H323TransportTCP", "TCP Listen for H245 failed; error = %d %s:%d",
          static_cast<int>(listenError_), host.c_str(), static_cast<int>(localPort_));
    listener_.reset();
}

H323TransportTCP::~H323TransportTCP()
{
    // Ends a pending accept and waits until its thread has left this object.
    if (listener_)
        listener_->Close();
    // With two threads inside, wait(2) already returns when the count drops to 1, so the count is
    // read again until it is 0.
    for (int inside = accepting_.load(); inside != 0; inside = accepting_.load())
        accepting_.wait(inside);
    // AcceptControlChannel uses the listener up to its return, so it may be freed only after the
    // wait.
    listener_.reset();
    H323Socket::Close();
}

bool H323TransportTCP::Close()
{
    // The listener is closed but not freed, as another thread may still be inside its Accept.
    if (listener_)
        listener_->Close();
    return H323Transport::Close();
}

bool H323TransportTCP::IsListening() const
{
    // Once a connection has been accepted this object is open itself and no longer counts as
    // listening.
    return !IsOpen() && listener_ && listener_->IsOpen();
}

bool H323TransportTCP::SetRemoteAddress(const H323TransportAddress& address)
{
    return address.GetIpAndPort(remoteIP_, remotePort_, "tcp");
}

std::unique_ptr<H323Transport> H323TransportTCP::OpenControlListener(ControlChannelCall& call)
{
    auto listening = std::make_unique<H323TransportTCP>(endpoint_, localIP_, true);
    // The expected peer is copied over for now; OnOpen replaces it with the one that really
    // connects.
    listening->SetRemoteAddress(RemoteAddress());
    if (listening->IsListening())
        return listening;
    // The failed transport is gone before the call is told to clear.
    listening.reset();
    call.ClearCallOnTransportFail();
    return nullptr;
}

bool H323TransportTCP::AcceptControlChannel(ControlChannelCall& call)
{
    AcceptScope inside(accepting_);
    if (IsOpen())
        return true;
    if (!listener_)
        return false;
    PostTrace({"H245\tH323TransportTCP::AcceptControlChannel - TCP Accept wait\r\n"});
    listener_->SetReadTimeout(AcceptTimeout);
    // Accept is given this object, so the new connection opens here and the listener remains a
    // separate socket.
    if (listener_->Accept(*this))
        return IsOpen() && OnOpen();
    Trace("H245", "H323TransportTCP::AcceptControlChannel", "accept for H245 failed, error = %d",
          static_cast<int>(Error()));
    // A call whose audio already runs in both directions survives without the control channel;
    // otherwise it is cleared.
    if (!call.HasAudioBothWays())
        call.ClearCallOnTransportFail();
    return false;
}

bool H323TransportTCP::Connect()
{
    const ctl::String host = Dotted(remoteIP_);
    ctl::SOCKET_INFO info = StreamDescription(host, remotePort_);
    Trace("H323TCP", "H323TransportTCP::Connect", "connecting to %s:%d", host.c_str(), static_cast<int>(remotePort_));
    // The outcome is not taken from this call: the loop below watches for the socket to open or
    // for a result to be reported.
    H323Socket::Connect(info);
    // A refused or failed connect is reported at once: no need to poll on.
    for (int poll = 0; poll < ConnectPolls && !IsOpen(); ++poll) {
        ctl::Sleep(ConnectPoll);
        if (ConnectReported())
            break;
    }
    if (!IsOpen()) {
        // No error after the last poll means time ran out; an error the socket did report is kept.
        if (Error() == 0)
            SetError(TimedOut);
        Trace("H323TCP", "H323TransportTCP::Connect", "could not connect to %s:%d, error %d", host.c_str(),
              static_cast<int>(remotePort_), static_cast<int>(Error()));
        // A connection that completes after all would be a transport nobody reads.
        H323Socket::Close();
        return false;
    }
    Trace("H323TCP", "H323TransportTCP::Connect", "connected to %s:%d", host.c_str(), static_cast<int>(remotePort_));
    return OnOpen();
}

// Shared last step of Connect and AcceptControlChannel. It replaces the configured peer and local
// address with those of the live connection, since later signalling and media addresses are built
// from them. If the local address cannot be read, the earlier one stays.
bool H323TransportTCP::OnOpen()
{
    const ctl::SOCKET_INFO* info = GetSocketInfo();
    if (!info)
        return false;
    remotePort_ = info->port;
    const std::uint32_t remote = ctl::InetAddr(info->address);
    remoteIP_.size = 0;
    remoteIP_.Append(&remote, 4);
    // The address the peer reached us on: a name's first address may be one the
    // peer cannot reach (Debian's 127.0.1.1) or none at all.
    sockaddr_in local{};
    if (LocalSocketAddress(local)) {
        localIP_.size = 0;
        localIP_.Append(&local.sin_addr.s_addr, 4);
        localPort_ = ntohs(local.sin_port);
    }
    Trace("H323TCP", "H323TransportTCP::OnOpen", "started connection to  %s:%d (me = %s:%d)", info->address.c_str(),
          static_cast<int>(remotePort_), Dotted(localIP_).c_str(), static_cast<int>(localPort_));
    return true;
}

bool H323TransportTCP::ReadPDU(ctl::MemoryBuffer& pdu)
{
    // The wait for a frame to begin runs under the caller's timeout, which may be long.
    if (ReadChar() != TpktVersion)
        return false;
    const std::uint32_t callerTimeout = ReadTimeout();
    // Once a frame has begun, its remainder is read under the body timeout; the caller's value is
    // put back below on success and failure alike.
    SetReadTimeout(BodyTimeout);
    unsigned char header[TpktHeader - 1] = {};
    bool ok = Read(header, sizeof header);
    if (ok) {
        // The version octet is already read, so header[0] is the reserved octet. Length octets 01
        // 04 give 260, which is a body of 256.
        const std::uint32_t length = static_cast<std::uint32_t>(header[1]) << 8 | header[2];
        // A length below 4 would make the subtractions below wrap to a huge size.
        ok = length >= TpktHeader;
        if (ok) {
            pdu.size = 0;
            pdu.Reserve(length - TpktHeader);
            ok = Read(pdu.data, length - TpktHeader);
            // The body is read straight into the reserved space, so the size is set afterwards,
            // and to 0 if the read failed.
            pdu.size = ok ? length - TpktHeader : 0;
        }
    }
    SetReadTimeout(callerTimeout);
    return ok;
}

bool H323TransportTCP::WritePDU(const ctl::MemoryBuffer& pdu)
{
    // The check comes before the header size is added, as the sum has to fit the two length
    // octets.
    if (pdu.size > MaximumPDU) {
        Trace("H323TCP", "H323TransportTCP::WritePDU", "PDU of %u bytes does not fit a TPKT frame", pdu.size);
        return false;
    }
    const std::uint32_t length = pdu.size + TpktHeader;
    ctl::MemoryBuffer frame;
    frame.Reserve(length);
    const unsigned char header[TpktHeader] = {TpktVersion, 0, static_cast<unsigned char>(length >> 8),
                                              static_cast<unsigned char>(length & 0xFF)};
    // Header and body go out in one Write. A PDU of 7 octets gets the header 03 00 00 0B.
    frame.Append(header, TpktHeader);
    frame.Append(pdu.data, pdu.size);
    return Write(frame.data, frame.size);
}

}  // namespace h323
