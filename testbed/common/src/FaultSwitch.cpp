#include "testbed/common/FaultSwitch.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace testbed {

namespace {

// The longest stall a command may ask for: an hour.
constexpr unsigned long MaxStallSeconds = 3600;

}  // namespace

FaultSwitch::~FaultSwitch()
{
    Stop();
}

void FaultSwitch::OnDrop(std::function<std::size_t()> drop)
{
    std::lock_guard guard(lock_);
    drop_ = std::move(drop);
}

void FaultSwitch::OnStallEnd(std::function<void()> release)
{
    std::lock_guard guard(lock_);
    release_ = std::move(release);
}

void FaultSwitch::Stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

bool FaultSwitch::Stalled() const
{
    return Clock::now() < StalledUntil();
}

FaultSwitch::Clock::time_point FaultSwitch::StalledUntil() const
{
    return Clock::time_point(Clock::duration(stallUntil_.load()));
}

std::string FaultSwitch::Garbage(std::size_t length)
{
    std::string bytes(length, '\0');
    if (length > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1) {
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(std::rand());
    }
    return bytes;
}

std::optional<std::string> FaultSwitch::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string command, argument, extra;
    words >> command >> argument >> extra;
    if (command != "drop" && command != "stall" && command != "garble" && command != "refuse")
        return std::nullopt;
    if (!extra.empty() || (command != "stall" && !argument.empty()))
        return "error " + command + " takes " + (command == "stall" ? "one number" : "no argument");
    if (command == "garble") {
        garble_ = true;
    } else if (command == "refuse") {
        refuse_ = true;
    } else if (command == "drop") {
        std::function<std::size_t()> drop;
        {
            std::lock_guard guard(lock_);
            drop = drop_;
        }
        if (drop)
            drop();
    } else {
        char* end = nullptr;
        const unsigned long seconds = std::strtoul(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || argument[0] == '-' || seconds > MaxStallSeconds)
            return "error stall takes a number of seconds from 0 to " + std::to_string(MaxStallSeconds);
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return std::string("error the double is stopping");
            stallUntil_ = until.time_since_epoch().count();
            if (!watcher_.joinable())
                watcher_ = std::thread([this] { Watch(); });
        }
        changed_.notify_all();
    }
    return std::string("ok");
}

void FaultSwitch::Watch()
{
    try {
        std::unique_lock guard(lock_);
        // The stall whose end was released last.
        Clock::rep released = 0;
        while (!stopping_) {
            const Clock::rep until = stallUntil_.load();
            if (until == released) {
                changed_.wait(guard);
                continue;
            }
            if (Clock::now() < StalledUntil()) {
                changed_.wait_until(guard, StalledUntil());
                continue;
            }
            released = until;
            const std::function<void()> release = release_;
            guard.unlock();
            if (release)
                release();
            guard.lock();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fault switch: %s\n", error.what());
    }
}

}  // namespace testbed
