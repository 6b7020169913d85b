#pragma once

#include "glimra/interface/Export.h"
#include "glimra/interface/InterfaceCore.h"
#include "glimra/threads/ThreadControl.h"

namespace glimra {

// The viewing side of the library: the engine derives its display device
// from it and implements TransmitData and OnInterfaceClosed. It always uses
// handle 1.
class GLIMRA_API DisplayInterface : public InterfaceCore {
public:
    // Most bytes handed to TransmitData in one call.
    static constexpr unsigned long kPieceSize = 16384;

    // Built inside the library, whose thread control is private to it, so
    // that a class derived outside the library can construct its base.
    DisplayInterface();
    // A copy is an interface object of its own, refused like any second one.
    DisplayInterface(const DisplayInterface& other);
    DisplayInterface& operator=(const DisplayInterface&) { return *this; }
    // Ends a viewer thread that still runs (without calling the engine, whose
    // part of the object is gone) and forgets the object's registration.
    ~DisplayInterface() override;

    long Receive(unsigned long handle, void* buffer, unsigned long length, bool wait) override;
    // Hands the bytes to TransmitData at once, on the calling thread, in
    // pieces of at most 16384 bytes.
    long Send(unsigned long handle, const void* data, unsigned long length) override;
    unsigned long NumOfBytesToReceive(unsigned long handle) override;
    void OnCaptureStarted() override {}
    void OnCaptureConnectionRegistered(unsigned long) override {}

    // Implemented by the engine.
    virtual long TransmitData(unsigned long handle, const void* data, unsigned long length) = 0;

    unsigned long GetHandle() const { return handle_; }
    bool Start();
    // Closes the viewer and waits until the viewer thread has ended.
    void Stop();
    void ProcessMessage(unsigned long handle, void* data, unsigned long length);

    // Called by the viewer thread.
    void SetThreadID(unsigned long id);
    void ThreadIsDead();
    bool ViewerStopRequested() const { return viewer_.StopRequested(); }

private:
    ThreadControl viewer_;
    const unsigned long handle_ = 1;
};

extern "C" {
// Registers the process's display interface and creates its receive channel;
// false when one is registered already.
GLIMRA_API bool RegisterDisplayInterface(DisplayInterface* display);
// Forgets the registered display interface and frees its receive channel.
GLIMRA_API void UnregisterDisplayInterface(DisplayInterface* display);
}

}  // namespace glimra
