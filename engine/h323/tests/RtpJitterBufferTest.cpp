/*
 * Drives the jitter buffer by inserting frames and reading them back at chosen timestamps, with no
 * real time passing. The tests cover how the delay fixes the number of frames, the order in which
 * frames leave, and which ones count as too late. The last one goes through a session, which
 * creates and drops its buffer as the size is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "RtpTestSession.h"
#include "TraceSink.h"
#include "h323/RTP_JitterBuffer.h"

namespace h323::testing {
namespace {

// Drops the result of the insertion, so a test that expects a refusal calls the buffer itself. The
// tests leave the sequence number at 0, so timestamps alone decide the order.
void Insert(rtp::RTP_JitterBuffer& buffer, std::uint32_t timestamp, std::uint16_t sequence = 0)
{
    rtp::RTPFrame frame;
    Load(frame, RtpPacket(sequence, timestamp, 1));
    buffer.Insert(frame);
}

TEST(RtpJitterBufferTest, PoolFollowsTheDelay)
{
    TraceSink sink;
    // The expected sizes fit delay / 40 + 1: 100 gives 3 and 200 gives 6, with one more frame in
    // the pool.
    rtp::RTP_JitterBuffer buffer(100);
    EXPECT_EQ(buffer.GetBufferSize(), 3u);
    EXPECT_EQ(buffer.GetPoolSize(), 4u);
    EXPECT_EQ(sink.Count("RTP\tRTP_JitterBuffer::RTP_JitterBuffer - jitter buffer created: size=3, delay=100\r\n"), 1u);

    rtp::RTP_JitterBuffer grown(200);
    // Lowering the delay changes only the delay; the frames already allocated stay.
    grown.SetDelay(40);
    EXPECT_EQ(grown.GetDelay(), 40u);
    EXPECT_EQ(grown.GetBufferSize(), 6u);
    EXPECT_EQ(grown.GetPoolSize(), 7u);

    rtp::RTPFrame frame;
    frame.Allocate(10);
    // Reading an empty buffer succeeds with an empty payload instead of failing.
    EXPECT_TRUE(buffer.ReadData(0, frame));
    EXPECT_EQ(frame.payloadSize, 0u);
    EXPECT_TRUE(buffer.IsPreBuffering());
}

TEST(RtpJitterBufferTest, ShuffledFramesLeaveInTimestampOrder)
{
    rtp::RTP_JitterBuffer buffer(400);
    std::vector<std::uint32_t> timestamps;
    for (std::uint32_t i = 0; i < 8; ++i)
        timestamps.push_back(0xFFFFFF00u + 40 * i);  // across the wrap of the timestamps
    std::vector<std::uint32_t> shuffled = timestamps;
    // The fixed seed repeats the same order on every run of a given standard library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (std::uint32_t timestamp : shuffled)
        Insert(buffer, timestamp);
    std::vector<std::uint32_t> out;
    rtp::RTPFrame frame;
    for (int i = 0; i < 8; ++i) {
        // Eight reads for eight frames leave no slack: one empty read would make the output too
        // short.
        ASSERT_TRUE(buffer.ReadData(timestamps.back(), frame));
        if (frame.payloadSize != 0)
            out.push_back(frame.Timestamp());
    }
    EXPECT_EQ(out, timestamps);
    EXPECT_EQ(buffer.GetPacketsTooLate(), 0u);
}

TEST(RtpJitterBufferTest, LateFramesAreCounted)
{
    TraceSink sink;
    rtp::RTP_JitterBuffer buffer(80);  // three frames and a spare
    for (std::uint32_t t : {0u, 40u, 80u})
        Insert(buffer, t);
    rtp::RTPFrame frame;
    ASSERT_TRUE(buffer.ReadData(80, frame));
    EXPECT_EQ(frame.Timestamp(), 0u);
    // Behind the frame already handed out.
    rtp::RTPFrame late;
    // Its timestamp equals the one just handed out, which is already too late.
    Load(late, RtpPacket(0, 0, 1));
    EXPECT_FALSE(buffer.Insert(late));
    EXPECT_EQ(buffer.GetPacketsTooLate(), 1u);
    // A newest frame far ahead leaves the waiting ones too old.
    Insert(buffer, 400);
    // The frame at 40 still comes out, but 80 lies 320 behind the newest against a delay of 80 and
    // is discarded. The counter adds this to the refused insertion.
    ASSERT_TRUE(buffer.ReadData(400, frame));
    EXPECT_EQ(frame.Timestamp(), 40u);
    EXPECT_EQ(buffer.GetPacketsTooLate(), 2u);
    EXPECT_EQ(sink.Count("RTP\tRTP_JitterBuffer::ReadData - jitter buffer oldest packet (80) too late, throwing away\r\n"),
              1u);
}

TEST(RtpJitterBufferTest, SessionCountsItsBuffersLateFrames)
{
    RtpTestEnvironment environment({1, 1});
    RtpTestSession session;
    EXPECT_EQ(session.GetJitterBuffer(), nullptr);
    session.SetJitterBufferSize(100);
    ASSERT_NE(session.GetJitterBuffer(), nullptr);
    Insert(*session.GetJitterBuffer(), 1000);
    Insert(*session.GetJitterBuffer(), 1100);
    rtp::RTPFrame frame;
    session.GetJitterBuffer()->ReadData(1000, frame);
    Insert(*session.GetJitterBuffer(), 500);
    EXPECT_EQ(session.GetPacketsTooLate(), 1u);
    // A size of 0 removes the buffer, and its count of late frames goes with it.
    session.SetJitterBufferSize(0);
    EXPECT_EQ(session.GetJitterBuffer(), nullptr);
    EXPECT_EQ(session.GetPacketsTooLate(), 0u);
}

}  // namespace
}  // namespace h323::testing
