// The conference window on the main window's conference page, driven by the
// engine's events through clsCorvex: the start and close of a line's
// conference, roster changes, the sharing events and the tray's choices; and
// how each tab looks during the scripted conference.
#include <QCoreApplication>
#include <QTabBar>

#include <cmath>

#include "ConferenceDetailsFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/conference/frmConferenceNetMeeting.h"
#include "orvane/shell/PageForms.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmMDIMain.h"

namespace {

// Runs the real main window with a conference window inside it, while the fake engine plays the
// other end. SetUp fills the MainModule globals and registers makers for the two conference panes,
// one of which also notes its window in m_Details for the tests. A test first sets the engine's
// values, because the window shows what the engine holds when an event comes, then fires the event
// through Deliver and waits for one visible effect before checking the rest. TearDown clears the
// globals again, so that nothing points into a finished test.
class ConferenceEventsTest : public ConferenceDetailsFixture {
protected:
    void SetUp() override
    {
        ConferenceDetailsFixture::SetUp();
        // The split table is global and outlives a test. The half-height check needs the first
        // layout of the page, so heights left by an earlier test must not carry over.
        MainModule::ResetPageSplitTable();
        MainModule::g_CurrentPage = -1;
        MainModule::g_Corvex = new clsCorvex(m_Engine);
        // The makers have to be registered before the main window builds its forms, or m_Details
        // would stay null.
        PageFormMakers& makers = RegisteredPageForms();
        makers.ConferenceDetails = [this](QWidget* parent) -> std::unique_ptr<LowerPane> {
            auto window = std::make_unique<frmConferenceDetails>(MainModule::RootObject(), parent);
            // The window's time follows the fixture's clock: with the clock at 20000 ms it reads
            // kNow plus 20 times kSecond, however long the test really takes.
            window->m_Now = [this] { return kNow + static_cast<double>(m_Clock.Now()) / 1000.0 * kSecond; };
            // Noted before the unique_ptr is handed over. The caller owns the window from then on,
            // so this pointer is good only while the main window keeps it.
            m_Details = window.get();
            return window;
        };
        makers.DevicePane = [](int, QWidget* parent) -> std::unique_ptr<ConferencingDevicePane> {
            return std::make_unique<frmConferenceNetMeeting>(parent);
        };
        const auto root = MainModule::RootObject();
        MainModule::InitCommandFlags(root);
        m_Main = new frmMDIMain(root);
        MainModule::g_MainFrm = m_Main;
        m_Main->resize(900, 640);
        m_Main->CreateAllForms();
        m_Main->RefreshBrowser();
        m_Main->show();
        QCoreApplication::processEvents();
    }

    // Takes things down in the reverse order: the main window with its panes first, then the
    // clsCorvex they work with, and last the fixture whose engine connection clsCorvex was built
    // on.
    void TearDown() override
    {
        m_Main->m_Terminate = true;
        m_Main->Unload();
        delete m_Main;
        // The registry is global and the maker captures this fixture, so it must not stay behind
        // for the next test.
        RegisteredPageForms() = PageFormMakers{};
        MainModule::g_MainFrm = nullptr;
        MainModule::g_Corvex->Detach();
        delete MainModule::g_Corvex;
        MainModule::g_Corvex = nullptr;
        MainModule::g_CurrentPage = -1;
        ConferenceDetailsFixture::TearDown();
    }

    // Fires an event and runs the window thread until `done` holds.
    bool Deliver(const char* event, const QVariantList& arguments, const std::function<bool()>& done)
    {
        // A failed Emit gives false without waiting. Pick a condition that does not hold before
        // the event, or the wait ends before the event has done anything.
        return m_Fake.Emit(QLatin1String(event), arguments) && m_Fake.WaitUntil(done);
    }

    frmMDIMain* m_Main = nullptr;
    frmConferenceDetails* m_Details = nullptr;
};

TEST_F(ConferenceEventsTest, AStartedLineShowsTheConferenceAndItsCloseIsReadThroughTheClosedLine)
{
    ASSERT_NE(m_Details, nullptr);
    ASSERT_EQ(m_Main->m_ConferenceDetailsFrm, m_Details);
    // The device pane showed the tab strip when the main window built it.
    EXPECT_FALSE(m_Details->ctrlMainTab->isHidden());

    StartScriptedConference();
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return m_Details->ctrlStatusMonitorTimer->Running(); }));
    EXPECT_EQ(MainModule::g_CurrentPage, MainModule::sotActiveConferences);
    EXPECT_TRUE(m_Details->isVisible());
    EXPECT_EQ(m_Details->ctrlTitleLabel->text(), QStringLiteral("Conference Details")) << "the heading the user reads";
    EXPECT_EQ(m_Details->ctrlElapsedTime->text(), QStringLiteral("01:02:03"));
    // The first layout of the conference page gives the window half the height.
    const int half = orvane::TwipsToPixels(std::nearbyint(0.5 * orvane::PixelsToTwips(m_Main->ctrlMDIClient->height())));
    // The table holds twips and the window has pixels. At 15 twips to a pixel, a height of 501
    // would be 7515 twips, half of that 3757.5, rounded to 3758, or 250.5 pixels; hence the one
    // pixel of tolerance below.
    EXPECT_EQ(MainModule::PageSplitTable[MainModule::sotActiveConferences].BottomHeight,
              static_cast<qint32>(std::nearbyint(0.5 * orvane::PixelsToTwips(m_Main->ctrlMDIClient->height()))));
    EXPECT_NEAR(m_Details->height(), half, 1);

    ASSERT_TRUE(Deliver("OnConferenceRosterChanged", {1}, [&] { return m_Details->ctrlParticipants->rowCount() == 2; }));
    EXPECT_EQ(m_Details->ctrlCallHistoryView->rowCount(), 2);

    // The close: the line's data says 7 and is still there to read.
    Set("IConferenceData.1.Status", 7);
    Set("IConferenceManager.ActiveLine", 0);
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return !m_Details->ctrlStatusMonitorTimer->Running(); }));
    EXPECT_EQ(m_Details->ctrlParticipants->rowCount(), 0);
    EXPECT_EQ(m_Details->ctrlCallHistoryView->rowCount(), 0);
    EXPECT_EQ(m_Details->ctrlElapsedTime->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Cell("body"), QStringLiteral("There is no active conference at the moment"));
}

