// The conference window: tabs and grids, the roster and call history, the
// sharing row with its permissions and progress, the status monitor with its
// graphs, elapsed time and media images, and the voice and video controls.
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <limits>

#include "ConferenceDetailsFixture.h"
#include "orvane/conference/frmDetachedRemoteVideo.h"
#include "orvane/shell/StartUp.h"

namespace {

using conference::ConferenceGrid;

// Gives each tab as "key=text" in tab order, so one comparison covers the keys, the captions and
// the order.
QStringList TabKeys(const frmConferenceDetails& window)
{
    QStringList keys;
    for (int i = 0; i < window.ctrlMainTab->count(); ++i) {
        keys << window.ctrlMainTab->tabBar()->tabData(i).toString() + QLatin1Char('=') + window.ctrlMainTab->tabText(i);
    }
    return keys;
}

// The columns of a grid: key, or "(key)" for a hidden one.
QStringList Columns(const ConferenceGrid& grid)
{
    QStringList keys;
    for (int col = 0; col < grid.columnCount(); ++col) {
        const QString key = grid.ColumnOf(col).key;
        keys << (grid.isColumnHidden(col) ? QLatin1Char('(') + key + QLatin1Char(')') : key);
    }
    return keys;
}

// Gives each row as its cells joined by "|". A cell with an image is written as "#" and the
// image's number instead of its text, so "#7|Bob" is image 7 followed by a text cell.
QStringList Rows(const ConferenceGrid& grid, const QStringList& keys)
{
    QStringList rows;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (const QString& key : keys) {
            const int image = grid.CellImage(row, key);
            cells << (image >= 0 ? QStringLiteral("#%1").arg(image) : grid.CellText(row, key));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

class ConferenceDetailsTest : public ConferenceDetailsFixture {
protected:
    // A closed conference's statistics: no time, no medium active or secured.
    static void ExpectClosedFigures(frmConferenceDetails& window)
    {
        EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("00:00:00"));
        // isHidden() tells whether the label itself was hidden. isVisible() would be false for
        // each of them as long as the window has not been shown, and most tests never show it.
        for (QLabel* shown : {window.ctrlVideoNotActiveStatus, window.ctrlVoiceNotActiveStatus,
                              window.ctrlDataNotActiveStatus, window.ctrlVideoNotSecured, window.ctrlVoiceNotSecured,
                              window.ctrlDataNotSecured}) {
            EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
        }
        for (QLabel* hidden : {window.ctrlVideoActiveStatus, window.ctrlVoiceActiveStatus, window.ctrlDataActiveStatus,
                               window.ctrlVideoSecured, window.ctrlVoiceSecured, window.ctrlDataSecured}) {
            EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
        }
    }
};

// Device 1 has the Voice and Video tabs, device 2 lacks them. The rest checks what a window shows
// before any conference: an empty roster, one sharing row for the desktop, no elapsed time and a
// monitor that does not run.
TEST_F(ConferenceDetailsTest, TheWindowLoadsItsGridsAndTabsWithTheTabStripHidden)
{
    struct Case {
        int device;
        QStringList tabs;
    };
    const QStringList all = {"Participants=Participants", "ApplicationSharing=Application Sharing",
                             "Call History=Call History", "Video=Video", "Voice=Voice", "Statistic=Statistic"};
    const std::vector<Case> cases = {
        {1, all},
        {2, {all[0], all[1], all[2], all[5]}},
    };
    for (const Case& c : cases) {
        Set("IOptions.ConferencingDevice", c.device);
        // The device has to be set before the window is built, so the old window is dropped and
        // Window() makes a new one for this case.
        m_Window.reset();
        frmConferenceDetails& window = Window();
        EXPECT_EQ(TabKeys(window), c.tabs) << c.device;
        EXPECT_TRUE(window.ctrlMainTab->isHidden());
        window.ShowTabStrip();
        EXPECT_FALSE(window.ctrlMainTab->isHidden());
        EXPECT_EQ(window.HasTab("Voice"), c.device == 1);
    }
    // This is still the window of the last case, device 2: the grids are the same whether or not
    // the media tabs exist.
    frmConferenceDetails& window = Window();
    EXPECT_EQ(window.ctrlTitleLabel->text(), QStringLiteral("Folders"));
    EXPECT_EQ(Columns(*window.ctrlParticipants),
              (QStringList{"Role", "Voice", "Video", "FirstName", "LastName", "(UserID)", "(Index)"}));
    EXPECT_EQ(Columns(*window.ctrlCallHistoryView),
              (QStringList{"Type", "From", "Subject", "Received", "(MessageID)", "(UserID)", "(Index)"}));
    EXPECT_EQ(Columns(*window.ctrlApplications),
              (QStringList{"Application", "Sharing", "AllowControl", "Bandwidth", "(HWND)", "(Original)", "body"}));
    EXPECT_EQ(window.ctrlParticipants->rowCount(), 0);
    EXPECT_EQ(window.ctrlApplications->rowCount(), 1);
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop"));
    EXPECT_EQ(Cell("HWND"), QStringLiteral("-1"));
    EXPECT_EQ(Cell("body"), QStringLiteral("There is no active conference at the moment"));
    EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(window.ctrlStatusMonitorTimer->Running());
    EXPECT_EQ(window.m_DetachedRemoteVideoFrm->isVisible(), false);
}

// Checks that the first fill sorts both grids, the roster by first name and the history by newest
// item, and that a second fill writes the rows in the engine's order without sorting.
TEST_F(ConferenceDetailsTest, TheRosterFillsParticipantsAndTheOtherPartysHistorySortedOnTheFirstFillOnly)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();
    window.RefreshRoster();
    const QStringList people = {"Role", "Voice", "Video", "FirstName", "LastName"};
    // Image 6 stands for a medium the participant can use and 7 for one he cannot: Bob was added
    // with voice but without video, so his row has 6 and then 7 in those columns.
    EXPECT_EQ(Rows(*window.ctrlParticipants, people), (QStringList{"#6|#6|#6|Ada|Lovelace", "#7|#6|#7|Bob|Builder"}));
    // Column 3 is FirstName here, counted from 0 after Role, Voice and Video. In the history
    // below, column 3 is Received.
    EXPECT_EQ(window.ctrlParticipants->SortColumn(), 3);
    // Bob's two items, newest first; Carol's and the one without a sender are not his.
    EXPECT_EQ(Rows(*window.ctrlCallHistoryView, {"Type", "From", "Subject", "Received", "MessageID", "UserID", "Index"}),
              (QStringList{"#4|Sender 3|Missed you|03/15/2023 12:00 AM|103|" + QLatin1String(kBob) + "|2",
                           "#5|Sender 1|Call|03/13/2023 12:00 PM|101|" + QLatin1String(kBob) + "|1"}));
    EXPECT_EQ(window.ctrlCallHistoryView->SortColumn(), 3);
    EXPECT_EQ(window.ctrlCallHistoryView->SortOrder(), Qt::DescendingOrder);

    // A refill keeps the order it has and does not sort again.
    AddParticipant(1, QLatin1String(kAda), QStringLiteral("Zoe"), QStringLiteral("Lovelace"));
    window.RefreshRoster();
    // Sorted by first name, Bob would come before Zoe; participant order puts the renamed first
    // participant on top.
    EXPECT_EQ(Rows(*window.ctrlParticipants, {"FirstName"}), (QStringList{"Zoe", "Bob"}));
    // The rows are back in inbox order, the older item first, while the first fill had 2 before 1.
    EXPECT_EQ(Rows(*window.ctrlCallHistoryView, {"Index"}), (QStringList{"1", "2"}));
}

// Goes through rosters the engine may give in odd shapes. The steps build on each other: the count
// of 3 set for Carol is still in force when the reading of participants fails.
TEST_F(ConferenceDetailsTest, RosterEdgeCases)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();

