/*
 * Gives H.323 blocking stream and datagram sockets on top of ctl::NetworkChannel, whose callbacks
 * report events. On a stream, OnReceive moves arriving bytes into buffer_ and Read waits until it
 * can take exactly the number asked for. Datagrams stay in the system socket until ReadFrom
 * fetches them, in batches once TakeOverReading has supplied the descriptor. Writers take turns
 * through writeLock_ and report what they sent to a WireTap, if one is set. Clearing connected_
 * and then setting closedEvent_ tells waiting threads that a socket has closed.
 */
#include "h323/H323Socket.h"

#include <sys/socket.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ctl/NetworkException.h"
#include "ctl/Socket.h"
#include "ctl/SocketError.h"
#include "h323/WireTap.h"

namespace h323 {

ctl::Event socketEvent{false, true};

namespace {

std::atomic<WireTap*> wireTap{nullptr};
std::atomic<std::uint64_t> wireOrder{0};

constexpr std::uint32_t ReceiveBlock = 2048;

// Wait-list indexes of a read.
constexpr std::uint32_t DataIndex = 0;
constexpr std::uint32_t ClosedIndex = 2;

}  // namespace

// Returns the previous tap without deleting it. A send that already loaded the old pointer may
// still call it afterwards, so it must not be destroyed at once.
WireTap* SetWireTap(WireTap* tap)
{
    return wireTap.exchange(tap);
}

// Numbers start at 1, which leaves 0 for a send that began while no tap was set.
std::uint64_t NextWireOrder()
{
    return wireOrder.fetch_add(1) + 1;
}

WireTap* GetWireTap()
{
    return wireTap.load();
}

// Registers a thread waiting inside the socket for as long as it is there.
class H323Socket::WaitScope {
public:
    explicit WaitScope(H323Socket& socket) : socket_(socket)
    {
        std::lock_guard guard(socket_.waitersLock_);
        ++socket_.waiters_;
    }
    // The notification is sent with the lock held, because the socket's destructor may be the one
    // waiting: it cannot go on to destroy the condition variable before this guard is released.
    ~WaitScope()
    {
        std::lock_guard guard(socket_.waitersLock_);
        if (--socket_.waiters_ == 0)
            socket_.waitersGone_.notify_all();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    H323Socket& socket_;
};

H323Socket::H323Socket() = default;

// Wakes the threads inside Read, Accept and FinishSending, then waits without a time limit until
// their WaitScopes end, as those threads still use the members.
H323Socket::~H323Socket()
{
    H323Socket::Close();
    stopEvent_.Set();
    std::unique_lock guard(waitersLock_);
    waitersGone_.wait(guard, [this] { return waiters_ == 0; });
}

int H323Socket::Handle() const
{
    const auto* system = dynamic_cast<const ctl::Socket*>(socket.get());
    return system ? system->handle.load() : -1;
}

// Reduces an exception to the number kept in error_: the system's error number if there is one,
// TimedOut for a send or receive timeout, and -1 for the rest.
void H323Socket::KeepError(const std::exception& failure)
{
    const auto* network = dynamic_cast<const ctl::NetworkException*>(&failure);
    if (!network) {
        error_ = -1;
        return;
    }
    if (network->SystemMessageNumber != 0)
        error_ = network->SystemMessageNumber;
    else if (network->MessageNumber == ctl::NetworkException::SendTimeout ||
             network->MessageNumber == ctl::NetworkException::ReceiveTimeout)
        error_ = TimedOut;
    else
        error_ = -1;
}

// Takes at most 2048 bytes per notification. When the receive fails, connected_ is cleared before
// closedEvent_ is set, so that a reader woken by the event finds the socket disconnected and stops
// waiting.
void H323Socket::OnReceive(std::int32_t error)
{
    error_ = error;
    if (error != 0)
        return;
    unsigned char block[ReceiveBlock];
    std::int32_t count = 0;
    try {
        count = Receive(block, sizeof block, &socketEvent);
    } catch (const std::exception& failure) {
        KeepError(failure);
        connected_ = false;
        ctl::NetworkChannel::Close();
        closedEvent_.Set();
        return;
    }
    if (count <= 0)
        return;
    // Bytes and event change under the same lock that TakeBuffered holds for its reset; otherwise
    // a reset could wipe out the signal for bytes just added.
    ctl::ScopedLock guard(bufferLock_);
    buffer_.Append(block, static_cast<std::uint32_t>(count));
    received_ = count;
    dataEvent_.Set();
}

void H323Socket::OnAccept(std::int32_t error)
{
    error_ = error;
    acceptEvent_.Set();
}

// connectDone_ is set last, so whoever sees it set finds the outcome already in connected_ and
// error_.
void H323Socket::OnConnect(std::int32_t error)
{
    error_ = error;
    if (error == 0)
        connected_ = true;
    connectDone_ = true;
}

void H323Socket::OnClose(std::int32_t error)
{
    connected_ = false;
    error_ = error;
    // A reader waiting for more bytes learns at once that none will come.
    closedEvent_.Set();
}

bool H323Socket::Close()
{
    connected_ = false;
    ctl::NetworkChannel::Close();
    closedEvent_.Set();
    return true;
}

// Ends only the sending direction, so the peer can read everything up to the end of the stream,
// then waits up to milliseconds for the peer to close. This socket itself is not closed here.
void H323Socket::FinishSending(std::uint32_t milliseconds)
{
    WaitScope waiting(*this);
    if (!connected_)
        return;
    Shutdown(SHUT_WR);
    // The watch thread keeps taking the peer's bytes into the buffer, and
    // reports the peer's close once they are all taken.
    ctl::MultipleObjectsLock wakers(2);
    wakers.SetObject(0, closedEvent_);
    wakers.SetObject(1, stopEvent_);
    wakers.Wait(false, milliseconds);
}

// closedEvent_ may still be set from an earlier Close and would wake Accept at once, hence the
// reset. For a listener, connected_ means that it is listening.
bool H323Socket::Listen(ctl::SOCKET_INFO& description)
{
    listenPort_ = description.port;
    closedEvent_.Reset();
    try {
        ctl::NetworkChannel::Listen(description);
    } catch (const std::exception& failure) {
        KeepError(failure);
        Close();
        return false;
    }
    error_ = 0;
    connected_ = true;
    return true;
}

// The result is known once connectDone_ is set, by OnConnect or by the failure below. The flags
// are cleared first because the callback may run before the base call returns.
void H323Socket::Connect(ctl::SOCKET_INFO& description)
{
    connected_ = false;
    connectDone_ = false;
    error_ = 0;
    closedEvent_.Reset();
    try {
        ctl::NetworkChannel::Connect(description);
    } catch (const std::exception& failure) {
        KeepError(failure);
        connectDone_ = true;
    }
}

// Waits on the listener but records the result in into.error_, where the caller must look. A stop,
// a close or a timeout gives AcceptFailed; only the accept event lets it go on.
bool H323Socket::Accept(H323Socket& into)
{
    WaitScope waiting(*this);
    if (!connected_) {
        into.error_ = AcceptFailed;
        return false;
    }
    ctl::MultipleObjectsLock wakers(3);
    wakers.SetObject(0, acceptEvent_);
    wakers.SetObject(1, stopEvent_);
    wakers.SetObject(2, closedEvent_);
    if (wakers.Wait(false, timeout_.load()) != ctl::WaitObject0 || !connected_) {
        into.error_ = AcceptFailed;
        return false;
    }
    into.closedEvent_.Reset();
    // Connected before the accepted socket is watched: a caller that closes at
    // once is seen closed, not taken for connected after its close came.
    into.connected_ = true;
    if (!ctl::NetworkChannel::Accept(into)) {
        into.connected_ = false;
        into.error_ = AcceptFailed;
        return false;
    }
    into.error_ = error_.load();
    return into.error_ == 0;
}

// Takes n bytes or none. With 3 bytes buffered and 4 asked for, the event is reset and the 3 bytes
// stay for a later call.
bool H323Socket::TakeBuffered(void* output, std::uint32_t n)
{
    ctl::ScopedLock guard(bufferLock_);
    if (buffer_.size < n) {
        // The next arrival sets it again; until then a wait really waits.
        dataEvent_.Reset();
        return false;
    }
    if (n > 0)
        std::memcpy(output, buffer_.data, n);
    buffer_.Erase(0, n);
    if (buffer_.size == 0)
        dataEvent_.Reset();
    received_ = static_cast<std::int32_t>(n);
    return true;
}

// Fills output with exactly n bytes, or returns false and takes none from the buffer. readLock_ is
// held during the whole wait, so that two readers cannot split the stream between them.
bool H323Socket::Read(void* output, std::uint32_t n)
{
    WaitScope waiting(*this);
    ctl::ScopedLock reading(readLock_);
    if (n == 0)
        return true;
    if (!connected_) {
        ctl::ScopedLock guard(bufferLock_);
        if (buffer_.size < n)
            return false;
    }
    ctl::MultipleObjectsLock wakers(3);
    wakers.SetObject(0, dataEvent_);
    wakers.SetObject(1, stopEvent_);
    wakers.SetObject(2, closedEvent_);
    const std::uint32_t limit = timeout_.load();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Bytes that arrived before the socket closed are still handed out.
        if (TakeBuffered(output, n))
            return true;
        if (!connected_) {
            error_ = NotConnected;
            return false;
        }
        std::uint32_t left = ctl::Infinite;
        if (limit != ctl::Infinite) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            // The limit covers the entire call, not each wait: with 5000 ms allowed and 1200 ms
            // spent, the next wait gets 3800 ms. A trickle of too few bytes cannot extend it.
            left = spent >= limit ? 0 : limit - static_cast<std::uint32_t>(spent);
        }
        const std::uint32_t woken = wakers.Wait(false, left);
        if (woken == ctl::WaitObject0 + DataIndex || woken == ctl::WaitObject0 + ClosedIndex)
            continue;
        // Reached on a timeout or the stop event. Bytes may have come in since the last try, so
        // the buffer is checked once more.
        if (TakeBuffered(output, n))
            return true;
        error_ = TimedOut;
        return false;
    }
}

