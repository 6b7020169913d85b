#pragma once

#include <QPushButton>
#include <QWidget>

namespace conference {

// A small window that stays on top while the user shares the desktop on a
// desktop without a notification area: the main window is hidden then, and
// the tray's menu is not there to stop the sharing or bring the window back.
class frmSharingControls : public QWidget {
    Q_OBJECT
public:
    frmSharingControls();

    QPushButton* ctrlStopSharing = nullptr;
    QPushButton* ctrlShow = nullptr;

signals:
    void StopSharing();
    void ShowMainWindow();
};

}  // namespace conference