    // With two other parties the later one's history is shown.
    AddParticipant(3, QLatin1String(kCarol), QStringLiteral("Carol"), QStringLiteral("<b>Jones</b>"));
    // AddParticipant does not raise the count, and without this the roster would end at Bob.
    Set("IConferenceData.1.ParticipantCount", 3);
    window.RefreshRoster();
    EXPECT_EQ(Rows(*window.ctrlCallHistoryView, {"Subject"}), (QStringList{"Lunch?"}));
    // Markup in a name is text.
    EXPECT_TRUE(Rows(*window.ctrlParticipants, {"LastName"}).contains(QStringLiteral("<b>Jones</b>")));

    // A participant the engine cannot give leaves its row empty.
    m_Fake.Fail(QStringLiteral("IConferenceData.GetParticipant"), testengine::FakeFailure::NamedError);
    window.RefreshRoster();
    // The count is still 3, so three rows are made, but none of them gets a name.
    EXPECT_EQ(Rows(*window.ctrlParticipants, {"FirstName"}), (QStringList{"", "", ""}));
    EXPECT_EQ(window.ctrlCallHistoryView->rowCount(), 0) << "no other party, no history";
    // A failure set on the fake stays in force until it is taken back, so the steps below need
    // this.
    m_Fake.Fail(QStringLiteral("IConferenceData.GetParticipant"), testengine::FakeFailure::None);

    // Counts outside any sense are bounded.
    for (auto [count, rows] : {std::pair{-5, 0}, std::pair{1000000, 100}}) {
        // A negative count gives no rows, and a million gives 100, so a wrong count can neither
        // fail the loop nor fill the grid without end.
        Set("IConferenceData.1.ParticipantCount", count);
        window.RefreshRoster();
        EXPECT_EQ(window.ctrlParticipants->rowCount(), rows) << count;
    }

