// The main window's commands: the toolbar, the menus and the folder tree's
// pop-ups, the refresh timer, the tray icon's events, the power watcher, and
// the sign-out with its bounded wait for the engine.
#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>
#include <utility>

#include "CommandObjects.h"
#include "orvane/shell/ConferenceWindow.h"
#include "orvane/shell/ImageLists.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/WindowManager.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/PowerWatcher.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmAbout.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/shell/frmSysTray.h"

using namespace MainModule;
namespace objects = orvane::commands;

namespace {

// RefreshTimerTick runs this often, but a book is asked for only once its own frequency in minutes
// has passed, so this is the step of the check and not of the refresh.
constexpr int kRefreshIntervalMs = 60000;
constexpr int kSignOutTickMs = 50;
// KillFormTimerTick compares its running total with this limit. From zero, in steps of 50, the
// total first exceeds 10000 at 10050, after 201 ticks, so the wait is a little over ten seconds at
// most while the timer keeps pace.
constexpr int kSignOutWaitMs = 10000;
constexpr int kAboutLockMs = 100;
constexpr int kOptionsFormType = 5;
constexpr qint64 kMsPerDay = 86400000;
// SysTrayMenuClick takes a tray item's data as a bandwidth only from this value up; an item with
// smaller data and no known key does nothing.
constexpr qint64 kLeastBandwidth = 100;
// Dynamic property on the two availability items that holds the state shown when their menu
// opened. A checkable QAction turns its own check mark round before triggered arrives, so
// isChecked would give the handlers the new state instead of the old one.
constexpr char kTickProperty[] = "Ticked";

// Gives the local time as days since 30 December 1899, with the time of day as the fraction: 1
// January 1900 at 06:00 is 2.25. Dates compared with it must be in local time too, or the
// difference carries the zone's offset.
double AutomationDateNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
           static_cast<double>(now.time().msecsSinceStartOfDay()) / static_cast<double>(kMsPerDay);
}

// Milliseconds between two automation dates, to the nearest one: a date
// and the same date five minutes later are exactly five minutes apart.
qint64 MillisecondsBetween(double earlier, double later)
{
    // Five minutes is 1/288 of a day, which a double cannot hold exactly, so the product may come
    // out a hair above or below 300000. Rounding brings it back to 300000, which matters because
    // RefreshTimerTick compares with a strict greater-than.
    return std::llround((later - earlier) * static_cast<double>(kMsPerDay));
}

// No engine counts as no conference, so the exit and log-out commands are not held back when
// g_Corvex is null.
bool InConference()
{
    return g_Corvex != nullptr && g_Corvex->InConference();
}

}  // namespace

