// The main window on the fake engine: folder tree, page switching and layout,
// the command states on the toolbar and menus, the generated pages, closing.
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "MainWindowFixture.h"
#include "orvane/controls/RichTextBox.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/shell/MDISplit.h"
#include "orvane/shell/PageLayout.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/frmCurrentUser.h"
#include "orvane/shell/frmDefault.h"
#include "orvane/shell/frmPropertyBar.h"
#include "orvane/shell/frmStatus.h"
#include "orvane/shell/frmSysTray.h"

namespace {

using namespace MainModule;

// Written in the format of Nodes(): the key, the text and the tag. A fixed node has one plain
// number as its tag, while a department's tag joins two numbers with a dot.
const QStringList kFixedNodes = {
    QStringLiteral("Status | Status | 8"),
    QStringLiteral("  Current User | Current User | 9"),
    QStringLiteral("  Active Conferences | Active Conferences | 11"),
    QStringLiteral("Inbox | Inbox | 1"),
    QStringLiteral("  Missed Calls | Missed Calls | 6"),
    QStringLiteral("  Call History | Call History | 7"),
    QStringLiteral("Public Address Book | Public Address Book | 3"),
};

TEST_F(MainWindowFixture, TreeHoldsTheFixedNodesThenTheDepartments)
{
    Build();
    EXPECT_EQ(m_Main->windowTitle(), QStringLiteral("Orvane - Telvorant"));
    // Numbers in department keys and tags keep a place for the sign, hence "Department. 12" but
    // "Department.-3" further down. The key carries the engine's DepartmentID, while the second
    // number of the tag is the 1-based position, so ID 7 in second place gives " 5. 2".
    EXPECT_EQ(Nodes(), (kFixedNodes + QStringList{QStringLiteral("  Department. 12 | Sales |  5. 1"),
                                                  QStringLiteral("  Department. 7 | Support |  5. 2")}));
}

TEST_F(MainWindowFixture, ARefreshAskedForWhileAnotherWaitsForTheEngineLeavesEachDepartmentOnce)
{
    Build();
    // The second refresh is asked for while the first waits for its first
    // answer; it runs after the first has finished.
    bool second = false;
    // The hook fires inside the first refresh, when that refresh asks the engine for its
    // departments. This places the second request in the middle of the first rather than after it.
    m_Fake.OnNextCall(QStringLiteral("ICorvex.Departments"), [this, &second] {
        m_Main->RefreshDepartments();
        second = true;
    });
    m_Main->RefreshDepartments();
    // `second` turns true once the inner call has returned, so the tree is not compared while that
    // request is still under way.
    ASSERT_TRUE(m_Fake.WaitUntil([&] { return second; }));
    EXPECT_EQ(Nodes(), (kFixedNodes + QStringList{QStringLiteral("  Department. 12 | Sales |  5. 1"),
                                                  QStringLiteral("  Department. 7 | Support |  5. 2")}));
}

TEST_F(MainWindowFixture, RefreshDepartmentsReplacesEveryDepartmentNodeWhateverItsCaption)
{
    Build();
    // Captions that look like tags, keys or RTF, and a long one.
    const QString longCaption(10000, QLatin1Char('d'));
    // The caption equals the node's own tag, so a refresh that recognised nodes by their text
    // would be caught out here.
    m_Fake.SetValue(QStringLiteral("IDepartment.1.Caption"), QStringLiteral(" 5. 1"));
    // An empty caption must still give a node, with nothing between the two bars.
    m_Fake.SetValue(QStringLiteral("IDepartment.2.Caption"), QString());
    m_Fake.SetValue(QStringLiteral("IDepartments.Count"), 4);
    // A negative ID takes the sign's place in the key, which becomes "Department.-3".
    m_Fake.SetValue(QStringLiteral("IDepartment.3.DepartmentID"), -3);
    m_Fake.SetValue(QStringLiteral("IDepartment.3.Caption"), QStringLiteral("{\\rtf1 R&D}"));
    m_Fake.SetValue(QStringLiteral("IDepartment.4.DepartmentID"), 40);
    m_Fake.SetValue(QStringLiteral("IDepartment.4.Caption"), longCaption);
    m_Main->RefreshDepartments();
    EXPECT_EQ(Nodes(), (kFixedNodes + QStringList{QStringLiteral("  Department. 12 |  5. 1 |  5. 1"),
                                                  QStringLiteral("  Department. 7 |  |  5. 2"),
                                                  QStringLiteral("  Department.-3 | {\\rtf1 R&D} |  5. 3"),
                                                  QStringLiteral("  Department. 40 | ") + longCaption +
                                                      QStringLiteral(" |  5. 4")}));

    // Going from four departments to one must remove three nodes, and going to none must leave the
    // fixed nodes untouched.
    m_Fake.SetValue(QStringLiteral("IDepartments.Count"), 1);
    m_Main->RefreshDepartments();
    EXPECT_EQ(Nodes(), (kFixedNodes + QStringList{QStringLiteral("  Department. 12 |  5. 1 |  5. 1")}));
    m_Fake.SetValue(QStringLiteral("IDepartments.Count"), 0);
    m_Main->RefreshDepartments();
    EXPECT_EQ(Nodes(), kFixedNodes);
}

TEST_F(MainWindowFixture, DepartmentsTheEngineDoesNotDeliverAreLeftOut)
{
    // Positions 3 and 5 have no values, so out of five announced departments the engine delivers
    // 1, 2 and 4. The values are set before Build because that is what first fills the tree.
    m_Fake.SetValue(QStringLiteral("IDepartments.Count"), 5);
    m_Fake.SetValue(QStringLiteral("IDepartment.4.DepartmentID"), 44);
    m_Fake.SetValue(QStringLiteral("IDepartment.4.Caption"), QStringLiteral("Late"));
    Build();
    // The gap is skipped, not closed: the department at position 4 keeps the tag " 5. 4" although
    // it is the third one shown. The tag would otherwise lead to the wrong department.
    EXPECT_EQ(Nodes(), (kFixedNodes + QStringList{QStringLiteral("  Department. 12 | Sales |  5. 1"),
                                                  QStringLiteral("  Department. 7 | Support |  5. 2"),
                                                  QStringLiteral("  Department. 44 | Late |  5. 4")}));
    // A count far beyond what is delivered ends soon after the last delivery.
    m_Fake.SetValue(QStringLiteral("IDepartments.Count"), 2000000000);
    // Taken after Build, so that the calls of the first fill are not counted.
    const int before = CallsOf(QStringLiteral("IDepartments.GetDepartment"));
    m_Main->RefreshDepartments();
    EXPECT_EQ(Nodes().size(), kFixedNodes.size() + 3);
    // The last delivery is at position 4 and at most 16 further attempts are accepted, which makes
    // 20 calls at most instead of two billion.
    EXPECT_LE(CallsOf(QStringLiteral("IDepartments.GetDepartment")) - before, 4 + 16);
}

TEST_F(MainWindowFixture, ClickOnTheCurrentNodeDoesNothingExceptForDepartments)
{
    RegisterForms();
    Build();
    // The greeting stands in the bar until a page has been chosen.
    EXPECT_EQ(m_Main->m_PropertyBarFrm->lblSelection->text(), QStringLiteral("Welcome to Orvane"));
    m_Main->NodeClick(Node(QStringLiteral("Status")));
    EXPECT_EQ(g_CurrentPage, sotStatus);
    EXPECT_EQ(m_Main->m_PropertyBarFrm->lblSelection->text(), QStringLiteral("Status"));
    EXPECT_FALSE(m_Main->m_PropertyBarFrm->imgSelection->pixmap().isNull());
    // The Status page reads this member when it is built, so an unchanged count after the second
    // click means that the page was not built again.
    const int reads = CallsOf(QStringLiteral("IStatus.CommunicationCenter"));
    m_Main->NodeClick(Node(QStringLiteral("Status")));
    EXPECT_EQ(CallsOf(QStringLiteral("IStatus.CommunicationCenter")), reads);

    // The departments share one page, so the page number cannot tell whether the choice changed. A
    // second click on Support therefore fills the list again.
    m_Main->NodeClick(Node(QStringLiteral("Department. 7")));
    m_Main->NodeClick(Node(QStringLiteral("Department. 7")));
    m_Main->NodeClick(Node(QStringLiteral("Department. 12")));
    EXPECT_EQ(m_AddressBook->fills, (QStringList{QStringLiteral("Support"), QStringLiteral("Support"), QStringLiteral("Sales")}));
    EXPECT_EQ(g_CurrentPage, sotDepartment);
    EXPECT_EQ(m_Main->m_PropertyBarFrm->lblSelection->text(), QStringLiteral("Sales"));

    m_Main->NodeClick(Node(QStringLiteral("Public Address Book")));
    m_Main->NodeClick(Node(QStringLiteral("Public Address Book")));
    // Three fills came from the department clicks and one from the address book; its second click
    // adds none.
    EXPECT_EQ(m_AddressBook->fills.size(), 4);
    EXPECT_EQ(m_ViewMessage->windowTitle(), QStringLiteral("User Details"));

    // ActivateObject chooses the page's node once.
    m_Main->ActivateObject(sotInbox);
    m_Main->ActivateObject(sotInbox);
    // Two calls and a single fill: asking for the page that is already current does not refill it.
    EXPECT_EQ(m_Inbox->fills, QList<int>{sotInbox});
    EXPECT_EQ(m_Main->ctrlMainTree->currentItem(), Node(QStringLiteral("Inbox")));
    // Moving down with the keyboard chooses the next node.
    QTest::keyClick(m_Main->ctrlMainTree, Qt::Key_Down);
    // Missed Calls is a child of Inbox, so Down reaches it only while Inbox is expanded. The
    // recorded page shows that moving with the keyboard takes effect as a click does.
    EXPECT_EQ(m_Inbox->fills, (QList<int>{sotInbox, sotMissedCalls}));
    EXPECT_EQ(m_Main->m_PropertyBarFrm->lblSelection->text(), QStringLiteral("Missed Calls"));
}

TEST_F(MainWindowFixture, PagesWithoutTheirFormsShowTheEmptyPane)
{
    // RegisterForms is left out on purpose, so there are no makers and these pages have to fall
    // back to the default form.
    Build();
    for (const qint32 page : {sotInbox, sotMissedCalls, sotPublicAddressBook, sotDepartment, sotActiveConferences}) {
        // The second argument is the department's position, counted from 1; the other pages get 0.
        m_Main->ShowAppropriateForm(page, page == sotDepartment ? 1 : 0);
        EXPECT_EQ(m_Main->m_TopFrm, m_Main->m_DefaultFrm) << page;
        EXPECT_TRUE(m_Main->m_DefaultFrm->isVisible()) << page;
        EXPECT_EQ(m_Main->m_BottomFrm, nullptr) << page;
        // The page still becomes the current one although the empty pane stands in for it.
        EXPECT_EQ(g_CurrentPage, page);
    }
    m_Main->ShowAppropriateForm(sotStatus, 0);
    EXPECT_EQ(m_Main->m_TopFrm, m_Main->m_StatusFrm);
    // Choosing a page that has a form must hide the empty pane again.
    EXPECT_FALSE(m_Main->m_DefaultFrm->isVisible());
    // A page id without a page changes nothing.
    m_Main->ShowAppropriateForm(4, 0);
    m_Main->ShowAppropriateForm(42, 0);
    // Neither 4 nor 42 has a page, so the Status page from before remains current.
    EXPECT_EQ(g_CurrentPage, sotStatus);
}

TEST_F(MainWindowFixture, ConferencePageByDevice)
{
    // Devices 1 and 2 have a pane of their own; 0, 3 and -1 stand for values without one and lead
    // to the empty pane.
    struct Case {
        int device;
        bool pane;
    } const cases[] = {{1, true}, {2, true}, {0, false}, {3, false}, {-1, false}};
    for (const Case& c : cases) {
        // Set before Build, because the pane for the device is made while the window is built.
        m_Fake.SetValue(QStringLiteral("IOptions.ConferencingDevice"), c.device);
        RegisterForms();
        // The pointer left by the round before belongs to a destroyed window. Clearing it also
        // lets the rounds without a pane prove that the maker was not called.
        m_DevicePane = nullptr;
        Build();
        m_Main->ShowAppropriateForm(sotActiveConferences, 0);
        if (c.pane) {
            // Stops the test if the pane is missing, since the lines below read through the
            // pointer.
            ASSERT_NE(m_DevicePane, nullptr) << c.device;
            EXPECT_EQ(m_DevicePane->device, c.device);
            EXPECT_EQ(m_Main->m_TopFrm, m_DevicePane);
            EXPECT_EQ(m_Main->m_BottomFrm, m_ConferenceDetails);
            EXPECT_EQ(m_ConferenceDetails->windowTitle(), QStringLiteral("Conference Details"));
            // Device 1's pane shows its pictures once at the build, then at every showing.
            EXPECT_EQ(m_DevicePane->refreshes, c.device == 1 ? 2 : 1);
            // Showing the page empties the detail pane exactly once.
            EXPECT_EQ(m_ConferenceDetails->clears, 1);
        } else {
            EXPECT_EQ(m_DevicePane, nullptr) << c.device;
            EXPECT_EQ(m_Main->m_TopFrm, m_Main->m_DefaultFrm) << c.device;
            EXPECT_EQ(m_Main->m_BottomFrm, nullptr) << c.device;
        }
        // Each round unloads its window as TearDown does, because the next Build creates a new
        // one.
        m_Main->m_Terminate = true;
        m_Main->Unload();
        // Destroyed here and not by the assignment in Build, which would construct the new window
        // while the old one still existed.
        m_Main.reset();
        // Back to the value from SetUp, so that each round starts with no page chosen.
        g_CurrentPage = -1;
    }
}

TEST_F(MainWindowFixture, DetailFormTakesItsShareAndThePageKeepsOneHundredPixels)
{
    RegisterForms();
    Build();
    m_Main->resize(700, 600);
    QCoreApplication::processEvents();
    m_Main->ShowAppropriateForm(sotInbox, 0);
    // The height left under the property bar, in twips. The bar takes 600 twips, which is 40
    // pixels at 15 twips to the pixel. A client area 500 pixels high gives 7500 - 600 = 6900.
    const double room = orvane::PixelsToTwips(m_Main->ctrlMDIClient->height()) - 600;
    // A page's detail form starts with 33 percent of that room: 6900 twips give 2277. Half values
    // round to the even neighbour, so the test has to use the same rounding as the window.
    const qint32 share = static_cast<qint32>(orvane::RoundHalfEven(room * 0.33));
    EXPECT_EQ(PageSplitTable[sotInbox].BottomHeight, share);
    EXPECT_EQ(m_ViewMessage->height(), orvane::TwipsToPixels(share));
    EXPECT_EQ(m_Inbox->geometry().top(), 40);
    // The detail form begins exactly where the page form ends, with no gap and no overlap.
    EXPECT_EQ(m_ViewMessage->geometry().top(), 40 + m_Inbox->height());
    // The limit given to the detail form is the room in pixels less the 100 kept for the page
    // form: 6900 / 15 - 100 = 360.
    EXPECT_EQ(m_ViewMessage->maxHeight, static_cast<int>(orvane::RoundHalfEven(room / 15 - 100)));
    EXPECT_EQ(m_ViewMessage->width(), m_Main->ctrlMDIClient->width());
    EXPECT_EQ(m_ViewMessage->windowTitle(), QStringLiteral("Message Details"));

    // Dragged up too far: the page form keeps 100 pixels, the stored height is cut.
    PageSplitTable[sotInbox].BottomHeight = static_cast<qint32>(room);
    m_Main->ArangeControls(true);
    EXPECT_EQ(m_Inbox->height(), 100);
    // 100 pixels are 1500 twips, so a stored height of 6900 is cut to 5400. The cut is stored too,
    // and the table then agrees with what is on the screen.
    EXPECT_EQ(PageSplitTable[sotInbox].BottomHeight, static_cast<qint32>(room) - 1500);

    // Inbox to Missed Calls: the forms stay where they are, the list is
    // refilled and the detail pane emptied.
    const QRect page = m_Inbox->geometry();
    const QRect detail = m_ViewMessage->geometry();
    // Earlier steps have already emptied the pane, so the check below looks at the increase and
    // not at the total.
    const int clears = m_ViewMessage->clears;
    m_Main->ShowAppropriateForm(sotMissedCalls, 0);
    EXPECT_EQ(m_Inbox->geometry(), page);
    EXPECT_EQ(m_ViewMessage->geometry(), detail);
    EXPECT_EQ(m_Inbox->fills, (QList<int>{sotInbox, sotMissedCalls}));
    EXPECT_EQ(m_ViewMessage->clears, clears + 1);
    // Missed Calls takes over the layout of the Inbox without being given a share of its own, so
    // its entry still reads -1.
    EXPECT_EQ(PageSplitTable[sotMissedCalls].BottomHeight, -1);

    // Pages without a detail form: the page form takes all under the bar.
    m_Main->ShowAppropriateForm(sotStatus, 0);
    EXPECT_FALSE(m_ViewMessage->isVisible());
    // 40 is the height of the bar; the rest of the client area goes to the page.
    EXPECT_EQ(m_Main->m_StatusFrm->geometry(), QRect(0, 40, m_Main->ctrlMDIClient->width(), m_Main->ctrlMDIClient->height() - 40));
}

TEST_F(MainWindowFixture, PropertyBarClockAndWidth)
{
    // The three times cover the edges of a 12-hour clock: 13:05 becomes 01:05 PM, midnight is
    // 12:00 AM and 12:59 stays PM. The day and the hour keep two digits.
    EXPECT_EQ(frmPropertyBar::ClockText(QDateTime(QDate(2026, 3, 7), QTime(13, 5))), QStringLiteral("Mar 07 2026 01:05 PM"));
    EXPECT_EQ(frmPropertyBar::ClockText(QDateTime(QDate(2026, 12, 31), QTime(0, 0))), QStringLiteral("Dec 31 2026 12:00 AM"));
    EXPECT_EQ(frmPropertyBar::ClockText(QDateTime(QDate(2026, 1, 1), QTime(12, 59))), QStringLiteral("Jan 01 2026 12:59 PM"));
    Build();
    frmPropertyBar& bar = *m_Main->m_PropertyBarFrm;
    // Replaces the time source with a fixed moment. The text is checked without waiting, so
    // setting a clock has to update the display at once and not at the next tick.
    bar.SetClock([] { return QDateTime(QDate(2026, 3, 7), QTime(13, 5)); });
    EXPECT_EQ(bar.ctrlTime->text(), QStringLiteral("Mar 07 2026 01:05 PM"));
    EXPECT_EQ(bar.ctrlClock->interval(), 1000);
    // 600 twips at 15 to the pixel, the same 40 that the layout test sets aside above the pages.
    EXPECT_EQ(bar.height(), 40);

    m_Main->resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.width(), m_Main->ctrlMDIClient->width());
    // QRect::right() is the last column inside the rectangle, one less than the left edge plus the
    // width, so a label flush with the edge ends at width - 1.
    EXPECT_EQ(bar.ctrlTime->geometry().right(), bar.width() - 1);
    // Narrower than 6500 twips: the bar stays 6500 twips wide.
    m_Main->m_Splitter->Pane()->setFixedWidth(300);
    // With 300 pixels held by the tree pane, a window 640 wide leaves at most 340 for the client
    // area.
    m_Main->resize(640, 600);
    QCoreApplication::processEvents();
    // 6500 twips are 433 whole pixels. The client area must be narrower than that, or the next
    // check would say nothing about the minimum width.
    ASSERT_LT(m_Main->ctrlMDIClient->width(), 433);
    EXPECT_EQ(bar.width(), 433);
}