    // Without an active line the participants stay; the history is emptied,
    // not filled with the items that have no sender.
    Set("IConferenceData.1.ParticipantCount", 2);
    // Fills two rows while the line is still active, so that the next refresh has rows it could
    // wrongly remove.
    window.RefreshRoster();
    Set("IConferenceManager.ActiveLine", 0);
    window.RefreshRoster();
    EXPECT_EQ(window.ctrlParticipants->rowCount(), 2);
    EXPECT_EQ(window.ctrlCallHistoryView->rowCount(), 0);
}

TEST_F(ConferenceDetailsTest, DisplayStatusWritesTheChecksSentenceAndBandwidthOfEachStatus)
{
    struct Case {
        int line;
        int status;
        int sharing;
        int control;
        QString body;
        int bandwidth;
    };
    // The two bandwidths of the fixture differ, so the last column shows which one was read: the
    // user's own 131072, or the sharing's 65536 while another participant shares.
    const std::vector<Case> cases = {
        {0, 2, 0, 0, "There is no active conference at the moment", 131072},
        {1, 1, 0, 0, "Application sharing is not active", 131072},
        {1, 2, 1, 0, "You are sharing desktop with other participants and they can not have control.", 131072},
        {1, 3, 1, 1, "You are sharing desktop with other participants and they can have control.", 131072},
        {1, 4, 2, 0, "Bob Builder is sharing desktop and you can not have control.", 65536},
        {1, 5, 2, 2, "Bob Builder is sharing desktop and you can have control.", 65536},
        {1, 0, 0, 0, "Application sharing is not active", 131072},
        {1, 42, 0, 0, "Application sharing is not active", 131072},
    };
    frmConferenceDetails& window = Window();
    for (const Case& c : cases) {
        Set("IConferenceManager.ActiveLine", c.line);
        Set("IApplicationSharing.Status", c.status);
        window.DisplayStatus();
        const std::string where = std::to_string(c.line) + "/" + std::to_string(c.status);
        EXPECT_EQ(CellValue("Sharing"), c.sharing) << where;
        EXPECT_EQ(CellValue("AllowControl"), c.control) << where;
        EXPECT_EQ(Cell("body"), c.body) << where;
        EXPECT_EQ(CellValue("Bandwidth"), c.bandwidth) << where;
        // The row has to grow beyond a single line of cells to make room for the sentence in the
        // body.
        EXPECT_GT(window.ctrlApplications->rowHeight(0), 19 + 3) << where;
    }
    // The last case left the user's own bandwidth in the cell: 131072 / 1024 = 128.
    EXPECT_EQ(Cell("Bandwidth"), QStringLiteral("128 Kbit/s"));
    // The third check state shows while another participant shares.
    Set("IApplicationSharing.Status", 5);
    window.DisplayStatus();
    for (const char* key : {"Sharing", "AllowControl"}) {
        // The cell value 2 is the grid's own number for the third state. Qt's enum has
        // PartiallyChecked as 1 and Checked as 2, so the two must not be compared as integers.
        const int col = window.ctrlApplications->ColIndex(QLatin1String(key));
        EXPECT_EQ(window.ctrlApplications->item(0, col)->checkState(), Qt::CheckState::PartiallyChecked) << key;
    }
    // A screen name with markup is shown as it came.
    Set("IApplicationSharing.ScreenName", QStringLiteral("<i>Eve</i> "));
    Set("IApplicationSharing.Status", 4);
    window.DisplayStatus();
    EXPECT_EQ(Cell("body"), QStringLiteral("<i>Eve</i> is sharing desktop and you can not have control."));
}