std::uint8_t H323Socket::ReadChar()
{
    std::uint8_t byte = 0xFF;
    return Read(&byte, 1) ? byte : 0xFF;
}

bool H323Socket::Write(const void* bytes, std::uint32_t length)
{
    std::lock_guard writing(writeLock_);
    const std::uint64_t order = wireTap.load() ? NextWireOrder() : 0;
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::uint32_t left = length;
    try {
        while (left > 0) {
            const std::int32_t sent = Send(next, left, &socketEvent);
            if (sent <= 0) {
                if (error_ == 0)
                    error_ = NotConnected;
                break;
            }
            next += sent;
            left -= static_cast<std::uint32_t>(sent);
        }
    } catch (const std::exception& failure) {
        KeepError(failure);
    }
    if (left == 0) {
        Tap(order, bytes, length, nullptr, false);
        return true;
    }
    // If 60 of 100 bytes went out, the peer would read anything sent later as the rest of that
    // message, so the stream is closed. If nothing went out, it stays open.
    if (left != length)
        Close();
    return false;
}

bool H323Socket::WriteTo(const void* bytes, std::uint32_t length, const sockaddr_in& peer)
{
    std::lock_guard writing(writeLock_);
    return WriteToLocked(bytes, length, peer);
}

// Returns how many datagrams went out, counted from the front, and stops at the first that fails.
// Of 5 with an empty third, two go together, the third is refused by WriteToLocked, and the result
// is 2.
std::size_t H323Socket::WriteManyTo(const Datagram* datagrams, std::size_t count, const sockaddr_in& peer)
{
    constexpr std::size_t MostAtOnce = 16;
    std::lock_guard writing(writeLock_);
    auto* const system = dynamic_cast<ctl::Socket*>(socket.get());
    std::size_t sent = 0;
    while (sent < count) {
        const std::size_t now = std::min(count - sent, MostAtOnce);
        const int fd = system ? system->handle.load() : -1;
        int taken = -1;
        std::uint64_t orders[MostAtOnce] = {};
        if (fd >= 0 && now > 1) {
            iovec parts[MostAtOnce];
            mmsghdr headers[MostAtOnce];
            for (std::size_t i = 0; i < now; ++i) {
                const Datagram& datagram = datagrams[sent + i];
                // An empty datagram goes the single way, which refuses it.
                if (datagram.length == 0 || !datagram.bytes) {
                    if (i == 0)
                        break;
                    taken = static_cast<int>(i);
                    break;
                }
                parts[i] = {const_cast<void*>(datagram.bytes), datagram.length};
                headers[i] = {};
                headers[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&peer);
                headers[i].msg_hdr.msg_namelen = sizeof peer;
                headers[i].msg_hdr.msg_iov = &parts[i];
                headers[i].msg_hdr.msg_iovlen = 1;
                orders[i] = wireTap.load() ? NextWireOrder() : 0;
                taken = static_cast<int>(i + 1);
            }
            if (taken > 0) {
                do {
                    taken = ::sendmmsg(fd, headers, static_cast<unsigned>(taken), MSG_DONTWAIT | MSG_NOSIGNAL);
                } while (taken < 0 && errno == EINTR);
            }
        }
        if (taken <= 0) {
            // A full socket buffer, a failure or a single datagram: the next one
            // goes the ordinary way, which waits for room and keeps the error.
            if (!WriteToLocked(datagrams[sent].bytes, datagrams[sent].length, peer))
                return sent;
            ++sent;
            continue;
        }
        // The system may take fewer than offered. The others get new order numbers in the next
        // round, so the numbers can have gaps.
        for (int i = 0; i < taken; ++i)
            Tap(orders[i], datagrams[sent + i].bytes, datagrams[sent + i].length, &peer, true);
        sent += static_cast<std::size_t>(taken);
    }
    return sent;
}

