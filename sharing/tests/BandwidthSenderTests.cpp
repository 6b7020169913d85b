// The sender's shaping: the bandwidth rule, the chunks and periods of the
// shaper under a simulated clock, and the sender thread under a fake clock.

#include <gtest/gtest.h>

#include <numeric>

#include "InterfaceDoubles.h"
#include "glimra/threads/BandwidthRule.h"
#include "glimra/threads/BandwidthShaper.h"

namespace glimra {

namespace {

// One expected result of ShapingForBandwidth: the maximum asked for, then the period, chunk,
// budget and approved rate it must give.
struct RuleCase {
    unsigned long bitsPerSecond;
    std::uint32_t periodMs;
    std::uint32_t chunk;
    std::uint32_t budget;
    unsigned long rate;
};

// The budget is the bytes the rate allows in one period: 64000 bits are 8000 bytes a second, so
// 2000 in 250 ms. From 524288 on, 250 ms would need more than a 16384-byte chunk, so the period
// shrinks instead: 1500000 bits are 187500 bytes a second, which gives 87 ms and 16312 bytes. At
// 31 the budget rounds down to 0 though the rate is kept, and 3000000 is cut to 2621440.
constexpr RuleCase kRuleCases[] = {
    {0, 250, 0, 0, 0},
    {31, 250, 0, 0, 31},
    {64000, 250, 2000, 2000, 64000},
    {256000, 250, 8000, 8000, 256000},
    {524288, 250, 16384, 16384, 524288},
    {1500000, 87, 16384, 16312, 1500000},
    {2621440, 50, 16384, 16384, 2621440},
    {3000000, 50, 16384, 16384, 2621440},
};

TEST(BandwidthRule, MaximumBandwidthGivesPeriodChunkBudgetAndApprovedRate)
{
    for (const auto& c : kRuleCases) {
        SCOPED_TRACE(c.bitsPerSecond);
        Shaping shaping = ShapingForBandwidth(c.bitsPerSecond);
        EXPECT_EQ(shaping.periodMs, c.periodMs);
        EXPECT_EQ(shaping.chunk, c.chunk);
        EXPECT_EQ(shaping.budget, c.budget);
        EXPECT_EQ(shaping.rate, c.rate);
    }
}

// Drives a shaper as the sender thread does, on a simulated clock.
class ShaperRig {
public:
    // The callback stands in for the engine: it copies the bytes, because the pointer is only
    // known to hold during the call, and stamps them with the simulated time.
    ShaperRig()
        : shaper([this](unsigned long handle, const void* data, std::uint32_t length) {
              const auto* bytes = static_cast<const std::uint8_t*>(data);
              sent.push_back({handle, now, {bytes, bytes + length}});
          })
    {
    }

    // Pumps at the current time, so whatever the budget still allows goes out before the clock
    // moves.
    void Append(unsigned long handle, std::uint32_t length, std::uint8_t fill = 0)
    {
        std::vector<std::uint8_t> bytes(length, fill);
        shaper.Append(handle, bytes.data(), length);
        shaper.Pump(now);
    }

    // Lets the time pass in steps of 1 ms, pumping when the shaper asks to.
    void Advance(std::uint64_t ms)
    {
        const std::uint64_t end = now + ms;
        while (now < end) {
            // The clock moves before the shaper is asked, so a chunk due at the end time is still
            // sent within this call.
            ++now;
            if (shaper.WaitTime(now) == 0) shaper.Pump(now);
        }
    }

    std::uint64_t SentBytes() const
    {
        return std::accumulate(sent.begin(), sent.end(), std::uint64_t{0},
                               [](std::uint64_t sum, const Transmission& t) { return sum + t.bytes.size(); });
    }

    // The shaper's callback uses now and sent, so both are declared before it and outlive it.
    std::uint64_t now = 5000;
    std::vector<Transmission> sent;
    BandwidthShaper shaper;
};

TEST(BandwidthShaper, FortyThousandBytesGoOutInThreeChunksOnePeriodApart)
{
    // With no shaping set, the shaper's starting values apply. 40000 bytes split into 16384 +
    // 16384 + 7232, sent at 5000, 5050 and 5100.
    ShaperRig rig;
    rig.Append(7, 40000);
    rig.Advance(200);
    ASSERT_EQ(rig.sent.size(), 3u);
    const std::size_t sizes[] = {16384, 16384, 7232};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.sent[i].bytes.size(), sizes[i]);
        EXPECT_EQ(rig.sent[i].handle, 7u);
        EXPECT_EQ(rig.sent[i].timeMs, 5000 + 50 * i);
    }
}

