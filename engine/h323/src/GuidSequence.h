#pragma once

namespace h323::detail {

// Forgets the clock sequence and the last time stamp, so that the next
// identifier starts a sequence from the random source again (for tests).
void RestartGuidSequence();

}  // namespace h323::detail