TEST_F(MainWindowFixture, SplitterHoldsTheTreePaneBetweenItsLimits)
{
    Build();
    ASSERT_NE(m_Main->m_Splitter, nullptr);
    EXPECT_EQ(m_Main->m_Splitter->Pane(), m_Main->ctrlLeftPane);
    EXPECT_EQ(m_Main->m_Splitter->MinSize(), 128);
    EXPECT_EQ(m_Main->m_Splitter->MaxSize(), 300);
    EXPECT_TRUE(m_Main->m_Splitter->FullDrag());
    // Values outside the range move to the nearer limit: 50 becomes 128 and 500 becomes 300.
    EXPECT_EQ(m_Main->m_Splitter->LimitExtent(50), 128);
    EXPECT_EQ(m_Main->m_Splitter->LimitExtent(500), 300);
    // The tree follows the pane, clear of the splitter strip and the title.
    m_Main->ctrlLeftPane->setFixedWidth(200);
    // The tree is resized in answer to events, so its new width can be read after they have been
    // handled.
    QCoreApplication::processEvents();
    // 75 twips are 5 pixels, which leaves the tree 195 of the pane's 200.
    EXPECT_EQ(m_Main->ctrlMainTree->width(), 200 - orvane::Px(75));
    EXPECT_EQ(m_Main->ctrlMainTree->y(), m_Main->ctrlTitleBar->height());
    EXPECT_EQ(m_Main->ctrlTitleBar->text(), QStringLiteral("Folders"));
}