// Makes the connections that need no engine data yet: menu items, toolbar, tree, timers and tray
// icon. It has to run before LoadCommands, which uses the tray object created here and starts the
// refresh timer connected here.
void frmMDIMain::BuildCommands()
{
    if (windowIcon().isNull()) {
        setWindowIcon(QIcon(orvane::PageImage(10, 32)));
    }
    // The About dialog lives in the client shell; the stack makes it by type.
    clsModalFormContainer::SetFormFactory(frmAbout::kFormType, [] { return new frmAbout; });

    // Each command runs from the event loop, after the click that chose it is
    // done with: a command may show a box with a loop of its own, during
    // which the window may go.
    const auto queued = [this](QAction* item, void (frmMDIMain::*handler)()) {
        // With a queued connection the handler runs only while this window still exists: Qt drops
        // the pending call when the receiver is destroyed.
        connect(item, &QAction::triggered, this, handler, Qt::QueuedConnection);
    };
    // The toolbar's signal is queued for the same reason as the menu items, since its Exit and
    // LogOut keys lead to the same handlers and boxes.
    connect(this, &frmMDIMain::ToolbarClick, this, &frmMDIMain::ToolbarButtonClick, Qt::QueuedConnection);
    queued(mnuLogOut, &frmMDIMain::mnuLogOut_Click);
    queued(mnuExit, &frmMDIMain::mnuExit_Click);
    queued(mnuReceiveMessages, &frmMDIMain::mnuReceiveMessages_Click);
    queued(mnuInboxReceiveMessages, &frmMDIMain::mnuReceiveMessages_Click);
    queued(mnuRefreshCompanyRoster, &frmMDIMain::RefreshCompanyRoster);
    queued(mnuOptions, &frmMDIMain::mnuOptions_Click);
    queued(mnuInboxCall, &frmMDIMain::mnuInboxCall_Click);
    queued(mnuInboxSendMessage, &frmMDIMain::mnuInboxSendMessage_Click);
    queued(mnuInboxDelete, &frmMDIMain::mnuInboxDelete_Click);
    connect(mnuContents, &QAction::triggered, this, [] { ShowHelp(); }, Qt::QueuedConnection);
    queued(mnuAbout, &frmMDIMain::mnuAbout_Click);
    queued(mnuAvailableForCommunicationCenter, &frmMDIMain::mnuAvailableForCommunicationCenter_Click);
    queued(mnuAvailableForContactCenter, &frmMDIMain::mnuAvailableForContactCenter_Click);
    connect(mnuGlobalAddressBookRefresh, &QAction::triggered, this, [this] {
        objects::RefreshBook<objects::PublicAddressBook>(m_Corvex, &corvexapi::ICorvex::PublicAddressBook);
    }, Qt::QueuedConnection);

    ctrlMainTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as the tree, Qt reports the position in viewport coordinates, which
    // is why TreeRightClick can pass it to itemAt and maps it through the viewport.
    connect(ctrlMainTree, &QWidget::customContextMenuRequested, this, &frmMDIMain::TreeRightClick);

    connect(ctrlRefreshTimer, &QTimer::timeout, this, &frmMDIMain::RefreshTimerTick);
    connect(ctrlKillFormTimer, &QTimer::timeout, this, &frmMDIMain::KillFormTimerTick);

    m_SysTrayFrm = new frmSysTray(this);
    // Button code 2 alone opens the tray menu. The sharing status and bandwidth are read at that
    // moment, so the menu starts from the engine's present values.
    connect(m_SysTrayFrm, &frmSysTray::SysTrayMouseDown, this, [this](int eButton) {
        if (eButton != 2) {
            return;
        }
        const auto sharing = objects::SharingOf(m_Corvex);
        m_SysTrayFrm->ShowMenu({sharing.Property<int>("Status"), sharing.Property<int>("Bandwidth")});
    });
    connect(m_SysTrayFrm, &frmSysTray::SysTrayDoubleClick, this, [this](int) { ShowFromTray(); });
    connect(m_SysTrayFrm, &frmSysTray::MenuClick, this, &frmMDIMain::SysTrayMenuClick, Qt::QueuedConnection);
}

void frmMDIMain::LoadCommands()
{
    m_SysTrayFrm->SetToolTip(QStringLiteral("Orvane - Telvorant"));
    m_SysTrayFrm->Load();
    m_SysTrayFrm->SetIconHandle(windowIcon());

    // The timer first fires a full minute after it starts, so one check is made by hand to catch a
    // refresh that is already overdue.
    RefreshTimerTick();
    ctrlRefreshTimer->start(kRefreshIntervalMs);

    // The watcher is started only after its signal is connected, so that no announcement made from
    // Start on is missed. ShutDown does not wait for the engine: it asks for the log-out and
    // returns, and KillFormTimerTick finishes the work later.
    m_PowerWatcher = new PowerWatcher(this);
    connect(m_PowerWatcher, &PowerWatcher::SuspendAnnounced, this, [this] {
        ShutDown();
        // The sign-out is on its way; the computer may sleep now.
        if (m_PowerWatcher != nullptr) {
            m_PowerWatcher->Release();
        }
    });
    m_PowerWatcher->Start();
}

