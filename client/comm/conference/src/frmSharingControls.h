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

protected:
    // The window manager's close box, which it draws whatever the window asks:
    // closing would leave the user with neither a way to stop the sharing nor
    // one back to the hidden main window, so it stays and acts as Show.
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace conference