// The caller must hold writeLock_. A datagram counts as sent only if all its bytes were accepted,
// and an empty one never does.
bool H323Socket::WriteToLocked(const void* bytes, std::uint32_t length, const sockaddr_in& peer)
{
    const std::uint64_t order = wireTap.load() ? NextWireOrder() : 0;
    std::int32_t sent = 0;
    try {
        sent = SendTo(bytes, length, &socketEvent, &peer);
    } catch (const std::exception& failure) {
        KeepError(failure);
        return false;
    }
    if (sent != static_cast<std::int32_t>(length) || length == 0)
        return false;
    Tap(order, bytes, length, &peer, true);
    return true;
}

// Runs on the sending thread with writeLock_ held, so a slow OnSend delays the next write. For a
// stream, peer is null and the system supplies the remote address.
void H323Socket::Tap(std::uint64_t order, const void* bytes, std::uint32_t length, const sockaddr_in* peer,
                     bool datagram) const
{
    WireTap* tap = wireTap.load();
    if (!tap)
        return;
    sockaddr_in local{};
    sockaddr_in remote{};
    LocalSocketAddress(local);
    if (peer)
        remote = *peer;
    else
        PeerSocketAddress(remote);
    tap->OnSend(order, bytes, length, local, remote, datagram);
}

