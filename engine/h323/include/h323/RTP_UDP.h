#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ctl/Event.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "h323/H323Socket.h"
#include "h323/RTP_Session.h"

namespace rtp {

// An RTP session on two UDP sockets of this computer: RTP on an even data port,
// RTCP on the next one. The remote addresses come from the H.245 exchange and
// from the first datagram received.
//
// One thread reads (ReadData); other threads write, close and destroy. The
// destructor wakes a reader still waiting and returns only once it has left.
class RTP_UDP : public RTP_Session {
public:
    // The receive buffer asked for the data socket: a video stream at 50
    // packets a millisecond fills the kernel's default of about 200 KB within a
    // few milliseconds, so a reader held up that long by a busy machine would
    // lose packets; with this size it catches up instead. The kernel caps it
    // at its net.core.rmem_max.
    static constexpr int DataReceiveBufferBytes = 1 << 20;

    explicit RTP_UDP(std::uint32_t sessionID);
    ~RTP_UDP() override;

    // Binds the first free pair from base (made even) up to the maximum; the
    // address is 4 octets in network order. False when no pair is free.
    bool Open(const ctl::MemoryBuffer& address, std::uint32_t portBase, std::uint32_t portMaximum,
              std::int32_t typeOfService);

    // The next accepted data frame, serving control packets on the way; false
    // once reading is shut down, the session is destroyed or the socket fails.
    bool ReadData(RTPFrame& frame) override;
    // ReadData that also ends once the reader's stop event is set; the stop
    // belongs to that reader alone, the session stays open for the next one.
    bool ReadDataUntil(RTPFrame& frame, ctl::Event& stop, RTP_ReadPause* pause = nullptr) override;
    bool MoreDataWaiting() override { return dataSocket_.HasBatched(); }
    // reading: the reader stops; otherwise the next write fails.
    void Close(bool reading) override;
    bool WriteData(RTPFrame& frame) override;
    // Numbers every frame as WriteData does and sends them with as few system
    // calls as the socket allows.
    bool WriteDataBatch(RTPFrame* const* frames, std::size_t count) override;
    bool WriteControl(RTCPFrame& frame) override;

    // Records the peer's address and one of its ports (the other one follows
    // when still unknown); true when address and port are both known.
    bool SetRemoteSocketInfo(const ctl::MemoryBuffer& address, std::uint32_t port, bool isDataPort);
    ctl::MemoryBuffer GetRemoteAddress() const;

    const ctl::MemoryBuffer& GetLocalAddress() const { return localAddress_; }
    std::uint32_t GetLocalDataPort() const { return localDataPort_; }
    std::uint32_t GetLocalControlPort() const { return localControlPort_; }
    std::uint32_t GetRemoteDataPort() const { return remoteDataPort_.load(); }
    std::uint32_t GetRemoteControlPort() const { return remoteControlPort_.load(); }

private:
    bool Read(RTPFrame& frame, ctl::Event* stop, RTP_ReadPause* pause);
    PacketStatus ReadDataOrControlPDU(h323::H323UDPSocket& socket, std::uint8_t* buffer, std::uint32_t capacity,
                                      std::uint32_t& size, const char* name,
                                      h323::H323UDPSocket::Reading reading = h323::H323UDPSocket::Reading::Once);
    PacketStatus ReadDataPDU(RTPFrame& frame);
    PacketStatus ReadControlPDU();
    bool SendTo(h323::H323UDPSocket& socket, const void* bytes, std::uint32_t length, std::uint32_t port);
    // The peer's address with the port.
    sockaddr_in RemotePeer(std::uint32_t port) const;

    ctl::MemoryBuffer localAddress_;
    std::uint32_t localDataPort_ = 0;
    std::uint32_t localControlPort_ = 0;
    // Written by the H.245 thread, read by the writers.
    mutable std::mutex remoteLock_;
    ctl::MemoryBuffer remoteAddress_;
    std::atomic<std::uint32_t> remoteDataPort_{0};
    std::atomic<std::uint32_t> remoteControlPort_{0};
    // Only the reader uses it.
    ctl::MemoryBuffer remoteTransmitAddress_;
    std::atomic<bool> shutdownWrite_{false};
    h323::H323UDPSocket dataSocket_;
    h323::H323UDPSocket controlSocket_;

    // Guards the read shutdown with its wake-up and counts the threads inside
    // ReadData, for the destructor.
    std::mutex readerLock_;
    std::condition_variable readerLeft_;
    bool shutdownRead_ = false;
    bool destroying_ = false;
    ctl::Event wakeEvent_{false, true};
    int readers_ = 0;
    // Set while the last read of the data socket took a datagram: the reader
    // (this one or the next) reads it again before it waits, until a read takes
    // nothing, for the socket layer reports no more datagrams until then.
    std::atomic<bool> dataDraining_{false};
    // The sockets' descriptors, which the reader polls itself together with
    // its events; -1 when the socket layer reports the datagrams.
    std::atomic<int> dataFd_{-1};
    std::atomic<int> controlFd_{-1};
};

}  // namespace rtp
