// The engine program's resident memory: idle on the bus, and once 1000 root
// objects are held by one client. The time measured is that of making the
// objects; the memory figures are the counters "idle_rss_kib",
// "rss_kib_1000_roots" and "kib_per_root". Run it on a private session bus:
//   testsupport/with-session-bus build/default/bench/bench_engine_memory
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sdbus-c++/sdbus-c++.h>

extern char** environ;

namespace {

constexpr const char* BusName = "com.velmora.CorvexAPI";
constexpr int RootCount = 1000;

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool NameHasOwner(sdbus::IConnection& connection)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool owned = false;
    bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(std::string(BusName)).storeResultsTo(
        owned);
    return owned;
}

void BM_EngineResidentMemory(benchmark::State& state)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs a session bus: run it under testsupport/with-session-bus");
        return;
    }
    char program[] = CORVEXAPI_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t engine = -1;
    if (posix_spawn(&engine, program, nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("the engine program did not start");
        return;
    }
    auto connection = sdbus::createSessionBusConnection();
    for (int i = 0; i < 400 && !NameHasOwner(*connection); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Idle: served, no client yet; the engine settles before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long idle = ResidentKiB(engine);

    auto factory = sdbus::createProxy(*connection, BusName, "/com/velmora/CorvexAPI");
    std::vector<sdbus::ObjectPath> roots;
    for (auto _ : state) {
        for (int i = 0; i < RootCount; ++i) {
            sdbus::ObjectPath path;
            factory->callMethod("CreateInstance")
                .onInterface("com.velmora.CorvexAPI.IClassFactory")
                .withArguments(std::string("CorvexAPI.Corvex"))
                .storeResultsTo(path);
            roots.push_back(path);
        }
    }
    const long loaded = ResidentKiB(engine);
    state.counters["idle_rss_kib"] = static_cast<double>(idle);
    state.counters["rss_kib_1000_roots"] = static_cast<double>(loaded);
    state.counters["kib_per_root"] = static_cast<double>(loaded - idle) / RootCount;

    // The client leaves; the engine gives everything back and ends when idle.
    connection.reset();
    int status = 0;
    for (int i = 0; i < 400 && waitpid(engine, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(engine, &status, WNOHANG) == 0) {
        kill(engine, SIGKILL);
        waitpid(engine, &status, 0);
    }
}
BENCHMARK(BM_EngineResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

