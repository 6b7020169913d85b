// The main window's commands on the fake engine: the command states on the
// toolbar and menus, the toolbar's engine requests, the company-roster and
// timed refreshes, the folder tree's pop-ups, the tray icon's menu and the
// close box.
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>

#include "MainWindowFixture.h"
#include "orvane/shell/frmSysTray.h"

namespace {

constexpr double kNow = 45000.5;  // an automation date: 15 March 2023, noon

// Automation dates count in days, so a second is 1/86400: 300 seconds take about 0.00347 off the
// date.
double SecondsBefore(double date, int seconds)
{
    return date - seconds / 86400.0;
}

}  // namespace

// Drives a real main window against the fake engine. The tray check is one static function shared
// by the whole process, so it is reset around each test; otherwise a test that claims a tray would
// pass that claim on to the next. Tests call Build themselves, after setting the engine values
// that the load is to see.
class CommandsTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        frmSysTray::TrayAvailable() = [] { return false; };
        MainWindowFixture::TearDown();
    }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Offscreen there is no notification area, unless a test says.
        frmSysTray::TrayAvailable() = [] { return false; };
    }

    // Runs the commands that the clicks queued.
    static void RunQueued() { QCoreApplication::processEvents(); }

    // The list grows with each recorded call of the member during a test, so tests look at its
    // last entry or at what follows the length noted earlier.
    QVariantList Args(const char* member) const { return m_Fake.ArgumentsOf(QLatin1String(member)); }
};

TEST_F(CommandsTest, MembershipDecidesTheRosterButtonsAndEditItemsWhileVoiceAndVideoStandHiddenEnabledPressed)
{
    for (const bool member : {true, false}) {
        SCOPED_TRACE(member);
        // Set before Build, since the visibility checked below is the one the load gives; each
        // membership therefore needs a window of its own.
        m_Fake.SetValue("ICommunicationCenter.Member", member);
        Build();
        for (const char* key : {"Receive", "Refresh", "Line1", "Line2"}) {
            EXPECT_EQ(m_Main->Button(QLatin1String(key))->isVisible(), member) << key;
        }
        EXPECT_EQ(m_Main->mnuReceiveMessages->isVisible(), member);
        EXPECT_EQ(m_Main->mnuRefreshCompanyRoster->isVisible(), member);
        EXPECT_TRUE(m_Main->mnuOptions->isVisible());
        // A hidden action never reports itself enabled: the state it keeps for
        // when it shows is the command state's.
        for (const auto& [key, entry] : {std::pair{"Voice", MainModule::cmdVoice}, std::pair{"Video", MainModule::cmdVideo}}) {
            QAction* button = m_Main->Button(QLatin1String(key));
            EXPECT_FALSE(button->isVisible()) << key;
            EXPECT_TRUE(MainModule::CommandState[entry].Enabled) << key;
            EXPECT_TRUE(button->isChecked()) << key;
        }
        EXPECT_TRUE(m_Main->Button(QStringLiteral("HangUp"))->isVisible());
        EXPECT_FALSE(m_Main->Button(QStringLiteral("HangUp"))->isEnabled());
        // The window is unloaded and released in every pass, so that the next Build starts from a
        // new one with the other membership.
        m_Main->m_Terminate = true;
        m_Main->Unload();
        m_Main.reset();
    }
}

TEST_F(CommandsTest, ToolbarButtonsAskTheEngineForTheActiveLineOnly)
{
    const struct {
        const char* key;
        int activeLine;
        const char* member;
        QVariantList arguments;  // empty: no call
    } cases[] = {
        {"Receive", 0, "IInbox.Refresh", {QVariant()}},
        {"Refresh", 0, "IPublicAddressBook.Refresh", {QVariant()}},
        {"HangUp", 2, "IConferenceManager.HangUp", {2}},
        {"HangUp", 0, "IConferenceManager.HangUp", {}},
        {"HoldOn", 1, "IConferenceManager.HoldOn", {1}},
        {"HoldOn", -1, "IConferenceManager.HoldOn", {}},
        {"Return", 0, "IConferenceManager.ReturnFromHold", {QVariant()}},
    };
    Build();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on line " + std::to_string(c.activeLine));
        m_Fake.SetValue("IConferenceManager.ActiveLine", c.activeLine);
        const QVariantList before = Args(c.member);
        m_Main->ToolbarButtonClick(QLatin1String(c.key));
        // Compares only what this click added. The first HangUp row records {2}; the second starts
        // with one entry already there, so mid(1) is empty, as expected.
        EXPECT_EQ(Args(c.member).mid(before.size()), c.arguments);
    }
}