// Tries one edit per case and checks both what EditCell returns and which engine member was
// called. Without an active line the bandwidth can still be edited. With status 1 the sharing can
// be started but control not yet granted, with 2 and 3 it can be stopped and control granted, and
// with 0, 4 and 5 the tried edits are refused.
TEST_F(ConferenceDetailsTest, OnlyTheEditsThePermissionTableAllowsReachTheEngine)
{
    struct Case {
        int line;
        int status;
        const char* key;
        QVariant value;
        const char* call;  // the engine member the edit reaches, or none
    };
    const std::vector<Case> cases = {
        {0, 2, "Sharing", 1, nullptr},
        {0, 2, "AllowControl", 1, nullptr},
        {0, 1, "Bandwidth", 32768, "IStatus.GlimraBandwidth"},
        {1, 4, "Sharing", 0, nullptr},
        {1, 5, "AllowControl", 0, nullptr},
        {1, 4, "Bandwidth", 32768, nullptr},
        {1, 0, "Bandwidth", 32768, nullptr},
        {1, 1, "AllowControl", 1, nullptr},
        {1, 1, "Sharing", 1, "IApplicationSharing.Start"},
        {1, 1, "Bandwidth", 65536, "IStatus.GlimraBandwidth"},
        {1, 2, "Sharing", 0, "IApplicationSharing.Stop"},
        {1, 2, "AllowControl", 1, "IApplicationSharing.AllowControl"},
        {1, 3, "Bandwidth", 1048576, "IStatus.GlimraBandwidth"},
        {1, 2, "Application", QStringLiteral("x"), nullptr},
        {1, 2, "body", QStringLiteral("x"), nullptr},
    };
    frmConferenceDetails& window = Window();
    const QStringList watched = {"IApplicationSharing.Start", "IApplicationSharing.Stop",
                                 "IApplicationSharing.AllowControl", "IStatus.GlimraBandwidth"};
    for (const Case& c : cases) {
        Set("IConferenceManager.ActiveLine", c.line);
        Set("IApplicationSharing.Status", c.status);
        // The fake keeps its calls from case to case, so each case counts from here.
        std::map<QString, int> before;
        for (const QString& member : watched) {
            before[member] = static_cast<int>(m_Fake.ArgumentsOf(member).size());
        }
        // EditCell returns true just when the edit was let through, so a refused edit can be told
        // from one that was made.
        const bool made = window.ctrlApplications->EditCell(0, QLatin1String(c.key), c.value);
        const std::string where = std::to_string(c.line) + "/" + std::to_string(c.status) + "/" + c.key;
        EXPECT_EQ(made, c.call != nullptr) << where;
        for (const QString& member : watched) {
            const int calls = static_cast<int>(m_Fake.ArgumentsOf(member).size()) - before[member];
            // The expected member must be called exactly once and the other three not at all. With
            // a null call in the table, none of the four may be called.
            EXPECT_EQ(calls, c.call != nullptr && member == QLatin1String(c.call) ? 1 : 0) << where << " " << member.toStdString();
        }
        // Start and Stop are checked by their count alone; the two remaining members must also
        // receive the edited value.
        if (c.call != nullptr && QLatin1String(c.call) != QLatin1String("IApplicationSharing.Start") &&
            QLatin1String(c.call) != QLatin1String("IApplicationSharing.Stop")) {
            // The edit gives AllowControl the number 1, while the engine is expected to receive
            // true.
            EXPECT_EQ(m_Fake.ArgumentsOf(QLatin1String(c.call)).last(), c.key == QLatin1String("AllowControl") ? QVariant(true) : c.value) << where;
        }
    }

    // A click on the Sharing box goes the same way.
    Set("IConferenceManager.ActiveLine", 1);
    Set("IApplicationSharing.Status", 1);
    // The window must be shown and the tab selected before the click, because the box needs a laid
    // out place in the viewport to be hit.
    window.show();
    window.ShowTabStrip();
    window.SelectTab("ApplicationSharing");
    ConferenceGrid& grid = *window.ctrlApplications;
    const QRect box = grid.visualItemRect(grid.item(0, grid.ColIndex("Sharing")));
    // The table above has already started the sharing once, so the click is measured against this
    // count.
    const int starts = CallsOf("IApplicationSharing.Start");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(CallsOf("IApplicationSharing.Start"), starts + 1);
}

// Follows the main window and the progress text through a start, a stop, a failed start and a
// close of the conference. The text is checked one millisecond before its five seconds end and
// again at the end.
TEST_F(ConferenceDetailsTest, SharingHidesTheMainWindowAndTheProgressTextStaysFiveSeconds)
{
    QWidget main;
    frmConferenceDetails& window = AboutToShare(main);

    window.GlimraStarted(true, 0, QString());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop   Progress: Started..."));
    // A successful start sends AllowControl(false) once, so each sharing begins without control
    // for the others.
    EXPECT_EQ(m_Fake.ArgumentsOf("IApplicationSharing.AllowControl"), (QVariantList{false}));
    m_Clock.Advance(4999);
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop   Progress: Started..."));
    m_Clock.Advance(1);
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop"));

    window.GlimraStopped();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop   Progress: Stopped..."));
    m_Clock.Advance(5000);
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop"));

    // After a failed start the engine reports that nothing is shared, which is status 1.
    Set("IApplicationSharing.Status", 1);
    window.GlimraStarted(false, 7, QStringLiteral("No media server."));
    EXPECT_TRUE(main.isVisible());
    // The failure's text is appended after "Failed...,", while its number 7 is not shown.
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop   Progress: Failed..., No media server."));

    // A stop event shows the window even when it was not hidden; a conference
    // that closes while the user shares gives it back too.
    main.hide();
    window.GlimraStopped();
    EXPECT_TRUE(main.isVisible());
    Set("IApplicationSharing.Status", 2);
    window.GlimraStarted(true, 0, QString());
    ASSERT_FALSE(main.isVisible());
    window.ConferenceClosed();
    EXPECT_TRUE(main.isVisible());
    // The close removes the progress text at once: the clock has not moved since "Started..." was
    // written.
    EXPECT_EQ(Cell("Application"), QStringLiteral("Desktop"));
}

