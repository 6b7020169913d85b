// Preloaded into the engine by its process tests: the process's first request
// for a bus name, and its first release of one, wait as long as
// ZARNO_HOLD_REQUEST_NAME_MS and ZARNO_HOLD_RELEASE_NAME_MS say before they go
// to the bus, and each later request (a name taken back) as long as
// ZARNO_HOLD_REQUEST_NAME_AGAIN_MS says, as on a computer so busy that the
// engine takes that long.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

struct sd_bus;

namespace {


// Waits as the variable says, the first time only.
void Hold(const char* variable, std::atomic<bool>& held)
{
    const char* hold = std::getenv(variable);
    if (hold != nullptr && *hold != '\0' && !held.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
}

template <typename Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

constexpr int kNoFunction = -38;  // -ENOSYS

}  // namespace

extern "C" __attribute__((visibility("default"))) int sd_bus_request_name(sd_bus* bus, const char* name,
                                                                          std::uint64_t flags)
{
    using Request = int (*)(sd_bus*, const char*, std::uint64_t);
    static const Request real = Next<Request>("sd_bus_request_name");
    static std::atomic<bool> held{false};
    static std::atomic<bool> first{true};
    if (first.exchange(false)) {
        Hold("ZARNO_HOLD_REQUEST_NAME_MS", held);
    } else {
        std::atomic<bool> again{false};
        Hold("ZARNO_HOLD_REQUEST_NAME_AGAIN_MS", again);
    }
    return real ? real(bus, name, flags) : kNoFunction;
}

extern "C" __attribute__((visibility("default"))) int sd_bus_release_name(sd_bus* bus, const char* name)
{
    using Release = int (*)(sd_bus*, const char*);
    static const Release real = Next<Release>("sd_bus_release_name");
    static std::atomic<bool> held{false};
    Hold("ZARNO_HOLD_RELEASE_NAME_MS", held);
    return real ? real(bus, name) : kNoFunction;
}
