// The RTP session's per-frame work on each side, as a multiple of copying the
// frame: SendReceiveStatus numbering a frame about to be sent (with the SR built
// every 100 frames) and OnReceiveData checking and counting a received one (with
// the RR every 100 frames), for 24- and 1200-byte payloads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RtpBenchBaseline.h"
#include "h323/RTP_Session.h"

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

}  // namespace

BENCHMARK(SendReceiveStatusPerFrame)->Arg(24)->Arg(1200);
BENCHMARK(OnReceiveDataPerFrame)->Arg(24)->Arg(1200);
