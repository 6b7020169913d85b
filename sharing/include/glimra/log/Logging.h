#pragma once

#include "glimra/interface/Export.h"

namespace glimra {

// The library's exported log switches.
extern "C" {
// Opens the log file at `path` (a null path counts as empty); false when it
// cannot be created or the log was opened before.
GLIMRA_API bool StartLogging(const char* path);
GLIMRA_API void StopLogging();
// Switches a log group on (low byte of `on` is 1) or off; ignored for a group
// outside the set, and so before the first successful StartLogging.
GLIMRA_API void ActivateLoggingGroup(int group, int on);
}

}  // namespace glimra
