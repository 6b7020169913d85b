#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/MultipleObjectsLock.h"
#include "ctl/NetworkChannel.h"
#include "ctl/SOCKET_INFO.h"

namespace h323 {

// The completion event every send and receive of the stack's sockets hands to
// the socket layer.
extern ctl::Event socketEvent;

// The call stack's socket: a foundation channel whose notifications fill a
// receive buffer that one reader at a time drains with blocking, time-limited
// reads. Failures are never thrown: they leave a socket error number
// (ctl::SocketErrorCode, or -1 for an unexpected failure) in Error().
//
// Every wait of the socket (reads, accepts) also ends when the socket is closed
// or destroyed; the destructor returns only once no thread waits in it any
// more, so that it may be deleted by the thread that closed it.
class H323Socket : public ctl::NetworkChannel {
public:
    // Error numbers the socket sets itself.
    static constexpr std::int32_t NotConnected = 10057;
    static constexpr std::int32_t TimedOut = 10060;
    static constexpr std::int32_t AcceptFailed = 10013;

    H323Socket();
    ~H323Socket() override;

    void OnReceive(std::int32_t error) override;
    void OnAccept(std::int32_t error) override;
    void OnConnect(std::int32_t error) override;
    void OnClose(std::int32_t error) override;

    // Marks the socket closed, closes the foundation's socket and wakes every
    // wait of this socket. May be called more than once.
    virtual bool Close();
    virtual bool IsOpen() const { return connected_.load(); }
    // Ends this side's sending and waits, up to the given time, for the peer to
    // close its own side, taking what it still sends meanwhile; the socket
    // itself stays to be closed. Closing at once while the peer's bytes are
    // still arriving answers them with a reset, and the peer's next write then
    // fails before it has read what was sent to it last.
    void FinishSending(std::uint32_t milliseconds);

    // Binds (and for a stream socket listens) as the description says; false,
    // with the error kept and the socket closed, when it cannot.
    bool Listen(ctl::SOCKET_INFO& description);
    // Starts connecting; the outcome arrives as OnConnect (IsOpen, Error).
    void Connect(ctl::SOCKET_INFO& description);
    // True once the outcome of the last Connect has been reported.
    bool ConnectReported() const { return connectDone_.load(); }
    // Waits up to the time-out for an incoming connection and accepts it into
    // the other socket, which takes over this socket's error; false (the other
    // socket's error 10013) when none came, or this socket is not listening or
    // was closed meanwhile.
    bool Accept(H323Socket& into);

    // The next received byte; 0xFF on failure.
    std::uint8_t ReadChar();
    // Exactly n received bytes, waiting until they have all arrived or the
    // time-out has run out; false on failure (the bytes stay buffered).
    bool Read(void* output, std::uint32_t n);
    // Sends every byte or fails; concurrent writers never interleave. A send
    // that fails after part of the bytes left closes the socket, so that the
    // peer never takes the rest of the stream for a frame.
    bool Write(const void* bytes, std::uint32_t length);
    // One datagram to the IPv4 address.
    bool WriteTo(const void* bytes, std::uint32_t length, const sockaddr_in& peer);
    // Several datagrams to the IPv4 address, in order, as WriteTo would send
    // them one by one but with one system call for up to 16 of them; the
    // number sent before the first that failed.
    struct Datagram {
        const void* bytes;
        std::uint32_t length;
    };
    std::size_t WriteManyTo(const Datagram* datagrams, std::size_t count, const sockaddr_in& peer);

    // The description the foundation keeps for the channel; null without one.
    const ctl::SOCKET_INFO* GetSocketInfo() const;
    std::uint32_t GetLocalPort() const;
    // The socket's own bound address and its peer's, from the system.
    bool LocalSocketAddress(sockaddr_in& address) const;
    bool PeerSocketAddress(sockaddr_in& address) const;

