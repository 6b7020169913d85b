// The jitter buffer's cost per frame, Insert and the ReadData that takes it out
// again, as a multiple of a plain queue of frames doing the same, for delays of
// 100 and 400 timestamp units with arrivals in order and shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "RtpBenchBaseline.h"
#include "h323/RTP_JitterBuffer.h"

namespace {

constexpr std::uint32_t Step = 40;  // timestamp units between frames

void SetTimestamp(rtp::RTPFrame& frame, std::uint32_t timestamp)
{
    frame.bytes[4] = static_cast<std::uint8_t>(timestamp >> 24);
    frame.bytes[5] = static_cast<std::uint8_t>(timestamp >> 16);
    frame.bytes[6] = static_cast<std::uint8_t>(timestamp >> 8);
    frame.bytes[7] = static_cast<std::uint8_t>(timestamp);
}

std::vector<std::unique_ptr<rtp::RTPFrame>> Frames(std::size_t count, bool shuffled)
{
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    if (shuffled) {
        // Each frame moves at most a few places, as on a real network.
        std::mt19937 random(3);
        for (std::size_t i = 0; i + 3 < count; i += 4)
            std::shuffle(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(i + 4),
                         random);
    }
    std::vector<std::unique_ptr<rtp::RTPFrame>> frames;
    for (std::uint32_t n : order) {
        auto frame = std::make_unique<rtp::RTPFrame>();
        frame->Allocate(160);
        SetTimestamp(*frame, n * Step);
        frames.push_back(std::move(frame));
    }
    return frames;
}

void InsertAndReadPerFrame(benchmark::State& state)
{
    const auto delay = static_cast<std::uint32_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const auto frames = Frames(4096, shuffled);
    rtp::RTP_JitterBuffer buffer(delay);
    rtp::RTPFrame out;
    out.Allocate(2048);
    std::size_t next = 0;
    std::uint32_t newest = 0;
    std::vector<std::uint32_t> original;
    for (const auto& frame : frames)
        original.push_back(frame->Timestamp());

    std::deque<rtp::RTPFrame*> queue;
    std::vector<std::unique_ptr<rtp::RTPFrame>> pool;
    for (int i = 0; i < 16; ++i) {
        pool.push_back(std::make_unique<rtp::RTPFrame>());
        pool.back()->Allocate(2048);
    }
    std::size_t queued = 0;
    rtp::RTPFrame queueOut;
    queueOut.Allocate(2048);
    RunAgainstBaseline(
        state,
        [&] {
            // Both sides copy each frame in and out once. Each pass over the
            // frames goes on where the last one's timestamps ended.
            rtp::RTPFrame& frame = *frames[next % frames.size()];
            const std::uint32_t timestamp =
                static_cast<std::uint32_t>((next / frames.size()) * frames.size() * Step) + original[next % frames.size()];
            SetTimestamp(frame, timestamp);
            newest = std::max(newest, timestamp);
            buffer.Insert(frame);
            buffer.ReadData(newest, out);
            benchmark::DoNotOptimize(out.payloadSize);
            ++next;
        },
        [&] {
            const rtp::RTPFrame& frame = *frames[queued % frames.size()];
            rtp::RTPFrame* slot = pool[queued % pool.size()].get();
            std::memcpy(slot->bytes, frame.bytes, frame.PacketSize());
            slot->payloadSize = frame.payloadSize;
            queue.push_back(slot);
            rtp::RTPFrame* first = queue.front();
            queue.pop_front();
            std::memcpy(queueOut.bytes, first->bytes, first->PacketSize());
            queueOut.payloadSize = first->payloadSize;
            benchmark::DoNotOptimize(queueOut.payloadSize);
            ++queued;
        });
}

}  // namespace

BENCHMARK(InsertAndReadPerFrame)->Args({100, 0})->Args({100, 1})->Args({400, 0})->Args({400, 1});
