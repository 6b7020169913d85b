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

class ConferenceEventsTest : public ConferenceDetailsFixture {
protected:
    void SetUp() override
    {
        ConferenceDetailsFixture::SetUp();
        MainModule::ResetPageSplitTable();
        MainModule::g_CurrentPage = -1;
        MainModule::g_Corvex = new clsCorvex(engine_);
        PageFormMakers& makers = RegisteredPageForms();
        makers.ConferenceDetails = [this](QWidget* parent) -> std::unique_ptr<LowerPane> {
            auto window = std::make_unique<frmConferenceDetails>(MainModule::RootObject(), parent);
            window->m_Now = [this] { return kNow + static_cast<double>(clock_.Now()) / 1000.0 * kSecond; };
            details_ = window.get();
            return window;
        };
        makers.DevicePane = [](int, QWidget* parent) -> std::unique_ptr<ConferencingDevicePane> {
            return std::make_unique<frmConferenceNetMeeting>(parent);
        };
        const auto root = MainModule::RootObject();
        MainModule::InitCommandFlags(root);
        main_ = new frmMDIMain(root);
        MainModule::g_MainFrm = main_;
        main_->resize(900, 640);
        main_->CreateAllForms();
        main_->RefreshBrowser();
        main_->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        main_->m_Terminate = true;
        main_->Unload();
        delete main_;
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
        return fake_.Emit(QLatin1String(event), arguments) && fake_.WaitUntil(done);
    }

    frmMDIMain* main_ = nullptr;
    frmConferenceDetails* details_ = nullptr;
};

TEST_F(ConferenceEventsTest, AStartedLineShowsTheConferenceAndItsCloseIsReadThroughTheClosedLine)
{
    ASSERT_NE(details_, nullptr);
    ASSERT_EQ(main_->m_ConferenceDetailsFrm, details_);
    // The device pane showed the tab strip when the main window built it.
    EXPECT_FALSE(details_->ctrlMainTab->isHidden());

    StartScriptedConference();
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return details_->ctrlStatusMonitorTimer->Running(); }));
    EXPECT_EQ(MainModule::g_CurrentPage, MainModule::sotActiveConferences);
    EXPECT_TRUE(details_->isVisible());
    EXPECT_EQ(details_->ctrlTitleLabel->text(), QStringLiteral("Conference Details")) << "the heading the user reads";
    EXPECT_EQ(details_->ctrlElapsedTime->text(), QStringLiteral("01:02:03"));
    // The first layout of the conference page gives the window half the height.
    const int half = orvane::TwipsToPixels(std::nearbyint(0.5 * orvane::PixelsToTwips(main_->ctrlMDIClient->height())));
    EXPECT_EQ(MainModule::PageSplitTable[MainModule::sotActiveConferences].BottomHeight,
              static_cast<qint32>(std::nearbyint(0.5 * orvane::PixelsToTwips(main_->ctrlMDIClient->height()))));
    EXPECT_NEAR(details_->height(), half, 1);

    ASSERT_TRUE(Deliver("OnConferenceRosterChanged", {1}, [&] { return details_->ctrlParticipants->rowCount() == 2; }));
    EXPECT_EQ(details_->ctrlCallHistoryView->rowCount(), 2);

    // The close: the line's data says 7 and is still there to read.
    Set("IConferenceData.1.Status", 7);
    Set("IConferenceManager.ActiveLine", 0);
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return !details_->ctrlStatusMonitorTimer->Running(); }));
    EXPECT_EQ(details_->ctrlParticipants->rowCount(), 0);
    EXPECT_EQ(details_->ctrlCallHistoryView->rowCount(), 0);
    EXPECT_EQ(details_->ctrlElapsedTime->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Cell("body"), QStringLiteral("There is no active conference at the moment"));
}

