/*
 * Runs the page that shows the remote and the local picture side by side, each with a toggle
 * button. A checked button means playing, so the click handlers pass the negated status to
 * SetPaused, and the remote one also informs the conferencing client when there is one. A black
 * strip covers the left edge of the local picture and is placed again after every resize. Pressing
 * a button also starts a shared timer that repaints it once.
 */
#include "orvane/conference/frmConferenceNetMeeting.h"

#include <QPainter>

#include "FormLayout.h"
#include "orvane/conference/clsConferencingClient.h"
#include "orvane/conference/frmConferenceDetails.h"
#include "orvane/shell/MainModule.h"

using conference::Px;
using conference::SetBackground;

namespace {

constexpr quint32 kWhite = MainModule::Rgb(255, 255, 255);
// Toggle button without edge and focus mark.
constexpr int kPlayButtonStyle = 176;

// A play mark while the picture waits, a pause mark while it runs.
Picture PlayPicture(bool playing)
{
    // The side is the button height used in MakePlayButton less 6 pixels, so the mark stays inside
    // the button.
    QPixmap pixmap(Px(375) - 6, Px(375) - 6);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 70, 130));
    const int s = pixmap.width();
    // Integer division sets the corners. With s at 20 the bars start at x 4 and 12, each 4 wide
    // and 13 high from y 3; the triangle runs from (5, 3) over (16, 10) to (5, 16).
    if (playing) {
        painter.drawRect(s / 5, s / 6, s / 5, s * 2 / 3);
        painter.drawRect(s * 3 / 5, s / 6, s / 5, s * 2 / 3);
    } else {
        painter.drawPolygon(QPolygon({QPoint(s / 4, s / 6), QPoint(s * 4 / 5, s / 2), QPoint(s / 4, s * 5 / 6)}));
    }
    return Picture::FromBitmap(pixmap);
}

CustomButton* MakePlayButton(QWidget* parent, const char* name, int left)
{
    auto* button = new CustomButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(Px(left), Px(2400), Px(1215), Px(375));
    button->SetStyle(kPlayButtonStyle);
    button->SetCaption(QString());
    button->SetHAlign(1);
    button->SetPicture(PlayPicture(false));
    button->SetDownPicture(PlayPicture(true));
    button->SetBackColor(kWhite);
    return button;
}

}  // namespace

frmConferenceNetMeeting::frmConferenceNetMeeting(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConferenceNetMeeting"));
    SetBackground(*this, Qt::white);

    ctrlRemoteVideo = new conferencing::RemoteVideo(this);
    ctrlRemoteVideo->setObjectName(QStringLiteral("ctrlRemoteVideo"));
    ctrlRemoteVideo->setGeometry(Px(120), Px(120), Px(2640), Px(2160));
    ctrlRemoteVideo->hide();

    ctrlLocalVideo = new conferencing::LocalVideo(this);
    ctrlLocalVideo->setObjectName(QStringLiteral("ctrlLocalVideo"));
    ctrlLocalVideo->setGeometry(Px(3120), Px(120), Px(2640), Px(2160));
    ctrlLocalVideo->hide();

    ctrlLocalCorrector = new QWidget(this);
    ctrlLocalCorrector->setObjectName(QStringLiteral("ctrlLocalCorrector"));
    SetBackground(*ctrlLocalCorrector, Qt::black);
    // Only the width given here lasts: PlaceCorrector keeps it and derives position and height
    // from the local picture.
    ctrlLocalCorrector->resize(Px(135), Px(2160));
    ctrlLocalCorrector->hide();

    ctrlRemoteVideoPlay = MakePlayButton(this, "ctrlRemoteVideoPlay", 120);
    // The remote button stays disabled until ActivateRemoteVideo is called with true.
    ctrlRemoteVideoPlay->SetEnabled(false);
    ctrlLocalVideoPlay = MakePlayButton(this, "ctrlLocalVideoPlay", 3120);

    ctrlTimer.setObjectName(QStringLiteral("ctrlTimer"));
    ctrlTimer.setSingleShot(false);

    connect(ctrlLocalVideo, &conferencing::LocalVideo::Initialization, this,
            &frmConferenceNetMeeting::ctrlLocalVideo_Initialization);
    connect(ctrlLocalVideoPlay, &CustomButton::Click, this, &frmConferenceNetMeeting::ctrlLocalVideoPlay_Click);
    connect(ctrlRemoteVideoPlay, &CustomButton::Click, this, &frmConferenceNetMeeting::ctrlRemoteVideoPlay_Click);
    connect(ctrlLocalVideoPlay, &CustomButton::MouseDown, this, [this] { PlayButton_MouseDown("1"); });
    connect(ctrlRemoteVideoPlay, &CustomButton::MouseDown, this, [this] { PlayButton_MouseDown("2"); });
    connect(&ctrlTimer, &QTimer::timeout, this, &frmConferenceNetMeeting::ctrlTimer_Timer);

    // Load: the camera's button shows playing; the other party's picture
    // starts paused, as its channel does, with its button showing so.
    ctrlLocalVideoPlay->SetCheckStatus(true);
    ctrlRemoteVideoPlay->SetCheckStatus(false);
    ctrlRemoteVideo->SetPaused(true);
    // Needs the local picture's geometry and the strip's width, both set above.
    PlaceCorrector();
}

