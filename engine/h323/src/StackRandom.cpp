#include "h323/StackRandom.h"

#include <atomic>
#include <mutex>

namespace h323 {

namespace {

// The classic linear congruential generator of the C libraries whose rand()
// stops at 32767, behind a lock so that call threads may share it.
class StackGenerator final : public StackRandom {
public:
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
    std::uint32_t state_ = 1;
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