TEST_F(ConferenceEventsTest, SharingEventsAndTheTrayMenuRewriteTheSharingRow)
{
    StartScriptedConference();
    Set("IApplicationSharing.Status", 1);
    m_Window.reset();
    // Both helpers read row 0 afresh at each call, so they can serve as wait conditions as well as
    // checks.
    auto body = [&] { return m_Details->ctrlApplications->CellText(0, QStringLiteral("body")); };
    auto application = [&] { return m_Details->ctrlApplications->CellText(0, QStringLiteral("Application")); };

    // An invitation is shown and taken at once.
    Set("IApplicationSharing.Status", 4);
    // The wait is for the call at the engine, and a count of exactly 1 also rules out joining
    // twice.
    ASSERT_TRUE(Deliver("OnGlimraInvite", {}, [&] { return CallsOf("IApplicationSharing.Join") == 1; }));
    EXPECT_EQ(body(), QStringLiteral("Bob Builder is sharing desktop and you can not have control."));
    Set("IApplicationSharing.Status", 5);
    // The event carries no arguments, so the new wording can only come from reading the status
    // again, now 5 instead of 4.
    ASSERT_TRUE(Deliver("OnGlimraParamsChanged", {}, [&] { return body().endsWith(QStringLiteral("you can have control.")); }));

    Set("IApplicationSharing.Status", 2);
    ASSERT_TRUE(Deliver("OnGlimraStart", {true, 0, QString()},
                        [&] { return application() == QStringLiteral("Desktop   Progress: Started..."); }));
    EXPECT_FALSE(m_Main->isVisible()) << "the user shares the desktop";
    ASSERT_TRUE(Deliver("OnGlimraStop", {}, [&] { return application() == QStringLiteral("Desktop   Progress: Stopped..."); }));
    EXPECT_TRUE(m_Main->isVisible());

    // The tray's Allow Control choice, then the row shows what the engine says.
    Set("IApplicationSharing.Status", 3);
    // A direct call, not an engine event, so the results are checked without waiting. The click
    // passes false and the engine is told true.
    m_Main->SysTrayMenuClick(2, QStringLiteral("AllowControl"), false, 2);
    EXPECT_EQ(m_Fake.ArgumentsOf("IApplicationSharing.AllowControl").last(), QVariant(true));
    EXPECT_EQ(body(), QStringLiteral("You are sharing desktop with other participants and they can have control."));
    Set("IApplicationSharing.Bandwidth", 65536);
    Set("IStatus.GlimraBandwidth", 131072);
    m_Main->SysTrayMenuClick(8, QStringLiteral("32768"), false, 32768);
    EXPECT_EQ(m_Details->ctrlApplications->CellValue(0, QStringLiteral("Bandwidth")).toInt(), 32768);
    EXPECT_EQ(m_Details->ctrlDataGraph->MaxValue(), 40);
}

TEST_F(ConferenceEventsTest, EveryTabDuringTheScriptedConference)
{
    StartScriptedConference();
    Set("IApplicationSharing.Status", 4);
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return m_Details->ctrlStatusMonitorTimer->Running(); }));
    ASSERT_TRUE(Deliver("OnConferenceRosterChanged", {1}, [&] { return m_Details->ctrlParticipants->rowCount() == 2; }));
    // Moves the clock on with the monitor timer running, so the graphs have polls to draw before
    // the pictures are taken.
    m_Clock.Advance(20000);
    for (const char* key : {"Participants", "ApplicationSharing", "Call History", "Video", "Voice", "Statistic"}) {
        ASSERT_TRUE(m_Details->SelectTab(QLatin1String(key))) << key;
        m_Clock.Advance(500);
        QCoreApplication::processEvents();
        const QImage shot = testsupport::SaveScreenshot(*m_Details, QStringLiteral("conference-window-") +
                                                                       QString::fromLatin1(key).remove(QLatin1Char(' ')));
        // Below the title strip and the tabs the panel shows its content.
        const QRect panel(0, 50, shot.width(), shot.height() - 50);
        // A blank panel would pass every check on its state, so the picture itself must hold a
        // fair number of dark pixels.
        EXPECT_GT(testsupport::CountPixels(shot, panel, testsupport::IsDark), 100) << key;
    }
    // The statistics show the traffic: red and blue traces on the dark graphs.
    const QImage stats = m_Details->ctrlStatisticPanel->grab().toImage();
    // Wide colour limits and low counts below keep the check independent of the exact shape of the
    // traces.
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    EXPECT_GT(testsupport::CountPixels(stats, m_Details->ctrlVideoGraph->geometry(), red), 10);
    EXPECT_GT(testsupport::CountPixels(stats, m_Details->ctrlVoiceGraph->geometry(), blue), 10);
}

}  // namespace
