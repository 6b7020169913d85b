#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "corvex/media/StatisticCollector.h"
#include "corvex/shell/StreamStatistics.h"

namespace {

ctl::GlobalUniqueId Id(std::uint32_t n)
{
    ctl::GlobalUniqueId id;
    id.Data1 = n;
    return id;
}

TEST(StatisticCollector, CountsRatesFlagsAndStartTimeAsTheirTableSays)
{
    StatisticCollector collector;
    const auto id = Id(1);
    ASSERT_TRUE(collector.AddConference(id));
    const double start = collector.GetStartTime(id);
    EXPECT_GT(start, 0.0);

    // 600 bytes in one interval: six reads of 100 while nothing more arrives,
    // then the window has rolled past them.
    collector.AddBytes(1, id, 600, true);
    std::vector<std::uint32_t> rates;
    for (int read = 0; read < 7; ++read)
        rates.push_back(collector.GetRate(1, id, true));
    EXPECT_EQ(rates, (std::vector<std::uint32_t>{100, 100, 100, 100, 100, 100, 0}));
    EXPECT_EQ(collector.GetTotal(1, id, false), 600u);  // one-way streams ignore the flag

    // Adding again keeps the first record and its start, and is a
    // registration of its own: a conference joined again while its earlier
    // control connection still closes keeps the record when that connection
    // removes its registration.
    EXPECT_FALSE(collector.AddConference(id));
    EXPECT_EQ(collector.GetStartTime(id), start);
    EXPECT_EQ(collector.GetTotal(1, id, true), 600u);
    collector.RemoveConference(id);
    EXPECT_EQ(collector.GetStartTime(id), start);
    EXPECT_EQ(collector.GetTotal(1, id, true), 600u);

    // Stream 5 counts both directions apart.
    collector.AddBytes(5, id, 10, true);
    collector.AddBytes(5, id, 3, false);
    EXPECT_EQ(collector.GetTotal(5, id, true), 10u);
    EXPECT_EQ(collector.GetTotal(5, id, false), 3u);

    // Stream 5's secured flag stands apart from whether it is connected.
    collector.SetStreamSecured(5, id, true);
    EXPECT_TRUE(collector.IsStreamSecured(5, id));
    EXPECT_FALSE(collector.IsStreamConnected(5, id));
    collector.SetStreamConnected(3, id, true);
    EXPECT_TRUE(collector.IsStreamConnected(3, id));
    EXPECT_FALSE(collector.IsStreamConnected(4, id));

    // A stream 6, and a conference without a record, answer 0 and false.
    for (const auto& [stream, conference] : {std::pair{6, id}, std::pair{0, id}, std::pair{1, Id(2)}}) {
        SCOPED_TRACE(stream);
        collector.AddBytes(stream, conference, 5, true);
        collector.SetStreamConnected(stream, conference, true);
        collector.SetStreamSecured(stream, conference, true);
        EXPECT_EQ(collector.GetTotal(stream, conference, true), 0u);
        EXPECT_EQ(collector.GetRate(stream, conference, true), 0u);
        EXPECT_FALSE(collector.IsStreamConnected(stream, conference));
        EXPECT_FALSE(collector.IsStreamSecured(stream, conference));
    }
    EXPECT_EQ(collector.GetStartTime(Id(2)), 0.0);

    collector.RemoveConference(id);
    EXPECT_EQ(collector.GetTotal(1, id, true), 0u);
    EXPECT_EQ(collector.GetStartTime(id), 0.0);
    collector.RemoveConference(id);
}

TEST(StatisticCollector, TheShellReadsTheEnginesCollector)
{
    const auto id = Id(7);
    ASSERT_TRUE(StatisticCollector::Instance().AddConference(id));
    StatisticCollector::Instance().AddBytes(2, id, 42, false);
    StatisticCollector::Instance().SetStreamSecured(2, id, true);
    EXPECT_EQ(corvex::StreamStatistics::Instance().GetTotal(2, id, false), 42);
    EXPECT_TRUE(corvex::StreamStatistics::Instance().IsStreamSecured(2, id));
    EXPECT_GT(corvex::StreamStatistics::Instance().GetStartTime(id), 0.0);
    StatisticCollector::Instance().RemoveConference(id);
}

// Counting and reading threads run on while the record is removed and added
// again: no count lands in a deleted record (the sanitizer build checks).
TEST(StatisticCollector, RemovalRacingCountsAndReads)
{
    StatisticCollector collector;
    const auto id = Id(3);
    std::atomic<bool> stop = false;
    std::vector<std::thread> workers;
    for (int stream = 1; stream <= 5; ++stream)
        workers.emplace_back([&, stream] {
            while (!stop) {
                collector.AddBytes(stream, id, 8, stream % 2 == 0);
                collector.SetStreamConnected(stream, id, true);
                collector.GetRate(stream, id, true);
                collector.GetTotal(stream, id, false);
            }
        });
    for (int round = 0; round < 2000; ++round) {
        collector.AddConference(id);
        collector.RemoveConference(id);
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(collector.GetTotal(1, id, true), 0u);
}

}  // namespace
