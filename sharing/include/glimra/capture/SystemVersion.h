#pragma once

#include <atomic>

namespace glimra {

// What the library knows of the system it runs on. The checks these flags
// stood for concern old systems this one never is: the screen is always
// grabbed with what lies on top of it, and hooks always work.
struct SystemVersion {
    bool isNT = true;
    bool isOldNT4 = false;
};

const SystemVersion& GetSystemVersion();

// The process-wide switch that lets the shared desktop use the change hooks;
// on at load. A desktop that cannot use them clears it for all later ones;
// tests clear it to run the desktop on polling alone.
std::atomic<bool>& UseHooksFlag();

}  // namespace glimra
