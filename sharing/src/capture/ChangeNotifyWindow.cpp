/*
 * Gathers the changed regions reported to HookChanged and hands them on, clipped, from the
 * window's message handler. The tracker collects them until the posted WM_USER arrives;
 * HandleMessage then flushes it to the sink and empties it under the hook lock.
 */
#include "glimra/capture/ChangeNotifyWindow.h"

#include <sched.h>

#include "ClippedSinkHolder.h"
#include "glimra/capture/HookThread.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

ChangeNotifyWindow::ChangeNotifyWindow() : HiddenWindow("DummyWindow7"), sink_(std::make_unique<ClippedSinkHolder>()) {}

ChangeNotifyWindow::~ChangeNotifyWindow()
{
    HookThread::RemoveRegionListener(this);
}

bool ChangeNotifyWindow::SetClipRect(const Rect& rect)
{
    std::lock_guard<std::mutex> lock(HookThread::HookLock());
    sink_->SetClipRect(rect);
    return true;
}

bool ChangeNotifyWindow::SetSink(ChangeSink& target)
{
    {
        // The sink is in place before the window registers for reports, and the lock is released
        // before that call.
        std::lock_guard<std::mutex> lock(HookThread::HookLock());
        sink_->SetSink(target);
    }
    return HookThread::AddRegionListener(this);
}

void ChangeNotifyWindow::HookChanged(const Region& region)
{
    tracker_.AddChanged(region);
    // One message serves a whole burst: ten reports before it is handled post it once.
    if (!posted_) {
        posted_ = true;
        platform::msgloop::PostMessage(Handle(), platform::msgloop::WM_USER, 0, 0);
    }
}

std::intptr_t ChangeNotifyWindow::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == platform::msgloop::WM_USER) {
        // Let the hook thread finish the burst it may be in.
        sched_yield();
        std::lock_guard<std::mutex> lock(HookThread::HookLock());
        posted_ = false;
        if (ClippedChangeSink* sink = sink_->Sink()) tracker_.FlushTo(*sink);
        // Also runs without a sink, so changes gathered until then are dropped.
        tracker_.Clear();
    }
    return HiddenWindow::HandleMessage(message, wParam, lParam);
}

}  // namespace glimra