void frmMDIMain::UnloadCommands()
{
    // A question may still be waiting inside AskYesNo. Hiding the box is also how its own Yes and
    // No buttons finish, and the answer is set to No first so that the waiting command does not go
    // ahead.
    if (m_PlainBox) {
        m_PlainBox->m_IsAnswerYes = false;
        m_PlainBox->hide();
    }
    ctrlKillFormTimer->stop();
    ctrlRefreshTimer->stop();
    // The pointer is cleared after the delete because the suspend handler tests it before calling
    // Release. It also makes a second call harmless, as deleting a null pointer does nothing.
    delete m_PowerWatcher;
    m_PowerWatcher = nullptr;
    if (m_SysTrayFrm != nullptr) {
        m_SysTrayFrm->Unload();
    }
}

// Maps a button's key to its command. Keys that share a name with a menu item call the same
// handler, so checks such as the one for a running conference hold for both ways in.
void frmMDIMain::ToolbarButtonClick(const QString& key)
{
    if (m_LockToolbar) {
        return;
    }
    if (key == QLatin1String("Exit")) {
        mnuExit_Click();
    } else if (key == QLatin1String("LogOut")) {
        mnuLogOut_Click();
    } else if (key == QLatin1String("Receive")) {
        mnuReceiveMessages_Click();
    } else if (key == QLatin1String("Refresh")) {
        RefreshCompanyRoster();
    } else if (key == QLatin1String("Video")) {
        // The button's pressed state is copied into CommandState first, so that the conferences
        // page is told of the change when the new state is already in place.
        CommandState[cmdVideo].Checked = Button(key)->isChecked();
        if (g_CurrentPage == sotActiveConferences && m_ActiveConferencesFrm != nullptr) {
            m_ActiveConferencesFrm->VideoStatusChanged(true);
        }
    } else if (key == QLatin1String("HangUp") || key == QLatin1String("HoldOn")) {
        const auto manager = objects::ConferenceManagerOf(m_Corvex);
        int line = manager.Property<int>("ActiveLine");
        // The way out stays until the line's conference starts or ends: a
        // hang-up the server has not answered yet may be asked for again.
        if (key == QLatin1String("HangUp") && m_UnstartedLine > 0) {
            line = m_UnstartedLine;
        }
        if (line > 0) {
            manager.Invoke(key == QLatin1String("HangUp") ? &objects::ConferenceManager::HangUp
                                                          : &objects::ConferenceManager::HoldOn,
                           line);
        }
    } else if (key == QLatin1String("Return")) {
        objects::ConferenceManagerOf(m_Corvex).Invoke(&objects::ConferenceManager::ReturnFromHold);
    } else if (key == QLatin1String("Transfer")) {
        ShowTransferRoster();
    }
    // Line 1, Line 2 and Voice: the button's own pressed state is all.
}

// Makes HangUp usable for a call whose conference has not started. The line is remembered for
// ToolbarButtonClick, and the command is enabled before the refresh so that the refresh can show
// it.
void frmMDIMain::OfferHangUpOfUnstartedCall(int vLine)
{
    m_UnstartedLine = vLine;
    CommandState[cmdHangUp].Enabled = true;
    RefreshToolbarAndMenu();
}

// Asks for the address book and the contact center's groups separately, each only if the user is a
// member of that center; a user of both gets two requests, a user of neither gets none.
void frmMDIMain::RefreshCompanyRoster()
{
    const auto status = PageDocument::StatusOf(m_Corvex);
    const auto communication = status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    if (communication.Property<bool>("Member")) {
        objects::RefreshBook<objects::PublicAddressBook>(m_Corvex, &corvexapi::ICorvex::PublicAddressBook);
    }
    const auto contact = status.Object<corvexapi::IContactCenter>(&corvexapi::IStatus::ContactCenter);
    if (contact.Property<bool>("Member")) {
        objects::RefreshBook<objects::ContactCenterGroups>(m_Corvex, &corvexapi::ICorvex::ContactCenterGroups);
    }
}

void frmMDIMain::mnuReceiveMessages_Click()
{
    objects::RefreshBook<objects::Inbox>(m_Corvex, &corvexapi::ICorvex::Inbox);
}

void frmMDIMain::mnuInboxCall_Click()
{
    QString userID;
    QString name;
    if (m_InboxFrm != nullptr && m_InboxFrm->GetSelectedUser(userID, name)) {
        CallUser(userID, name);
    } else {
        ShowStackedInfo(QStringLiteral("Please select message."));
    }
}