TEST_F(ConferenceEventsTest, SharingEventsAndTheTrayMenuRewriteTheSharingRow)
{
    StartScriptedConference();
    Set("IApplicationSharing.Status", 1);
    window_.reset();
    auto body = [&] { return details_->ctrlApplications->CellText(0, QStringLiteral("body")); };
    auto application = [&] { return details_->ctrlApplications->CellText(0, QStringLiteral("Application")); };

    // An invitation is shown and taken at once.
    Set("IApplicationSharing.Status", 4);
    ASSERT_TRUE(Deliver("OnGlimraInvite", {}, [&] { return CallsOf("IApplicationSharing.Join") == 1; }));
    EXPECT_EQ(body(), QStringLiteral("Bob Builder is sharing desktop and you can not have control."));
    Set("IApplicationSharing.Status", 5);
    ASSERT_TRUE(Deliver("OnGlimraParamsChanged", {}, [&] { return body().endsWith(QStringLiteral("you can have control.")); }));

    Set("IApplicationSharing.Status", 2);
    ASSERT_TRUE(Deliver("OnGlimraStart", {true, 0, QString()},
                        [&] { return application() == QStringLiteral("Desktop   Progress: Started..."); }));
    EXPECT_FALSE(main_->isVisible()) << "the user shares the desktop";
    ASSERT_TRUE(Deliver("OnGlimraStop", {}, [&] { return application() == QStringLiteral("Desktop   Progress: Stopped..."); }));
    EXPECT_TRUE(main_->isVisible());

    // The tray's Allow Control choice, then the row shows what the engine says.
    Set("IApplicationSharing.Status", 3);
    main_->SysTrayMenuClick(2, QStringLiteral("AllowControl"), false, 2);
    EXPECT_EQ(fake_.ArgumentsOf("IApplicationSharing.AllowControl").last(), QVariant(true));
    EXPECT_EQ(body(), QStringLiteral("You are sharing desktop with other participants and they can have control."));
    Set("IApplicationSharing.Bandwidth", 65536);
    Set("IStatus.GlimraBandwidth", 131072);
    main_->SysTrayMenuClick(8, QStringLiteral("32768"), false, 32768);
    EXPECT_EQ(details_->ctrlApplications->CellValue(0, QStringLiteral("Bandwidth")).toInt(), 32768);
    EXPECT_EQ(details_->ctrlDataGraph->MaxValue(), 40);
}

TEST_F(ConferenceEventsTest, EveryTabDuringTheScriptedConference)
{
    StartScriptedConference();
    Set("IApplicationSharing.Status", 4);
    ASSERT_TRUE(Deliver("OnConferenceStatusChanged", {1}, [&] { return details_->ctrlStatusMonitorTimer->Running(); }));
    ASSERT_TRUE(Deliver("OnConferenceRosterChanged", {1}, [&] { return details_->ctrlParticipants->rowCount() == 2; }));
    clock_.Advance(20000);
    for (const char* key : {"Participants", "ApplicationSharing", "Call History", "Video", "Voice", "Statistic"}) {
        ASSERT_TRUE(details_->SelectTab(QLatin1String(key))) << key;
        clock_.Advance(500);
        QCoreApplication::processEvents();
        const QImage shot = testsupport::SaveScreenshot(*details_, QStringLiteral("conference-window-") +
                                                                       QString::fromLatin1(key).remove(QLatin1Char(' ')));
        // Below the title strip and the tabs the panel shows its content.
        const QRect panel(0, 50, shot.width(), shot.height() - 50);
        EXPECT_GT(testsupport::CountPixels(shot, panel, testsupport::IsDark), 100) << key;
    }
    // The statistics show the traffic: red and blue traces on the dark graphs.
    const QImage stats = details_->ctrlStatisticPanel->grab().toImage();
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    EXPECT_GT(testsupport::CountPixels(stats, details_->ctrlVideoGraph->geometry(), red), 10);
    EXPECT_GT(testsupport::CountPixels(stats, details_->ctrlVoiceGraph->geometry(), blue), 10);
}

}  // namespace