// If the engine goes away, no stop event can arrive to bring the main window back, so the signal
// EngineLeft has to do it.
TEST_F(ConferenceDetailsTest, TheMainWindowComesBackWhenTheEngineLeavesWhileTheUserShares)
{
    // The connection has to exist before Window() builds the window that is to hear its signal.
    MainModule::g_Engine = std::make_unique<engine::EngineConnection>();
    QWidget main;
    main.show();
    MainModule::g_MainFrm = &main;
    Set("IConferenceManager.ActiveLine", 1);
    Set("IApplicationSharing.Status", 2);
    Window().GlimraStarted(true, 0, QString());
    ASSERT_FALSE(main.isVisible());
    emit MainModule::g_Engine->EngineLeft();
    EXPECT_TRUE(main.isVisible());
    MainModule::g_Engine.reset();
}

// Finds the controls the way a user would, by a visible window on top and the texts of its
// buttons, so the test does not depend on the class that provides them. It then closes the window,
// clicks Show and clicks Stop Sharing, in that order, and the window must survive the first two.
TEST_F(ConferenceDetailsTest, WithoutATraySharingKeepsAWindowOnTopToStopTheSharingOrShowTheMainWindow)
{
    QWidget main;
    frmConferenceDetails& window = AboutToShare(main);
    window.GlimraStarted(true, 0, QString());
    ASSERT_FALSE(main.isVisible());

    // What the user finds on the screen: a window on top with the two buttons.
    QPushButton* stop = nullptr;
    QPushButton* show = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The conference window and `main` are top level widgets too; the flag for staying on top
        // singles out the sharing controls.
        if (!top->isVisible() || !top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            continue;
        }
        for (QPushButton* button : top->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == QLatin1String("Stop Sharing")) {
                stop = button;
            } else if (button->isVisible() && button->text() == QLatin1String("Show")) {
                show = button;
            }
        }
    }
    // Both buttons are used below, so the test must end here if either was not found.
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(show, nullptr);
    // The close box a window manager draws on it: the window stays, since the
    // sharing goes on, and the main window comes back as with Show.
    EXPECT_FALSE(stop->window()->close());
    // close() returns false when the close event was ignored, which is what keeps the window on
    // the screen.
    EXPECT_TRUE(stop->isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(CallsOf("IApplicationSharing.Stop"), 0);
    // The close has already brought the main window back, so it is hidden again to let the Show
    // button prove itself.
    main.hide();
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(stop->isVisible()) << "the sharing goes on";
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(CallsOf("IApplicationSharing.Stop"), 1);
    window.GlimraStopped();
    // The controls leave with the engine's stop event, not because of anything the user did to
    // their window.
    EXPECT_FALSE(stop->window()->isVisible());
}

// Checks the graph's maximum and its five labels for each bandwidth. The labels divide the maximum
// into four equal steps, so 1120 gives 0, 280, 560, 840 and 1120.
TEST_F(ConferenceDetailsTest, TheDataGraphFollowsTheSharingBandwidth)
{
    struct Case {
        int bandwidth;
        int maximum;
        QStringList labels;  // 0 to 4
    };
    // The pairs around a limit show that a bandwidth just above a step takes the next scale: 32768
    // gives 40 but 32769 gives 72, and 1048577 already gives the largest, 2048. A negative
    // bandwidth takes the largest as well.
    const std::vector<Case> cases = {
        {2097152, 2048, {"0", "512", "1024", "1536", "2048"}},
        {32768, 40, {"0", "10", "20", "30", "40"}},
        {32769, 72, {"0", "18", "36", "54", "72"}},
        {1048576, 1120, {"0", "280", "560", "840", "1120"}},
        {1048577, 2048, {"0", "512", "1024", "1536", "2048"}},
        {-1, 2048, {"0", "512", "1024", "1536", "2048"}},
    };
    // At load the design scale; the first status rescales it from the user's bandwidth.
    Set("IStatus.GlimraBandwidth", 0);
    // Built while the bandwidth is 0, so that the labels read here are those from before any
    // status was displayed.
    frmConferenceDetails& window = Window();
    QStringList labels;
    for (QLabel* label : window.ctlGlimraScale) {
        labels << label->text();
    }
    EXPECT_EQ(labels, (QStringList{"0", "75", "150", "225", "300"}));
    for (const Case& c : cases) {
        Set("IStatus.GlimraBandwidth", c.bandwidth);
        window.DisplayStatus();
        labels.clear();
        for (QLabel* label : window.ctlGlimraScale) {
            labels << label->text();
        }
        EXPECT_EQ(window.ctrlDataGraph->MaxValue(), c.maximum) << c.bandwidth;
        EXPECT_EQ(labels, c.labels) << c.bandwidth;
    }
    // The same bandwidth again does not rescale.
    window.ctlGlimraScale[4]->setText(QStringLiteral("kept"));
    // The changed label serves as a probe: a rescale would write "2048" over it.
    window.DisplayStatus();
    EXPECT_EQ(window.ctlGlimraScale[4]->text(), QStringLiteral("kept"));
}

