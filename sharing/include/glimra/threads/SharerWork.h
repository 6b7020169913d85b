#pragma once

#include <functional>
#include <memory>
#include <string>

namespace glimra {

class CaptureInterface;

// What the sharer thread runs: the sharing server over the shared desktop,
// built on that thread and living as long as its message loop.
class SharerWork {
public:
    using Factory =
        std::function<std::unique_ptr<SharerWork>(CaptureInterface& capture, const std::string& desktopName)>;

    virtual ~SharerWork() = default;

    // Opens the connection of a newly registered handle; false when that
    // failed (the registration is acknowledged all the same).
    virtual bool AddConnection(unsigned long handle) = 0;
    // Lets the handle's connection read what has arrived, or closes it.
    virtual bool ProcessConnection(unsigned long handle, bool close) = 0;

    // The work for a new sharer thread: the sharing server over the display
    // DISPLAY names, its viewers' bytes crossing through `capture`.
    static std::unique_ptr<SharerWork> Create(CaptureInterface& capture, const std::string& desktopName);
    // Builds the work of the sharer threads started from now on; an empty
    // factory restores the library's own.
    static void SetFactoryForTesting(Factory factory);
};

}  // namespace glimra
