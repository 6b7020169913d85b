#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

// Times the path and a baseline for the same number of rounds and reports the
// path's cost as a multiple of the baseline's ("ratio"), so that the figure
// holds on any machine.
template <typename Path, typename Baseline>
void RunAgainstBaseline(benchmark::State& state, Path path, Baseline baseline)
{
    using Clock = std::chrono::steady_clock;
    std::int64_t rounds = 0;
    const auto pathStart = Clock::now();
    for (auto _ : state) {
        path();
        ++rounds;
    }
    const auto pathTime = Clock::now() - pathStart;
    const auto baselineStart = Clock::now();
    for (std::int64_t i = 0; i < rounds; ++i)
        baseline();
    const auto baselineTime = Clock::now() - baselineStart;
    state.SetItemsProcessed(rounds);
    if (baselineTime.count() > 0)
        state.counters["ratio"] = static_cast<double>(pathTime.count()) / static_cast<double>(baselineTime.count());
}
