#pragma once

class QWidget;

// The upper form of the conference page: the pane of the configured
// conferencing device. The main window creates it through the form makers the
// program registers and calls it only through this protocol, whichever device
// it shows.
class ConferencingDevicePane {
public:
    virtual ~ConferencingDevicePane() = default;

    // The pane as a window the main window can place, show and hide.
    virtual QWidget* Form() = 0;
    // Shows the device's pictures each time the conference page is shown.
    virtual void RefreshContent() = 0;
    // The Video toolbar button changed (fromButton) or the page was refreshed.
    virtual void VideoStatusChanged(bool fromButton) = 0;
    // A conference started (true) or was held or closed (false).
    virtual void ActivateRemoteVideo(bool activate) = 0;
};
