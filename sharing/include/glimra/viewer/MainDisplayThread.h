#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "glimra/capture/HiddenWindow.h"
#include "glimra/threads/NamedThread.h"
#include "glimra/threads/ThreadCondition.h"
#include "glimra/threads/ThreadMutex.h"
#include "glimra/threads/ViewerWork.h"

namespace glimra {

class MainDisplayThread;
class StreamTransport;

// Built by the viewer thread: creates one main display thread per handle,
// relays the notice that bytes arrived to the thread of their handle, and on
// destruction waits, still handling the viewer thread's messages, until every
// one of its threads has ended.
class MainDisplayThreadManager : public HiddenWindow {
public:
    explicit MainDisplayThreadManager(StreamTransport& transport);
    ~MainDisplayThreadManager() override;

    bool CreateThread(unsigned long handle);
    // WM_CONNECTION_DATA goes on to the thread serving the handle in lParam.
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Called by a thread as it ends; the manager forgets it and ends the
    // viewer thread's message loop.
    void RemoveThread(MainDisplayThread* thread);
    // Set once the manager is being destroyed: a thread that starts now
    // ends at once.
    bool Stopping();

private:
    StreamTransport& transport_;
    std::list<MainDisplayThread*> threads_;
    ThreadMutex mutex_;
    ThreadCondition allEnded_{mutex_};
    NamedThread* owner_;
    bool stopping_ = false;
};

// Runs the viewer of one handle: builds the viewer window and connection on
// itself and steps the protocol until an error or a quit ends it; the object
// then deletes itself.
class MainDisplayThread : public NamedThread {
public:
    MainDisplayThread(unsigned long handle, MainDisplayThreadManager& manager, StreamTransport& transport);
    ~MainDisplayThread() override;

    void Run() override;
    unsigned long Handle() const { return handle_; }

private:
    unsigned long handle_;
    MainDisplayThreadManager& manager_;
    StreamTransport& transport_;
};

// The viewer thread's work: a manager with the thread of the handle.
std::unique_ptr<ViewerWork> CreateMainDisplayWork(StreamTransport& transport, unsigned long handle);

}  // namespace glimra