TEST(BandwidthShaper, SteadyTrafficKeepsFlowingAtTheSetBandwidth)
{
    // 30000 bytes a second, in a piece every 100 ms, under a maximum of
    // 32000 bytes a second: the budget must renew with time although new
    // bytes arrive more often than once a period.
    ShaperRig rig;
    rig.shaper.SetShaping(ShapingForBandwidth(256000));
    std::uint64_t fed = 0;
    for (int i = 0; i < 200; ++i) {
        rig.Append(1, 3000);
        fed += 3000;
        rig.Advance(100);
    }
    // 3000 bytes every 100 ms make 7500 per 250 ms period, under the budget of 8000, so the
    // backlog must not grow past one budget over the 20 seconds.
    EXPECT_LE(rig.shaper.Pending(), 8000u);
    // Nothing is lost or doubled: what was fed is either sent or still pending.
    EXPECT_EQ(rig.SentBytes() + rig.shaper.Pending(), fed);
    // And never faster than allowed: at most one budget per period begun.
    EXPECT_LE(rig.SentBytes(), 8000u * (20000 / 250 + 1));
}

TEST(BandwidthShaper, AfterAPauseThePeriodStartsAgainWithoutABurst)
{
    ShaperRig rig;
    rig.shaper.SetShaping(ShapingForBandwidth(256000));
    rig.Append(1, 8000);
    // Forty periods of 250 ms pass idle. Their unused budgets must not add up, so only 8000 of the
    // next 24000 bytes may leave at 15000.
    rig.Advance(10000);
    rig.Append(1, 24000);
    rig.Advance(10);
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1].bytes.size(), 8000u);
    EXPECT_EQ(rig.sent[1].timeMs, 15000u);
}

TEST(BandwidthShaper, LoweringTheMaximumMidPeriodNeverExceedsTheNewBudget)
{
    ShaperRig rig;
    rig.Append(1, 10000);
    // The starting budget lets all 10000 bytes out at once, which is more than the budget set
    // next.
    EXPECT_EQ(rig.SentBytes(), 10000u);
    rig.shaper.SetShaping(ShapingForBandwidth(256000));  // budget 8000, already passed
    rig.Append(1, 5000);
    // 49 ms stays inside the starting period of 50 ms as well as the new one of 250 ms, so no
    // budget may renew yet.
    rig.Advance(49);
    EXPECT_EQ(rig.SentBytes(), 10000u);
}

TEST(BandwidthShaper, MaximumOfZeroSendsNothingUntilALargerOneArrives)
{
    ShaperRig rig;
    rig.shaper.SetShaping(ShapingForBandwidth(0));
    rig.Append(1, 1000);
    rig.Advance(1000);
    EXPECT_TRUE(rig.sent.empty());
    // With a budget of 0 no passing of time can help, so the wait has no end and a new maximum has
    // to be followed by a pump, as below.
    EXPECT_EQ(rig.shaper.WaitTime(rig.now), ctl::Infinite);
    rig.shaper.SetShaping(ShapingForBandwidth(64000));
    rig.shaper.Pump(rig.now);
    EXPECT_EQ(rig.SentBytes(), 1000u);
}

TEST(BandwidthShaper, EachHandleKeepsItsOwnBytesInOrder)
{
    ShaperRig rig;
    rig.shaper.SetShaping(ShapingForBandwidth(64000));  // 2000-byte chunks
    std::vector<std::uint8_t> two(3000, 0x22), three(3000, 0x33);
    // Appends to the shaper directly, because the rig's Append would pump and let handle 2 send
    // before handle 3 had anything queued.
    rig.shaper.Append(2, two.data(), 3000);
    rig.shaper.Append(3, three.data(), 3000);
    // 6000 bytes at 2000 per 250 ms need three periods, well within this time.
    rig.Advance(2000);
    EXPECT_EQ(rig.SentBytes(), 6000u);
    std::map<unsigned long, std::size_t> perHandle;
    for (const auto& t : rig.sent) {
        for (std::uint8_t b : t.bytes) ASSERT_EQ(b, t.handle == 2 ? 0x22 : 0x33);
        perHandle[t.handle] += t.bytes.size();
    }
    EXPECT_EQ(perHandle[2], 3000u);
    EXPECT_EQ(perHandle[3], 3000u);
    // The handles take turns instead of one waiting for the other's backlog.
    EXPECT_EQ(rig.sent[0].handle, 2u);
    EXPECT_EQ(rig.sent[1].handle, 3u);
}