void frmMDIMain::mnuInboxSendMessage_Click()
{
    QString userID;
    QString name;
    if (m_InboxFrm != nullptr && m_InboxFrm->GetSelectedUser(userID, name)) {
        SendMessageToUser(userID, name);
    } else {
        ShowPlainBox(false, QStringLiteral("Please select message."));
    }
}

void frmMDIMain::mnuInboxDelete_Click()
{
    // The question runs a nested event loop, during which the Inbox page or this window may go. So
    // m_InboxFrm is tested after the answer, and since AskYesNo returns false when the window is
    // gone, the member is then not read at all.
    if (AskYesNo(QStringLiteral("Confirmation!"), QStringLiteral("Are you sure you want to delete selected items from Inbox?")) &&
        m_InboxFrm != nullptr) {
        m_InboxFrm->DeleteItems();
    }
}

// Shows the notice through the dialog stack, or as a plain box when there is no stack. It fills
// the form before activating it, so the box appears with its text already set.
void frmMDIMain::ShowStackedInfo(const QString& vMessage)
{
    if (!g_ModalForms) {
        ShowPlainBox(false, vMessage);
        return;
    }
    const auto form = g_ModalForms->CreateModalForm(frmMessageBox::kFormType);
    auto* box = qobject_cast<frmMessageBox*>(form.get());
    if (box == nullptr) {
        return;
    }
    box->SetCanBeInterrupted(true);
    box->ShowInfo(vMessage);
    g_ModalForms->ActivateForm(frmMessageBox::kFormType);
}

// Waits in the box's own event loop and returns true only for a Yes given while this window is
// alive and not signing out. A box that was destroyed, or hidden by SignOut or UnloadCommands,
// counts as No.
bool frmMDIMain::AskYesNo(const QString& vTitle, const QString& vMessage)
{
    const QPointer<frmMDIMain> self(this);
    // Without an owner: the window may go while the box waits.
    const QPointer<frmMessageBox> box = new frmMessageBox;
    box->ShowYesNo(vTitle, vMessage);
    box->m_IsTrulyModal = true;
    // Recorded before the wait begins, so that SignOut and UnloadCommands can reach the box and
    // end the question.
    m_PlainBox = box;
    box->ShowModal();
    bool yes = false;
    if (box) {
        yes = box->m_IsAnswerYes;
        box->Unload();
        box->deleteLater();
    }
    // The window itself may be gone here, so the guarded pointer is tested before any member is
    // touched. A Yes is dropped as well once a sign-out has begun.
    if (!self || self->m_Terminate) {
        return false;
    }
    m_PlainBox = nullptr;
    return yes;
}

// Refuses during a conference and otherwise asks first. SignOut(false) leads KillFormTimerTick to
// run Main() again instead of ending the program.
void frmMDIMain::mnuLogOut_Click()
{
    if (m_Terminate) {
        return;
    }
    if (InConference()) {
        ShowStackedInfo(QStringLiteral("You are in conference. Please Hang Up conference before log out."));
        return;
    }
    if (AskYesNo(QStringLiteral("Confirmation!"),
                 QStringLiteral("You are about to be logged off. Do you want to continue?"))) {
        SignOut(false);
    }
}

// Refuses during a conference, as the log-out does, but asks no question. ShutDown is the way out
// that hangs up instead of refusing.
void frmMDIMain::mnuExit_Click()
{
    if (m_Terminate) {
        return;
    }
    if (InConference()) {
        ShowStackedInfo(QStringLiteral("You are in conference. Please Hang Up conference before closing Orvane."));
        return;
    }
    SignOut(true);
}

void frmMDIMain::mnuOptions_Click()
{
    if (!g_ModalForms) {
        return;
    }
    if (const auto form = g_ModalForms->CreateModalForm(kOptionsFormType)) {
        g_ModalForms->ActivateForm(form->FormType());
    }
}

