#pragma once

#include "protocol/StreamTransport.h"

// Base of the two interface classes. There is one interface object per
// process: a CaptureInterface while the desktop is shared, a DisplayInterface
// while a remote one is viewed. The library's streams and threads reach the
// engine's transport only through it.
//
// The byte transport operations (Receive, Send, NumOfBytesToReceive) come
// first, from StreamTransport; the library implements them and
// OnCaptureConnectionRegistered, the engine the two events.
class InterfaceCore : public StreamTransport {
public:
    // Code of the CriticalException for a second interface object.
    static constexpr int kSecondInterfaceObject = 29;

    // Records the object; throws CriticalException 29 while another is
    // recorded (which stays recorded).
    InterfaceCore();
    InterfaceCore(const InterfaceCore& other);
    InterfaceCore& operator=(const InterfaceCore& other) = default;
    ~InterfaceCore() override;

    // The library thread of this object is ending; called on that thread.
    virtual void OnInterfaceClosed() = 0;
    // The sharing server is running; called on the sharer thread.
    virtual void OnCaptureStarted() = 0;
    virtual void OnCaptureConnectionRegistered(unsigned long handle) = 0;

    // The recorded object of the process, or none.
    static InterfaceCore* Recorded();
};