TEST_F(ConferenceDetailsTest, RatesBecomeGraphValuesWithinTheGraphsRange)
{
    ScrollGraph graph;
    graph.SetMaxValue(20);
    const double scale = 0.015625;
    struct Case {
        int bytes;
        int value;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {640, 10}, {32, 0}, {96, 2}, {160, 2}, {1280, 20}, {1344, 20},
                                           {std::numeric_limits<int>::max(), 20}, {-5, 0},
                                           {std::numeric_limits<int>::min(), 0}}) {
        EXPECT_EQ(frmConferenceDetails::GraphValue(c.bytes, scale, graph), c.value) << c.bytes;
    }
}

// Counts the traffic reads to follow the monitor. The first tick reads twice, because the first
// count covers the time before the monitor ran and is dropped; later ticks read once. That makes 2
// reads after 500 ms, 3 after 1000, 4 after 1500 and 5 after 2000.
TEST_F(ConferenceDetailsTest, TheMonitorPollsTrafficEveryHalfSecondAndDropsTheFirstCount)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();
    window.ConferenceStarted(LineData());
    EXPECT_EQ(window.m_GraphScale, 0.015625);
    EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("01:02:03"));
    EXPECT_TRUE(window.ctrlVoiceNotActiveStatus->isHidden());
    EXPECT_FALSE(window.ctrlDataSecured->isHidden());
    // StartScriptedConference secures the data alone, so the video has to show as not secured.
    EXPECT_FALSE(window.ctrlVideoNotSecured->isHidden());

    m_Clock.Advance(499);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), 0);
    m_Clock.Advance(1);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), 2);
    // Half a second after 01:02:03 the time is 3723.5 seconds, which rounds to 3724.
    EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("01:02:04"));
    m_Clock.Advance(500);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), 3);

    // Bad traffic is drawn at the ends of the scales, and the monitor goes on.
    Set("IConferenceData.1.Traffic", QVariantList{-1, std::numeric_limits<int>::max(), -7, 2147483647, -1, 2147483647});
    // This tick draws the bad numbers, and the next one has its read refused. The refused read is
    // counted too, which is how the test sees that the monitor still ticks.
    m_Clock.Advance(500);
    m_Fake.Fail(QStringLiteral("IConferenceData.GetTrafficDifferential"), testengine::FakeFailure::NamedError);
    m_Clock.Advance(500);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), 5);
    m_Fake.Fail(QStringLiteral("IConferenceData.GetTrafficDifferential"), testengine::FakeFailure::None);

    // The close stops the monitor and resets the statistics.
    window.ConferenceClosed();
    // Four more ticks would fit into this time, yet the count below stays at 5.
    m_Clock.Advance(2000);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), 5);
    ExpectClosedFigures(window);
}

TEST_F(ConferenceDetailsTest, AConferenceThatClosesWhileTheMonitorWaitsForTheEngineKeepsItsEmptyFigures)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();
    window.ConferenceStarted(LineData());
    // The engine closes the conference while it works on the monitor's first
    // traffic read. The close is handled once the tick has returned (engine
    // calls run no events); from then on the window keeps its empty figures
    // and asks the engine nothing more.
    int callsAtClose = -1;
    // The callback takes the count when the close is handled, so any read beyond it was sent by a
    // monitor that should have stopped.
    m_Fake.OnNextCall(QStringLiteral("IConferenceData.GetTrafficDifferential"), [&] {
        window.ConferenceClosed();
        callsAtClose = CallsOf("IConferenceData.GetTrafficDifferential");
    });
    m_Clock.Advance(500);
    // The close was posted before the read was answered: it is queued by now.
    QCoreApplication::sendPostedEvents();
    // Still -1 if the callback never ran, in which case the checks below would prove nothing. The
    // exact number is left open, as the first tick may read twice.
    ASSERT_GE(callsAtClose, 1);
    ExpectClosedFigures(window);
    m_Clock.Advance(2000);
    EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), callsAtClose) << "no read goes out after the close";
}

// A hidden window does not read the roster, so showing it has to make up for that while a
// conference runs. After a close, showing it must not read again.
TEST_F(ConferenceDetailsTest, TheParticipantsOfARunningConferenceAreThereWhenTheWindowFirstShows)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();
    // The roster event came while the window was hidden, so it was not read.
    window.ConferenceStarted(LineData());
    ASSERT_FALSE(window.isVisible());
    window.show();
    // Ends the test before row 1 is read if the roster has fewer rows.
    ASSERT_EQ(window.ctrlParticipants->rowCount(), 2);
    EXPECT_EQ(window.ctrlParticipants->CellText(1, QStringLiteral("FirstName")), QStringLiteral("Bob"));
    // A closed conference is not read again.
    window.hide();
    window.ConferenceClosed();
    window.show();
    EXPECT_EQ(window.ctrlParticipants->rowCount(), 0);
}