void frmConferenceNetMeeting::RefreshContent()
{
    // The pictures are placed once; showing the page again leaves them be.
    if (ctrlLocalVideo->isHidden()) {
        // isHidden reflects the explicit hide in the constructor, not an invisible parent, so this
        // branch works as a first-showing check even while the page itself is not on screen.
        ctrlLocalVideo->show();
        ctrlLocalCorrector->show();
        ctrlLocalCorrector->raise();
        ctrlRemoteVideo->show();
    }
    if (frmConferenceDetails* details = frmConferenceDetails::OfMainWindow()) {
        details->ShowTabStrip();
    }
    VideoStatusChanged(false);
}

void frmConferenceNetMeeting::VideoStatusChanged(bool)
{
}

void frmConferenceNetMeeting::ActivateRemoteVideo(bool vActivate)
{
    // Only the button's availability changes here; its check status and the pause state of the
    // picture stay as they were.
    ctrlRemoteVideoPlay->SetEnabled(vActivate);
    if (frmConferenceDetails* details = frmConferenceDetails::OfMainWindow()) {
        details->EnableRemoteVideo(vActivate);
    }
}

void frmConferenceNetMeeting::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceCorrector();
}

void frmConferenceNetMeeting::PlaceCorrector()
{
    const QRect local = ctrlLocalVideo->geometry();
    // The strip sits 2 pixels inside the left, top and bottom edges. For a picture at (8, 8) sized
    // 176 by 144 and a strip 9 wide, it lands at (10, 10) with height 140. QRect::right() is then
    // 18, the last column inside, so adding 1 and subtracting 8 gives a notice margin of 11.
    ctrlLocalCorrector->setGeometry(local.left() + 2, local.top() + 2, ctrlLocalCorrector->width(), local.height() - 4);
    // The device notices painted on the picture start right of the strip.
    ctrlLocalVideo->SetNoticeMargins(QMargins(ctrlLocalCorrector->geometry().right() + 1 - local.left(), 0, 0, 0));
}

void frmConferenceNetMeeting::ctrlLocalVideo_Initialization(bool Success)
{
    if (Success) {
        // The picture follows the video command: checked means running. After a failed
        // initialization the pause state is left alone.
        ctrlLocalVideo->SetPaused(!MainModule::CommandState[MainModule::cmdVideo].Checked);
    }
}

void frmConferenceNetMeeting::ctrlLocalVideoPlay_Click()
{
    ctrlLocalVideo->SetPaused(!ctrlLocalVideoPlay->CheckStatus());
}

void frmConferenceNetMeeting::ctrlRemoteVideoPlay_Click()
{
    const bool paused = !ctrlRemoteVideoPlay->CheckStatus();
    // Without a client the picture on the page is still paused or resumed; with one, both receive
    // the same value.
    if (MainModule::g_ConferencingClient) {
        MainModule::g_ConferencingClient->SetRemoteVideoPaused(paused);
    }
    ctrlRemoteVideo->SetPaused(paused);
}

void frmConferenceNetMeeting::PlayButton_MouseDown(const char* tag)
{
    // Both buttons share one timer, so a second press before the tick replaces the tag and
    // restarts the wait, and only the last pressed button is repainted.
    ctrlTimer.setProperty("Tag", QLatin1String(tag));
    ctrlTimer.start(1);
}

void frmConferenceNetMeeting::ctrlTimer_Timer()
{
    const QString tag = ctrlTimer.property("Tag").toString();
    if (tag == QLatin1String("1")) {
        ctrlLocalVideoPlay->repaint();
    } else if (tag == QLatin1String("2")) {
        ctrlRemoteVideoPlay->repaint();
    }
    // The timer is repeating, so the tick has to stop it. The tag "0" matches neither button.
    ctrlTimer.setProperty("Tag", QStringLiteral("0"));
    ctrlTimer.stop();
}
