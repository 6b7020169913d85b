#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "ctl/CriticalSection.h"
#include "ctl/String.h"

class MediaControl;

namespace cxa {

class CaptureDevice;
class DataStream;
class DisplayDevice;

// The engine's one application-sharing glue between the sharing library and a
// conference: the capture device while this user shares, or the display device
// while this user views, never both; the bytes between the active device and
// the conference's data stream; and the sharing requests the library's events
// call for, sent through the requesting media control.
//
// Locks: the glue's lock guards every field and is held while bytes move
// between a device and the data stream. A device is stopped outside it, by the
// one caller that marked it stopping, because the library's stop waits for
// threads that call back into the glue. Requests go out under the request
// lock alone, which keeps the requesting control from being let go of while
// one is sent; neither lock is ever taken under a media control's lock.
class ApplicationSharing {
public:
    static ApplicationSharing& Instance();
    // Stops and deletes a device that is still there.
    virtual ~ApplicationSharing();
    ApplicationSharing(const ApplicationSharing&) = delete;
    ApplicationSharing& operator=(const ApplicationSharing&) = delete;

    // Names the capture device ("User Sharing Desktop: " and the name).
    void SetUserName(const ctl::String& name);
    ctl::String UserName();

    // Creates and opens the capture device when no device exists; true when
    // the sharing runs. A device that does not start is stopped at once and
    // the media server is told that the sharing ended.
    bool StartCapture();
    // True when this call stopped a capture device.
    bool StopCapture();
    // Creates and opens the display device when no device exists; one that
    // cannot be registered or started is deleted at once.
    void StartDisplay();
    // True when this call stopped a display device.
    bool StopDisplay();
    // Forgets the requesting control, then stops whichever device runs.
    void StopAll();
    // Lets the viewers take control or not and sets the sharing's bandwidth;
    // false when nothing is shared.
    bool SetControlAndBandwidth(bool allowControl, std::uint32_t bandwidth);
    // The media server connected a viewer to this user's sharing: after 200 ms
    // its connection is registered with the capture device. False: nothing.
    void DisplayConnected(bool connected);
    // Replaces those 200 ms, for programs that run the media server's messages
    // in bulk on one thread (fuzzers).
    static void SetDisplayConnectDelay(std::chrono::milliseconds delay);

    bool IsCapturing();
    bool IsDisplaying();

    // The media control the glue sends its requests through: the one whose
    // conference's media came up last.
    void SetRequestingControl(MediaControl* control);
    // Forgets the control when it is the requesting one; returns once no
    // request is being sent through it.
    void ReleaseRequestingControl(MediaControl* control);
    MediaControl* RequestingControl();

    // The conference's data stream registers itself once connected and
    // unregisters itself when it closes.
    void SetDataStream(DataStream* stream);
    // Forgets the stream when it is the registered one; returns once no bytes
    // are being sent on it.
    void ReleaseDataStream(DataStream* stream);
    // The registered data stream ended: as ReleaseDataStream, and a viewer,
    // which has lost its sharer for good, ends as when the library ends it
    // (the media server hears that this viewer left). Called by the stream.
    void OnDataStreamClosed(DataStream* stream);
    // A payload received on the data stream, for the active device; dropped
    // without one. The library copies the bytes.
    void ProcessMessage(const std::uint8_t* bytes, std::uint32_t length);
    // Sees every payload the data stream hands over, before the device does;
    // tests and tools watch the stream through it. None by default.
    using DataSink = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;
    void SetDataSink(DataSink sink);

    // Called by the devices, on the library's threads.
    void OnCaptureStarted();
    void OnCaptureClosed();
    void OnDisplayClosed();
    void SendData(const void* bytes, std::uint32_t length);

    // The running capture device's name; empty without one.
    ctl::String CaptureName();

private:
    ApplicationSharing() = default;

    // Sends a request with this RID through the requesting control, when one
    // is set.
    void SendRequest(std::int32_t rid);
    // Logs that the viewing side ended without a local stop and tells the
    // media server that this viewer left.
    void ReportViewerLeft();
    // Marks the device stopping (unless the caller has: `marked`), stops it
    // outside the lock and deletes it; false when it is gone or stopping.
    template <class Device>
    bool StopDevice(std::unique_ptr<Device>& slot, std::type_identity_t<Device>* marked);

    ctl::CriticalSection lock_;
    std::unique_ptr<CaptureDevice> capture_;
    std::unique_ptr<DisplayDevice> display_;
    ctl::String userName_;
    MediaControl* requestingControl_ = nullptr;
    DataStream* dataStream_ = nullptr;
    DataSink sink_;
    ctl::CriticalSection requestLock_;
};

}  // namespace cxa
