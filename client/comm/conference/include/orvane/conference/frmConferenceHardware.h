#pragma once

#include <QLabel>
#include <QWidget>

#include "orvane/shell/ConferencingDevicePane.h"

// The conference page's upper pane for the hardware video phone: the device's
// name and maker. The phone shows its pictures itself, so the pane's calls do
// nothing beyond showing the conference window's tabs.
class frmConferenceHardware : public QWidget, public ConferencingDevicePane {
    Q_OBJECT
public:
    explicit frmConferenceHardware(QWidget* parent = nullptr);

    QWidget* Form() override { return this; }
    void RefreshContent() override;
    void VideoStatusChanged(bool vFromButton) override;
    void ActivateRemoteVideo(bool vActivate) override;

    QLabel* ctrlDVC1000Label1 = nullptr;
    QLabel* ctrlDVC1000Label2 = nullptr;
    QLabel* ctrlDVC1000 = nullptr;
};
