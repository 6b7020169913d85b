/*
 * Carries one RTP session over two UDP sockets, data on an even port and control on the odd port
 * above it. A reader waits on both sockets and on a wake event, deals with control packets inside
 * its loop and returns once a data packet has been accepted. Open binds the pair and clears
 * earlier shutdowns; Close only raises flags, and the sockets are closed by the destructor after
 * the last reader has left. The reader lock guards the read shutdown and the reader count, while
 * the remote lock guards the remote address that senders copy.
 */
#include "h323/RTP_UDP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "ctl/MultipleObjectsLock.h"
#include "ctl/SOCKET_INFO.h"
#include "ctl/SocketError.h"
#include "ctl/SynchronizationObject.h"
#include "h323trace/Trace.h"

namespace rtp {

namespace {

constexpr std::uint32_t ControlFrameSize = 2048;
// Data ports are even, so the last one tried is 65532, and its control port 65533 still fits in 16
// bits.
constexpr std::uint32_t HighestDataPort = 0xFFFD;

// Wait-list indexes of ReadData.
constexpr std::uint32_t ControlIndex = 0;
constexpr std::uint32_t DataIndex = 1;
constexpr std::uint32_t WakeIndex = 2;
// The reader's own stop event, when it gives one.
constexpr std::uint32_t StopIndex = 3;

// An address of 4 octets that is not 0.0.0.0.
bool IsSet(const ctl::MemoryBuffer& address)
{
    if (address.size != 4)
        return false;
    // Copying the octets avoids an unaligned read, and the comparison with zero gives the same
    // answer in either byte order.
    std::uint32_t value = 0;
    std::memcpy(&value, address.data, 4);
    return value != 0;
}

bool SameAddress(const ctl::MemoryBuffer& one, const ctl::MemoryBuffer& other)
{
    // The size is tested first, so that memcmp is not reached for empty buffers; two empty
    // addresses count as equal.
    return one.size == other.size && (one.size == 0 || std::memcmp(one.data, other.data, one.size) == 0);
}

ctl::String Dotted(const ctl::MemoryBuffer& address)
{
    ctl::String text;
    if (address.size == 4)
        text.Format("%u.%u.%u.%u", address.data[0], address.data[1], address.data[2], address.data[3]);
    else
        text = "0.0.0.0";
    return text;
}

ctl::SOCKET_INFO DatagramDescription(const ctl::String& host, std::uint32_t port)
{
    ctl::SOCKET_INFO info;
    info.kind = ctl::SOCKET_INFO::Overlapped;
    info.family = AF_INET;
    info.socketType = SOCK_DGRAM;
    info.protocol = 0;
    info.address = host;
    info.port = static_cast<std::uint16_t>(port);
    return info;
}

}  // namespace

RTP_UDP::RTP_UDP(std::uint32_t sessionID) : RTP_Session(sessionID) {}

RTP_UDP::~RTP_UDP()
{
    Close(true);
    Close(false);
    {
        // A reader woken here still uses the sockets until it returns.
        std::unique_lock guard(readerLock_);
        // The event is set again because a reader may already have taken the shutdown raised by
        // Close(true) and reset it. With destroying_ set, a reader woken by the event leaves
        // instead of waiting again.
        destroying_ = true;
        wakeEvent_.Set();
        // The wait gives up readerLock_ while it sleeps, which lets the departing readers take it
        // to count themselves out.
        readerLeft_.wait(guard, [this] { return readers_ == 0; });
    }
    dataSocket_.Close();
    controlSocket_.Close();
}

// Moves upward through the port pairs until both sockets of one pair listen, and returns false
// when the range is used up. With base 5004 and port 5005 taken, for instance, 5004 is released
// again and 5006 with 5007 is tried next.
bool RTP_UDP::Open(const ctl::MemoryBuffer& address, std::uint32_t portBase, std::uint32_t portMaximum,
                   std::int32_t)
{
    localAddress_ = address;
    // The mask clears the lowest bit, which makes the data port even and leaves the odd port above
    // it for control.
    localDataPort_ = portBase & 0xFFFE;
    localControlPort_ = localDataPort_ + 1;
    const ctl::String host = Dotted(address);
    // Every pair tried lies inside the range; a pair above the maximum is
    // never bound.
    for (;;) {
        // Tested before each attempt; as the ports grow by 2 per round, this is also what ends the
        // loop when no pair can be bound.
        if (localDataPort_ > portMaximum || localDataPort_ > HighestDataPort)
            return false;
        ctl::SOCKET_INFO data = DatagramDescription(host, localDataPort_);
        ctl::SOCKET_INFO control = DatagramDescription(host, localControlPort_);
        if (dataSocket_.Listen(data) && controlSocket_.Listen(control))
            break;
        // Both are closed whichever of them failed: a data socket that did listen would otherwise
        // keep its port while the next pair is tried.
        dataSocket_.Close();
        controlSocket_.Close();
        localDataPort_ += 2;
        localControlPort_ += 2;
    }
    h323::PostTrace({"***** RTP_UDP::Open : we have no function to set the socket options!!!\r\n"});
    {
        std::lock_guard guard(readerLock_);
        shutdownRead_ = false;
    }
    shutdownWrite_ = false;
    dataDraining_ = false;
    // The reader waits for datagrams on the socket itself: no report of the
    // watch thread and no hand-off to the reader per datagram.
    dataFd_ = dataSocket_.TakeOverReading();
    // Read polls a descriptor only if it is not negative; otherwise it relies on the socket's
    // event alone.
    controlFd_ = controlSocket_.TakeOverReading();
    const int receiveBuffer = DataReceiveBufferBytes;
    // A refused buffer size is only traced, since the session works with the default one.
    if (::setsockopt(dataFd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0)
        h323::Trace("RTP_UDP", "RTP_UDP::Open", "session %d: the data socket keeps the default receive buffer (%s)",
                    static_cast<int>(GetSessionID()), std::strerror(errno));
    h323::Trace("RTP_UDP", "RTP_UDP::Open", "session %d created: data=%d control=%d ssrc=%d",
                static_cast<int>(GetSessionID()), static_cast<int>(dataSocket_.GetLocalPort()),
                static_cast<int>(controlSocket_.GetLocalPort()), static_cast<int>(GetLocalSsrc()));
    return true;
}

bool RTP_UDP::ReadData(RTPFrame& frame)
{
    return Read(frame, nullptr, nullptr);
}

// Like ReadData, but setting the stop event also ends the wait, with false. The pause object may
// be null; otherwise it is told whenever no batched datagrams are left before the next wait.
bool RTP_UDP::ReadDataUntil(RTPFrame& frame, ctl::Event& stop, RTP_ReadPause* pause)
{
    return Read(frame, &stop, pause);
}

// Each round waits, looks for a shutdown and then serves what woke it. Control packets and ignored
// data packets lead to another round; true is returned only for a data packet with the status
// PacketProcess. A shutdown, a stop, an aborting packet or a failed wait returns false.
bool RTP_UDP::Read(RTPFrame& frame, ctl::Event* stop, RTP_ReadPause* pause)
{
    {
        // Counted before any socket is touched, because the destructor closes the sockets as soon
        // as the count is 0.
        std::lock_guard guard(readerLock_);
        ++readers_;
    }
    // Counts the reader out on every way out of the function. Notifying with the lock held keeps
    // the destructor from resuming, and destroying the condition variable, before notify_all has
    // returned.
    struct LeaveReader {
        RTP_UDP& session;
        ~LeaveReader()
        {
            std::lock_guard guard(session.readerLock_);
            --session.readers_;
            session.readerLeft_.notify_all();
        }
    } leave{*this};

    // Declared after the leave guard and so destroyed before it: the wait list is gone before the
    // destructor may go on to close the sockets. The stop event has the last index, so it can be
    // left out without moving the others.
    ctl::MultipleObjectsLock wakers(stop ? 4 : 3);
    wakers.SetObject(ControlIndex, controlSocket_.DataEvent());
    wakers.SetObject(DataIndex, dataSocket_.DataEvent());
    wakers.SetObject(WakeIndex, wakeEvent_);
    if (stop)
        wakers.SetObject(StopIndex, *stop);
    for (;;) {
        // While the data socket is drained, the events are only looked at, so
        // that a shutdown, a stop or an RTCP packet still comes first; with none
        // of them set, the next datagram is read as if the data event were.
        // The sockets whose reading this reader took over are polled here,
        // control first; while draining, once per batch, so that an RTCP
        // packet is not left behind a stream of data ones.
        pollfd sockets[2];
        // Maps a position in the poll array back to a wait-list index. If only the data socket is
        // polled, it sits at position 0 but must be reported as DataIndex.
        std::uint32_t socketIndex[2];
        std::size_t polled = 0;
        for (const auto& [fd, index] : {std::pair{controlFd_.load(), ControlIndex}, std::pair{dataFd_.load(), DataIndex}})
            if (fd >= 0) {
                sockets[polled] = {fd, POLLIN, 0};
                socketIndex[polled++] = index;
            }
        // The datagrams of the last batch are used up (or dropped): the reader
        // lets go of what it held back for them before it takes more or waits.
        const bool batched = dataSocket_.HasBatched();
        if (pause && !batched)
            pause->OnReadPause();
        std::uint32_t woken = 0;
        // Datagrams already batched are served without polling the descriptors; only the events
        // get a look first.
        if (polled == 0 || batched) {
            woken = wakers.Wait(false, dataDraining_ ? 0 : ctl::Infinite);
            if (woken == ctl::WaitTimeout && dataDraining_)
                woken = ctl::WaitObject0 + DataIndex;
        } else {
            woken = wakers.WaitOrDescriptors(sockets, polled, dataDraining_ ? 0 : ctl::Infinite);
            // Ready descriptors are numbered after the events. With 3 events and both sockets
            // polled, WaitObject0 + 4 means position 1, the data socket, and is turned into
            // WaitObject0 + DataIndex.
            const std::uint32_t first = ctl::WaitObject0 + wakers.Count();
            if (woken >= first && woken < first + polled) {
                woken = ctl::WaitObject0 + socketIndex[woken - first];
            } else if (woken == ctl::WaitTimeout && dataDraining_) {
                // Nothing is left to read, so the draining ends and the next round waits without a
                // time limit instead of trying another read.
                dataDraining_ = false;
                continue;
            }
        }
        {
            // Taking the shutdown and clearing its wake-up are one step, so
            // that a Close in between is neither lost nor left behind.
            std::lock_guard guard(readerLock_);
            // Checked whatever the wait reported, so a shutdown wins over a datagram that is ready
            // at the same moment.
            if (shutdownRead_) {
                shutdownRead_ = false;
                wakeEvent_.Reset();
                h323::Trace("RTP_UDP", "RTP_UDP::ReadData", "session %d, read shutdown",
                            static_cast<int>(GetSessionID()));
                return false;
            }
            if (woken == ctl::WaitObject0 + WakeIndex && !destroying_)
                continue;  // another reader took the shutdown
        }
        switch (woken) {
        case ctl::WaitObject0 + ControlIndex:
            // A fatal error on the control socket ends the data read as well; any other outcome
            // goes back to waiting.
            if (ReadControlPDU() == PacketAbort)
                return false;
            break;
        case ctl::WaitObject0 + DataIndex:
            switch (ReadDataPDU(frame)) {
            case PacketProcess: return true;
            case PacketAbort: return false;
            case PacketIgnore: break;
            }
            break;
        case ctl::WaitObject0 + WakeIndex:
            // The session is going: every reader leaves.
            return false;
        case ctl::WaitObject0 + StopIndex:
            return false;
        // Reached by a failed wait, or by any result that matches none of the wait-list entries.
        default:
            h323::Trace("RTP_UDP", "RTP_UDP::ReadData", "session %d, error in Wait(), selectStatus=%d",
                        static_cast<int>(GetSessionID()), static_cast<int>(woken));
            return false;
        }
    }
}

// Reads one datagram and turns the outcome into a status. The size is written only when something
// was read, so callers may use it only after PacketProcess. PacketIgnore keeps the reader going,
// PacketAbort ends it.
PacketStatus RTP_UDP::ReadDataOrControlPDU(h323::H323UDPSocket& socket, std::uint8_t* buffer,
                                           std::uint32_t capacity, std::uint32_t& size, const char* name,
                                           h323::H323UDPSocket::Reading reading)
{
    ctl::MemoryBuffer sender;
    std::uint32_t port = 0;
    // The error left afterwards belongs to this read alone.
    socket.SetError(0);
    const bool read = socket.ReadFrom(buffer, capacity, sender, port, reading);
    // An empty datagram reads as nothing, yet the batch it came in may hold more.
    if (reading == h323::H323UDPSocket::Reading::Draining)
        dataDraining_ = read || socket.HasBatched();
    if (read) {
        size = static_cast<std::uint32_t>(socket.Received());
        // If no address is set yet, the first sender heard on either socket becomes the accepted
        // one. Only addresses are compared, not ports, so data and control from different ports of
        // one host both pass.
        if (DropOtherSources()) {
            if (!IsSet(remoteTransmitAddress_)) {
                remoteTransmitAddress_ = sender;
            } else if (!SameAddress(sender, remoteTransmitAddress_)) {
                h323::Trace("RTP_UDP", "RTP_UDP::ReadDataOrControlPDU", "%s PDU from incorrect host, is %s should be %s",
                            name, Dotted(sender).c_str(), Dotted(remoteTransmitAddress_).c_str());
                return PacketIgnore;
            }
        }
        return PacketProcess;
    }
    const std::int32_t error = socket.Error();
    switch (error) {
    case 0:
        // A wake-up that found no datagram (or an empty one): wait again.
        return PacketIgnore;
    // On UDP these errors report that an earlier packet found no listener at the remote port. The
    // remote side may open it later, so reading goes on.
    case ctl::WSAECONNRESET:
    case ctl::WSAECONNREFUSED:
        h323::Trace("RTP_UDP", "RTP_UDP::ReadDataOrControlPDU", "%s port on remote not ready", name);
        return PacketIgnore;
    default:
        h323::Trace("RTP_UDP", "RTP_UDP::ReadDataOrControlPDU", "%s read error: %d", name, static_cast<int>(error));
        return PacketAbort;
    }
}

PacketStatus RTP_UDP::ReadDataPDU(RTPFrame& frame)
{
    std::uint32_t size = 0;
    const PacketStatus status = ReadDataOrControlPDU(dataSocket_, frame.bytes, frame.capacity, size, "data",
                                                     h323::H323UDPSocket::Reading::Draining);
    if (status != PacketProcess)
        return status;
    // The fixed RTP header has 12 bytes, and the low 4 bits of the first byte count the
    // contributing sources of 4 bytes each. A first byte of 0x82 gives 12 + 4 * 2 = 20, so a
    // datagram of 180 bytes has 160 left after it.
    const std::uint32_t header = 12 + 4 * (frame.bytes[0] & 0x0F);
    if (size >= 12 && size >= header) {
        // The size check above keeps this unsigned subtraction from wrapping; a packet that ends
        // with its header gives 0.
        frame.payloadSize = size - header;
        return OnReceiveData(frame);
    }
    h323::Trace("RTP_UDP", "RTP_UDP::ReadDataPDU", "session %d, received data packet too small: %d bytes",
                static_cast<int>(GetSessionID()), static_cast<int>(size));
    return PacketIgnore;
}

PacketStatus RTP_UDP::ReadControlPDU()
{
    RTCPFrame frame;
    frame.Allocate(ControlFrameSize);
    std::uint32_t size = 0;
    const PacketStatus status = ReadDataOrControlPDU(controlSocket_, frame.bytes, frame.capacity, size, "control");
    if (status != PacketProcess)
        return status;
    // The RTCP length field counts 32-bit words less one, so a field of 6 needs 6 * 4 + 4 = 28
    // bytes. The first test makes sure that the field itself has arrived. A longer datagram
    // passes, as a compound packet carries more after its first part.
    if (size >= 4 && size >= frame.LengthField() * 4 + 4)
        return OnReceiveControl(frame);
    h323::Trace("RTP_UDP", "RTP_UDP::ReadControlPDU", "session %d, received control packet too small: %d bytes",
                static_cast<int>(GetSessionID()), static_cast<int>(size));
    return PacketIgnore;
}

// The port comes in host order and is converted, while the address octets are already in network
// order and are copied as they are. Without a 4-octet remote address the peer stays 0.0.0.0.
sockaddr_in RTP_UDP::RemotePeer(std::uint32_t port) const
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    std::lock_guard guard(remoteLock_);
    if (remoteAddress_.size == 4)
        std::memcpy(&peer.sin_addr.s_addr, remoteAddress_.data, 4);
    return peer;
}

bool RTP_UDP::SendTo(h323::H323UDPSocket& socket, const void* bytes, std::uint32_t length, std::uint32_t port)
{
    return socket.WriteTo(bytes, length, RemotePeer(port));
}

bool RTP_UDP::WriteData(RTPFrame& frame)
{
    // The exchange uses the shutdown up: one write after Close(false) fails, and later writes go
    // through again.
    if (shutdownWrite_.exchange(false)) {
        h323::Trace("RTP_UDP", "RTP_UDP::WriteData", "session %d, write shutdown", static_cast<int>(GetSessionID()));
        return false;
    }
    // An ignored frame counts as written, because the session decided that it need not be sent.
    switch (SendReceiveStatus(frame)) {
    case PacketIgnore: return true;
    case PacketAbort: return false;
    case PacketProcess: break;
    }
    if (SendTo(dataSocket_, frame.bytes, frame.PacketSize(), remoteDataPort_.load()))
        return true;
    h323::Trace("RTP_UDP", "RTP_UDP::WriteData", "session %d, write error on data port: %d",
                static_cast<int>(GetSessionID()), static_cast<int>(dataSocket_.Error()));
    return false;
}

// Sends the frames in groups of at most 16, so 40 frames go as 16, 16 and 8. The result is false
// if any frame was given up, even though the others were still sent.
bool RTP_UDP::WriteDataBatch(RTPFrame* const* frames, std::size_t count)
{
    constexpr std::size_t MostAtOnce = 16;
    // The entries point into the frames' own bytes, so the frames must stay unchanged until their
    // group has been written.
    h323::H323Socket::Datagram datagrams[MostAtOnce];
    bool all = true;
    for (std::size_t next = 0; next < count;) {
        std::size_t gathered = 0;
        for (; next < count && gathered < MostAtOnce; ++next) {
            // Tested per frame, as a run of WriteData calls would do: a pending shutdown costs one
            // frame, and the next ones are still gathered.
            if (shutdownWrite_.exchange(false)) {
                h323::Trace("RTP_UDP", "RTP_UDP::WriteData", "session %d, write shutdown",
                            static_cast<int>(GetSessionID()));
                all = false;
                continue;
            }
            RTPFrame& frame = *frames[next];
            const PacketStatus status = SendReceiveStatus(frame);
            if (status == PacketAbort)
                all = false;
            if (status == PacketProcess)
                datagrams[gathered++] = {frame.bytes, frame.PacketSize()};
        }
        const sockaddr_in peer = RemotePeer(remoteDataPort_.load());
        // A datagram that fails is given up as WriteData gives it up; the
        // ones behind it still go.
        for (std::size_t sent = 0; sent < gathered;) {
            // Continues behind the datagrams already sent. If 4 of 10 go out, the fifth is traced
            // and skipped, and the next call starts at index 5 with 5 left.
            sent += dataSocket_.WriteManyTo(datagrams + sent, gathered - sent, peer);
            if (sent < gathered) {
                h323::Trace("RTP_UDP", "RTP_UDP::WriteData", "session %d, write error on data port: %d",
                            static_cast<int>(GetSessionID()), static_cast<int>(dataSocket_.Error()));
                all = false;
                ++sent;
            }
        }
    }
    return all;
}

// Control packets pass neither the write shutdown nor SendReceiveStatus, so Close(false) does not
// hold them back.
bool RTP_UDP::WriteControl(RTCPFrame& frame)
{
    if (SendTo(controlSocket_, frame.bytes, frame.PacketSize(), remoteControlPort_.load()))
        return true;
    h323::Trace("RTP_UDP", "RTP_UDP::WriteControl", "session %d, write error on control port: %d",
                static_cast<int>(GetSessionID()), static_cast<int>(controlSocket_.Error()));
    return false;
}

// Raises the shutdown for one direction and leaves both sockets open. A second read shutdown
// before a reader has taken the first does nothing.
void RTP_UDP::Close(bool reading)
{
    if (reading) {
        std::lock_guard guard(readerLock_);
        if (shutdownRead_)
            return;
        h323::Trace("RTP_UDP", "RTP_UDP::Close", "session %d, shutting down read", static_cast<int>(GetSessionID()));
        shutdownRead_ = true;
        // The reader wakes on the event; nothing goes on the wire.
        wakeEvent_.Set();
        return;
    }
    h323::Trace("RTP_UDP", "RTP_UDP::Close", "session %d, shutting down write", static_cast<int>(GetSessionID()));
    // No event is needed here, since writers look at the flag at their next frame instead of
    // waiting for it.
    shutdownWrite_ = true;
}

// The first address given is kept, and ports are taken only along with that same address. A port
// not yet known is derived from its partner: data port 5004 sets control to 5005, and control port
// 5005 sets data to 5004. A port already known is not replaced by a derived one.
bool RTP_UDP::SetRemoteSocketInfo(const ctl::MemoryBuffer& address, std::uint32_t port, bool isDataPort)
{
    std::lock_guard guard(remoteLock_);
    ctl::String text;
    text.Format("RTP_UDP\tRTP_UDP::SetRemoteSocketInfo: %s channel, new=%s:%u, local=%s:%u-%u, remote=%s:%u-%u\r\n",
                isDataPort ? "data" : "control", Dotted(address).c_str(), port, Dotted(localAddress_).c_str(),
                localDataPort_, localControlPort_, Dotted(remoteAddress_).c_str(), remoteDataPort_.load(),
                remoteControlPort_.load());
    h323::PostTrace({text});
    if (!IsSet(remoteAddress_))
        remoteAddress_ = address;
    if (SameAddress(address, remoteAddress_)) {
        if (isDataPort) {
            remoteDataPort_ = port;
            if (remoteControlPort_ == 0)
                remoteControlPort_ = port + 1;
        } else {
            remoteControlPort_ = port;
            if (remoteDataPort_ == 0)
                remoteDataPort_ = port - 1;
        }
    }
    return IsSet(remoteAddress_) && port != 0;
}

ctl::MemoryBuffer RTP_UDP::GetRemoteAddress() const
{
    std::lock_guard guard(remoteLock_);
    return remoteAddress_;
}

}  // namespace rtp