// Visible and enabled state of a toolbar button as "VE", "V-", "-E" or "--",
// with "*" when pressed. A hidden action reads disabled: its own enabled state
// shows once it is visible.
QString State(QAction* action)
{
    const bool visible = action->isVisible();
    action->setVisible(true);
    const bool enabled = action->isEnabled();
    // Put back as it was, so that reading a state does not change the toolbar for the checks that
    // follow.
    action->setVisible(visible);
    // A hidden button that is enabled and pressed gives "-E*".
    return QString(visible ? QLatin1Char('V') : QLatin1Char('-')) + (enabled ? QLatin1Char('E') : QLatin1Char('-')) +
           (action->isChecked() ? QStringLiteral("*") : QString());
}

TEST_F(MainWindowFixture, CommandStatesOfMembersAndOthers)
{
    struct Case {
        const char* name;
        bool member;
        QStringList buttons;  // LogOut Receive Refresh Line1 Line2 Voice Video HangUp Transfer HoldOn Return
        bool editItems;
    } const cases[] = {
        {"member", true,
         {"VE", "VE", "VE", "V-", "V-", "-E*", "-E*", "V-", "--", "--", "--"}, true},
        {"not a member", false,
         {"VE", "-E", "-E", "--", "--", "-E*", "-E*", "V-", "--", "--", "--"}, false},
    };
    // Must stay in the same order as the `buttons` column above, because the states are compared
    // by position.
    const QStringList keys = {"LogOut", "Receive", "Refresh", "Line1", "Line2", "Voice", "Video",
                              "HangUp", "Transfer", "HoldOn", "Return"};
    for (const Case& c : cases) {
        // The command table is global. Clearing it in each round keeps the member's states from
        // showing up as kept values in the round for the non-member.
        for (auto& entry : CommandState) {
            entry = CommandFlags{};
        }
        // Kept values of a non-member: Receive and the lines as they were.
        CommandState[cmdReceive].Enabled = true;
        // Build works out the command states from the engine, so the membership has to be set
        // first.
        m_Fake.SetValue(QStringLiteral("ICommunicationCenter.Member"), c.member);
        Build();
        QStringList states;
        for (const QString& key : keys) {
            states.append(State(m_Main->Button(key)));
        }
        EXPECT_EQ(states, c.buttons) << c.name;
        EXPECT_TRUE(m_Main->Button(QStringLiteral("Exit"))->isEnabled());
        // The two menu items follow the membership just as their toolbar buttons do: shown to a
        // member, hidden from others.
        EXPECT_EQ(m_Main->mnuReceiveMessages->isVisible(), c.editItems) << c.name;
        EXPECT_EQ(m_Main->mnuRefreshCompanyRoster->isVisible(), c.editItems) << c.name;
        EXPECT_TRUE(m_Main->mnuOptions->isVisible() && m_Main->mnuOptions->isEnabled());
        EXPECT_TRUE(m_Main->mnuLogOut->isEnabled());
        EXPECT_EQ(CommandState[cmdHangUp].Image, 7);
        EXPECT_EQ(CommandState[cmdCall].Visible && CommandState[cmdCall].Enabled, true);
        // Unloaded by hand so that the next round can build a fresh window from the other states.
        m_Main->m_Terminate = true;
        m_Main->Unload();
        m_Main.reset();
    }
}