TEST_F(CommandsTest, TheVideoButtonKeepsItsPressedStateInTheCommandStates)
{
    Build();
    QAction* video = m_Main->Button(QStringLiteral("Video"));
    // Qt ignores trigger() on a hidden action, as it counts as disabled, so the button has to be
    // shown first. It starts out pressed, and one click therefore releases it.
    video->setVisible(true);
    video->trigger();
    RunQueued();
    EXPECT_FALSE(video->isChecked());
    EXPECT_FALSE(MainModule::CommandState[MainModule::cmdVideo].Checked);
}

TEST_F(CommandsTest, TheCompanyRosterRefreshFollowsEachCentresMembership)
{
    // All four combinations, set after Build: the command has to ask for the membership at each
    // click, as a value remembered from the load would fail the later rows.
    const struct {
        bool communication;
        bool contact;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    Build();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.communication << c.contact);
        m_Fake.SetValue("ICommunicationCenter.Member", c.communication);
        m_Fake.SetValue("IContactCenter.Member", c.contact);
        // Counts are noted before the click, because the load and earlier rows may have refreshed
        // already.
        const int book = CallsOf("IPublicAddressBook.Refresh");
        const int groups = CallsOf("IContactCenterGroups.Refresh");
        m_Main->mnuRefreshCompanyRoster->trigger();
        RunQueued();
        EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh") - book, c.communication ? 1 : 0);
        EXPECT_EQ(CallsOf("IContactCenterGroups.Refresh") - groups, c.contact ? 1 : 0);
    }
}

TEST_F(CommandsTest, TheRefreshTimerRefreshesWhatIsOverdueByMoreThanItsFrequencyInMinutes)
{
    // With both frequencies at 5 minutes the threshold is 300 seconds: 301 is overdue, exactly 300
    // is not yet. The rows also show that the address book and the inbox are judged separately.
    const struct {
        int bookAgo;  // seconds
        int inboxAgo;
        bool book;
        bool inbox;
    } cases[] = {
        {301, 100, true, false},
        {300, 300, false, false},
        {0, 301, false, true},
        {3600, 7200, true, true},
    };
    m_Fake.SetValue("IOptions.AddressBookRefreshFrequency", 5);
    m_Fake.SetValue("IOptions.InboxRefreshFrequency", 5);
    // Membership is not looked at.
    m_Fake.SetValue("ICommunicationCenter.Member", false);
    Build();
    // A fixed clock keeps the 300 and 301 second rows exact however long the test takes. It is set
    // after Build, so the load's own refresh pass still ran on the window's normal clock; the loop
    // therefore compares counts before and after.
    m_Main->m_Now = [] { return kNow; };
    EXPECT_TRUE(m_Main->ctrlRefreshTimer->isActive());
    // One minute in milliseconds. The test calls the tick itself and does not wait for it.
    EXPECT_EQ(m_Main->ctrlRefreshTimer->interval(), 60000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bookAgo << " " << c.inboxAgo);
        m_Fake.SetValue("IOptions.LastAddressBookRefresh", SecondsBefore(kNow, c.bookAgo));
        m_Fake.SetValue("IOptions.LastInboxRefresh", SecondsBefore(kNow, c.inboxAgo));
        const int book = CallsOf("IPublicAddressBook.Refresh");
        const int inbox = CallsOf("IInbox.Refresh");
        m_Main->RefreshTimerTick();
        EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh") - book, c.book ? 1 : 0);
        EXPECT_EQ(CallsOf("IInbox.Refresh") - inbox, c.inbox ? 1 : 0);
        // An absolute count, so it covers the load as well: the timed refresh leaves the contact
        // centre's groups alone.
        EXPECT_EQ(CallsOf("IContactCenterGroups.Refresh"), 0);
    }
}

