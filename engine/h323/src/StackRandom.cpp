#include "h323/StackRandom.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace h323 {

namespace {

// A seed of its own for this process from the system's entropy, so that two
// processes started together (two endpoints on this stack calling each other)
// draw different synchronisation sources, determination numbers and
// identifiers. Only when the kernel gives no entropy does the clock, mixed
// with the process id, stand in.
std::uint32_t ProcessSeed()
{
    std::uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed))
        return seed;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32) ^
           (static_cast<std::uint32_t>(getpid()) << 16);
}

// The classic linear congruential generator of the C libraries whose rand()
// stops at 32767, behind a lock so that call threads may share it.
class StackGenerator final : public StackRandom {
public:
    StackGenerator() : state_(ProcessSeed()) {}

    void Seed(std::uint32_t seed) override
    {
        std::lock_guard guard(lock_);
        state_ = seed;
    }

    std::uint32_t Next() override
    {
        std::lock_guard guard(lock_);
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFF;
    }

private:
    std::mutex lock_;
    std::uint32_t state_;
};

StackGenerator generator;
std::atomic<StackRandom*> sourceInUse{nullptr};

StackRandom& Source()
{
    StackRandom* source = sourceInUse.load();
    return source ? *source : generator;
}

}  // namespace

std::uint32_t Random()
{
    return Source().Next();
}

void SeedRandom(std::uint32_t seed)
{
    Source().Seed(seed);
}

StackRandom* SetStackRandom(StackRandom* source)
{
    return sourceInUse.exchange(source);
}

}  // namespace h323