void frmMDIMain::mnuAbout_Click()
{
    // The lock outlasts this call: ctrlTimer is started for 100 ms with its Tag set to 1, whether
    // or not the stack could make the dialog.
    m_LockToolbar = true;
    if (g_ModalForms) {
        if (const auto form = g_ModalForms->CreateModalForm(frmAbout::kFormType)) {
            g_ModalForms->ActivateForm(form->FormType());
        }
    }
    ctrlTimer->setProperty("Tag", QStringLiteral("1"));
    ctrlTimer->start(kAboutLockMs);
}

void frmMDIMain::mnuAvailableForCommunicationCenter_Click()
{
    const auto status = PageDocument::StatusOf(m_Corvex);
    const auto center = status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    if (center.Property<bool>("Member")) {
        // The state the user saw is read and its opposite requested: an item shown ticked asks for
        // unavailable. Membership is checked again, as it may have changed since the menu opened.
        const bool ticked = mnuAvailableForCommunicationCenter->property(kTickProperty).toBool();
        center.Invoke(&corvexapi::ICommunicationCenter::ChangeAvailableStatus, !ticked);
    }
}

void frmMDIMain::mnuAvailableForContactCenter_Click()
{
    const auto status = PageDocument::StatusOf(m_Corvex);
    const auto center = status.Object<corvexapi::IContactCenter>(&corvexapi::IStatus::ContactCenter);
    if (center.Property<bool>("Member")) {
        const bool ticked = mnuAvailableForContactCenter->property(kTickProperty).toBool();
        center.Invoke(&corvexapi::IContactCenter::ChangeAvailableStatus, !ticked);
    }
}

// Chooses the pop-up by the tag stored on the node under the pointer; an empty spot gives an empty
// tag and no menu. QMenu::popup does not wait for a choice, so the chosen command arrives later
// through the queued connections.
void frmMDIMain::TreeRightClick(const QPoint& position)
{
    m_LockToolbar = true;
    QTreeWidgetItem* node = ctrlMainTree->itemAt(position);
    const QString tag = node != nullptr ? node->data(0, kTagRole).toString() : QString();
    const QPoint at = ctrlMainTree->viewport()->mapToGlobal(position);
    if (tag == QString::number(sotStatus)) {
        const auto status = PageDocument::StatusOf(m_Corvex);
        // The item shows, ticked or not, whether the user is available now;
        // the tick is what its command turns round.
        const auto show = [](QAction* item, bool member, bool available) {
            item->setVisible(member);
            if (member) {
                item->setChecked(available);
                item->setProperty(kTickProperty, available);
            }
        };
        const auto communication =
            status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
        show(mnuAvailableForCommunicationCenter, communication.Property<bool>("Member"),
             communication.Property<bool>("Available"));
        const auto contact = status.Object<corvexapi::IContactCenter>(&corvexapi::IStatus::ContactCenter);
        show(mnuAvailableForContactCenter, contact.Property<bool>("Member"), contact.Property<bool>("Available"));
        mnuStatusMenu->popup(at);
    } else if (tag == QString::number(sotPublicAddressBook)) {
        mnuGlobalAddressBookMenu->popup(at);
    } else if (tag == QString::number(sotInbox)) {
        mnuInboxMenu->popup(at);
    }
    m_LockToolbar = false;
}

// Refreshes each book whose last refresh lies further back than its frequency; without an options
// object nothing is checked. m_Now, when set, replaces the clock.
void frmMDIMain::RefreshTimerTick()
{
    const auto options = m_Corvex.Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
    if (!options) {
        return;
    }
    const double now = m_Now ? m_Now() : AutomationDateNow();
    const auto due = [&](const char* last, const char* frequency) {
        // The comparison is strict and the frequency is in minutes: with a frequency of 5, an age
        // of exactly 300000 ms is not yet due, while 300001 is. The widening to 64 bits comes
        // before the multiplication, so a large frequency cannot overflow an int.
        return MillisecondsBetween(options.Property<double>(last), now) >
               static_cast<qint64>(options.Property<int>(frequency)) * 60000;
    };
    if (due("LastAddressBookRefresh", "AddressBookRefreshFrequency")) {
        objects::RefreshBook<objects::PublicAddressBook>(m_Corvex, &corvexapi::ICorvex::PublicAddressBook);
    }
    if (due("LastInboxRefresh", "InboxRefreshFrequency")) {
        objects::RefreshBook<objects::Inbox>(m_Corvex, &corvexapi::ICorvex::Inbox);
    }
}

