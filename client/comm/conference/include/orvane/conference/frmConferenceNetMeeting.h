#pragma once

#include <QTimer>
#include <QWidget>

#include "zarno/ui/CustomButton.h"
#include "orvane/shell/ConferencingDevicePane.h"
#include "platform/conferencing/VideoWindow.h"

// The conference page's upper pane for the conferencing application: the
// other party's picture and the user's camera picture side by side, each with
// a play/pause button under it. The remote button is enabled only between the
// start of a conference and its hold or close.
class frmConferenceNetMeeting : public QWidget, public ConferencingDevicePane {
    Q_OBJECT
public:
    explicit frmConferenceNetMeeting(QWidget* parent = nullptr);

    QWidget* Form() override { return this; }
    void RefreshContent() override;
    void VideoStatusChanged(bool vFromButton) override;
    void ActivateRemoteVideo(bool vActivate) override;

    conferencing::RemoteVideo* ctrlRemoteVideo = nullptr;
    conferencing::LocalVideo* ctrlLocalVideo = nullptr;
    QWidget* ctrlLocalCorrector = nullptr;
    CustomButton* ctrlRemoteVideoPlay = nullptr;
    CustomButton* ctrlLocalVideoPlay = nullptr;
    QTimer ctrlTimer;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCorrector();
    void ctrlLocalVideo_Initialization(bool Success);
    void ctrlLocalVideoPlay_Click();
    void ctrlRemoteVideoPlay_Click();
    void PlayButton_MouseDown(const char* tag);
    void ctrlTimer_Timer();
};
