#pragma once

#include <chrono>
#include <cstdint>

// The build gives the bound (ZARNO_TEST_PATIENCE in cmake/Zarno.cmake), so
// that ctest's time-outs, which it derives from the same figure, stay above it.
#ifndef ZARNO_TEST_PATIENCE_SECONDS
#error "ZARNO_TEST_PATIENCE_SECONDS is set by the testbed_patience target; link it"
#endif

namespace testbed {

// How long a test or a double waits for an event that must come before it
// gives up and says so. Far above what the event takes on a machine loaded
// many times over (where a key exchange under the sanitizers takes seconds),
// so that only a fault runs it out; a test that hangs is ended by ctest's
// time-out.
inline constexpr std::chrono::milliseconds Patience = std::chrono::seconds(ZARNO_TEST_PATIENCE_SECONDS);
// The same as a count of milliseconds, for the waits that take one.
inline constexpr std::uint32_t PatienceMs = static_cast<std::uint32_t>(Patience.count());
// The same as an int, for the waits that take one (Qt's, poll).
inline constexpr int PatienceMsInt = static_cast<int>(Patience.count());

}  // namespace testbed
