#pragma once

#include <chrono>
#include <cstdint>

namespace testbed {

// How long a test or a double waits for an event that must come before it
// gives up and says so. Far above what the event takes on a machine loaded
// many times over (where a key exchange under the sanitizers takes seconds),
// so that only a fault runs it out; a test that hangs is ended by ctest's
// time-out.
inline constexpr std::chrono::milliseconds Patience = std::chrono::minutes(2);
// The same as a count of milliseconds, for the waits that take one.
inline constexpr std::uint32_t PatienceMs = static_cast<std::uint32_t>(Patience.count());

}  // namespace testbed
