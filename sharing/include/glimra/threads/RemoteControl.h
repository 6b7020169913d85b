#pragma once

#include <atomic>

namespace glimra {

// The process-wide remote-control switches of the sharing side: whether the
// viewers' key and pointer events reach the desktop. Both are on when the
// library is loaded; the sharer thread sets them on WM_ALLOW_CONTROL.
struct RemoteControl {
    static inline std::atomic<bool> acceptKeys{true};
    static inline std::atomic<bool> acceptPointer{true};

    static void Allow(bool allow)
    {
        acceptKeys = allow;
        acceptPointer = allow;
    }
};

}  // namespace glimra
