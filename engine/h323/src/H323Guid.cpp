/*
 * Builds 16-octet identifiers from the stack clock, a sequence number and random octets. The
 * constructor reads the time, then asks NextSequence for a number under a mutex shared by the
 * process, and finally replaces zero octets.
 */
#include "h323/H323Guid.h"

#include <mutex>

#include "GuidSequence.h"
#include "h323/StackClock.h"
#include "h323/StackRandom.h"

namespace h323 {

namespace {

constexpr std::uint32_t kSize = 16;
// Added to the time in 10-microsecond units: 6651 days in 100-nanosecond units.
constexpr std::uint64_t kTimeOffset = 0x146A60E96F4000ULL;

// The clock sequence tells apart identifiers made on one time stamp (or after
// the clock went back); it starts from a random number with the first identifier.
struct SequenceState {
    std::mutex lock;
    bool started = false;
    std::uint32_t sequence = 0;
    std::uint64_t lastTime = 0;
};

SequenceState& Sequence()
{
    static SequenceState state;
    return state;
}

std::uint32_t NextSequence(std::uint64_t time)
{
    SequenceState& state = Sequence();
    std::lock_guard guard(state.lock);
    if (!state.started) {
        state.sequence = Random();
        state.started = true;
    }
    // Only a later time leaves the sequence alone. An equal or earlier one advances it, and
    // lastTime never moves back.
    if (state.lastTime < time)
        state.lastTime = time;
    else
        ++state.sequence;
    return state.sequence;
}

}  // namespace

// The next identifier draws a new random sequence, and any time stamp counts as later than the
// zero set here.
void detail::RestartGuidSequence()
{
    SequenceState& state = Sequence();
    std::lock_guard guard(state.lock);
    state.started = false;
    state.sequence = 0;
    state.lastTime = 0;
}

H323Guid::H323Guid()
{
    Reserve(kSize);
    size = kSize;

    const std::uint64_t time = GetStackClock().FileTime() / 100 + kTimeOffset;
    for (std::uint32_t i = 0; i < 7; ++i)
        data[i] = static_cast<unsigned char>(time >> (8 * i));
    // The upper four bits hold the version number 1, which leaves four bits for the time.
    data[7] = static_cast<unsigned char>(((time >> 56) & 0x0F) | 0x10);

    const std::uint32_t sequence = NextSequence(time);
    // Keeps 13 bits of the sequence beneath the marker bits: 0x1234 gives 0x92 here and 0x34 in
    // the next octet.
    data[8] = static_cast<unsigned char>(((sequence >> 8) & 0x1F) | 0x80);
    data[9] = static_cast<unsigned char>(sequence);

    data[10] = static_cast<unsigned char>(Random() | 0x80);
    for (std::uint32_t i = 11; i < kSize; ++i)
        data[i] = static_cast<unsigned char>(Random());

    for (std::uint32_t i = 0; i < kSize; ++i)
        if (data[i] == 0)
            data[i] = 0x30;
}

H323Guid::~H323Guid() = default;

H323Guid& H323Guid::operator=(const ctl::MemoryBuffer& octets)
{
    ctl::MemoryBuffer::operator=(octets);
    return *this;
}

// An index past the end is ignored, so the buffer never grows here.
void H323Guid::SetByte(unsigned char value, std::uint32_t index)
{
    if (index < size)
        data[index] = value;
}

}  // namespace h323