// Needs neither engine nor window, since the command table can be filled from two flags alone;
// hence a plain TEST without the fixture.
TEST(CommandStateTest, NotSignedInWritesOnlyTheEntriesThatNeedNoSignIn)
{
    for (auto& entry : CommandState) {
        // Every entry starts disabled and with picture 99. One that still reads so after the call
        // was left alone, and one that is enabled was written.
        entry = CommandFlags{true, false, 99, true};
    }
    InitCommandFlags(false, false);
    EXPECT_TRUE(CommandState[cmdExit].Enabled && CommandState[cmdLogOut].Enabled && CommandState[cmdOptions].Enabled &&
                CommandState[cmdCall].Enabled);
    EXPECT_EQ(CommandState[cmdLogOut].Image, 0);
    // These commands depend on a sign-in, so their entries must come through unchanged.
    for (const int kept : {cmdRefresh, cmdReceive, cmdLine1, cmdVoice, cmdHangUp, cmdReturn}) {
        EXPECT_EQ(CommandState[kept].Image, 99) << kept;
        EXPECT_FALSE(CommandState[kept].Enabled) << kept;
    }
}

TEST_F(MainWindowFixture, ToolbarButtonsAndMenus)
{
    Build();
    struct Button {
        const char* key;
        const char* caption;
        const char* tip;
    } const buttons[] = {
        {"Exit", " Exit ", "Exit Orvane"}, {"LogOut", "Log Out", "Log Out"}, {"Receive", "Receive", "Receive messages"},
        {"Refresh", "Refresh", "Refresh company roster"}, {"Line1", "Line 1", "Switch to Line 1"},
        {"Line2", "Line 2", "Switch to Line 2"}, {"Voice", "Voice", "Pause/Activate voice"},
        {"Video", "Video", "Pause/Activate video"}, {"HangUp", "Hang Up", "Hang up"},
        {"Transfer", "Transfer", "Transfer call"}, {"HoldOn", "HoldOn", "Put call on hold"},
        {"Return", "Return", "Return to call"},
    };
    const QList<QAction*> actions = m_Main->ctrlMainToolbar->actions();
    // Twelve buttons and three separators.
    ASSERT_EQ(actions.size(), 15);
    int at = 0;
    for (const int separator : {2, 5, 10}) {
        EXPECT_TRUE(actions[separator]->isSeparator()) << separator;
    }
    for (const Button& button : buttons) {
        // Steps over the separators, so that the table above can list the buttons alone.
        while (actions[at]->isSeparator()) {
            ++at;
        }
        QAction* action = actions[at++];
        // The key is kept in the action's data, apart from the caption; " Exit " carries blanks
        // around it that the key does not have.
        EXPECT_EQ(action->data().toString(), QLatin1String(button.key));
        EXPECT_EQ(action->text(), QLatin1String(button.caption));
        EXPECT_EQ(action->toolTip(), QLatin1String(button.tip));
        EXPECT_FALSE(action->icon().isNull()) << button.key;
    }
    // Line 1 and Line 2 are one group: pressing one releases the other.
    m_Main->Button(QStringLiteral("Line1"))->setEnabled(true);
    // Both lines are disabled after Build, and trigger() on a disabled action does nothing.
    m_Main->Button(QStringLiteral("Line2"))->setEnabled(true);
    m_Main->Button(QStringLiteral("Line1"))->trigger();
    m_Main->Button(QStringLiteral("Line2"))->trigger();
    EXPECT_FALSE(m_Main->Button(QStringLiteral("Line1"))->isChecked());
    EXPECT_TRUE(m_Main->Button(QStringLiteral("Line2"))->isChecked());

    // Clicks reach the commands, but not while the toolbar is locked.
    QStringList clicks;
    // The signal carries the button's key, which makes the list a record of the commands asked
    // for.
    QObject::connect(m_Main.get(), &frmMDIMain::ToolbarClick, [&](const QString& key) { clicks.append(key); });
    m_Main->Button(QStringLiteral("LogOut"))->trigger();
    m_Main->m_LockToolbar = true;
    // A button other than the first one, so a click that got past the lock would appear as a
    // second entry.
    m_Main->Button(QStringLiteral("Exit"))->trigger();
    EXPECT_EQ(clicks, QStringList{QStringLiteral("LogOut")});

    QStringList menus;
    for (QAction* menu : m_Main->menuBar()->actions()) {
        menus.append(menu->text());
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Help"}));
    // Turns a menu into its texts, with "-" for a separator, so that one comparison covers
    // wording, order and grouping.
    const auto items = [](QMenu* menu) {
        QStringList texts;
        for (QAction* item : menu->actions()) {
            texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        }
        return texts;
    };
    EXPECT_EQ(items(m_Main->mnuFile), (QStringList{"Log Out", "-", "Exit"}));
    EXPECT_EQ(items(m_Main->mnuEdit), (QStringList{"Receive Messages", "Refresh Company Roster", "-", "Options"}));
    EXPECT_EQ(items(m_Main->mnuHelp), (QStringList{"Contents...", "-", "&About Orvane..."}));
    EXPECT_EQ(items(m_Main->mnuStatusMenu),
              (QStringList{"Edit User", "-", "Available For Contact Center", "Available For Communication Center"}));
    EXPECT_EQ(items(m_Main->mnuGlobalAddressBookMenu), QStringList{"Refresh"});
    EXPECT_EQ(items(m_Main->mnuInboxMenu), QStringList{"Receive Messages"});
    EXPECT_EQ(items(m_Main->mnuInboxFormMenu), (QStringList{"Call", "Send Message", "-", "Delete"}));
    EXPECT_EQ(m_Main->mnuInboxFormMenu->title(), QStringLiteral("Inbox Form Menu"));
}

TEST_F(MainWindowFixture, StatusAndCurrentUserPagesReadTheEngine)
{
    // The sign-in values leave the contact centre unset, so membership is added here to bring its
    // section onto the Status page.
    m_Fake.SetValue(QStringLiteral("IContactCenter.Member"), true);
    m_Fake.SetValue(QStringLiteral("IContactCenter.Available"), true);
    // Braces and backslashes control RTF. In the page the name has to read \{evil\}\\par, as plain
    // characters; left as it is, it would open a group and end the paragraph.
    m_Fake.SetValue(QStringLiteral("IStatus.SiteName"), QStringLiteral("{evil}\\par"));
    Build();
    m_Main->ShowAppropriateForm(sotStatus, 0);
    // The beginning shared by both pages, up to the user's name. RTF counts font sizes in half
    // points, so fs40 is 20 points.
    const QString head = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
        "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i\\f0\\fs40 Ada Lovelace\\par");
    // Compared as a whole string, so a lost tab or a bold switch left on shows up as well as a
    // wrong value.
    EXPECT_EQ(m_Main->m_StatusFrm->PageRTF(),
              head + QStringLiteral(
                         "\\ulnone\\fs24\\par\\b0\\i0 Site:\\b\\tab\\i\\tab\\tab \\{evil\\}\\\\par\\par"
                         "\\b0\\i0 Gatekeeper:\\b\\i\\tab\\tab gk1\\par\\b0\\i0 Logged In:\\b\\i\\tab\\tab Yes\\ul\\fs40\\par"
                         "\\ulnone\\b0\\i0\\fs24"
                         "\\ulnone\\b0\\i0\\fs24\\par\\ul\\fs28 Contact Center\\b\\i\\par"
                         "\\ulnone\\b0\\i0\\fs24 Group:\\tab\\tab\\tab\\b\\i Contact Center Group 1\\par"
                         "\\b0\\i0 Automatic Answer:\\tab\\b\\i No\\par"
                         "\\b0\\i0 Available:\\tab\\tab\\b\\i Yes\\b0\\i0\\par\\par\\ul\\fs28"
                         " Communication Center\\par\\ulnone\\fs24 Departments:\\tab\\tab\\b\\i Sales\\par"
                         "\\b0\\i0\\tab\\tab\\tab\\b\\i Support\\par"
                         "\\b0\\i0 Available:\\tab\\tab\\b\\i Yes\\b0\\i0\\par}"));
    // The text box must hold exactly the text that the page generated.
    EXPECT_EQ(m_Main->m_StatusFrm->ctrlTextBox->TextRTF(), m_Main->m_StatusFrm->PageRTF());

    m_Main->ShowAppropriateForm(sotCurrentUser, 0);
    // The sign-in sets no home phone, cell phone or fax. Their lines keep the label and the
    // formatting and have no value in between.
    EXPECT_EQ(m_Main->m_CurrentUserFrm->PageRTF(),
              head + QStringLiteral(
                         "\\ulnone\\fs24\\par\\b0\\i0 Address:\\b\\tab\\tab\\i 1 Main St\\tab\\par"
                         "\\b0\\i0\\tab\\tab\\tab\\b\\i Springfield, IL 62701\\b0\\i0\\par"
                         "\\b0\\i0\\tab\\tab\\tab\\b\\i US\\b0\\i0\\par"
                         " Business Phone:\\tab\\b\\i 555-0100\\par\\b0\\i0 Home Phone:\\tab\\tab\\b\\i \\ul\\fs40\\par"
                         "\\ulnone\\b0\\i0\\fs24 Cell Phone:\\tab\\tab\\b\\i \\ul\\fs40\\par"
                         "\\ulnone\\b0\\i0\\fs24 Fax:\\tab\\tab\\tab\\b\\i \\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24"
                         " E-mail:\\tab\\tab\\tab\\b\\i ada@example.org\\b0\\i0\\par}"));
}