// Ends the session without asking. It hangs up the active line first, where the menu commands
// would refuse, and then leaves the program by SignOut(true).
void frmMDIMain::ShutDown()
{
    if (m_Terminate) {
        return;
    }
    if (InConference()) {
        const auto manager = objects::ConferenceManagerOf(m_Corvex);
        const int line = manager.Property<int>("ActiveLine");
        if (line > 0) {
            manager.Invoke(&objects::ConferenceManager::HangUp, line);
        }
    }
    SignOut(true);
}

// Begins the sign-out and returns at once. m_Terminate lets it happen only once and turns away
// later exit, log-out and shutdown calls; the timer started at the end does the waiting.
void frmMDIMain::SignOut(bool vExitApplication)
{
    if (m_Terminate) {
        return;
    }
    // A box still asking something has no answer to give any more.
    if (m_PlainBox) {
        m_PlainBox->m_IsAnswerYes = false;
        m_PlainBox->hide();
    }
    m_Terminate = true;
    m_LockSize = true;
    setCursor(Qt::WaitCursor);
    // Kept in a global because the choice between ending and starting again is made in
    // KillFormTimerTick, after this call is over.
    g_ExitApplication = vExitApplication;
    m_Corvex.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection)
        .Invoke(&corvexapi::IHomeConnection::LogOut);
    ctrlKillFormTimer->start(kSignOutTickMs);
}

// Polls until the engine is no longer logged in, is gone, or the wait has run out, and then takes
// the window down. The same path serves a log-out and an exit up to the last test.
void frmMDIMain::KillFormTimerTick()
{
    if (g_Corvex != nullptr && g_Corvex->LoggedIn() && m_LogOutTimer <= kSignOutWaitMs) {
        m_LogOutTimer += ctrlKillFormTimer->interval();
        return;
    }
    ctrlKillFormTimer->setInterval(0);
    ctrlKillFormTimer->stop();
    hide();
    setUpdatesEnabled(false);
    Unload();
    setUpdatesEnabled(true);
    // Cleared only if it still points to this window, so that another main window registered
    // meanwhile is left in place.
    if (g_MainFrm == this) {
        g_MainFrm = nullptr;
    }
    // This code runs in a slot of the window's own timer, so the window is deleted later by the
    // event loop. The engine is released after Unload, when the window has finished with it, and
    // before Main() starts again.
    deleteLater();
    ReleaseEngine();
    if (!g_ExitApplication) {
        Main();
    } else {
        EndProgramWhenIdle();
    }
}

void frmMDIMain::ShowFromTray()
{
    WindowManager::BringBack(*this);
}

void frmMDIMain::DisplaySharingStatus()
{
    if (ConferenceWindow* conference = AsConferenceWindow(m_ConferenceDetailsFrm)) {
        conference->DisplayStatus();
    }
}

// vChecked is the item's state as the menu showed it, so AllowControl passes its opposite.
// ShareApplication acts only on a ticked item, to stop the sharing, and a bandwidth already ticked
// is not set again.
void frmMDIMain::SysTrayMenuClick(int, const QString& vKey, bool vChecked, qint64 vItemData)
{
    if (vKey == QLatin1String("Show")) {
        ShowFromTray();
    } else if (vKey == QLatin1String("Exit")) {
        mnuExit_Click();
    } else if (vKey == QLatin1String("ShareApplication")) {
        if (vChecked) {
            objects::SharingOf(m_Corvex).Invoke(&objects::ApplicationSharing::Stop);
        }
    } else if (vKey == QLatin1String("AllowControl")) {
        objects::SharingOf(m_Corvex).TryCall(&objects::ApplicationSharing::AllowControl, !vChecked);
        DisplaySharingStatus();
    } else if (vItemData >= kLeastBandwidth && !vChecked) {
        PageDocument::StatusOf(m_Corvex).SetProperty("GlimraBandwidth", static_cast<int>(vItemData));
        DisplaySharingStatus();
    }
}