TEST(BandwidthShaper, AHandlePastItsLimitIsDroppedAndOthersGoOn)
{
    ShaperRig rig;
    rig.shaper.SetShaping(ShapingForBandwidth(0));
    std::vector<std::uint8_t> block(1 << 20);
    // Nothing can leave at a maximum of 0, so blocks of 1 MiB fill handle 4 up to its limit and
    // the single byte further down goes past it.
    for (std::uint32_t i = 0; i < BandwidthShaper::kHandleLimit / block.size(); ++i)
        ASSERT_TRUE(rig.shaper.Append(4, block.data(), static_cast<std::uint32_t>(block.size())));
    ASSERT_TRUE(rig.shaper.Append(5, block.data(), 100));
    EXPECT_FALSE(rig.shaper.Append(4, block.data(), 1));
    EXPECT_TRUE(rig.shaper.Append(4, block.data(), 1));  // dropped without a second report
    // The whole backlog of handle 4 is gone, and the 100 bytes of handle 5 are untouched.
    EXPECT_EQ(rig.shaper.Pending(), 100u);
    rig.shaper.SetShaping(ShapingForBandwidth(64000));
    rig.Advance(1);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0].handle, 5u);
}

// The sender thread, started by the interface, with the fake clock.
class SenderThread : public ::testing::Test {
protected:
    // Declared first because the fixture and the capture are given its address.
    FakeSenderClock clock;
    SharingFixture fixture{&clock};
    TestCapture capture{&clock};

    void SetUp() override
    {
        // The tests begin once the sender thread is there to take their calls.
        capture.Start();
        ASSERT_TRUE(TestCapture::WaitForSender());
    }
    void TearDown() override { capture.Stop(); }
};

TEST_F(SenderThread, SendOfFortyThousandBytesReachesTheEngineInTheShapedPieces)
{
    std::vector<std::uint8_t> bytes(40000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(capture.Send(3, bytes.data(), 40000), 40000);
    // Send returns once the bytes are accepted; the sender thread passes them on later, so the
    // test has to wait before it looks.
    ASSERT_TRUE(capture.WaitForBytes(40000));
    auto sent = capture.Transmissions();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].handle, 3u);
        // The times are compared with the first piece, so the test does not depend on the clock's
        // starting value.
        EXPECT_EQ(sent[i].timeMs, sent[0].timeMs + 50 * i);
        joined.insert(joined.end(), sent[i].bytes.begin(), sent[i].bytes.end());
    }
    EXPECT_EQ(sent[2].bytes.size(), 7232u);
    EXPECT_EQ(joined, bytes);
}

TEST_F(SenderThread, MaximumBandwidthIsApprovedOnTheSenderAndKeptInTheInterface)
{
    capture.SetMaxBandwidth(3000000);
    // The approval comes from the sender thread, so the value is read only after the event has
    // arrived.
    ASSERT_TRUE(capture.events.WaitFor("approved 2621440"));
    EXPECT_EQ(capture.Bandwidth(), 2621440u);
    capture.SetMaxBandwidth(0);
    ASSERT_TRUE(capture.events.WaitFor("approved 0"));
    EXPECT_EQ(capture.Bandwidth(), 0u);
}

TEST_F(SenderThread, NothingIsSentAfterStopOrAfterTheInterfaceClosed)
{
    capture.SetMaxBandwidth(0);  // everything stays in the send buffer
    ASSERT_TRUE(capture.events.WaitFor("approved 0"));
    std::vector<std::uint8_t> bytes(5000);
    capture.Send(1, bytes.data(), 5000);
    capture.Stop();
    capture.Send(1, bytes.data(), 5000);
    // A rate above zero would let the buffered 5000 bytes go if the sender were still working
    // after Stop.
    capture.SetMaxBandwidth(64000);
    EXPECT_EQ(capture.closedCount, 1);
    EXPECT_FALSE(capture.transmittedAfterClose);
    EXPECT_TRUE(capture.Transmissions().empty());
}

}  // namespace

}  // namespace glimra
