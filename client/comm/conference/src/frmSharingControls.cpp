/*
 * Builds the small always-on-top window with its two buttons and turns what the user does into two
 * signals. It neither stops the sharing nor shows the main window itself: whoever connects to
 * StopSharing and ShowMainWindow does that. A request to close the window takes the same way as
 * the Show button.
 */
#include "frmSharingControls.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace conference {

frmSharingControls::frmSharingControls()
{
    setObjectName(QStringLiteral("frmSharingControls"));
    setWindowTitle(QStringLiteral("Orvane - Application Sharing"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* text = new QLabel(QStringLiteral("You are sharing your desktop."), this);
    ctrlStopSharing = new QPushButton(QStringLiteral("Stop Sharing"), this);
    ctrlStopSharing->setObjectName(QStringLiteral("ctrlStopSharing"));
    ctrlShow = new QPushButton(QStringLiteral("Show"), this);
    ctrlShow->setObjectName(QStringLiteral("ctrlShow"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ctrlStopSharing);
    buttons->addWidget(ctrlShow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Must follow the layout, whose contents give the size hint, and precede the move below, which
    // needs the final width.
    setFixedSize(sizeHint());
    // The top right corner, out of the way of what is shared.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an area 1920 wide that starts at 0, right() is 1919, so a window 200 wide goes to x =
        // 1703.
        move(area.right() - width() - 16, area.top() + 16);
    }
    connect(ctrlStopSharing, &QPushButton::clicked, this, &frmSharingControls::StopSharing);
    connect(ctrlShow, &QPushButton::clicked, this, &frmSharingControls::ShowMainWindow);
}

void frmSharingControls::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit ShowMainWindow();
}

}  // namespace conference
