// The sharing side's traffic path: the shaper taking and cutting the bytes of
// several viewers, and the receive channel taking arrivals and reads.

#include <benchmark/benchmark.h>

#include <vector>

#include "glimra/interface/ReadingBuffer.h"
#include "glimra/threads/BandwidthRule.h"
#include "glimra/threads/BandwidthShaper.h"

using namespace glimra;

namespace {

// One period of four viewers at the cap: a budget's worth of bytes arrives in
// the pieces the sharer's streams write, spread over the viewers, and goes out.
void ShaperFourViewersPerPeriod(benchmark::State& state)
{
    const auto piece = static_cast<std::uint32_t>(state.range(0));
    const Shaping shaping = ShapingForBandwidth(kMaxApprovedRate);
    std::vector<std::uint8_t> bytes(piece, 0x5a);
    std::uint64_t transmitted = 0;
    BandwidthShaper shaper([&](unsigned long, const void*, std::uint32_t length) { transmitted += length; });
    shaper.SetShaping(shaping);
    std::uint64_t now = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < shaping.budget / piece; ++i) shaper.Append(1 + i % 4, bytes.data(), piece);
        shaper.Pump(now);
        now += shaping.periodMs;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(transmitted));
}
BENCHMARK(ShaperFourViewersPerPeriod)->Arg(512)->Arg(4096);

void ReceiveChannelArrivalAndRead(benchmark::State& state)
{
    const auto piece = static_cast<unsigned long>(state.range(0));
    std::vector<std::uint8_t> bytes(piece, 0x5a), read(8192);
    ReadingBuffer& channels = ReadingBuffer::Instance();
    channels.AddChannel(1);
    for (auto _ : state) {
        channels.Append(1, bytes.data(), piece);
        while (channels.Receive(1, read.data(), read.size(), false) > 0) {
        }
    }
    channels.RemoveChannel(1);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece));
}
BENCHMARK(ReceiveChannelArrivalAndRead)->Arg(1500)->Arg(65536);

}  // namespace
