// The conference page's device panes: what their protocol calls and buttons
// do, and how they look.
#include <QSignalSpy>
#include <QTest>

#include "ConferenceFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/conference/frmConferenceHardware.h"
#include "orvane/conference/frmConferenceNetMeeting.h"

namespace {

// Builds the device panes one at a time and checks them through their calls, simulated mouse
// presses and screenshots. Where the record of the fixture's endpoint matters, a case signs in
// first and compares the writes as one whole list, so a missing, extra or reordered write fails.
// Refreshing a NetMeeting pane shows its pictures, and activating the remote video enables that
// picture's button, so a case makes these calls before the steps that depend on them. The colour
// check for screenshots takes pure white only, not near-white.
bool IsWhite(const QColor& c)
{
    return c == Qt::white;
}

class ConferencingPanesTest : public ConferenceFixture {
protected:
    // A conference with the other party's picture, as the kit reports it.
    void StartConferenceWithRemoteVideo()
    {
        m_Endpoint->CreateConference(1);
        m_Endpoint->AddChannel(1, Video(12, true));
        m_Endpoint->SetConferenceState(1, conferencing::csActive);
        // Drops what the set-up itself wrote, so that a case's list holds only the writes its own
        // steps cause.
        m_Endpoint->ClearWrites();
    }
};

TEST_F(ConferencingPanesTest, TheNetMeetingPaneLoadsWithHiddenPicturesAndOnlyTheCameraButtonUsable)
{
    frmConferenceNetMeeting pane;
    ConferencingDevicePane& protocol = pane;
    EXPECT_EQ(protocol.Form(), &pane);
    EXPECT_EQ(pane.palette().color(QPalette::Window), QColor(Qt::white));
    // The pane is not shown yet, so isVisible would be false for every child and prove nothing;
    // isHidden tells that the picture itself is hidden.
    EXPECT_TRUE(pane.ctrlLocalVideo->isHidden());
    EXPECT_TRUE(pane.ctrlRemoteVideo->isHidden());
    EXPECT_TRUE(pane.ctrlLocalCorrector->isHidden());
    // The remote picture spans x 8 to 183 and the camera picture starts at 208, which leaves a 24
    // pixel gap. The buttons start at y 160, 8 pixels below the pictures' end (8 + 144 = 152).
    EXPECT_EQ(pane.ctrlRemoteVideo->geometry(), QRect(8, 8, 176, 144));
    EXPECT_EQ(pane.ctrlLocalVideo->geometry(), QRect(208, 8, 176, 144));
    EXPECT_EQ(pane.ctrlRemoteVideoPlay->geometry(), QRect(8, 160, 81, 25));
    EXPECT_EQ(pane.ctrlLocalVideoPlay->geometry(), QRect(208, 160, 81, 25));
    EXPECT_EQ(pane.ctrlLocalVideoPlay->Style(), 176);
    EXPECT_TRUE(pane.ctrlLocalVideoPlay->CheckStatus());
    EXPECT_TRUE(pane.ctrlLocalVideoPlay->Enabled());
    EXPECT_FALSE(pane.ctrlRemoteVideoPlay->CheckStatus());
    EXPECT_FALSE(pane.ctrlRemoteVideoPlay->Enabled());
    EXPECT_TRUE(pane.ctrlRemoteVideo->Paused());
    EXPECT_EQ(pane.ctrlRemoteVideoPlay->BackColor(), MainModule::Rgb(255, 255, 255));
}

TEST_F(ConferencingPanesTest, OnlyTheFirstRefreshShowsAndPlacesThePictures)
{
    frmConferenceNetMeeting pane;
    pane.resize(420, 200);
    // The pane must be on show before the checks below: isVisible holds for a child only when its
    // window is visible too.
    pane.show();
    pane.RefreshContent();
    EXPECT_TRUE(pane.ctrlLocalVideo->isVisible());
    EXPECT_TRUE(pane.ctrlRemoteVideo->isVisible());
    EXPECT_TRUE(pane.ctrlLocalCorrector->isVisible());
    // The black strip lies over the left edge of the camera picture.
    EXPECT_EQ(pane.ctrlLocalCorrector->geometry(), QRect(210, 10, 9, 140));

    pane.ctrlRemoteVideo->hide();
    pane.ctrlLocalVideo->move(230, 8);
    // Both changes above undo something the first refresh set up, so a second refresh that placed
    // or showed the pictures again would be caught here.
    pane.RefreshContent();
    EXPECT_TRUE(pane.ctrlRemoteVideo->isHidden()) << "showing the page again re-shows nothing";
    EXPECT_EQ(pane.ctrlLocalVideo->pos(), QPoint(230, 8));
}

TEST_F(ConferencingPanesTest, TheRemoteButtonPlaysThePictureOnlyWhileAConferenceRuns)
{
    SignIn();
    frmConferenceNetMeeting pane;
    pane.show();
    pane.RefreshContent();
    // A running conference alone does not enable the button; that takes the ActivateRemoteVideo
    // call further down.
    StartConferenceWithRemoteVideo();

    // Before the conference starts for the page the button is disabled: a press does nothing.
    QTest::mouseClick(pane.ctrlRemoteVideoPlay, Qt::LeftButton);
    EXPECT_FALSE(pane.ctrlRemoteVideoPlay->CheckStatus());
    EXPECT_TRUE(pane.ctrlRemoteVideo->Paused());
    EXPECT_TRUE(m_Endpoint->Writes().empty());

    pane.ActivateRemoteVideo(true);
    // Activating only enabled the button and left the picture paused, so this first press starts
    // it and the next one pauses it again.
    QTest::mouseClick(pane.ctrlRemoteVideoPlay, Qt::LeftButton);
    EXPECT_TRUE(pane.ctrlRemoteVideoPlay->CheckStatus());
    EXPECT_FALSE(pane.ctrlRemoteVideo->Paused());
    QTest::mouseClick(pane.ctrlRemoteVideoPlay, Qt::LeftButton);
    EXPECT_TRUE(pane.ctrlRemoteVideo->Paused());
    // Exactly two writes, one for each press that counted: the press on the disabled button and
    // the activation add none.
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Paused", 12, false}, {"Paused", 12, true}}));

    pane.ActivateRemoteVideo(false);
    EXPECT_FALSE(pane.ctrlRemoteVideoPlay->Enabled());
}

TEST_F(ConferencingPanesTest, TheRemoteButtonWorksOnThePictureWithoutAConferencingClient)
{
    frmConferenceNetMeeting pane;
    pane.show();
    // There is no sign-in and no conference here: the argument alone enables the button, and the
    // press has to switch the picture's own paused state.
    pane.ActivateRemoteVideo(true);
    QTest::mouseClick(pane.ctrlRemoteVideoPlay, Qt::LeftButton);
    EXPECT_FALSE(pane.ctrlRemoteVideo->Paused());
}

TEST_F(ConferencingPanesTest, TheCameraPictureFollowsTheVideoButtonAndItsOwnPlayButton)
{
    // Set before the pane exists, so the camera picture finds the Video button up when it
    // initialises.
    MainModule::CommandState[MainModule::cmdVideo].Checked = false;
    SignIn();
    frmConferenceNetMeeting pane;
    QSignalSpy initialized(pane.ctrlLocalVideo, &conferencing::LocalVideo::Initialization);
    pane.show();
    pane.RefreshContent();
    // The spy's wait counts only signals that arrive while it waits, so the picture has to
    // initialise from the event loop and not inside show or RefreshContent.
    ASSERT_TRUE(initialized.wait(testbed::PatienceMsInt));
    EXPECT_TRUE(pane.ctrlLocalVideo->Paused()) << "the Video button is not pressed";

    // The play button starts out checked, so the first press switches it off and the picture stays
    // paused. The second switches it on and starts the picture, although the Video button is still
    // up.
    QTest::mouseClick(pane.ctrlLocalVideoPlay, Qt::LeftButton);
    EXPECT_FALSE(pane.ctrlLocalVideoPlay->CheckStatus());
    EXPECT_TRUE(pane.ctrlLocalVideo->Paused());
    QTest::mouseClick(pane.ctrlLocalVideoPlay, Qt::LeftButton);
    EXPECT_FALSE(pane.ctrlLocalVideo->Paused());
}

TEST_F(ConferencingPanesTest, APressOnAPlayButtonRepaintsItRightAfter)
{
    frmConferenceNetMeeting pane;
    pane.show();
    // Without this the remote button is disabled and the second pass of the loop would start no
    // timer.
    pane.ActivateRemoteVideo(true);
    for (auto [button, tag] : {std::pair{pane.ctrlLocalVideoPlay, "1"}, std::pair{pane.ctrlRemoteVideoPlay, "2"}}) {
        QSignalSpy tick(&pane.ctrlTimer, &QTimer::timeout);
        // Only a press, without its release: the repaint timer has to start on the way down and
        // not on the finished click.
        QTest::mousePress(button, Qt::LeftButton);
        // The timer's state is read before the wait, since the tick stops it and sets the tag
        // back.
        EXPECT_TRUE(pane.ctrlTimer.isActive());
        EXPECT_EQ(pane.ctrlTimer.interval(), 1);
        EXPECT_EQ(pane.ctrlTimer.property("Tag").toString(), QLatin1String(tag));
        ASSERT_TRUE(tick.wait(testbed::PatienceMsInt));
        // One tick is enough: the timer has stopped and its tag is "0" again, so the other
        // button's pass starts from rest.
        EXPECT_FALSE(pane.ctrlTimer.isActive());
        EXPECT_EQ(pane.ctrlTimer.property("Tag").toString(), QStringLiteral("0"));
        QTest::mouseRelease(button, Qt::LeftButton);
    }
}

TEST_F(ConferencingPanesTest, TheNetMeetingPaneShowsBothPicturesOnWhite)
{
    frmConferenceNetMeeting pane;
    // Wide and high enough for everything on the pane: the camera picture ends at x 384 and the
    // buttons at y 185.
    pane.resize(400, 195);
    pane.show();
    pane.RefreshContent();
    pane.ActivateRemoteVideo(true);
    const QImage shot = testsupport::SaveScreenshot(pane, QStringLiteral("conference-pane-netmeeting"));
    EXPECT_TRUE(IsWhite(QColor(shot.pixel(2, 2))));
    // This point lies in the gap between the pictures, x 184 to 207; the one before it lies in the
    // margin outside them.
    EXPECT_TRUE(IsWhite(QColor(shot.pixel(195, 80))));
    for (const QRect& picture : {pane.ctrlRemoteVideo->geometry(), pane.ctrlLocalVideo->geometry()}) {
        EXPECT_EQ(testsupport::CountPixels(shot, picture, IsWhite), 0);
        // More than 12672 of the 25344 pixels must be dark. The corrector strip covers 9 x 140 =
        // 1260 of them at most, so it cannot meet this for the camera picture by itself.
        EXPECT_GT(testsupport::CountPixels(shot, picture, testsupport::IsDark), picture.width() * picture.height() / 2);
    }
    // The corrector strip is black.
    EXPECT_EQ(QColor(shot.pixel(213, 80)), QColor(Qt::black));
    // Each button shows its mark.
    const auto marked = [](const QColor& c) { return !IsWhite(c); };
    // The button's background is white, so each pixel of another colour counts as part of its
    // mark; more than 20 of 81 x 25 = 2025 are asked for.
    EXPECT_GT(testsupport::CountPixels(shot, pane.ctrlRemoteVideoPlay->geometry(), marked), 20);
    EXPECT_GT(testsupport::CountPixels(shot, pane.ctrlLocalVideoPlay->geometry(), marked), 20);
}

TEST_F(ConferencingPanesTest, TheHardwarePaneShowsOnlyTheDevicesNameAndMaker)
{
    frmConferenceHardware pane;
    pane.resize(400, 120);
    pane.show();
    ConferencingDevicePane& protocol = pane;
    // The hardware pane has to take the same protocol calls as the other pane, and the checks
    // below show that its labels stay and its hidden control is not brought up by them.
    protocol.RefreshContent();
    protocol.VideoStatusChanged(true);
    protocol.ActivateRemoteVideo(true);
    EXPECT_EQ(pane.ctrlDVC1000Label1->text(), QStringLiteral("DVC-1000"));
    EXPECT_EQ(pane.ctrlDVC1000Label2->text(), QStringLiteral("D-Link Systems, Inc."));
    EXPECT_TRUE(pane.ctrlDVC1000Label1->font().bold() && pane.ctrlDVC1000Label1->font().italic());
    EXPECT_EQ(pane.ctrlDVC1000Label1->pos(), QPoint(40, 0));
    EXPECT_EQ(pane.ctrlDVC1000Label2->pos(), QPoint(136, 0));
    EXPECT_TRUE(pane.ctrlDVC1000->isHidden());

    const QImage shot = testsupport::SaveScreenshot(pane, QStringLiteral("conference-pane-hardware"));
    const QRect labels(0, 0, shot.width(), 30);
    EXPECT_GT(testsupport::CountPixels(shot, labels, testsupport::IsDark), 50);
    // The pane is 120 high, so this band runs from y 40 to its lower edge, and every one of its
    // pixels has to be white.
    EXPECT_EQ(testsupport::CountPixels(shot, QRect(0, 40, shot.width(), 80), IsWhite), shot.width() * 80);
}

}  // namespace