const ctl::SOCKET_INFO* H323Socket::GetSocketInfo() const
{
    return dynamic_cast<const ctl::SOCKET_INFO*>(description.get());
}

std::uint32_t H323Socket::GetLocalPort() const
{
    const ctl::SOCKET_INFO* info = GetSocketInfo();
    return info ? info->localPort : 0;
}

bool H323Socket::LocalSocketAddress(sockaddr_in& address) const
{
    const int handle = Handle();
    socklen_t length = sizeof address;
    return handle >= 0 && ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET;
}

bool H323Socket::PeerSocketAddress(sockaddr_in& address) const
{
    const int handle = Handle();
    socklen_t length = sizeof address;
    return handle >= 0 && ::getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET;
}

H323UDPSocket::H323UDPSocket() = default;

H323UDPSocket::~H323UDPSocket()
{
    Close();
}

bool H323UDPSocket::Close()
{
    // Cleared before the descriptor is closed, since the system may hand out the same number again
    // for another file.
    directFd_ = -1;
    return H323Socket::Close();
}

// Only signals. The datagram stays in the system socket until ReadFrom, which keeps its boundary
// and its sender.
void H323UDPSocket::OnReceive(std::int32_t)
{
    ctl::ScopedLock guard(bufferLock_);
    dataEvent_.Set();
}

