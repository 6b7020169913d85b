// The RTP session's per-frame work on each side, as a multiple of copying the
// frame: SendReceiveStatus numbering a frame about to be sent (with the SR built
// every 100 frames) and OnReceiveData checking and counting a received one (with
// the RR every 100 frames), for 24- and 1200-byte payloads. On loopback UDP,
// the session over its sockets as a multiple of plain sockets moving the same
// datagrams: WriteData against a sendto, and one turn of the receive loop
// (ReadData of a datagram just sent) against a sendto and a recvfrom.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RtpBenchBaseline.h"
#include "h323/RTP_Session.h"
#include "h323/RTP_UDP.h"

namespace {

class BenchSession : public rtp::RTP_Session {
public:
    BenchSession() : rtp::RTP_Session(1) {}
    bool ReadData(rtp::RTPFrame&) override { return false; }
    void Close(bool) override {}
    bool WriteData(rtp::RTPFrame& frame) override { return SendReceiveStatus(frame) == rtp::PacketProcess; }
    bool WriteControl(rtp::RTCPFrame& frame) override { return frame.capacity != 0; }
};

// The frame's packet copied into another frame's block, as a relay would.
struct FrameCopy {
    explicit FrameCopy(const rtp::RTPFrame& from) : from(from) { to.Allocate(from.payloadSize); }
    void operator()()
    {
        std::memcpy(to.bytes, from.bytes, from.PacketSize());
        benchmark::DoNotOptimize(to.bytes);
        benchmark::ClobberMemory();
    }
    const rtp::RTPFrame& from;
    rtp::RTPFrame to;
};

void SendReceiveStatusPerFrame(benchmark::State& state)
{
    BenchSession session;
    rtp::RTPFrame frame;
    frame.Allocate(static_cast<std::uint32_t>(state.range(0)));
    FrameCopy copy(frame);
    RunAgainstBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(session.SendReceiveStatus(frame));
            benchmark::ClobberMemory();
        },
        [&] { copy(); });
}

void OnReceiveDataPerFrame(benchmark::State& state)
{
    BenchSession session;
    rtp::RTPFrame frame;
    frame.Allocate(static_cast<std::uint32_t>(state.range(0)));
    frame.SetSyncSource(0x4242);
    FrameCopy copy(frame);
    std::uint16_t sequence = 0;
    RunAgainstBaseline(
        state,
        [&] {
            frame.SetSequenceNumber(sequence++);
            benchmark::DoNotOptimize(session.OnReceiveData(frame));
            benchmark::ClobberMemory();
        },
        [&] { copy(); });
}

// A plain UDP socket on 127.0.0.1 (any free port).
class PlainSocket {
public:
    PlainSocket()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = Loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~PlainSocket() { ::close(fd_); }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;

    static sockaddr_in Loopback(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    void SendTo(std::uint16_t port, const void* bytes, std::size_t length) const
    {
        const sockaddr_in target = Loopback(port);
        ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    void Receive(void* bytes, std::size_t capacity) const
    {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ::recvfrom(fd_, bytes, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
    }
    // Takes whatever is waiting, without blocking.
    void Drain() const
    {
        char block[2048];
        while (::recv(fd_, block, sizeof block, MSG_DONTWAIT) > 0) {
        }
    }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

const ctl::MemoryBuffer LoopbackIP("\x7F\x00\x00\x01", 4);

// The session's RTP port pair below the range of ephemeral ports.
bool OpenOnLoopback(rtp::RTP_UDP& session)
{
    return session.Open(LoopbackIP, 23000, 24000, 0xB0);
}

void WriteDataOnLoopback(benchmark::State& state)
{
    rtp::RTP_UDP session(1);
    PlainSocket receiver;
    PlainSocket plain;
    if (!OpenOnLoopback(session)) {
        state.SkipWithError("no free RTP port pair");
        return;
    }
    session.SetRemoteSocketInfo(LoopbackIP, receiver.Port(), true);
    rtp::RTPFrame frame;
    frame.Allocate(static_cast<std::uint32_t>(state.range(0)));
    std::uint32_t sent = 0;
    // The receiver is emptied every few datagrams so that none is dropped.
    RunAgainstBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(session.WriteData(frame));
            if (++sent % 32 == 0)
                receiver.Drain();
        },
        [&] {
            plain.SendTo(receiver.Port(), frame.bytes, frame.PacketSize());
            if (++sent % 32 == 0)
                receiver.Drain();
        });
    receiver.Drain();
}

void ReceiveLoopOnLoopback(benchmark::State& state)
{
    rtp::RTP_UDP session(1);
    PlainSocket sender;
    PlainSocket plain;
    if (!OpenOnLoopback(session)) {
        state.SkipWithError("no free RTP port pair");
        return;
    }
    // Receiver reports go to the sender's next port.
    session.SetRemoteSocketInfo(LoopbackIP, sender.Port(), true);
    const auto dataPort = static_cast<std::uint16_t>(session.GetLocalDataPort());
    rtp::RTPFrame packet;
    packet.Allocate(static_cast<std::uint32_t>(state.range(0)));
    packet.SetSyncSource(0x4242);
    rtp::RTPFrame frame;
    frame.Allocate(2048);
    std::vector<std::uint8_t> block(2060);
    std::uint16_t sequence = 0;
    RunAgainstBaseline(
        state,
        [&] {
            packet.SetSequenceNumber(sequence++);
            sender.SendTo(dataPort, packet.bytes, packet.PacketSize());
            benchmark::DoNotOptimize(session.ReadData(frame));
        },
        [&] {
            sender.SendTo(plain.Port(), packet.bytes, packet.PacketSize());
            plain.Receive(block.data(), block.size());
        });
}

}  // namespace

BENCHMARK(SendReceiveStatusPerFrame)->Arg(24)->Arg(1200);
BENCHMARK(OnReceiveDataPerFrame)->Arg(24)->Arg(1200);
BENCHMARK(WriteDataOnLoopback)->Arg(24)->Arg(1200);
BENCHMARK(ReceiveLoopOnLoopback)->Arg(24)->Arg(1200);
