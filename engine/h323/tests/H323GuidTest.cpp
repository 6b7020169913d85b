/*
 * Checks how identifiers are built from a clock, a clock sequence and a random source, and how the
 * stack's random numbers behave by themselves. The fixture swaps in a settable clock and restarts
 * the sequence, and its tests add a scripted source, so the expected octets can be worked out by
 * hand. Tests outside the fixture run on the clock and source the stack already has. Clock, source
 * and sequence are shared state of the stack, so a test that replaces the clock or source must put
 * it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <cstdio>
#include <utility>

#include "GuidSequence.h"
#include "RandomDraws.h"
#include "TestClock.h"
#include "h323/H323Guid.h"
#include "h323/StackRandom.h"

namespace h323::testing {
namespace {

using Octets = std::array<unsigned, 16>;

Octets OctetsOf(const H323Guid& guid)
{
    Octets octets{};
    EXPECT_EQ(guid.size, 16u);
    // The loop stops at the shorter of the two lengths, so a guid of the wrong size is reported
    // above and is not read past its end.
    for (std::uint32_t i = 0; i < 16 && i < guid.size; ++i)
        octets[i] = guid.data[i];
    return octets;
}

// A random source that repeats a fixed list of numbers.
class FixedRandom : public StackRandom {
public:
    // The list must not be empty, because Next takes a remainder by its size.
    explicit FixedRandom(std::vector<std::uint32_t> numbers) : numbers_(std::move(numbers)) {}
    void Seed(std::uint32_t) override {}
    std::uint32_t Next() override
    {
        // The position moves under the lock, so concurrent draws take separate places in the list.
        // With seven numbers, the eighth draw returns the first again.
        std::lock_guard guard(lock_);
        return numbers_[next_++ % numbers_.size()];
    }

private:
    std::mutex lock_;
    std::vector<std::uint32_t> numbers_;
    std::size_t next_ = 0;
};

// Identifiers made on the test clock with a given random source, the clock
// sequence starting afresh.
class GuidTest : public ::testing::Test {
protected:
    void Use(StackRandom* source)
    {
        SetStackRandom(source);
        // After a restart the next identifier draws its sequence from the new source; otherwise
        // the sequence of the previous case would carry over.
        detail::RestartGuidSequence();
    }
    void SetUp() override
    {
        previousClock_ = SetStackClock(&clock);
        detail::RestartGuidSequence();
    }
    void TearDown() override
    {
        SetStackClock(previousClock_);
        // Sources handed to Use are locals of the test body and are already destroyed here, so the
        // stack must not keep a pointer to one.
        SetStackRandom(nullptr);
    }

    TestClock clock;

private:
    StackClock* previousClock_ = nullptr;
};

TEST_F(GuidTest, OctetsFollowTheTimeTheSequenceAndTheRandomNumbers)
{
    // 2026-12-13 13:07:23.4567891 UTC as a FILETIME; the time stamp T is
    // 0x001930E38033AB4E. A second time stamp with zero octets: 0x001930E300000100.
    constexpr std::uint64_t kTime = 0x01DD8B02E4B9EAD3ULL;
    constexpr std::uint64_t kTimeWithZeros = 134416193347609600ULL;
    // Octets 0 to 7 are T from its lowest octet up, with 0x10 set in octet 7. The first random
    // number gives the sequence: 0x1234 makes 0x92 (0x12 with 0x80 set) and 0x34. The low octets
    // of the next six numbers fill the rest; 0x7F05 becomes 0x85 because octet 10 also gets 0x80.
    // An octet that is still zero after this is written as 0x30.
    const struct {
        std::uint64_t fileTime;
        std::vector<std::uint32_t> random;
        Octets first;
        Octets second;  // made right after, on the unchanged clock
    } cases[] = {
        {kTime,
         {0x1234, 0x7F05, 0x0100, 0x0203, 0x7FFF, 0x0000, 0x0042},
         {0x4E, 0xAB, 0x33, 0x80, 0xE3, 0x30, 0x19, 0x10, 0x92, 0x34, 0x85, 0x30, 0x03, 0xFF, 0x30, 0x42},
         {0x4E, 0xAB, 0x33, 0x80, 0xE3, 0x30, 0x19, 0x10, 0x92, 0x35, 0xB4, 0x05, 0x30, 0x03, 0xFF, 0x30}},
        {kTimeWithZeros,
         {0},
         {0x30, 0x01, 0x30, 0x30, 0xE3, 0x30, 0x19, 0x10, 0x80, 0x30, 0x80, 0x30, 0x30, 0x30, 0x30, 0x30},
         {0x30, 0x01, 0x30, 0x30, 0xE3, 0x30, 0x19, 0x10, 0x80, 0x01, 0x80, 0x30, 0x30, 0x30, 0x30, 0x30}},
        // The sequence crosses a multiple of 256 and stays in its five bits.
        {kTime,
         {0x7FFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
         {0x4E, 0xAB, 0x33, 0x80, 0xE3, 0x30, 0x19, 0x10, 0x9F, 0xFF, 0x81, 0x02, 0x03, 0x04, 0x05, 0x06},
         {0x4E, 0xAB, 0x33, 0x80, 0xE3, 0x30, 0x19, 0x10, 0x80, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.first));
        FixedRandom random(c.random);
        Use(&random);
        clock.SetFileTime(c.fileTime);
        const H323Guid first;
        // On an unchanged clock the sequence goes up by one instead of being drawn, so only six
        // numbers are used, starting where the list wraps: 0x1234 gives 0xB4 in octet 10. In the
        // last case 0x1FFF plus one wraps to 0, written as 0x80, 0x30.
        const H323Guid second;
        EXPECT_EQ(OctetsOf(first), c.first);
        EXPECT_EQ(OctetsOf(second), c.second);
    }
}

TEST_F(GuidTest, ALaterTimeKeepsTheSequenceAndAnEarlierOneAdvancesIt)
{
    FixedRandom random({0x0105});
    Use(&random);
    // The drawn 0x0105 puts 0x05 in octet 9. A time later than the previous step's keeps it; an
    // equal time moves it to 0x06 and an earlier one to 0x07. The steps depend on each other and
    // must stay in this order.
    const struct {
        std::uint64_t fileTime;
        unsigned sequenceOctet;
    } steps[] = {
        {0x01DD8B02E4B9EAD3ULL, 0x05},
        {0x01DD8B02E4B9EAD3ULL + 1000, 0x05},
        {0x01DD8B02E4B9EAD3ULL + 1000, 0x06},
        {0x01DD8B02E4B9EAD3ULL, 0x07},
        {0x01DD8B02E4B9EAD3ULL + 2000, 0x07},
    };
    for (const auto& step : steps) {
        clock.SetFileTime(step.fileTime);
        EXPECT_EQ(OctetsOf(H323Guid())[9], step.sequenceOctet) << step.fileTime;
    }
}

TEST(H323Guid, OctetsStayInTheirRangesOnTheStacksOwnClockAndSource)
{
    std::set<Octets> made;
    for (int i = 0; i < 2000; ++i) {
        const Octets octets = OctetsOf(H323Guid());
        // Octet 7 has 1 in its upper four bits. Octet 8 has 100 in its upper three, which leaves
        // five for the sequence, hence 0x9F as its highest value.
        EXPECT_GE(octets[7], 0x10u);
        EXPECT_LE(octets[7], 0x1Fu);
        EXPECT_GE(octets[8], 0x80u);
        EXPECT_LE(octets[8], 0x9Fu);
        EXPECT_GE(octets[10], 0x80u);
        for (unsigned octet : octets)
            ASSERT_NE(octet, 0u);
        made.insert(octets);
    }
    // The set drops duplicates, so a count below 2000 means that an identifier was repeated.
    EXPECT_EQ(made.size(), 2000u);
}

TEST(H323Guid, ReceivedOctetsAreTakenOverAndSetByteStaysInside)
{
    H323Guid guid;
    const unsigned char received[] = {1, 2, 3};
    guid = ctl::MemoryBuffer(received, 3);
    // The value comes first and the index second. Index 2 is the last of three octets and becomes
    // 9; index 3 is past the end and must change nothing.
    guid.SetByte(9, 2);
    guid.SetByte(9, 3);
    ASSERT_EQ(guid.size, 3u);
    EXPECT_EQ(std::vector<unsigned char>(guid.data, guid.data + 3), std::vector<unsigned char>({1, 2, 9}));
}

TEST(StackRandom, NumbersStayBelow32768AndFollowTheSeed)
{
    SeedRandom(12345);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 10000; ++i) {
        first.push_back(Random());
        ASSERT_LE(first.back(), 32767u);
    }
    // The same seed must restart the same series, so nothing else may draw between the two loops.
    SeedRandom(12345);
    for (std::uint32_t number : first)
        ASSERT_EQ(Random(), number);
}

// The line one run of the draws program prints.
std::string ReadAll(FILE* output)
{
    std::string text;
    char chunk[128];
    // fgets hands over at most 127 characters at a time, so a longer line is put together from
    // several chunks.
    while (std::fgets(chunk, sizeof chunk, output) != nullptr)
        text += chunk;
    return text;
}

// Two engines on this stack started together must not draw the same numbers:
// equal determination numbers make their master/slave determination tie, and
// equal identifiers name two calls alike.
TEST(StackRandom, ProcessesStartedTogetherDrawDifferentNumbers)
{
    for (int pair = 0; pair < 20; ++pair) {
        // Both programs are started before either is read, so that they run at the same time.
        FILE* first = popen(H323_RANDOM_DRAWS, "r");
        FILE* second = popen(H323_RANDOM_DRAWS, "r");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const std::string one = ReadAll(first);
        const std::string other = ReadAll(second);
        // pclose waits for the program and returns its exit status, so it comes after the output
        // has been read to the end.
        EXPECT_EQ(pclose(first), 0);
        EXPECT_EQ(pclose(second), 0);
        // An empty text would differ from a good one and let the comparison below pass without any
        // draws.
        ASSERT_FALSE(one.empty());
        EXPECT_NE(one, other) << "pair " << pair;
    }
}

TEST(StackRandom, SeedThroughTheSeamRepeatsTheDraws)
{
    const auto draws = [] {
        // The seed resets the number series and the restart resets the clock sequence, so that the
        // second run begins from the same state as the first.
        SeedRandom(4711);
        detail::RestartGuidSequence();
        return FirstDraws();
    };
    const std::string first = draws();
    EXPECT_EQ(draws(), first);
}

}  // namespace
}  // namespace h323::testing