    std::int32_t Error() const { return error_.load(); }
    void SetError(std::int32_t error) { error_ = error; }
    std::uint32_t ReadTimeout() const { return timeout_.load(); }
    void SetReadTimeout(std::uint32_t milliseconds) { timeout_ = milliseconds; }
    // Bytes of the last read.
    std::int32_t Received() const { return received_.load(); }

protected:
    // The description's port, as Listen was given it.
    std::uint32_t listenPort_ = 0;
    std::atomic<std::int32_t> error_{0};
    std::atomic<bool> connected_{false};
    std::atomic<std::uint32_t> timeout_{0xFFFFFFFF};
    std::atomic<std::int32_t> received_{0};
    std::atomic<bool> connectDone_{false};

    ctl::Event dataEvent_{false, true};
    ctl::Event acceptEvent_{false, false};
    ctl::Event stopEvent_{false, true};
    ctl::Event closedEvent_{false, true};
    // Guards the receive buffer and the data event.
    ctl::CriticalSection bufferLock_;
    ctl::CriticalSection readLock_;
    std::mutex writeLock_;
    ctl::MemoryBuffer buffer_;

    // Counts the threads waiting inside the socket, for the destructor.
    class WaitScope;
    std::mutex waitersLock_;
    std::condition_variable waitersGone_;
    int waiters_ = 0;

    // Hands a successful send to the wire tap, when one is set.
    void Tap(std::uint64_t order, const void* bytes, std::uint32_t length, const sockaddr_in* peer, bool datagram) const;
    // Keeps the error number a foundation exception carries.
    void KeepError(const std::exception& failure);

private:
    int Handle() const;
    // WriteTo with the write lock held.
    bool WriteToLocked(const void* bytes, std::uint32_t length, const sockaddr_in& peer);
    bool TakeBuffered(void* output, std::uint32_t n);
};

// The stack's UDP socket: each notification only marks a datagram as waiting;
// ReadFrom takes it straight into the caller's buffer.
class H323UDPSocket : public H323Socket {
public:
    H323UDPSocket();
    ~H323UDPSocket() override;

    void OnReceive(std::int32_t error) override;
    // Also ends the reading taken over.
    bool Close() override;

    // How a reader goes on after a datagram: it waits for the data event again
    // (Once), or it reads again at once until a read takes nothing (Draining),
    // which spares the socket layer a read event per datagram while they come
    // in faster than they are read.
    enum class Reading { Once, Draining };

    // One datagram into the buffer; the sender's IPv4 address (4 octets, network
    // order) and port. False when nothing was read.
    bool ReadFrom(void* buffer, std::uint32_t capacity, ctl::MemoryBuffer& address, std::uint32_t& port,
                  Reading reading = Reading::Once);
    // The data event, which a session waits on together with others.
    ctl::Event& DataEvent() { return dataEvent_; }
    // With reading taken over, a draining read takes the datagrams waiting in
    // one system call, up to this many, and hands them out one per read.
    static constexpr unsigned BatchSize = 16;
    // Lets the caller wait for datagrams on the descriptor itself instead of
    // the socket layer reporting them through the data event, until the socket
    // is closed: the descriptor to poll, -1 when the socket has none of its own
    // (the data event goes on as before). The caller stops polling it before
    // the socket is closed.
    int TakeOverReading();
    // Whether datagrams of the last batch wait to be handed out: the reader
    // reads on before it polls the descriptor again.
    bool HasBatched();

private:
    // The datagrams of the last batch receive not yet handed out.
    struct Batch;
    // One datagram of the batch into the buffer; false when it holds none and
    // the descriptor had no more either.
    bool TakeBatched(int fd, void* buffer, std::uint32_t capacity, sockaddr_in& peer, std::int32_t& count);

    std::mutex batchLock_;
    std::unique_ptr<Batch> batch_;
    // Set by TakeOverReading.
    std::atomic<int> directFd_{-1};
};

}  // namespace h323
