// Cost of a log line: a record whose group is off (the common case, which must
// cost next to nothing) and a plain text line written to the log file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ctl/ReportCenter.h"
#include "corvex/log/LogFileDevice.h"
#include "corvex/log/LogInfo.h"

namespace {

// Logs go to a folder of the benchmark's own.
struct LogFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zarno-bench-log-" + std::to_string(::getpid()));
    LogFolder()
    {
        std::filesystem::create_directories(dir);
        ::setenv("ZARNO_HOME", dir.c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    ~LogFolder() { std::filesystem::remove_all(dir); }
};

}  // namespace

static void SwitchedOffRecord(benchmark::State& state)
{
    LogFolder folder;
    corvex::LogFileDevice device;
    for (auto _ : state)
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 6003, nullptr, 0));
}
BENCHMARK(SwitchedOffRecord);

static void TextLine(benchmark::State& state)
{
    LogFolder folder;
    corvex::LogFileDevice device;
    const ctl::String text(80, 'x');
    for (auto _ : state)
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 5101, text));
    state.SetBytesProcessed(state.iterations() * 108);
}
BENCHMARK(TextLine);
