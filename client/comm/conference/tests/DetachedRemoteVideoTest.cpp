// The detached remote-video window: its menu, zoom sizes, topmost flag, the
// play switch through the conferencing client, and dragging by its strip.
#include <QMouseEvent>
#include <QSignalSpy>

#include "ConferenceFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/conference/frmDetachedRemoteVideo.h"

namespace {

// Builds the detached window by itself and works it mostly through its menu's actions, which are
// looked up by key. Play, the zoom sizes and the topmost switch are carried out by the window,
// while the close item only sends a signal for the owner to act on. One case signs in and adds a
// video channel, to compare the pause writes that reach the endpoint; the others need no
// conference. The last two send hand-made mouse events for dragging and count pixels in a
// screenshot.
class DetachedRemoteVideoTest : public ConferenceFixture {};

TEST_F(DetachedRemoteVideoTest, TheMenuHoldsItsTenItemsWithTheirKeys)
{
    frmDetachedRemoteVideo window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Remote Video"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.m_PopupMenu->objectName(), QStringLiteral("DetachedVideoMenu"));

    struct Item {
        int index;
        QString caption;
        QString key;
    };
    // The separators take part in the numbering: they are 2 and 5, with no caption or key, so
    // Close is 6. Zoom has no key either, as it only opens its submenu.
    const std::vector<Item> top = {{1, "Play", "Play"}, {2, "", ""},    {3, "Always on Top", "Always"},
                                   {4, "Zoom", ""},     {5, "", ""},    {6, "Close", "Exit"}};
    const QList<QAction*> actions = window.m_PopupMenu->actions();
    // Stops the case on a wrong count, before the loop and the submenu check index into the list.
    ASSERT_EQ(actions.size(), static_cast<int>(top.size()));
    for (std::size_t i = 0; i < top.size(); ++i) {
        // Each action carries a list of its index and its key. A missing entry reads as 0 or an
        // empty text here, so it does not crash the case.
        const QVariantList data = actions[static_cast<int>(i)]->data().toList();
        EXPECT_EQ(data.value(0).toInt(), top[i].index);
        EXPECT_EQ(data.value(1).toString(), top[i].key);
        EXPECT_EQ(actions[static_cast<int>(i)]->text(), top[i].caption);
    }
    QMenu* zoom = actions[3]->menu();
    ASSERT_NE(zoom, nullptr);
    QStringList zoomKeys;
    for (QAction* item : zoom->actions()) {
        // Puts key, caption and tick into one text, such as "100=100%*", so that a single
        // comparison covers the order, the wording and which size is ticked at the start.
        zoomKeys << item->data().toList().value(1).toString() + QLatin1Char('=') + item->text() +
                        (item->isChecked() ? QStringLiteral("*") : QString());
    }
    EXPECT_EQ(zoomKeys, (QStringList{"50=50%", "100=100%*", "150=150%", "200=200%"}));
    EXPECT_FALSE(window.Item("Play")->isEnabled());
    EXPECT_FALSE(window.Item("Always")->isChecked());
}

TEST_F(DetachedRemoteVideoTest, WithoutIncomingVideoThePlayItemIsDisabledAndNeverTicked)
{
    frmDetachedRemoteVideo window;
    window.show();
    window.RemoteVideoEnabled(true);
    window.ChooseItem("Play");
    // The rest of the case is about a window that is playing, so it stops here if the choice did
    // not take.
    ASSERT_TRUE(window.IsPlaying());
    EXPECT_TRUE(window.Item("Play")->isChecked());

    // Losing the video disables and unticks the item but does not end playing; the window keeps
    // that state for when the video returns.
    window.RemoteVideoEnabled(false);
    EXPECT_FALSE(window.Item("Play")->isEnabled());
    EXPECT_FALSE(window.Item("Play")->isChecked());
    // Opening the menu brings its ticks up to date, and this must not tick the disabled item from
    // the playing state that was kept.
    window.ShowVideoMenu();
    EXPECT_FALSE(window.Item("Play")->isChecked()) << "still playing, but the item is disabled";
    window.m_PopupMenu->hide();
    window.ChooseItem("Play");
    EXPECT_TRUE(window.IsPlaying()) << "a disabled item cannot be chosen";

    window.RemoteVideoEnabled(true);
    // Playing was never switched off, so with the video back the opened menu shows the tick again
    // without a new choice.
    window.ShowVideoMenu();
    EXPECT_TRUE(window.Item("Play")->isChecked());
    window.m_PopupMenu->hide();
}

TEST_F(DetachedRemoteVideoTest, ChoosingPlayTwiceReturnsThePictureToPaused)
{
    SignIn();
    m_Endpoint->CreateConference(1);
    m_Endpoint->AddChannel(1, Video(12, true));
    // Clears the writes of the set-up, so the list at the end holds only what the two choices of
    // Play wrote.
    m_Endpoint->ClearWrites();

    frmDetachedRemoteVideo window;
    // The window is handed the client's own answer, which is asked for after the channel was
    // added; Play is disabled until the window hears of incoming video.
    window.RemoteVideoEnabled(MainModule::g_ConferencingClient->RemoteVideoEnabled());
    EXPECT_TRUE(window.ctrlRemoteVideo->Paused());
    // Through the menu, as the user chooses it.
    window.Item("Play")->trigger();
    EXPECT_FALSE(window.ctrlRemoteVideo->Paused());
    EXPECT_TRUE(window.Item("Play")->isChecked());
    window.Item("Play")->trigger();
    EXPECT_TRUE(window.ctrlRemoteVideo->Paused());
    EXPECT_FALSE(window.Item("Play")->isChecked());
    // The first choice starts channel 12 and the second pauses it again, with nothing written in
    // between or twice.
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Paused", 12, false}, {"Paused", 12, true}}));
}

TEST_F(DetachedRemoteVideoTest, ZoomSizesTheWindowAlsoWhileHidden)
{
    struct Case {
        QString key;
        QSize picture;
    };
    // The window starts at 100%, so that size comes last and every step is a real change. Each
    // picture is 176 x 144 scaled by the key: 150 gives 264 x 216.
    const std::vector<Case> cases = {{"50", {88, 72}}, {"200", {352, 288}}, {"150", {264, 216}}, {"100", {176, 144}}};
    frmDetachedRemoteVideo window;
    // The strip adds 20 to the height of the picture: 144 + 20 = 164.
    EXPECT_EQ(window.size(), QSize(176, 164));
    for (const auto& c : cases) {
        window.hide();
        // Chosen while the window is hidden; the size has to be right once it is shown, with no
        // second choice.
        window.Item(c.key)->trigger();
        window.show();
        EXPECT_EQ(window.ctrlRemoteVideo->geometry(), QRect(QPoint(0, 20), c.picture)) << c.key.toStdString();
        EXPECT_EQ(window.size(), QSize(c.picture.width(), c.picture.height() + 20));
        EXPECT_EQ(window.ctrlImage->width(), c.picture.width());
        int ticked = 0;
        for (const char* key : {"50", "100", "150", "200"}) {
            ticked += window.Item(key)->isChecked() ? 1 : 0;
        }
        // The sizes exclude each other: the one chosen before must have lost its tick.
        EXPECT_EQ(ticked, 1);
        EXPECT_TRUE(window.Item(c.key)->isChecked());
    }
}

TEST_F(DetachedRemoteVideoTest, AlwaysOnTopIsAWindowFlagThatSurvivesHiding)
{
    frmDetachedRemoteVideo window;
    window.show();
    window.Item("Always")->trigger();
    EXPECT_TRUE(window.IsTopmost());
    EXPECT_TRUE(window.Item("Always")->isChecked());
    // Qt hides a window when setWindowFlag changes its flags, so a window that was visible has to
    // be shown again after the switch.
    EXPECT_TRUE(window.isVisible());

    window.hide();
    window.show();
    EXPECT_TRUE(window.IsTopmost());
    window.hide();
    // The other side of that rule: switching the flag on a hidden window must not bring it up.
    window.SetAsTopmostWindow(false);
    EXPECT_FALSE(window.IsTopmost());
    EXPECT_FALSE(window.Item("Always")->isChecked());
    EXPECT_FALSE(window.isVisible()) << "a hidden window stays hidden";
}

TEST_F(DetachedRemoteVideoTest, CloseIsLeftToTheOwner)
{
    frmDetachedRemoteVideo window;
    QSignalSpy clicks(&window, &frmDetachedRemoteVideo::MenuClick);
    window.Item("Exit")->trigger();
    // These items are handled inside the window, so the signal count must stay at the one from
    // Exit.
    for (const char* key : {"Always", "50", "Play"}) {
        window.Item(key)->trigger();
    }
    ASSERT_EQ(clicks.count(), 1);
    // The signal carries the item's index and key as stored in the menu, then false.
    EXPECT_EQ(clicks.at(0), (QVariantList{6, QStringLiteral("Exit"), false}));
}

TEST_F(DetachedRemoteVideoTest, DraggingTheStripOrTitleMovesTheWindow)
{
    frmDetachedRemoteVideo window;
    window.move(100, 100);
    window.show();
    for (QWidget* handle : {window.ctrlImage, static_cast<QWidget*>(window.ctrlTitleLabel)}) {
        // Read anew for each handle, because the first drag has already moved the window: from
        // (100, 100) it would go to (130, 140) and then (160, 180).
        const QPoint start = window.pos();
        const QPointF inside(5, 5);
        const QPointF grip = handle->mapToGlobal(inside);
        QMouseEvent press(QEvent::MouseButtonPress, inside, grip, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        // Only the global point moves; the local one stays at (5, 5), as it does under a pointer
        // that the window follows. A drag worked out from local points would see no movement.
        QMouseEvent move(QEvent::MouseMove, inside, grip + QPointF(30, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        // Ends the drag at the same place, so it adds no movement and the next handle starts with
        // no button held.
        QMouseEvent release(QEvent::MouseButtonRelease, inside, grip + QPointF(30, 40), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        EXPECT_EQ(window.pos(), start + QPoint(30, 40));
    }
}

TEST_F(DetachedRemoteVideoTest, TheWindowShowsItsStripOverThePicture)
{
    frmDetachedRemoteVideo window;
    window.show();
    const QImage shot = testsupport::SaveScreenshot(window, QStringLiteral("detached-remote-video"));
    // The areas below are fixed for the 100% size, so a window of another size stops the case
    // here.
    ASSERT_EQ(shot.size(), QSize(176, 164));
    // The strip is blue with a white title and menu mark; the picture below is dark.
    const auto blue = [](const QColor& c) { return c.blue() > c.red() + 40; };
    // White has equal parts of red and blue and does not count, so over half of the strip's 3520
    // pixels must be the blue itself.
    EXPECT_GT(testsupport::CountPixels(shot, QRect(0, 0, 176, 20), blue), 176 * 10);
    const auto white = [](const QColor& c) { return c.lightness() > 200; };
    // The menu mark is looked for in the left 20 pixels and the title from x 24 on, so one cannot
    // stand in for the other.
    EXPECT_GT(testsupport::CountPixels(shot, QRect(0, 0, 20, 20), white), 10);
    EXPECT_GT(testsupport::CountPixels(shot, QRect(24, 0, 100, 20), white), 20);
    EXPECT_GT(testsupport::CountPixels(shot, QRect(0, 20, 176, 144), testsupport::IsDark), 176 * 144 / 2);
}

}  // namespace
