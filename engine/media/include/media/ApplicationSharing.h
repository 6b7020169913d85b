#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/String.h"

class MediaControl;

namespace cxa {

// The engine's one application-sharing glue: the capture device that shares
// the user's desktop into a conference, or the display device that shows
// another party's. The home connection starts and stops them as the media
// server answers.
//
// The devices ride on a conference's data stream, which this engine does not
// carry yet: no device is ever made, so nothing is captured or displayed and a
// start is reported and ignored.
class ApplicationSharing {
public:
    static ApplicationSharing& Instance();

    // Names the capture device ("User Sharing Desktop: " and the name).
    void SetUserName(const ctl::String& name);
    ctl::String UserName();

    // Lets a running capture allow or refuse remote control and sets its
    // bandwidth; false when nothing is captured.
    bool SetControlAndBandwidth(bool allowControl, std::uint32_t bandwidth);

    void StartCapture();
    // False when there was no capture.
    bool StopCapture();
    void StartDisplay();
    // False when there was no display.
    bool StopDisplay();
    bool IsCapturing();
    bool IsDisplaying();
    // Stops the capture and the display, whichever runs.
    void StopAll();
    // Whether a viewer is connected to the capture, as the media server says.
    void DisplayConnected(bool connected);

    // The media control the devices send their requests through: the one
    // whose conference's media came up last.
    void SetRequestingControl(MediaControl* control);
    // Forgets the control when it is the requesting one.
    void ReleaseRequestingControl(MediaControl* control);
    MediaControl* RequestingControl();

private:
    ApplicationSharing() = default;

    ctl::CriticalSection lock_;
    ctl::String userName_;
    MediaControl* requestingControl_ = nullptr;
    bool displayConnected_ = false;
};

}  // namespace cxa
