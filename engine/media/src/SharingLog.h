#pragma once

#include <cstdint>

namespace cxa {

// Posts a log record of the sharing devices when its code's log group is on:
// the group of dynamic creation and deletion for 6216 to 6219 and, with
// `creationGroup`, for the others too; the Glimra events group otherwise.
// 5100 is always posted.
void LogSharing(std::int32_t code, const char* text, const void* object, bool creationGroup = false);

}  // namespace cxa