// Runs 42 ticks of half a second, 21 seconds in all, and notes at which of them the media images
// were brought up to date. Up to 10 seconds each tick does so; after that a tick does so when its
// time, rounded to whole seconds, is a multiple of five.
TEST_F(ConferenceDetailsTest, MediaImagesFollowEveryTickForTenSecondsThenEveryFifth)
{
    StartScriptedConference();
    frmConferenceDetails& window = Window();
    window.ConferenceStarted(LineData());
    QList<double> refreshed;
    for (int tick = 1; tick <= 42; ++tick) {
        // The images show "not active" before the tick; the engine says active.
        window.ctrlVoiceActiveStatus->hide();
        window.ctrlVoiceNotActiveStatus->show();
        m_Clock.Advance(500);
        // The label was hidden just before the tick, so if it is no longer hidden, this tick has
        // refreshed the images.
        if (!window.ctrlVoiceActiveStatus->isHidden()) {
            refreshed << tick * 0.5;
        }
    }
    QList<double> expected;
    for (int tick = 1; tick <= 20; ++tick) {
        expected << tick * 0.5;
    }
    // Rounded halves go to the even second: 10.5 and 20.5 count as 10 and
    // 20, 19.5 as 20, while 14.5 and 15.5 count as 14 and 16.
    expected << 10.5 << 15.0 << 19.5 << 20.0 << 20.5;
    EXPECT_EQ(refreshed, expected);
}

// Gives the conference start times that make no sense and checks the time shown, the images and
// the traffic reads. Zero, NaN and negative times count as unknown: the time stays at 00:00:00 and
// the images are not refreshed. A start in the future shows 00:00:00 too but does refresh them. Of
// 25 hours the window shows 01:00:00, since whole days are left out.
TEST_F(ConferenceDetailsTest, TheElapsedTimeOfBadStartTimes)
{
    struct Case {
        const char* name;
        std::function<double(double now)> start;
        QString atStart;
        QString afterTick;
        bool refreshes;
    };
    const std::vector<Case> cases = {
        {"unknown", [](double) { return 0.0; }, "00:00:00", "00:00:00", false},
        {"not a number", [](double) { return std::numeric_limits<double>::quiet_NaN(); }, "00:00:00", "00:00:00", false},
        {"negative", [](double) { return -2.5; }, "00:00:00", "00:00:00", false},
        {"in the future", [](double now) { return now + 1; }, "00:00:00", "00:00:00", true},
        {"a day and an hour ago", [](double now) { return now - 1 - 3600 * kSecond; }, "01:00:00", "01:00:01", true},
    };
    StartScriptedConference();
    for (const Case& c : cases) {
        // Each case moves the clock by a second, so the start is worked out from the clock's
        // present time and not from kNow.
        Set("IConferenceData.1.StartTime", c.start(kNow + static_cast<double>(m_Clock.Now()) / 1000.0 * kSecond));
        m_Window.reset();
        frmConferenceDetails& window = Window();
        window.ConferenceStarted(LineData());
        EXPECT_EQ(window.ctrlElapsedTime->text(), c.atStart) << c.name;
        // Hidden by hand, so that its coming back shows a refresh of the images.
        window.ctrlVoiceActiveStatus->hide();
        const int calls = CallsOf("IConferenceData.GetTrafficDifferential");
        m_Clock.Advance(1000);
        EXPECT_EQ(window.ctrlElapsedTime->text(), c.afterTick) << c.name;
        EXPECT_EQ(!window.ctrlVoiceActiveStatus->isHidden(), c.refreshes) << c.name;
        // A new window's monitor ticks twice in 1000 ms, with two reads at first and one after, so
        // a bad start time does not keep the traffic from being read.
        EXPECT_EQ(CallsOf("IConferenceData.GetTrafficDifferential"), calls + 3) << c.name << ": the graphs are fed";
    }
}