TEST_F(MainWindowFixture, PagesWithoutAUserOrWithFailingDepartments)
{
    // The engine gives no user object at all, which is different from a user whose fields are
    // empty.
    m_Fake.Fail(QStringLiteral("IStatus.User"), testengine::FakeFailure::NoObject);
    // The communication centre claims more departments than it gives.
    m_Fake.SetValue(QStringLiteral("ICommunicationCenter.DepartmentCount"), 1000000);
    Build();
    // Taken after Build, so the limit below applies to the calls made for showing the page.
    const int before = CallsOf(QStringLiteral("ICommunicationCenter.GetDepartment"));
    m_Main->ShowAppropriateForm(sotStatus, 0);
    const QString status = m_Main->m_StatusFrm->PageRTF();
    // One blank belongs to the control word fs40 and the other joins the first and last names,
    // both of them empty here.
    EXPECT_TRUE(status.contains(QStringLiteral("\\fs40  \\par\\ulnone"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Departments:\\tab\\tab\\b\\i Sales\\par\\b0\\i0\\tab\\tab\\tab\\b\\i Support\\par\\b0\\i0 Available:")))
        << status.toStdString();
    // Two departments are delivered and at most 16 more attempts are accepted, so 18 calls are the
    // limit although a million were announced.
    EXPECT_LE(CallsOf(QStringLiteral("ICommunicationCenter.GetDepartment")) - before, 2 + 16);

    m_Main->ShowAppropriateForm(sotCurrentUser, 0);
    // Without a user the address is just its label, directly followed by the end of the paragraph.
    EXPECT_TRUE(m_Main->m_CurrentUserFrm->PageRTF().contains(QStringLiteral("\\fs40  \\par\\ulnone\\fs24\\par\\b0\\i0 Address:\\par")));
}

TEST_F(MainWindowFixture, CloseBoxHidesAndOnlyTheSignOutUnloads)
{
    // A desktop with a tray to bring the window back from.
    frmSysTray::TrayAvailable() = [] { return true; };
    RegisterForms();
    Build();
    // The replacement is global, so the real check goes back as soon as the window is built; later
    // tests would otherwise see a tray that may not exist.
    frmSysTray::TrayAvailable() = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    ASSERT_TRUE(m_Main->isVisible());
    // close() returns false because the window turns the close down and hides instead; its forms
    // stay alive.
    EXPECT_FALSE(m_Main->close());
    EXPECT_FALSE(m_Main->isVisible());
    EXPECT_NE(m_Main->m_StatusFrm, nullptr);
    // Asking for the unload directly is refused in the same way while m_Terminate is unset.
    EXPECT_FALSE(m_Main->Unload());
    // Shown again, so that the second close starts from a visible window and the hiding can be
    // seen.
    m_Main->show();

    // Created here so that the last check can show the unload removing it.
    g_ModalForms = std::make_unique<clsModalFormContainer>();
    m_Main->m_Terminate = true;
    EXPECT_TRUE(m_Main->close());
    EXPECT_FALSE(m_Main->isVisible());
    EXPECT_EQ(m_Main->m_StatusFrm, nullptr);
    EXPECT_EQ(m_Main->m_InboxFrm, nullptr);
    EXPECT_EQ(m_Main->m_ControlSize, nullptr);
    EXPECT_EQ(g_ModalForms, nullptr);
}

// Brought back normal, the window is whole on the screen's work area: on its
// first return its top goes to 2000 twips where it fits there, and a frame
// that would hang below the work area is moved up, keeping its size.
TEST_F(MainWindowFixture, AWindowBroughtBackNormalIsWholeOnTheScreen)
{
    Build();
    // Handling one event can cause another, and changes of window state arrive in several steps,
    // so a few passes are made before anything is measured.
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
    };
    const QRect area = m_Main->screen()->availableGeometry();
    // 2000 twips are about 133 pixels at 15 twips to the pixel.
    const int top = area.top() + orvane::Px(2000);
    // `first` says whether this is the window's first return. In the third row a frame 700 high
    // starts at bottom - 599 and so ends 100 pixels below the area; moved up by 100, it starts at
    // bottom - 699. In the second row the first return would put the top at 2000 twips, but the
    // height leaves just 10 pixels, so the top ends up at 10.
    const struct {
        const char* name;
        bool first;
        QRect frame;
        QRect placed;
    } cases[] = {
        {"first return", true, {area.left() + 40, area.top(), 700, 500}, {area.left() + 40, top, 700, 500}},
        {"first return, nearly as high as the work area", true,
         {area.left(), area.top(), area.width(), area.height() - 10},
         {area.left(), area.top() + 10, area.width(), area.height() - 10}},
        {"hanging below the work area", false, {area.left() + 40, area.bottom() - 599, 700, 700},
         {area.left() + 40, area.bottom() - 699, 700, 700}},
        {"whole where it is", false, {area.left() + 40, area.top() + 60, 700, 500},
         {area.left() + 40, area.top() + 60, 700, 500}},
    };
    // On a lower screen the first row could not keep its top at 2000 twips, and its expected place
    // would be wrong.
    ASSERT_GE(area.height(), 500 + orvane::Px(2000)) << area.width() << "x" << area.height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The normal place first, then maximised, then back to normal.
        m_Main->showNormal();
        settle();
        // With the flag off, placing the window below is not taken for its first return.
        m_Main->m_BackToNormal = false;
        const QRect frame = m_Main->frameGeometry();
        const QRect client = m_Main->geometry();
        // setGeometry places the client area, while the cases give the outer frame. Each edge is
        // shifted by the width of the frame on that side: with a title bar of 30 pixels the client
        // area starts 30 below the frame's top.
        m_Main->setGeometry(c.frame.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                             client.right() - frame.right(), client.bottom() - frame.bottom()));
        settle();
        // If the window did not get its starting place, the comparison after the return would
        // prove nothing.
        ASSERT_EQ(m_Main->frameGeometry(), c.frame);
        m_Main->showMaximized();
        settle();
        ASSERT_TRUE(m_Main->isMaximized());
        // Set while the window is maximised, so that it applies to the return in the next step.
        m_Main->m_BackToNormal = c.first;
        m_Main->showNormal();
        settle();
        EXPECT_EQ(m_Main->frameGeometry(), c.placed);
        // The flag has to be used up by the first return, because later returns keep the user's
        // own position.
        EXPECT_FALSE(m_Main->m_BackToNormal);
    }
}

