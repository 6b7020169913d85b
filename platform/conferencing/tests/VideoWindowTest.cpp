// The video controls: the local one's initialization report and the
// placeholder picture.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include "platform/conferencing/ConferenceManager.h"
#include "platform/conferencing/DeviceNotices.h"
#include "platform/conferencing/ObjectFactory.h"
#include "platform/conferencing/ScriptedEndpoint.h"
#include "platform/conferencing/VideoPictures.h"
#include "platform/conferencing/VideoWindow.h"
#include "testbed/common/Patience.h"

namespace {

using namespace conferencing;

// Exercises the local and remote video controls as real widgets, grabbing them into images and
// reading single pixels or comparing whole grabs. The controls are handed no manager, picture or
// notice directly: readiness comes from the manager created beforehand, pictures from
// VideoPictures and device texts from DeviceNotices. The last two are single instances shared by
// all tests, so a test that sets a picture or a notice clears it before it ends; otherwise the
// next test's controls would show it.
TEST(VideoWindowTest, LocalVideoReportsItsInitializationOnceWhenShownAndTheKitIsReady)
{
    auto endpoint = std::make_shared<ScriptedEndpoint>();
    endpoint->SetStartMode(ScriptedEndpoint::StartMode::Silent);
    SetEndpointMaker([endpoint] { return endpoint; });
    auto manager = CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager"));
    // The manager already has its endpoint, so the maker is emptied at once and cannot serve a
    // later test.
    SetEndpointMaker({});
    ASSERT_TRUE(manager);
    // The endpoint stays silent, so the kit is not ready when this returns; readiness comes only
    // from ReportReady below.
    manager->Initialize(true);

    LocalVideo early;
    QSignalSpy earlyReports(&early, &LocalVideo::Initialization);
    early.show();
    // Runs pending events first, so that a report wrongly queued by show() would be counted as
    // well.
    QCoreApplication::processEvents();
    EXPECT_EQ(earlyReports.count(), 0) << "no report before the kit is ready";

    endpoint->ReportReady(true);
    // The waiting control reports within ReportReady itself, with no events processed in between.
    // The assertion is fatal because the next line reads the first report.
    ASSERT_EQ(earlyReports.count(), 1);
    EXPECT_TRUE(earlyReports.at(0).at(0).toBool());

    LocalVideo late;
    QSignalSpy lateReports(&late, &LocalVideo::Initialization);
    EXPECT_EQ(lateReports.count(), 0) << "a control reports only once it was shown";
    late.show();
    // Hiding and showing again must not earn a second report.
    late.hide();
    late.show();
    // wait() counts only signals emitted after it starts, so this also requires that the report
    // comes from the event loop and not from within show().
    EXPECT_TRUE(lateReports.wait(testbed::PatienceMsInt));
    // Gives a second, unwanted report the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(lateReports.count(), 1);
    EXPECT_EQ(earlyReports.count(), 1);
}

TEST(VideoWindowTest, ThePlaceholderShowsWhetherThePictureIsPaused)
{
    RemoteVideo video;
    video.resize(176, 144);
    video.SetPaused(false);
    const QImage playing = video.grab().toImage();
    video.SetPaused(true);
    const QImage paused = video.grab().toImage();
    EXPECT_NE(playing, paused);
    // Dark ground with a light mark and caption.
    int light = 0;
    for (int y = 0; y < paused.height(); ++y) {
        for (int x = 0; x < paused.width(); ++x) {
            // Lightness runs from 0 to 255; pixels above 120 count as part of the mark or caption.
            light += QColor(paused.pixel(x, y)).lightness() > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 100);
    EXPECT_LT(QColor(paused.pixel(2, 2)).lightness(), 80);
}

TEST(VideoWindowTest, EachControlShowsItsSidesPictureUntilPausedOrTheConferenceEnds)
{
    RemoteVideo remote;
    LocalVideo local;
    for (QWidget* control : {static_cast<QWidget*>(&remote), static_cast<QWidget*>(&local)})
        control->resize(176, 144);
    // The pictures have the controls' own size and one plain colour each, so any pixel the picture
    // covers tells whose it is.
    QImage peers(176, 144, QImage::Format_RGB32);
    peers.fill(QColor(255, 0, 0));
    QImage own(176, 144, QImage::Format_RGB32);
    own.fill(QColor(0, 0, 255));
    auto& pictures = VideoPictures::Instance();
    // True stands for the peer's side, which RemoteVideo shows, and false for the own side, which
    // LocalVideo shows.
    pictures.Show(true, peers);
    pictures.Show(false, own);

    // Renders the control and returns its middle pixel, which is (88, 72) for a grab of 176 by
    // 144.
    const auto centre = [](QWidget& control) {
        const QImage shot = control.grab().toImage();
        return QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
    };
    EXPECT_EQ(centre(remote), QColor(255, 0, 0));
    EXPECT_EQ(centre(local), QColor(0, 0, 255));
    // A paused control, and every control once the conference ended, shows
    // its placeholder again.
    remote.SetPaused(true);
    EXPECT_NE(centre(remote), QColor(255, 0, 0));
    // Playing again before Clear(), so that the placeholder checked next is due to the cleared
    // picture and not to the pause.
    remote.SetPaused(false);
    pictures.Clear();
    EXPECT_NE(centre(remote), QColor(255, 0, 0));
    EXPECT_NE(centre(local), QColor(0, 0, 255));
}

TEST(VideoWindowTest, TheLocalControlNamesTheDevicesTheConferenceGoesWithout)
{
    LocalVideo local;
    RemoteVideo remote;
    for (QWidget* control : {static_cast<QWidget*>(&local), static_cast<QWidget*>(&remote)})
        control->resize(176, 144);
    QImage own(176, 144, QImage::Format_RGB32);
    own.fill(QColor(0, 0, 255));
    VideoPictures::Instance().Show(false, own);
    // Taken before any notice is set, as the reference for the comparisons below.
    const QImage clear = local.grab().toImage();

    auto& notices = DeviceNotices::Instance();
    QSignalSpy changes(&notices, &DeviceNotices::Changed);
    notices.Set(LocalDevice::Microphone, QStringLiteral("The microphone \"USB\" is missing"));
    notices.Set(LocalDevice::Camera, QStringLiteral("No camera: the test pattern is sent"));
    notices.Set(LocalDevice::Camera, QStringLiteral("No camera: the test pattern is sent"));
    EXPECT_EQ(changes.count(), 2) << "the same text again changes nothing";
    // The camera's text comes first although the microphone's was set first: the order follows the
    // device, not the time of setting.
    EXPECT_EQ(local.Notices(), QStringList({QStringLiteral("No camera: the test pattern is sent"),
                                            QStringLiteral("The microphone \"USB\" is missing")}));
    EXPECT_TRUE(remote.Notices().isEmpty()) << "the other party's picture names none of this computer's devices";

    // The notices lie over the top of the picture; the rest still shows it.
    const QImage noticed = local.grab().toImage();
    EXPECT_NE(QColor(noticed.pixel(88, 4)), QColor(clear.pixel(88, 4)));
    // Row 120 of 144 lies below the notices and still has the picture's blue.
    EXPECT_EQ(QColor(noticed.pixel(88, 120)), QColor(0, 0, 255));

    // An empty text withdraws the device's notice.
    notices.Set(LocalDevice::Microphone, {});
    notices.Set(LocalDevice::Camera, {});
    EXPECT_TRUE(local.Notices().isEmpty());
    // The whole grab must match the reference, so withdrawn notices leave no trace.
    EXPECT_EQ(local.grab().toImage(), clear);
    VideoPictures::Instance().Clear();
}

// Every notice stands whole within the picture less the margins its form
// keeps clear, one below the other, however long its words or how many.
TEST(VideoWindowTest, NoticesWrapWholeWithinThePictureClearOfItsMargins)
{
    // The notices are listed in the order camera, microphone, speaker, because the layout is
    // compared with them index by index.
    struct Case {
        const char* what;
        QMargins margins;
        QStringList notices;
    };
    // Has no space to break at, so the layout has to split it inside the word.
    const QString longName = QStringLiteral("alsa_input.usb-Generic_Blue_Microphones_2051BAB04XY8-00.analog-stereo");
    const std::vector<Case> cases = {
        {"three notices of a call", QMargins(11, 0, 0, 0),
         {QStringLiteral("No camera: the test pattern is sent"),
          QStringLiteral("The microphone \"plughw:7,0\" is missing (No such file or directory)"),
          QStringLiteral("The speaker \"plughw:7,0\" did not open (Device or resource busy)")}},
        {"a word longer than a line", QMargins(11, 0, 0, 0),
         {QStringLiteral("The microphone \"") + longName + QStringLiteral("\" is missing")}},
        {"more text than the font of a sixteenth holds", QMargins(0, 0, 20, 0),
         {QString(QStringLiteral("The camera \"USB Video\" stopped: the test pattern is sent. ")).repeated(2),
          QString(QStringLiteral("The microphone \"USB Audio\" gave no sound. ")).repeated(3),
          QString(QStringLiteral("The speaker \"USB Audio\" stopped: broken pipe. ")).repeated(3)}},
    };
    LocalVideo local;
    local.resize(176, 144);
    auto& notices = DeviceNotices::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        local.SetNoticeMargins(c.margins);
        const LocalDevice devices[] = {LocalDevice::Camera, LocalDevice::Microphone, LocalDevice::Speaker};
        // Devices beyond the case's list get an empty text, which removes what the case before
        // left. In the second case only the camera has a notice.
        for (std::size_t i = 0; i < 3; ++i)
            notices.Set(devices[i], i < static_cast<std::size_t>(c.notices.size()) ? c.notices[static_cast<int>(i)]
                                                                                   : QString());
        // A left margin of 11 leaves columns 11 to 175, 165 wide; a right margin of 20 leaves 156.
        const QRect room = local.rect().marginsRemoved(c.margins);
        const QList<VideoWindow::NoticePlace> places = local.NoticeLayout();
        // Fatal, since the loop below uses the same index for both lists.
        ASSERT_EQ(places.size(), c.notices.size());
        int below = 0;
        for (int i = 0; i < places.size(); ++i) {
            const VideoWindow::NoticePlace& place = places[i];
            EXPECT_EQ(place.text, c.notices[i]);
            // The lines are joined with nothing between them, so each must keep the spaces at
            // which it was broken.
            EXPECT_EQ(place.lines.join(QString()), c.notices[i]) << "nothing left out";
            EXPECT_TRUE(room.contains(place.rect)) << place.rect.x() << "," << place.rect.y() << " "
                                                   << place.rect.width() << "x" << place.rect.height();
            EXPECT_GE(place.rect.top(), below) << "below the notice before";
            // QRect::bottom() is the last row inside the rectangle: with top 0 and height 20 it is
            // 19, so the next notice may start at row 20.
            below = place.rect.bottom() + 1;
            // Each notice is measured in the font its own layout chose, since the size may differ
            // from case to case.
            const QFontMetrics metrics(place.font);
            EXPECT_GE(place.rect.height(), metrics.height() * place.lines.size());
            // Spaces kept at a line's ends are not counted against the width.
            for (const QString& line : place.lines)
                EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), place.rect.width()) << line.toStdString();
        }
    }
    // The painted notices start right of the left margin: nothing of their
    // colour stands under it.
    local.SetNoticeMargins(QMargins(11, 0, 0, 0));
    // The last case left notices on all three devices; now one short one remains.
    notices.Set(LocalDevice::Microphone, QStringLiteral("Microphone missing"));
    notices.Set(LocalDevice::Speaker, {});
    notices.Set(LocalDevice::Camera, {});
    const QImage shot = local.grab().toImage();
    // Asks for red clearly above blue, so white and grey, where the two are equal, do not count.
    const auto yellow = [](const QColor& c) { return c.red() > 120 && c.red() - c.blue() > 50; };
    int under = 0;
    int right = 0;
    for (int y = 0; y < 30; ++y) {
        // Columns 0 to 10 are the margin and count as under; those from 11 on count as right.
        for (int x = 0; x < shot.width(); ++x)
            (x < 11 ? under : right) += yellow(QColor(shot.pixel(x, y))) ? 1 : 0;
    }
    EXPECT_EQ(under, 0);
    // Without this the check on the margin would also pass if no notice had been painted at all.
    EXPECT_GT(right, 20);
    // The other two devices are already empty, so this leaves no notice behind for later tests.
    notices.Set(LocalDevice::Microphone, {});
}

}  // namespace
