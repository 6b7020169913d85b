#pragma once

#include <atomic>

namespace glimra {

// The process-wide remote-control switches of the sharing side: whether the
// viewers' key and pointer events reach the desktop. Both are off until the
// sharer allows control: the sharer thread sets them from the interface's
// flag when it starts and again on every WM_ALLOW_CONTROL.
struct RemoteControl {
    static inline std::atomic<bool> acceptKeys{false};
    static inline std::atomic<bool> acceptPointer{false};

    static void Allow(bool allow)
    {
        acceptKeys = allow;
        acceptPointer = allow;
    }
};

}  // namespace glimra
