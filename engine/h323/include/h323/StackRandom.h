#pragma once

#include <cstdint>

namespace h323 {

// The call stack's pseudo-random numbers (call references, identifiers,
// determination numbers, synchronisation sources): each from 0 to 32767, as the
// stack's protocols count on. The source in use may be called from any thread.
class StackRandom {
public:
    virtual ~StackRandom() = default;
    virtual void Seed(std::uint32_t seed) = 0;
    // A number from 0 to 32767.
    virtual std::uint32_t Next() = 0;
};

// The next number from the source in use.
std::uint32_t Random();
// Seeds the source in use. The stack's own source seeds itself once per
// process from the system's entropy; this is for tests that want a known
// sequence.
void SeedRandom(std::uint32_t seed);
// Puts a test's source in place (null: the stack's own again) and returns the
// one it replaces. The source must outlive every use.
StackRandom* SetStackRandom(StackRandom* source);

}  // namespace h323
