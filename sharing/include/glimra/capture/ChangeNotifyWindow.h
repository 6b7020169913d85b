#pragma once

#include <memory>

#include "glimra/capture/ChangeTracker.h"
#include "glimra/capture/HiddenWindow.h"
#include "glimra/region/Region.h"

namespace glimra {

class ChangeSink;
class ClippedSinkHolder;

// Brings the hook thread's changed regions to the thread that created the
// window. The hook thread adds each region to the window's tracker and posts
// WM_USER when none is outstanding; on that message the window hands the
// tracker's contents, clipped, to its sink, with the hook lock held. Any
// number of regions between two flushes cost one message and one flush.
class ChangeNotifyWindow : public HiddenWindow {
public:
    ChangeNotifyWindow();
    // Unregisters the window (every entry) before anything of it goes.
    ~ChangeNotifyWindow() override;

    // The clip of what reaches the sink.
    bool SetClipRect(const Rect& rect);
    // Replaces the sink by one for `target` and registers the window with the
    // hook thread again; false when the hooks could not be installed.
    bool SetSink(ChangeSink& target);

    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    friend class HookThread;
    // On the hook thread, with the hook lock held.
    void HookChanged(const Region& region);

    std::unique_ptr<ClippedSinkHolder> sink_;
    ChangeTracker tracker_{true};
    bool posted_ = false;
};

}  // namespace glimra
