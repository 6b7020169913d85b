#pragma once

#include <atomic>

#include "glimra/interface/Export.h"
#include "glimra/protocol/StreamTransport.h"

namespace glimra {

// Base of the two interface classes. There is one interface object per
// process: a CaptureInterface while the desktop is shared, a DisplayInterface
// while a remote one is viewed. The library's streams and threads reach the
// engine's transport only through it.
//
// The byte transport operations (Receive, Send, NumOfBytesToReceive) come
// first, from StreamTransport; the library implements them and
// OnCaptureConnectionRegistered, the engine the two events.
class GLIMRA_API InterfaceCore : public StreamTransport {
public:
    // Code of the CriticalException for a second interface object.
    static constexpr int kSecondInterfaceObject = 29;

    // Records the object; throws CriticalException 29 while another is
    // recorded (which stays recorded).
    InterfaceCore();
    InterfaceCore(const InterfaceCore& other);
    // The record stays as it is: each object stands for itself.
    InterfaceCore& operator=(const InterfaceCore&) { return *this; }
    ~InterfaceCore() override;

    // The library thread of this object is ending; called on that thread.
    virtual void OnInterfaceClosed() = 0;
    // The sharing server is running; called on the sharer thread.
    virtual void OnCaptureStarted() = 0;
    virtual void OnCaptureConnectionRegistered(unsigned long handle) = 0;

    // The recorded object of the process, or none.
    static InterfaceCore* Recorded();

    // False once the destructor of the interface class has begun. The
    // engine's part of the object is gone by then, so the library's threads
    // call none of the engine's operations any more.
    bool EngineAttached() const { return engineAttached_.load(); }

protected:
    // The first step of the interface classes' destructors, before they end
    // the library threads that still run for the object.
    void DetachEngine() { engineAttached_ = false; }

private:
    std::atomic<bool> engineAttached_{true};
};

}  // namespace glimra