struct H323UDPSocket::Batch {
    // Room for an RTP packet of the largest payload the stack takes, and more.
    static constexpr std::size_t SlotSize = 4096;
    std::uint8_t area[BatchSize][SlotSize];
    sockaddr_in peers[BatchSize];
    iovec parts[BatchSize];
    mmsghdr headers[BatchSize];
    unsigned count = 0;
    unsigned next = 0;
    // The last receive took fewer than it could: the socket had no more then,
    // so the reader waits for readiness before it asks again.
    bool exhausted = false;
};

int H323UDPSocket::TakeOverReading()
{
    auto* const system = dynamic_cast<ctl::Socket*>(socket.get());
    const int fd = system ? system->TakeOverReading() : -1;
    directFd_ = fd;
    return fd;
}

// The descriptor no longer shows as readable for datagrams already moved into the batch, so a
// polling reader must ask here before it goes to sleep.
bool H323UDPSocket::HasBatched()
{
    std::lock_guard guard(batchLock_);
    return batch_ && batch_->next < batch_->count;
}

// Hands out one datagram per call and refills an empty batch. After a short batch of 3, three
// calls succeed, the fourth returns false without a system call and clears exhausted, and the
// fifth asks the system again.
bool H323UDPSocket::TakeBatched(int fd, void* buffer, std::uint32_t capacity, sockaddr_in& peer, std::int32_t& count)
{
    std::lock_guard guard(batchLock_);
    if (!batch_)
        batch_ = std::make_unique<Batch>();
    Batch& batch = *batch_;
    if (batch.next == batch.count) {
        batch.next = batch.count = 0;
        if (batch.exhausted) {
            batch.exhausted = false;
            return false;
        }
        // Set up anew for each refill, because recvmmsg writes the name length and flags back into
        // the headers.
        for (unsigned i = 0; i < BatchSize; ++i) {
            batch.parts[i] = {batch.area[i], Batch::SlotSize};
            batch.headers[i] = {};
            batch.headers[i].msg_hdr.msg_name = &batch.peers[i];
            batch.headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            batch.headers[i].msg_hdr.msg_iov = &batch.parts[i];
            batch.headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = ::recvmmsg(fd, batch.headers, BatchSize, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return false;
        batch.count = static_cast<unsigned>(got);
        batch.exhausted = batch.count < BatchSize;
    }
    const unsigned at = batch.next++;
    // A datagram longer than the buffer is cut, as a receive into it would cut it.
    const std::uint32_t length = std::min<std::uint32_t>(batch.headers[at].msg_len, capacity);
    std::memcpy(buffer, batch.area[at], length);
    peer = batch.peers[at];
    count = static_cast<std::int32_t>(length);
    return true;
}

// On success address holds the four IPv4 bytes in network order and port is in host order. On
// false, whether from an error or an empty socket, both are unchanged.
bool H323UDPSocket::ReadFrom(void* buffer, std::uint32_t capacity, ctl::MemoryBuffer& address, std::uint32_t& port,
                             Reading reading)
{
    {
        ctl::ScopedLock guard(bufferLock_);
        // Reset before the receive and not after it: a datagram that arrives in between sets the
        // event again and is not missed.
        dataEvent_.Reset();
    }
    sockaddr_in peer{};
    std::int32_t count = 0;
    // A reader that polls the descriptor itself takes the datagrams in batches.
    if (const int fd = directFd_.load(); fd >= 0 && reading == Reading::Draining) {
        if (!TakeBatched(fd, buffer, capacity, peer, count))
            count = 0;
    } else {
        try {
            auto* const system = reading == Reading::Draining ? dynamic_cast<ctl::Socket*>(socket.get()) : nullptr;
            bool again = false;
            count = system ? system->Drain(buffer, capacity, &peer, again)
                           : ReceiveFrom(buffer, capacity, &socketEvent, &peer);
        } catch (const std::exception& failure) {
            KeepError(failure);
            return false;
        }
    }
    received_ = count;
    if (count <= 0)
        return false;
    address.size = 0;
    address.Append(&peer.sin_addr.s_addr, 4);
    port = ntohs(peer.sin_port);
    return true;
}

}  // namespace h323