TEST_F(MainWindowFixture, ActivatingTheDisabledWindowBringsTheTopDialogForward)
{
    Build();
    g_ModalForms = std::make_unique<clsModalFormContainer>();
    auto box = g_ModalForms->CreateModalForm(3);
    ASSERT_TRUE(box);
    g_ModalForms->ActivateForm(3);
    // An open dialog disables the main window, and the rest of the test depends on that state.
    ASSERT_FALSE(m_Main->isEnabled());
    // The box only behind the main window, or minimised by the user (a
    // window manager draws a minimise box on it).
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised);
        if (minimised) {
            box->showMinimized();
            ASSERT_TRUE(box->isMinimized());
        }
        m_Main->activateWindow();
        if (!minimised) {
            // The box may still be active from before. Without waiting for the main window to come
            // forward, the next check could pass before anything had happened.
            ASSERT_TRUE(m_Fake.WaitUntil([&] { return m_Main->isActiveWindow(); }));
        }
        // Both conditions are awaited together, because a minimised box has to be restored as well
        // as activated.
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return box->isActiveWindow() && !box->isMinimized(); }));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(m_Main->ctrlTimer->property("Tag").toString(), QStringLiteral("0"));
    }
    g_ModalForms->CloseTopForm();
    box.reset();
}