// A slider step is 2048 units of volume, so 4096 shows as 2 and the top position 31 writes 31 *
// 2048 = 63488. Halfway values go up, as 1024 shows as 1. The video quality is not scaled: 17
// shows as 17 and 4 is written as 4.
TEST_F(ConferenceDetailsTest, VolumeSlidersShowTheNearestStepAndWriteWholeSteps)
{
    SignIn();
    frmConferenceDetails& window = Window();
    window.ShowTabStrip();
    struct Case {
        int volume;
        int position;
    };
    // 65535 / 2048 is almost 32, so the nearest step would lie past the end of the slider and is
    // held at 31.
    for (const Case& c : std::vector<Case>{{0, 0}, {1024, 1}, {2048, 1}, {4096, 2}, {63488, 31}, {65534, 31}, {65535, 31}}) {
        SetMixer("SpeakerVolume", c.volume);
        SetMixer("MicrophoneVolume", c.volume);
        // The mixer is read when the Voice tab is selected, so the test leaves the tab and comes
        // back to make the sliders read again.
        window.SelectTab("Statistic");
        window.SelectTab("Voice");
        EXPECT_EQ(window.ctrlSpeakerVolume->Value(), c.position) << c.volume;
        EXPECT_EQ(window.ctrlMicrophoneVolume->Value(), c.position) << c.volume;
    }
    EXPECT_TRUE(MixerWrites("SpeakerVolume").isEmpty()) << "showing the tab writes nothing";

    // Each position is written to the mixer and read back through the tab. Coming back to the same
    // position shows that writing and reading use the same step.
    for (int position = 0; position <= 31; ++position) {
        emit window.ctrlSpeakerVolume->Scroll(position);
        window.SelectTab("Statistic");
        window.SelectTab("Voice");
        EXPECT_EQ(window.ctrlSpeakerVolume->Value(), position);
    }
    EXPECT_EQ(MixerWrites("SpeakerVolume").last(), QVariant(63488));
    emit window.ctrlMicrophoneVolume->Scroll(31);
    EXPECT_EQ(MixerWrites("MicrophoneVolume"), (QVariantList{63488}));

    SetMixer("MuteSpeaker", true);
    SetMixer("MuteMicrophone", false);
    window.SelectTab("Statistic");
    window.SelectTab("Voice");
    // The box means the opposite of the mixer's member: a muted speaker gives an unchecked box,
    // and checking it writes false to MuteSpeaker.
    EXPECT_FALSE(window.ctrlVoiceActive->isChecked());
    EXPECT_TRUE(window.ctrlMicrophoneActive->isChecked());
    window.ctrlVoiceActive->click();
    EXPECT_EQ(MixerWrites("MuteSpeaker"), (QVariantList{false}));

    SetMixer("ReceivingVideoQuality", 17);
    window.SelectTab("Video");
    EXPECT_EQ(window.ctrlVideoQuality->Value(), 17);
    emit window.ctrlVideoQuality->Scroll(4);
    EXPECT_EQ(MixerWrites("ReceivingVideoQuality"), (QVariantList{4}));
}

// The box and the detached window have to agree in both directions: checking the box shows the
// window, and leaving the window by its Exit item unchecks the box.
TEST_F(ConferenceDetailsTest, TheDetachBoxShowsTheDetachedWindowAndItsCloseClearsTheBox)
{
    frmConferenceDetails& window = Window();
    window.ctrlDetachRemoteVideo->click();
    EXPECT_TRUE(window.m_DetachedRemoteVideoFrm->isVisible());
    window.EnableRemoteVideo(true);
    EXPECT_TRUE(window.m_DetachedRemoteVideoFrm->Item("Play")->isEnabled());
    window.m_DetachedRemoteVideoFrm->Item("Exit")->trigger();
    EXPECT_FALSE(window.ctrlDetachRemoteVideo->isChecked());
    EXPECT_FALSE(window.m_DetachedRemoteVideoFrm->isVisible());
}

}  // namespace

namespace {

// Drags the image and the title up and down and checks the height. Dragging up makes the window
// taller: from 300, -30 gives 330. The next -500 would give 830 and is held at the maximum of 350,
// and 900 downwards would go below zero and stops at 100. Of those 100 pixels the strip takes 20,
// which leaves the tabs 80.
TEST_F(ConferenceDetailsTest, DraggingTheTitleStripChangesTheHeightWithinTheLimits)
{
    frmConferenceDetails& window = Window();
    window.show();
    window.SetMaxHeight(350);
    struct Case {
        QWidget* handle;
        int dy;
        int height;
    };
    const int start = window.height();
    for (const Case& c : std::vector<Case>{{window.ctrlImage, -30, start + 30},
                                           {window.ctrlTitleLabel, -500, 350},
                                           {window.ctrlImage, 900, 100}}) {
        const QPointF inside(5, 5);
        // Taken anew for each case, since the drag before it changed the window. The local point
        // stays the same through the whole drag and the global one moves, so the height has to
        // follow the global position.
        const QPointF grip = c.handle->mapToGlobal(inside);
        QMouseEvent press(QEvent::MouseButtonPress, inside, grip, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.handle, &press);
        QMouseEvent move(QEvent::MouseMove, inside, grip + QPointF(0, c.dy), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, grip + QPointF(0, c.dy), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(c.handle, &release);
        EXPECT_EQ(window.height(), c.height) << c.dy;
    }
    // The tabs fill the window under the strip.
    EXPECT_EQ(window.ctrlMainTab->geometry(), QRect(0, 20, window.width(), 80));
}

}  // namespace
