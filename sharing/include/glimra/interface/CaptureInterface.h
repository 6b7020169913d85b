#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ctl/Event.h"
#include "glimra/interface/Export.h"
#include "glimra/interface/InterfaceCore.h"
#include "glimra/interface/ShareInfo.h"
#include "glimra/interface/WindowInfo.h"
#include "glimra/threads/ThreadControl.h"

namespace glimra {

// The sharing side of the library: the engine derives its capture device from
// it and implements TransmitData, OnBandwidthApproved and the two events.
//
// Start runs the sharer thread (the sharing server) and the sender thread;
// every viewer that joins gets a handle from RegisterCaptureConnection; its
// bytes arrive through ProcessMessage and the answers leave through the
// engine's TransmitData at the allowed bandwidth.
class GLIMRA_API CaptureInterface : public InterfaceCore {
public:
    static constexpr unsigned kMaxWindows = 128;
    static constexpr unsigned kNameSize = 128;
    // How long a registration waits for the sharer thread to take it.
    static constexpr std::uint32_t kRegistrationTimeoutMs = 10000;
    // How often a registration repeats its message while it waits.
    static constexpr std::uint32_t kRegistrationRepeatMs = 50;

    CaptureInterface();
    // A copy is an interface object of its own, refused like any second one.
    CaptureInterface(const CaptureInterface& other);
    // Copies the name, the window table, the control flag and the bandwidth.
    CaptureInterface& operator=(const CaptureInterface& other);
    // Ends the sharer and sender threads when they still run. The engine's
    // operations are no longer called then: the engine stops the sharing in
    // its own destructor when it wants OnInterfaceClosed.
    ~CaptureInterface() override;

    long Receive(unsigned long handle, void* buffer, unsigned long length, bool wait) override;
    long Send(unsigned long handle, const void* data, unsigned long length) override;
    unsigned long NumOfBytesToReceive(unsigned long handle) override;
    void OnCaptureConnectionRegistered(unsigned long handle) override;

    // Implemented by the engine. TransmitData runs on the sender thread, once
    // per chunk; OnBandwidthApproved there after every new maximum.
    virtual long TransmitData(unsigned long handle, const void* data, unsigned long length) = 0;
    virtual void OnBandwidthApproved(unsigned long bitsPerSecond) = 0;
    // The sharer dropped the viewer connection of the handle on its own (one
    // viewer at a time: a newer viewer asked for the screen alone). Called on
    // the sharer thread. The one who carries the handle's bytes closes that
    // viewer's byte stream here, so that the viewer ends as at a stop instead
    // of showing a picture that no longer changes, and then unregisters the
    // handle as for any viewer that leaves. The library's own: nothing.
    virtual void OnCaptureConnectionDropped(unsigned long handle);

    void SetName(const char* name);
    const char* GetName() const { return name_; }
    bool IsControlAllowed() const { return controlAllowed_; }
    void AllowContrl(bool allow);
    void SetMaxBandwidth(unsigned long bitsPerSecond);
    void SetApprovedBandwidth(unsigned long bitsPerSecond);
    // The last maximum given, until the sender has approved a rate for it.
    unsigned long Bandwidth() const;

    bool RefreshSharableWindows();
    unsigned long GetSharableWindowsCount() const { return static_cast<unsigned long>(windows_.size()); }
    bool GetWindow(unsigned long index, WindowInfo& info) const;
    bool GetShareInfo(HWND window, ShareInfo& info) const;

    bool Start();
    void Stop();

    // The handle of a new viewer connection, once the sharer thread has taken
    // it; 0 when no sharer thread takes it within the time-out.
    unsigned long RegisterCaptureConnection();
    void UnregisterCaptureConnection(unsigned long handle);
    void ProcessMessage(unsigned long handle, void* data, unsigned long length);

    // Called by the library's own threads.
    void SetWrapperThreadID(unsigned long id);
    void WrapperThreadIsDead();
    void WorkerThreadIsDead();
    bool SharerStopRequested() const { return sharer_.StopRequested(); }
    // Ends the sender thread and waits for it; nothing when none runs.
    void StopSender();
    // Closes the connection of a handle whose bytes could not be kept.
    void DropConnection(unsigned long handle);

private:
    void ClearWindowInfo() { windows_.clear(); }
    bool PostToSharer(std::uint32_t message, std::intptr_t lParam);

    std::vector<WindowInfo> windows_;
    char name_[kNameSize] = {};
    std::atomic<bool> controlAllowed_{false};
    unsigned long bandwidth_ = 0;
    ThreadControl sharer_;
    // Manual-reset: set while no sender thread runs.
    ctl::Event senderEnded_;
};

}  // namespace glimra
