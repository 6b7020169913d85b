/*
 * Raises the scheduling of a thread so that it gets the processor on time, by whichever of four
 * ways works first: SCHED_RR set directly, real time through the broker on the system bus, a nice
 * level set directly, and a nice level through the broker. Success returns at once with a text
 * that says what was granted. Refusals gather in one string, which the caller gets only with the
 * Ordinary result. Both real-time ways first bound RLIMIT_RTTIME, which holds for the whole
 * process and not just for the thread.
 */
#include "conferencing/media/Realtime.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>

namespace conferencing::media {

namespace {

constexpr const char* kBroker = "org.freedesktop.RealtimeKit1";
constexpr const char* kBrokerPath = "/org/freedesktop/RealtimeKit1";
// A broker that does not answer soon is taken as none: the thread that asks
// is about to carry voice.
constexpr auto kBrokerPatience = std::chrono::seconds(2);

// Lowers the process's bound on real-time CPU time without a block to
// `microseconds` (never raises it); false when it cannot.
bool BoundRealtimeCpu(long microseconds)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    const auto bound = static_cast<rlim_t>(microseconds);
    // Already as tight as asked, so the limits stay untouched.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= bound && limit.rlim_cur <= bound)
        return true;
    // With a bound of 200000, an unlimited hard limit becomes 200000 and one of 150000 stays. A
    // process without privilege may lower its hard limit but not raise it again, so this lasts
    // until the process ends.
    limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? bound : std::min(limit.rlim_max, bound);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

// The desktop's real-time broker: it sets a thread's scheduling for a process
// that may not set it itself, within bounds of its own.
class Broker {
public:
    // Throws when the bus or the proxy cannot be had; RaiseThreadPriority catches that and goes on
    // without a broker.
    Broker()
    {
        connection_ = sdbus::createSystemBusConnection();
        proxy_ = sdbus::createProxy(*connection_, kBroker, kBrokerPath);
    }

    // T has to match the property's D-Bus type exactly, or get() throws.
    template <typename T>
    T Property(const char* name)
    {
        sdbus::Variant value;
        proxy_->callMethod("Get")
            .onInterface("org.freedesktop.DBus.Properties")
            .withTimeout(kBrokerPatience)
            .withArguments(std::string(kBroker), std::string(name))
            .storeResultsTo(value);
        return value.get<T>();
    }

    // sdbus-c++ builds the call's signature from the C++ argument types, so the casts to 64 and 32
    // bits are part of the broker's interface.
    void MakeRealtime(pid_t thread, int priority)
    {
        proxy_->callMethod("MakeThreadRealtime")
            .onInterface(kBroker)
            .withTimeout(kBrokerPatience)
            .withArguments(static_cast<std::uint64_t>(thread), static_cast<std::uint32_t>(priority));
    }

    void MakeHighPriority(pid_t thread, int nice)
    {
        proxy_->callMethod("MakeThreadHighPriority")
            .onInterface(kBroker)
            .withTimeout(kBrokerPatience)
            .withArguments(static_cast<std::uint64_t>(thread), static_cast<std::int32_t>(nice));
    }

private:
    // Declared before the proxy, which works on this connection: members go in reverse order, so
    // the proxy is destroyed first.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

std::string Errno(int code)
{
    return std::strerror(code);
}

}  // namespace

PriorityGrant RaiseThreadPriority()
{
    return RaiseThreadPriority(static_cast<int>(gettid()));
}

PriorityGrant RaiseThreadPriority(int id)
{
    const auto thread = static_cast<pid_t>(id);
    const std::string realtime = "SCHED_RR " + std::to_string(kVoiceRealtimePriority);
    std::string refused;
    if (BoundRealtimeCpu(kRealtimeCpuMicroseconds)) {
        sched_param param{};
        param.sched_priority = kVoiceRealtimePriority;
        // With SCHED_RESET_ON_FORK, threads and processes started by this thread begin with
        // ordinary scheduling.
        if (sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
            return {ThreadPriority::RealTime, realtime};
        refused = realtime + ": " + Errno(errno);
    } else {
        refused = "no bound on real-time CPU time: " + Errno(errno);
    }

    // Lives outside the try so that a broker that was reached but gave no real time can still be
    // asked for a nice level below. If its constructor throws, it stays null.
    std::unique_ptr<Broker> broker;
    try {
        broker = std::make_unique<Broker>();
        // The broker grants real time only to a process bounded as it asks,
        // and at most its own highest priority.
        const auto most = broker->Property<std::int64_t>("RTTimeUSecMax");
        const auto highest = broker->Property<std::int32_t>("MaxRealtimePriority");
        const int priority = std::min<int>(kVoiceRealtimePriority, highest);
        if (priority > 0 && most > 0 && BoundRealtimeCpu(static_cast<long>(std::min<std::int64_t>(most, kRealtimeCpuMicroseconds)))) {
            broker->MakeRealtime(thread, priority);
            return {ThreadPriority::RealTime, "SCHED_RR " + std::to_string(priority) + " from the real-time broker"};
        }
    } catch (const std::exception& error) {
        refused += "; the real-time broker: " + std::string(error.what());
    }

    const std::string raised = "nice " + std::to_string(kVoiceNiceLevel);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kVoiceNiceLevel) == 0)
        return {ThreadPriority::Raised, raised};
    refused += "; " + raised + ": " + Errno(errno);
    try {
        if (broker) {
            // A lower nice level is the stronger one, so the larger of the two is the most the
            // broker allows: for a wanted -15 and a least of -10 it asks for -10.
            const int nice = std::max<int>(kVoiceNiceLevel, broker->Property<std::int32_t>("MinNiceLevel"));
            broker->MakeHighPriority(thread, nice);
            return {ThreadPriority::Raised, "nice " + std::to_string(nice) + " from the real-time broker"};
        }
    } catch (const std::exception& error) {
        refused += "; the broker's nice level: " + std::string(error.what());
    }
    return {ThreadPriority::Ordinary, "refused: " + refused};
}

void RaiseSoundStreamThreads()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        const int thread = std::atoi(task.path().filename().c_str());
        // Only threads still at ordinary scheduling are raised, so a repeated call passes over
        // those already done. A thread that has ended meanwhile fails the scheduler check, which
        // then gives -1.
        if (name == "threaded-ml" && thread > 0 && sched_getscheduler(thread) == SCHED_OTHER &&
            getpriority(PRIO_PROCESS, static_cast<id_t>(thread)) >= 0)
            RaiseThreadPriority(thread);
    }
}

}  // namespace conferencing::media