TEST_F(CommandsTest, TheWindowsLoadRunsOneRefreshPass)
{
    m_Fake.SetValue("IOptions.AddressBookRefreshFrequency", 60);
    m_Fake.SetValue("IOptions.InboxRefreshFrequency", 60);
    // Date 0.0 lies some 45000 days back, far over the 60 minutes, while a date in the future
    // gives a negative age and is not overdue. The counts are absolute, so a second pass during
    // the load would fail the test.
    m_Fake.SetValue("IOptions.LastAddressBookRefresh", 0.0);
    m_Fake.SetValue("IOptions.LastInboxRefresh", 1.0e7);  // far in the future
    Build();
    EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh"), 1);
    EXPECT_EQ(CallsOf("IInbox.Refresh"), 0);
}

TEST_F(CommandsTest, TheStatusNodesPopUpShowsAndTicksTheAvailableItemsOfEachCentre)
{
    // Each centre goes through member and available, member and unavailable, and not a member, so
    // the two items are shown to be independent of each other.
    const struct {
        bool communication;
        bool communicationAvailable;
        bool contact;
        bool contactAvailable;
    } cases[] = {{true, true, false, false}, {true, false, true, true}, {false, false, true, false}};
    Build();
    QTreeWidgetItem* status = Node(QStringLiteral("Status"));
    const QPoint at = m_Main->ctrlMainTree->visualItemRect(status).center();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.communication << c.communicationAvailable << c.contact << c.contactAvailable);
        m_Fake.SetValue("ICommunicationCenter.Member", c.communication);
        m_Fake.SetValue("ICommunicationCenter.Available", c.communicationAvailable);
        m_Fake.SetValue("IContactCenter.Member", c.contact);
        m_Fake.SetValue("IContactCenter.Available", c.contactAvailable);
        m_Main->TreeRightClick(at);
        // Asserted, not just expected: the remaining checks mean nothing without the menu. Hiding
        // it at the end of each row makes this prove a new pop-up and not one left open.
        ASSERT_TRUE(m_Main->mnuStatusMenu->isVisible());
        EXPECT_FALSE(m_Main->m_LockToolbar);
        QAction* communication = m_Main->mnuAvailableForCommunicationCenter;
        QAction* contact = m_Main->mnuAvailableForContactCenter;
        EXPECT_EQ(communication->isVisible(), c.communication);
        EXPECT_EQ(contact->isVisible(), c.contact);
        if (c.communication) {
            EXPECT_EQ(communication->isChecked(), c.communicationAvailable);
            communication->trigger();
            RunQueued();
            // The item turns the availability round; the tick waits for the engine.
            EXPECT_EQ(Args("ICommunicationCenter.ChangeAvailableStatus").last(), !c.communicationAvailable);
        }
        if (c.contact) {
            EXPECT_EQ(contact->isChecked(), c.contactAvailable);
            contact->trigger();
            RunQueued();
            EXPECT_EQ(Args("IContactCenter.ChangeAvailableStatus").last(), !c.contactAvailable);
        }
        m_Main->mnuStatusMenu->hide();
    }
}