TEST_F(MainWindowFixture, ScreenshotsOfTheStatusAndCurrentUserPages)
{
    Build();
    m_Main->resize(760, 540);
    // A fixed time gives the same picture in each run.
    m_Main->m_PropertyBarFrm->SetClock([] { return QDateTime(QDate(2026, 3, 7), QTime(13, 5)); });
    m_Main->ActivateObject(sotStatus);
    QCoreApplication::processEvents();
    const QImage status = testsupport::SaveScreenshot(*m_Main, QStringLiteral("frmMDIMain-status"));
    // Gives a widget's rectangle in the coordinates of the main window, which are those of the
    // screenshot.
    const auto inside = [&](QWidget* widget) {
        return QRect(widget->mapTo(m_Main.get(), QPoint(0, 0)), widget->size());
    };
    // The property bar is dark with white writing; the page is white with dark
    // text; the tree pane holds the dark node texts; the toolbar has its pictures.
    const QRect bar = inside(m_Main->m_PropertyBarFrm);
    EXPECT_GT(testsupport::CountPixels(status, bar, [](const QColor& c) { return c.lightness() > 240; }), 100);
    // Counts the dark pixels and asks for more than half the bar, so the background itself has to
    // be dark and not just a few letters.
    EXPECT_GT(testsupport::CountPixels(status, bar, [](const QColor& c) { return c.lightness() < 120; }), bar.width() * bar.height() / 2);
    const QRect page = inside(m_Main->m_StatusFrm);
    EXPECT_GT(testsupport::CountPixels(status, page, testsupport::IsDark), 200);
    // Pure white has to cover more than half the page, which leaves room for the text counted
    // above.
    EXPECT_GT(testsupport::CountPixels(status, page, [](const QColor& c) { return c == Qt::white; }), page.width() * page.height() / 2);
    EXPECT_GT(testsupport::CountPixels(status, inside(m_Main->ctrlMainTree), testsupport::IsDark), 100);
    // Captions on a plain background give few colours, so more than 20 of them point to the
    // pictures being drawn.
    EXPECT_GT(testsupport::ColourCount(status, inside(m_Main->ctrlMainToolbar)), 20);

    m_Main->ActivateObject(sotCurrentUser);
    QCoreApplication::processEvents();
    const QImage user = testsupport::SaveScreenshot(*m_Main, QStringLiteral("frmMDIMain-current-user"));
    EXPECT_EQ(m_Main->m_PropertyBarFrm->lblSelection->text(), QStringLiteral("Current User"));
    EXPECT_GT(testsupport::CountPixels(user, inside(m_Main->m_CurrentUserFrm), testsupport::IsDark), 200);
    // Both pages fill the same area under the bar, so one rectangle serves for both pictures.
    // Equal copies would mean that the second page did not replace the first.
    EXPECT_NE(status.copy(page), user.copy(page));
}

}  // namespace
