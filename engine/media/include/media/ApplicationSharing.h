#pragma once

#include <cstdint>
#include <functional>

#include "ctl/CriticalSection.h"
#include "ctl/String.h"

class MediaControl;
class MediaServerDataConnection;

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

    // The conference's data stream (stream 5) while it is connected. The
    // stream sets itself once its hello is out and lets go of itself when it
    // closes, before it is deleted; sends go through the glue's lock, so none
    // reaches a stream that is gone.
    void SetDataStream(MediaServerDataConnection* stream);
    void ReleaseDataStream(MediaServerDataConnection* stream);
    // Sends a piece of the sharing byte stream on the data stream; false when
    // there is none.
    bool SendData(const std::uint8_t* bytes, std::uint32_t length);
    // A piece of the sharing byte stream that the data stream received; handed
    // to the sink, dropped without one.
    void ProcessMessage(const std::uint8_t* bytes, std::uint32_t length);
    // Where received pieces go: the sharing devices, once they exist.
    using DataSink = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;
    void SetDataSink(DataSink sink);

private:
    ApplicationSharing() = default;

    ctl::CriticalSection lock_;
    ctl::String userName_;
    MediaControl* requestingControl_ = nullptr;
    bool displayConnected_ = false;
    MediaServerDataConnection* dataStream_ = nullptr;
    DataSink sink_;
};

}  // namespace cxa