TEST_F(CommandsTest, TheOtherNodesPopUpTheirOwnMenusAndDepartmentsNone)
{
    Build();
    const struct {
        const char* node;
        // A pointer to member, because the table names a menu of the window without holding the
        // menu itself; nullptr means that no menu may appear.
        QMenu* frmMDIMain::*menu;
    } cases[] = {
        {"Public Address Book", &frmMDIMain::mnuGlobalAddressBookMenu},
        {"Inbox", &frmMDIMain::mnuInboxMenu},
        {"Department. 12", nullptr},
        {"Missed Calls", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        m_Main->TreeRightClick(m_Main->ctrlMainTree->visualItemRect(Node(QLatin1String(c.node))).center());
        for (QMenu* menu : {m_Main->mnuStatusMenu, m_Main->mnuGlobalAddressBookMenu, m_Main->mnuInboxMenu}) {
            // Checks all three menus for each node, so a wrong menu opening beside the right one
            // is caught too. Hiding them here clears the way for the next row.
            EXPECT_EQ(menu->isVisible(), c.menu != nullptr && menu == m_Main.get()->*c.menu) << menu->objectName().toStdString();
            menu->hide();
        }
    }
    // The items are triggered with their menus closed; each must lead to exactly one request.
    const int book = CallsOf("IPublicAddressBook.Refresh");
    const int inbox = CallsOf("IInbox.Refresh");
    m_Main->mnuGlobalAddressBookRefresh->trigger();
    m_Main->mnuInboxReceiveMessages->trigger();
    RunQueued();
    EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh") - book, 1);
    EXPECT_EQ(CallsOf("IInbox.Refresh") - inbox, 1);
}

TEST_F(CommandsTest, TheTrayMenuWhileNotSharingHasItsSharingItemsDisabledAndNothingTicked)
{
    Build();
    // The fixture reports no tray, so there is no icon here; the message alone makes the window
    // build and show the menu, before the call returns.
    m_Main->m_SysTrayFrm->MouseMessage(0x204);
    QMenu* menu = m_Main->m_SysTrayFrm->PopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList items;
    // Writes titles with a leading '-' and marks disabled items, so that one string compares
    // order, captions and states together.
    for (QAction* action : menu->actions()) {
        items.append(action->isSeparator() ? QStringLiteral("-") + action->text()
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    }
    EXPECT_EQ(items.join(QLatin1Char('|')), QStringLiteral("-Orvane Application Sharing|Share Application (off)|"
                                                           "Allow Control (off)|Bandwidth (off)|-Orvane Main Menu|Show|Exit"));
    // Its titles whole: the menu is as wide as one that holds them as items.
    QMenu titles;
    titles.addAction(QStringLiteral("Orvane Application Sharing"));
    titles.addAction(QStringLiteral("Orvane Main Menu"));
    EXPECT_GE(menu->width(), titles.sizeHint().width());
    QStringList bandwidths;
    // The submenu's title is one of its actions, which is why the expected text begins with
    // Bandwidth=2, the title's own data.
    for (QAction* action : m_Main->m_SysTrayFrm->MenuItem(QStringLiteral("Bandwidth"))->menu()->actions()) {
        bandwidths.append(action->text() + QLatin1Char('=') + action->data().toString());
        EXPECT_FALSE(action->isChecked());
    }
    EXPECT_EQ(bandwidths.join(QLatin1Char('|')),
              QStringLiteral("Bandwidth=2|Unlimited=2097152|32 Kbit/s=32768|64 Kbit/s=65536|96 Kbit/s=98304|"
                             "128 Kbit/s=131072|256 Kbit/s=262144|384 Kbit/s=393216|512 Kbit/s=524288|"
                             "1 Mbit/s=1048576"));
    menu->hide();
}

TEST_F(CommandsTest, TheTrayMenuWhileSharingTicksWhatIsOnAndItsChoicesChangeIt)
{
    m_Fake.SetValue("IApplicationSharing.Status", 3);  // capturing, control allowed
    m_Fake.SetValue("IApplicationSharing.Bandwidth", 131072);
    Build();
    frmSysTray& tray = *m_Main->m_SysTrayFrm;
    // Every message builds a new menu and destroys the last one, so the item must be looked up
    // after the message and not kept between choices. The command itself is queued and runs in
    // RunQueued.
    const auto choose = [&](const char* key) {
        tray.MouseMessage(0x204);
        QAction* item = tray.MenuItem(QLatin1String(key));
        EXPECT_TRUE(item->isEnabled()) << key;
        item->trigger();
        tray.PopupMenu()->hide();
        RunQueued();
    };
    tray.MouseMessage(0x204);
    for (const char* key : {"ShareApplication", "AllowControl", "131072"}) {
        EXPECT_TRUE(tray.MenuItem(QLatin1String(key))->isChecked()) << key;
    }
    EXPECT_FALSE(tray.MenuItem(QStringLiteral("65536"))->isChecked());

    // 131072 is the bandwidth already in force. Its item arrives as ticked, and choosing a ticked
    // rate asks the engine for nothing; 65536 is unticked and is sent.
    choose("131072");
    EXPECT_TRUE(Args("IStatus.GlimraBandwidth").isEmpty());
    choose("65536");
    EXPECT_EQ(Args("IStatus.GlimraBandwidth"), QVariantList{65536});
    // The request is the reverse of the tick: with status 3 the item is ticked, so control is
    // asked to end.
    choose("AllowControl");
    EXPECT_EQ(Args("IApplicationSharing.AllowControl"), QVariantList{false});
    choose("ShareApplication");
    EXPECT_EQ(CallsOf("IApplicationSharing.Stop"), 1);

    // Sharing without control: allowing it is asked for.
    m_Fake.SetValue("IApplicationSharing.Status", 2);
    tray.MouseMessage(0x204);
    EXPECT_FALSE(tray.MenuItem(QStringLiteral("AllowControl"))->isChecked());
    tray.PopupMenu()->hide();
    // With status 2 the same item is unticked, so the request now carries true.
    choose("AllowControl");
    EXPECT_EQ(Args("IApplicationSharing.AllowControl").last(), true);
}

TEST_F(CommandsTest, OnlyADoubleClickOrTheMenusShowBringTheWindowBackFromTheTray)
{
    Build();
    frmSysTray& tray = *m_Main->m_SysTrayFrm;
    // The window has replaced the tip that the tray object starts with.
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Orvane - Telvorant"));
    for (const int message : {0x202, 0x203}) {
        // Hidden anew for each message, so that the double click has something to bring back:
        // 0x202 must leave the window hidden, 0x203 must show it.
        m_Main->hide();
        tray.MouseMessage(message);
        EXPECT_EQ(m_Main->isVisible(), message == 0x203) << message;
    }
    m_Main->hide();
    tray.MouseMessage(0x204);
    tray.MenuItem(QStringLiteral("Show"))->trigger();
    tray.PopupMenu()->hide();
    RunQueued();
    EXPECT_TRUE(m_Main->isVisible());
}

TEST_F(CommandsTest, TheCloseBoxHidesTheWindowIntoATrayAndMinimisesItWithoutOne)
{
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        // Replaced before Build, because the icon is created or left out while the window loads.
        frmSysTray::TrayAvailable() = [tray] { return tray; };
        Build();
        EXPECT_EQ(m_Main->m_SysTrayFrm->HasIcon(), tray);
        // Maximised first, so that the end of the pass can tell a true restore from a plain show
        // at normal size.
        m_Main->showMaximized();
        m_Main->close();
        EXPECT_FALSE(m_Main->m_Terminate);
        if (tray) {
            EXPECT_FALSE(m_Main->isVisible());
        } else {
            EXPECT_TRUE(m_Main->isVisible());
            EXPECT_TRUE(m_Main->isMinimized());
        }
        // The arguments are those MenuClick sends for Show: place 16 in the tray's item table, its
        // key, no tick, and its data 1. Calling the handler directly also works in the pass
        // without an icon.
        m_Main->SysTrayMenuClick(16, QStringLiteral("Show"), false, 1);
        EXPECT_TRUE(m_Main->isVisible());
        EXPECT_FALSE(m_Main->isMinimized());
        EXPECT_TRUE(m_Main->isMaximized()) << "as it was";
        // Ends the window for good, which closing it did not; the icon has to go with it.
        m_Main->m_Terminate = true;
        m_Main->Unload();
        EXPECT_FALSE(m_Main->m_SysTrayFrm->HasIcon());
        m_Main.reset();
    }
}
