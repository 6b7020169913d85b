// The start-up and sign-in of the client on the fake engine: the sign-in
// window's faces and keys, the outcome of a sign-in, the upgrade offer, the
// password change, and the engine events handled by clsCorvex.
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include "SignInFixture.h"
#include "orvane/shell/NoticeDocument.h"
#include "testsupport/TempDir.h"

namespace {

// Drives the client from MainModule::Main through sign-in, upgrade offer, password change and loss
// of the engine, with a fake engine answering its calls. A typical test sets engine values, calls
// Start, fills the entry with LogIn and then emits the outcome the engine would send. Engine
// events arrive later through the event loop, so tests wait with Until for something to appear,
// and call Sync before claiming that nothing did. Calls made by the client are checked through the
// arguments the fake engine recorded. Message boxes shown modal are answered by the fixture, while
// those on the dialog stack stay open until the test closes them.
QString Error(const char* text)
{
    return NoticeDocument::Error(QString::fromUtf8(text));
}

QString Info(const char* text)
{
    return NoticeDocument::Information(QString::fromUtf8(text));
}

// Asks isHidden rather than isVisible, so the answer depends on what the window did to each
// control and not on whether the window itself is on screen.
bool EntryShown(frmLogin& login)
{
    return !login.ctrlLogIn->isHidden() && !login.ctrlPassword->isHidden() && login.ctrlMsgBoard->isHidden();
}

// The OK button must match withOK exactly: a board that shows OK fails the check for the
// connecting board, and one without it fails the check for an outcome.
bool BoardShown(frmLogin& login, bool withOK)
{
    return login.ctrlLogIn->isHidden() && !login.ctrlMsgBoard->isHidden() && login.ctrlOK->isHidden() != withOK;
}

}  // namespace

// The password goes into the engine's credentials object, and LogIn receives only the path of that
// object. The password therefore never appears among the arguments of LogIn itself.
TEST_F(SignInFixture, LogInHandsOverSiteUserAndTheCredentialsObjectAndShowsTheConnectingBoard)
{
    Start();
    EXPECT_EQ(Login().windowTitle(), QStringLiteral("Welcome to Orvane... please Log In"));
    EXPECT_TRUE(EntryShown(Login()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within what a window frame's margins may shift it.
    EXPECT_LE((Login().geometry().center() - screen.center()).manhattanLength(), 8) << "centred on its screen";
    LogIn(QStringLiteral("secret1"));
    EXPECT_EQ(m_Fake.ArgumentsOf("ISecuredOptions.UsePassword"), QVariantList{QStringLiteral("secret1")});
    EXPECT_EQ(m_Fake.Value("ISecuredOptions.Site"), QStringLiteral("example.org"));
    EXPECT_EQ(m_Fake.Value("ISecuredOptions.UserName"), QStringLiteral("ada"));
    const QVariantList logIns = m_Fake.ArgumentsOf("IHomeConnection.LogIn");
    ASSERT_EQ(logIns.size(), 1);
    EXPECT_EQ(logIns[0].toString(), MainModule::g_SecuredOptions.Path());
    EXPECT_EQ(Login().MessageText(), QStringLiteral("Connecting to site example.org...\r\nPlease wait..."));
    // The connecting board has no OK button, since there is no outcome to confirm yet.
    EXPECT_TRUE(BoardShown(Login(), false));
}

// Three attempts are made here, and only the second may hand over a password. The difference lies
// in whether the field was edited, not in what it contains.
TEST_F(SignInFixture, TheStoredPasswordPlaceholderHandsOverNoPasswordAndTypingHandsOverTheText)
{
    m_Fake.SetValue("ISecuredOptions.StorePassword", true);
    m_Fake.SetValue("ISecuredOptions.Site", QStringLiteral("example.org"));
    m_Fake.SetValue("ISecuredOptions.UserName", QStringLiteral("ada"));
    Start();
    EXPECT_EQ(Login().ctrlPassword->text(), frmLogin::kPlaceholder);
    EXPECT_EQ(Login().ctrlSiteName->text(), QStringLiteral("example.org"));
    EXPECT_TRUE(Login().ctrlSavePassword->isChecked());
    // The entry is complete as soon as the window opens, because the placeholder is long enough to
    // enable "Log In".
    EXPECT_TRUE(Login().ctrlLogIn->Enabled());
    Login().LogInClick();
    EXPECT_EQ(CallsOf("ISecuredOptions.UsePassword"), 0);
    EXPECT_EQ(CallsOf("IHomeConnection.LogIn"), 1);

    // A failed attempt with a typed password (even the eight blanks typed
    // again): the placeholder comes back and signs in with what was typed.
    EmitLogIn(false, QStringLiteral("Invalid password"));
    ASSERT_TRUE(Until([&] { return BoardShown(Login(), true); }));
    QTest::keyClick(Login().ctrlOK, Qt::Key_Return);
    ASSERT_TRUE(EntryShown(Login()));
    Login().ctrlPassword->clear();
    // Typing sends real key events and produces the very text of the placeholder. A comparison of
    // texts would take it for the stored password and lose what the user typed.
    QTest::keyClicks(Login().ctrlPassword, frmLogin::kPlaceholder);
    Login().LogInClick();
    EXPECT_EQ(m_Fake.ArgumentsOf("ISecuredOptions.UsePassword"), QVariantList{frmLogin::kPlaceholder});
    EmitLogIn(false, QStringLiteral("Invalid password"));
    ASSERT_TRUE(Until([&] { return BoardShown(Login(), true); }));
    Login().OKClick();
    EXPECT_TRUE(Login().m_UseStoredPassword);
    Login().LogInClick();
    // Still 1 after the third attempt: the password given in the second is used again without
    // being handed over a second time. All three attempts did reach LogIn.
    EXPECT_EQ(CallsOf("ISecuredOptions.UsePassword"), 1);
    EXPECT_EQ(CallsOf("IHomeConnection.LogIn"), 3);
}

// Each click writes the new state at once, without waiting for a sign-in: first true, then false.
TEST_F(SignInFixture, SavePasswordWritesTheFlag)
{
    Start();
    Login().ctrlSavePassword->click();
    Login().ctrlSavePassword->click();
    EXPECT_EQ(m_Fake.ArgumentsOf("ISecuredOptions.StorePassword"), (QVariantList{true, false}));
}

// Five characters leave the button disabled and six enable it. Both the Return key and the
// keypad's Enter must respect the button's state, so the key cannot start a sign-in that a click
// could not.
TEST_F(SignInFixture, LogInNeedsSixCharactersAndEnterWhileItIsDisabledDoesNothing)
{
    Start();
    const struct {
        const char* password;
        bool enabled;
    } cases[] = {{"", false}, {"12345", false}, {"123456", true}, {"123456789012", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Login().ctrlPassword->setText(QString::fromLatin1(c.password));
        EXPECT_EQ(Login().ctrlLogIn->Enabled(), c.enabled);
    }
    Login().ctrlPassword->setText(QStringLiteral("12345"));
    QTest::keyClick(Login().ctrlPassword, Qt::Key_Return);
    EXPECT_EQ(CallsOf("IHomeConnection.LogIn"), 0);
    EXPECT_TRUE(EntryShown(Login()));
    Login().ctrlPassword->setText(QStringLiteral("123456"));
    QTest::keyClick(Login().ctrlPassword, Qt::Key_Enter);
    EXPECT_EQ(CallsOf("IHomeConnection.LogIn"), 1);
}

// Leaving the connecting board only changes what the window shows. The sign-in already sent to the
// engine goes on, so a later success still has to build the main window.
TEST_F(SignInFixture, EnterOrEscapeOnTheConnectingBoardBringsTheEntryBackAndTheOutcomeStillArrives)
{
    MakeMember();
    Start();
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        // After the first pass the entry is back and accepts another attempt, so two sign-ins have
        // been sent by the time the single outcome arrives.
        LogIn(QStringLiteral("secret1"));
        ASSERT_TRUE(BoardShown(Login(), false));
        QTest::keyClick(Login().ctrlMsgBoard, key);
        EXPECT_TRUE(EntryShown(Login())) << key;
    }
    EmitLogIn(true);
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr; }));
}

// Has the same effect as the Cancel button: the sign-in window goes and the program is asked to
// end exactly once.
TEST_F(SignInFixture, EscapeOnTheEntryCancels)
{
    Start();
    QTest::keyClick(Login().ctrlUserName, Qt::Key_Escape);
    EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
    EXPECT_EQ(m_Ended, 1);
}

// Follows a successful sign-in to its end: conferencing is restarted, the main window opens on the
// status page, the engine is told the interface is ready, and the books are refreshed.
TEST_F(SignInFixture, SuccessShowsTheStatusPageMaximisedTellsTheEngineAndRefreshesAMember)
{
    m_Fake.SetValue("ICorvex.HelpFile", QStringLiteral("/opt/zarno/OrvaneHelp.chm"));
    QStringList conferencing;
    RegisteredStartUpServices().StartConferencing = [&] {
        // Before the main window.
        conferencing.append(MainModule::MainWindow() == nullptr ? QStringLiteral("start") : QStringLiteral("late"));
    };
    RegisteredStartUpServices().StopConferencing = [&] { conferencing.append(QStringLiteral("stop")); };
    SignIn();
    // Let go at success, before the new one starts.
    EXPECT_EQ(conferencing, (QStringList{QStringLiteral("stop"), QStringLiteral("start")}));
    frmMDIMain* main = MainModule::MainWindow();
    EXPECT_EQ(MainModule::g_CurrentPage, MainModule::sotStatus);
    EXPECT_TRUE(main->isMaximized());
    EXPECT_TRUE(main->m_BackToNormal);
    EXPECT_TRUE(MainModule::g_ModalForms != nullptr);
    EXPECT_TRUE(MainModule::g_Corvex->LoggedIn());
    // The fake engine has no conference on either line.
    EXPECT_FALSE(MainModule::g_Corvex->InConference());
    EXPECT_EQ(CallsOf("ICorvex.ConferenceManager"), 1);
    // The credentials object is given back once the sign-in has succeeded and is no longer held
    // while the user works.
    EXPECT_TRUE(MainModule::g_SecuredOptions.IsEmpty());
    EXPECT_EQ(MainModule::g_HelpFile, QStringLiteral("/opt/zarno/OrvaneHelp.chm"));
    EXPECT_EQ(m_Fake.ArgumentsOf("IHomeConnection.UIReady"), QVariantList{true});
    // Never refreshed (0.0): the address book too. The window's first refresh
    // pass finds both books overdue as well.
    EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh"), 2);
    // The groups are refreshed by the sign-in alone, while the inbox counts one refresh from the
    // sign-in and one from the window's first pass.
    EXPECT_EQ(CallsOf("IContactCenterGroups.Refresh"), 1);
    EXPECT_EQ(CallsOf("IInbox.Refresh"), 2);
}

// The address book is refreshed at sign-in only for a member whose last refresh lies below 3.0:
// 2.9 still counts as never refreshed, 3.0 does not. Inbox and groups depend on membership alone.
TEST_F(SignInFixture, RefreshesAtSignInFollowMembershipAndTheLastAddressBookRefresh)
{
    const struct {
        bool member;
        double lastRefresh;
        int addressBook;
        int others;
    } cases[] = {{true, 2.9, 1, 1}, {true, 3.0, 0, 1}, {true, 45000.5, 0, 1}, {false, 0.0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastRefresh);
        m_Fake.SetValue("IOptions.LastAddressBookRefresh", c.lastRefresh);
        MakeMember(c.member);
        // The fake engine keeps its records over all passes of this loop, so each pass compares
        // with the counts it started from.
        const int book = CallsOf("IPublicAddressBook.Refresh");
        const int inbox = CallsOf("IInbox.Refresh");
        const int groups = CallsOf("IContactCenterGroups.Refresh");
        Start();
        LogIn(QStringLiteral("secret1"));
        EmitLogIn(true);
        ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr; }));
        // Besides the window's first refresh pass, which finds both books
        // overdue whatever the membership.
        EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh") - book, c.addressBook + 1);
        EXPECT_EQ(CallsOf("IInbox.Refresh") - inbox, c.others + 1);
        EXPECT_EQ(CallsOf("IContactCenterGroups.Refresh") - groups, c.others);
        frmMDIMain* main = MainModule::MainWindow();
        // Set before Unload, as the fixture's own clean-up does. Window and engine connection are
        // both taken down here so that the next pass begins with a fresh start-up.
        main->m_Terminate = true;
        main->Unload();
        delete main;
        MainModule::ReleaseEngine();
    }
}

// The engine's description is shown exactly as received, with nothing put in place of an empty one
// and nothing cut from one of 50000 characters. Each failure leaves the same window usable for the
// next attempt.
TEST_F(SignInFixture, FailureShowsTheDescriptionWithOKAndOKBringsTheEntryBack)
{
    Start();
    const QString longText(50000, QLatin1Char('x'));
    for (const QString& description : {QStringLiteral("Invalid user name or password."), QString(), longText}) {
        LogIn(QStringLiteral("secret1"));
        EmitLogIn(false, description);
        ASSERT_TRUE(Until([&] { return BoardShown(Login(), true); }));
        EXPECT_EQ(Login().MessageText(), description);
        // Checks the text control as well as the stored message, since the two could differ.
        EXPECT_EQ(Login().ctrlMsgBoard->toPlainText(), description);
        Login().OKClick();
        EXPECT_TRUE(EntryShown(Login()));
    }
    EXPECT_EQ(MainModule::MainWindow(), nullptr);
    EXPECT_FALSE(MainModule::g_Corvex->LoggedIn());
}

// Once signed in, neither another success nor a late failure may have a visible effect.
TEST_F(SignInFixture, ASecondOutcomeDoesNotBuildASecondMainWindow)
{
    SignIn();
    frmMDIMain* main = MainModule::MainWindow();
    EmitLogIn(true);
    EmitLogIn(false, QStringLiteral("late"));
    // Makes sure both events have been handled. Without it the checks below could pass merely
    // because nothing had arrived yet. Sync takes its own box off the list again, so an empty list
    // means no other box was shown.
    Sync();
    EXPECT_EQ(MainModule::MainWindow(), main);
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
}

TEST_F(SignInFixture, CancelEndsTheProgramAndReleasesTheRootObject)
{
    Start();
    ASSERT_EQ(m_Fake.RootPaths().size(), 1);
    const QString root = m_Fake.RootPaths().front();
    // The client holds exactly one reference to the root object, so a single release must bring
    // the count to 0.
    EXPECT_EQ(m_Fake.References(root), 1);
    Login().CancelClick();
    EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
    EXPECT_EQ(MainModule::g_Corvex, nullptr);
    EXPECT_EQ(m_Ended, 1);
    // The release travels to the engine as a message, hence the wait instead of an immediate
    // comparison.
    EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; }));
}

// With the engine stopped before Main runs, no sign-in window may remain. The fixture confirms the
// error box, after which the program ends.
TEST_F(SignInFixture, WithoutAnEngineTheStartSaysSoAndEnds)
{
    m_Fake.Stop();
    MainModule::Main();
    EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
    EXPECT_EQ(m_Answerer.boxes,
              QStringList{Error("Orvane cannot start its engine CorvexAPI. Orvane will close now.")});
    EXPECT_EQ(m_Ended, 1);
}

// The fixture presses the second button of the offer unless told otherwise. Postponing an optional
// upgrade lets the sign-in go on to the main window, and the updater is not started.
TEST_F(SignInFixture, UpdateLaterBuildsTheMainWindow)
{
    MakeMember();
    m_Fake.SetValue("ICorvex.IsUpgradeAvailable", true);
    m_Fake.SetValue("ICorvex.AvailableVersion", QStringLiteral("2.1.0007.0"));
    Start();
    LogIn(QStringLiteral("secret1"));
    EmitLogIn(true);
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr; }));
    EXPECT_EQ(m_Answerer.offers, QStringList{frmApproveUpdate::Document(false, QStringLiteral("2.1.0007.0"))});
    EXPECT_EQ(m_Answerer.captions, QStringList{QStringLiteral("Update Later")});
    EXPECT_EQ(CallsOf("ICorvex.StartRenewick"), 0);
}

// The program ends whether or not the updater could be started; a failed start only adds an error
// box with the download address.
TEST_F(SignInFixture, UpdateNowStartsTheUpdaterAndEndsWithoutAMainWindow)
{
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started);
        m_Fake.SetValue("ICorvex.IsUpgradeAvailable", true);
        m_Fake.SetValue("ICorvex.StartRenewick", started);
        m_Answerer.updateNow = true;
        m_Answerer.boxes.clear();
        // A second outcome while the offer is open is not acted on.
        m_Answerer.onOffer = [this](frmApproveUpdate&) { EmitLogIn(true); };
        // The counter runs on over both passes, so each pass compares with its own starting value.
        // The later check for exactly one more also shows that the extra outcomes did not end the
        // program twice.
        const int ended = m_Ended;
        Start();
        LogIn(QStringLiteral("secret1"));
        EmitLogIn(true);
        // Nor is a third while the program closes. The sign-in window goes
        // 10 ms after it starts closing, possibly before this wait first
        // looks, so the wait takes either state.
        ASSERT_TRUE(Until([&] { return MainModule::g_LoginFrm.isNull() || MainModule::g_LoginFrm->IsClosing(); }));
        EmitLogIn(true);
        ASSERT_TRUE(Until([&] { return m_Ended > ended; }));
        EXPECT_EQ(m_Ended, ended + 1);
        EXPECT_EQ(MainModule::MainWindow(), nullptr);
        EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
        EXPECT_EQ(MainModule::g_Corvex, nullptr);
        if (started) {
            EXPECT_TRUE(m_Answerer.boxes.isEmpty());
        } else {
            EXPECT_EQ(m_Answerer.boxes,
                      QStringList{NoticeDocument::Error(QStringLiteral("Failed to start Renewick procedure. Please go to ") +
                                                        QLatin1String(MainModule::kDownloadAddress) +
                                                        QStringLiteral(" and download latest Orvane version!"))});
        }
    }
    EXPECT_EQ(CallsOf("ICorvex.StartRenewick"), 2);
    // One offer for each pass: the outcomes sent while the offer was open or the program was
    // closing produced no further ones.
    EXPECT_EQ(m_Answerer.offers.size(), 2);
}

// After a failed sign-in an available upgrade is offered only if it is mandatory. The fixture
// presses the second button, here captioned "Exit", which ends the program without starting the
// updater.
TEST_F(SignInFixture, AMandatoryUpgradeAfterAFailureOffersExitAndAnOptionalOneShowsOnlyTheText)
{
    m_Fake.SetValue("ICorvex.IsUpgradeAvailable", true);
    m_Fake.SetValue("ICorvex.AvailableVersion", QStringLiteral("3.0"));
    Start();
    LogIn(QStringLiteral("secret1"));
    EmitLogIn(false, QStringLiteral("Please upgrade."));
    ASSERT_TRUE(Until([&] { return BoardShown(Login(), true); }));
    EXPECT_TRUE(m_Answerer.offers.isEmpty());

    m_Fake.SetValue("ICorvex.IsUpgradeMandatory", true);
    // Goes back to the entry of the same window, so the second attempt differs from the first only
    // in the mandatory flag.
    Login().OKClick();
    LogIn(QStringLiteral("secret1"));
    EmitLogIn(false, QStringLiteral("Please upgrade."));
    ASSERT_TRUE(Until([&] { return m_Ended == 1; }));
    EXPECT_EQ(m_Answerer.offers, QStringList{frmApproveUpdate::Document(true, QStringLiteral("3.0"))});
    EXPECT_EQ(m_Answerer.captions, QStringList{QStringLiteral("Exit")});
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
    EXPECT_EQ(CallsOf("ICorvex.StartRenewick"), 0);
}

// The engine asks for a new password in the middle of a sign-in. Entries are checked in the client
// first, and nothing is sent until one passes.
TEST_F(SignInFixture, ThePasswordChangeVerifiesTheNewPasswordAndThenAsksTheEngine)
{
    Start();
    LogIn(QStringLiteral("secret1"));
    ASSERT_TRUE(m_Fake.Emit("OnChangePassword"));
    ASSERT_TRUE(Until([&] { return Login().m_ChangePasswordMode; }));
    // The second pair has 6 and 31 characters. They differ, yet the message is about the length,
    // so the length of both fields is checked before they are compared.
    const struct {
        const char* password;
        const char* confirmed;
        const char* message;
    } rejected[] = {
        {"abcde", "abcde", "Password length must be between 6 and 30."},
        {"abcdef", "abcdefabcdefabcdefabcdefabcdefa", "Password length must be between 6 and 30."},
        {"abcdef", "abcdeg", "New password and confirmed password does not match."},
    };
    for (const auto& r : rejected) {
        SCOPED_TRACE(r.confirmed);
        // From the second pass on, this also checks that dismissing the board brought the new
        // password fields back.
        ASSERT_FALSE(Login().ctrlNewPassword->isHidden());
        EXPECT_FALSE(Login().lblLabels[3]->isHidden());
        EXPECT_TRUE(Login().ctrlPassword->isHidden());
        Login().ctrlNewPassword->setText(QString::fromLatin1(r.password));
        Login().ctrlConfirmPassword->setText(QString::fromLatin1(r.confirmed));
        QTest::keyClick(Login().ctrlConfirmPassword, Qt::Key_Return);
        EXPECT_TRUE(BoardShown(Login(), true));
        EXPECT_EQ(Login().MessageText(), QString::fromLatin1(r.message));
        // "OK" leads back to the change entry, never to the sign-in entry.
        QTest::keyClick(Login().ctrlMsgBoard, Qt::Key_Escape);
    }
    EXPECT_EQ(CallsOf("IHomeConnection.ChangePassword"), 0);
    // Thirty characters, the longest length accepted, one less than the confirmation rejected
    // above.
    Login().ctrlNewPassword->setText(QStringLiteral("abcdefabcdefabcdefabcdefabcdef"));
    Login().ctrlConfirmPassword->setText(QStringLiteral("abcdefabcdefabcdefabcdefabcdef"));
    Login().OKClick();
    const QVariantList changes = m_Fake.ArgumentsOf("IHomeConnection.ChangePassword");
    ASSERT_EQ(changes.size(), 1);
    // As with LogIn, the engine receives the path of the credentials object; the new password was
    // written into that object beforehand.
    EXPECT_EQ(changes[0].toString(), MainModule::g_SecuredOptions.Path());
    EXPECT_EQ(m_Fake.ArgumentsOf("ISecuredOptions.NewPassword").last(), QStringLiteral("abcdefabcdefabcdefabcdefabcdef"));
    EXPECT_FALSE(Login().ctrlNewPassword->isHidden());
    EXPECT_FALSE(Login().m_ChangePasswordPending);
}

// The request has no window left to show its fields in. It must not bring the sign-in window back,
// and Sync ensures it was handled before that is checked.
TEST_F(SignInFixture, APasswordRequestAfterTheSignInWindowIsGoneIsIgnored)
{
    SignIn();
    ASSERT_TRUE(m_Fake.Emit("OnChangePassword"));
    Sync();
    EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
}

// A failure box joins a fixed opening with the engine's description, and the error number does not
// appear in it. A description that looks like RTF has to show as ordinary text, because the
// expected box is built from the same characters as plain text.
TEST_F(SignInFixture, EngineEventsShowTheirPlainBoxes)
{
    SignIn();
    const struct {
        const char* event;
        QVariantList arguments;
        QString box;
    } cases[] = {
        {"OnRefreshPublicAddressBook", {false, 7, QStringLiteral("No route.")},
         Error("Refresh public address book failed. No route.")},
        {"OnChangeAvailableStatus", {true, 0, QString()}, Info("Status is successfully changed")},
        {"OnChangeAvailableStatus", {false, 9, QStringLiteral("Denied.")}, Error("Status change failed. Denied.")},
        {"OnSendMessage", {false, 3, QStringLiteral("{\\rtf1 x}")}, Error("Send message failed. {\\rtf1 x}")},
        {"OnTransferResponse", {false, 4, QStringLiteral("Busy.")}, Error("Call user failed. Busy.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Emptied before each event, so that the wait cannot be satisfied by the box of the
        // previous case.
        m_Answerer.boxes.clear();
        ASSERT_TRUE(m_Fake.Emit(c.event, c.arguments));
        ASSERT_TRUE(Until([&] { return !m_Answerer.boxes.isEmpty(); }));
        EXPECT_EQ(m_Answerer.boxes, QStringList{c.box});
    }
}

TEST_F(SignInFixture, EventsThatShowNothing)
{
    SignIn();
    // Leaves the status page. The successful status change sent next produces a box in the test
    // above, where the status page is open, but must stay silent here. The page check further down
    // also shows that no event switched pages.
    MainModule::MainWindow()->ShowAppropriateForm(MainModule::sotCurrentUser, 0);
    m_Answerer.boxes.clear();
    ASSERT_TRUE(m_Fake.Emit("OnChangeAvailableStatus", {true, 0, QString()}));
    ASSERT_TRUE(m_Fake.Emit("OnTransferResponse", {true, 0, QString()}));
    // Failed refreshes of the groups and failed missed-call messages are silent, unlike a failed
    // refresh of the public address book.
    ASSERT_TRUE(m_Fake.Emit("OnRefreshContactCenterGroups", {false, 1, QStringLiteral("x")}));
    ASSERT_TRUE(m_Fake.Emit("OnSendMissedCall", {false, 1, QStringLiteral("x")}));
    ASSERT_TRUE(m_Fake.Emit("OnRefreshPublicAddressBook", {true, 0, QString()}));
    Sync();
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
    EXPECT_EQ(MainModule::g_CurrentPage, MainModule::sotCurrentUser);
    // Logging out shows nothing either; its effect can be seen only in the signed-in state.
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([] { return !MainModule::g_Corvex->LoggedIn(); }));
}

// Of these four events the first two have nothing to say before sign-in, and the last two carry
// news for the user. With no dialog stack yet, that news appears in modal boxes, in the order in
// which the events were fired.
TEST_F(SignInFixture, EventsBeforeTheMainWindowExistsNeitherCrashNorGetLost)
{
    Start();
    ASSERT_TRUE(m_Fake.Emit("OnRefreshPublicAddressBook", {true, 0, QString()}));
    ASSERT_TRUE(m_Fake.Emit("OnChangeAvailableStatus", {true, 0, QString()}));
    ASSERT_TRUE(m_Fake.Emit("OnAPIMessage", {QStringLiteral("Server maintenance at 22:00.")}));
    ASSERT_TRUE(m_Fake.Emit("ChangePasswordResult", {false}));
    Sync();
    EXPECT_EQ(m_Answerer.boxes,
              (QStringList{Info("Server maintenance at 22:00."),
                           Error("Password has not been changed. Please use old password next time to log in.")}))
        << m_Answerer.boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(EntryShown(Login()));
}

// Once signed in, the same two events use the dialog stack instead. The boxes there are not modal
// in the sense the fixture looks for, so nobody confirms them and each must be closed by hand.
TEST_F(SignInFixture, APIMessageAndPasswordResultGoOnTheDialogStack)
{
    SignIn();
    auto& stack = *MainModule::g_ModalForms;
    ASSERT_TRUE(m_Fake.Emit("ChangePasswordResult", {true}));
    ASSERT_TRUE(Until([&] { return stack.Count() == 1; }));
    auto* box = qobject_cast<frmMessageBox*>(stack.GetTopForm().get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ctrlTextBox->TextRTF(), Info("Password has been successfully changed."));
    // A message goes over a box that may be interrupted and leaves it open.
    ASSERT_TRUE(m_Fake.Emit("OnAPIMessage", {QStringLiteral("Hello")}));
    ASSERT_TRUE(Until([&] { return stack.Count() == 2; }));
    EXPECT_EQ(qobject_cast<frmMessageBox*>(stack.GetTopForm().get())->ctrlTextBox->TextRTF(), Info("Hello"));
    stack.CloseTopForm();
    stack.CloseTopForm();

    // Over a dialog that may not be interrupted it waits, and comes after it.
    stack.CreateModalForm(frmMessageBox::kFormType);
    auto blocker = stack.CreateModalForm(frmMessageBox::kFormType);
    qobject_cast<frmMessageBox*>(blocker.get())->SetCanBeInterrupted(false);
    stack.ActivateForm(frmMessageBox::kFormType);
    // After both creations and the activation the stack counts one form, and the blocker is the
    // one on top.
    ASSERT_EQ(stack.Count(), 1);
    ASSERT_TRUE(m_Fake.Emit("OnAPIMessage", {QStringLiteral("Later")}));
    // A waiting message is counted apart from the open forms, so Count stays at 1 while KeptCount
    // rises.
    ASSERT_TRUE(Until([&] { return stack.KeptCount() == 1; }));
    EXPECT_EQ(stack.GetTopForm(), blocker);
    // Closing the blocker lets the kept message in at once. Count is again 1, but the form is now
    // the message box.
    stack.CloseTopForm();
    ASSERT_EQ(stack.Count(), 1);
    EXPECT_EQ(qobject_cast<frmMessageBox*>(stack.GetTopForm().get())->ctrlTextBox->TextRTF(), Info("Later"));
    stack.CloseTopForm();
}

// Losing the engine during a sign-in replaces the connecting board with a message and an OK
// button. The program keeps running, so the user can try again, and an attempt made while the
// engine is still away gets its own message.
TEST_F(SignInFixture, TheEngineLeavingMidSignInShowsAMessageAndASecondAttemptSaysItCannotReachIt)
{
    Start();
    LogIn(QStringLiteral("secret1"));
    m_Fake.Stop();
    ASSERT_TRUE(Until([&] { return MainModule::g_Corvex == nullptr; }));
    EXPECT_TRUE(BoardShown(Login(), true));
    EXPECT_EQ(Login().MessageText(), QStringLiteral("The connection to the Orvane engine was lost. Please log in again."));
    Login().OKClick();
    LogIn(QStringLiteral("secret1"));
    EXPECT_TRUE(BoardShown(Login(), true));
    EXPECT_EQ(Login().MessageText(), QStringLiteral("Orvane cannot reach its engine. Please try again later."));
    EXPECT_EQ(m_Ended, 0);
}

// Main window, dialog stack and engine objects all go, and the sign-in window returns with the
// message on its board.
TEST_F(SignInFixture, TheEngineLeavingWhileSignedInTearsTheMainWindowDown)
{
    SignIn();
    m_Fake.Stop();
    ASSERT_TRUE(Until([&] { return MainModule::MainWindow() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    EXPECT_EQ(MainModule::g_ModalForms, nullptr);
    EXPECT_EQ(MainModule::g_Corvex, nullptr);
    EXPECT_TRUE(BoardShown(Login(), true));
    // A new engine serves the next sign-in.
    ASSERT_TRUE(m_Fake.Start());
    Login().OKClick();
    LogIn(QStringLiteral("secret1"));
    // The fake engine keeps its records when it is stopped and started again: one call from the
    // first sign-in and one from this.
    EXPECT_EQ(CallsOf("IHomeConnection.LogIn"), 2);
    EXPECT_TRUE(BoardShown(Login(), false));
}

// A failed engine call is told once the work that made it has returned: on
// the dialog stack while signed in, without blocking. A burst of failures
// gives one box, and the next failure after the box was closed a new one.
TEST_F(SignInFixture, FailedEngineCallsShowOneErrorBoxOnTheStackUntilItIsClosed)
{
    SignIn();
    auto& stack = *MainModule::g_ModalForms;
    const auto root = MainModule::RootObject();
    m_Fake.Fail(QStringLiteral("ICorvex.StartRenewick"), testengine::FakeFailure::NamedError);
    for (int i = 0; i < 3; ++i) {
        // The call returns a failed result to its caller straight away, whatever is shown to the
        // user afterwards.
        EXPECT_FALSE(root.Call(&corvexapi::ICorvex::StartRenewick));
    }
    EXPECT_EQ(stack.Count(), 0) << "nothing is shown inside the caller's work";
    // Delivers the queued report without waiting for other events, which marks the exact moment at
    // which the box appears.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(stack.Count(), 1);
    // The second and third failures were not put in the queue behind the first box either.
    EXPECT_EQ(stack.KeptCount(), 0);
    auto* box = qobject_cast<frmMessageBox*>(stack.GetTopForm().get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->m_IsTrulyModal);
    EXPECT_EQ(box->ctrlTextBox->TextRTF(),
              Error("The Orvane engine refused a request: ICorvex.StartRenewick failed as the test asked"));
    // The box blocks the main window although the code that made the call was not held up.
    EXPECT_FALSE(MainModule::MainWindow()->isEnabled());

    stack.CloseTopForm();
    EXPECT_FALSE(root.Call(&corvexapi::ICorvex::StartRenewick));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stack.Count(), 1);
    stack.CloseTopForm();
    EXPECT_TRUE(m_Answerer.boxes.isEmpty()) << "no modal box";
}

// What each kind of failure tells the user, signed in and on the sign-in
// window; the engine leaving the bus is told by its own path only.
TEST_F(SignInFixture, EachKindOfFailedCallIsToldInItsOwnWordsAndTheEngineLeavingIsNot)
{
    // The text names the full interface and the object's path. The message to the user keeps only
    // the short part, IHomeConnection.Busy.
    const QString what = QStringLiteral("com.velmora.CorvexAPI.IHomeConnection.Busy at /com/velmora/CorvexAPI/Corvex/1");
    // The error name decides the wording. A missing reply counts as a timeout, the engine's own
    // error names count as a refusal, and other errors are reported as a failed request. If a
    // refusal comes without a message, the last part of its name stands in, as with
    // E_ACCESSDENIED.
    const struct {
        const char* errorName;
        const char* message;
        const char* told;  // nullptr: nothing
    } cases[] = {
        {"org.freedesktop.DBus.Error.NoReply", "Did not receive a reply.",
         "The Orvane engine did not answer in time (IHomeConnection.Busy)."},
        {"com.velmora.CorvexAPI.Error.E_FAIL", "The user's settings cannot be read.",
         "The Orvane engine refused a request: The user's settings cannot be read."},
        {"com.velmora.CorvexAPI.Error.E_ACCESSDENIED", "", "The Orvane engine refused a request: E_ACCESSDENIED"},
        {"org.freedesktop.DBus.Error.UnknownMethod", "No such method 'Busy'.",
         "A request to the Orvane engine failed: No such method 'Busy'."},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "the engine has left the bus", nullptr},
    };
    MakeMember();
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorName);
        // Clears the board of the previous case. Otherwise the case that must show nothing would
        // find the old message still there.
        Login().ShowLogin();
        // Raises the signal directly, so no real call has to fail in each of these ways.
        emit MainModule::g_Engine->CallFailed(QLatin1String(c.errorName), what, QLatin1String(c.message));
        QCoreApplication::sendPostedEvents();
        if (c.told == nullptr) {
            EXPECT_TRUE(EntryShown(Login()));
        } else {
            EXPECT_TRUE(BoardShown(Login(), true));
            EXPECT_EQ(Login().MessageText(), QString::fromUtf8(c.told));
        }
    }
    Login().ShowLogin();
    LogIn(QStringLiteral("secret1"));
    EmitLogIn(true);
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr && MainModule::g_LoginFrm.isNull(); }));
    auto& stack = *MainModule::g_ModalForms;
    // The same failures again, now signed in: the wording is unchanged but it appears in an error
    // box on the dialog stack.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorName);
        emit MainModule::g_Engine->CallFailed(QLatin1String(c.errorName), what, QLatin1String(c.message));
        QCoreApplication::sendPostedEvents();
        if (c.told == nullptr) {
            EXPECT_EQ(stack.Count(), 0);
            continue;
        }
        ASSERT_EQ(stack.Count(), 1);
        EXPECT_EQ(qobject_cast<frmMessageBox*>(stack.GetTopForm().get())->ctrlTextBox->TextRTF(), Error(c.told));
        stack.CloseTopForm();
    }
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
}

// A sign-in the engine refuses would leave the connecting board up for good:
// the refusal takes its place, with OK back to the entry.
TEST_F(SignInFixture, ARefusedSignInCallIsToldOnTheBoardWithOK)
{
    Start();
    m_Fake.Fail(QStringLiteral("IHomeConnection.LogIn"), testengine::FakeFailure::NamedError);
    LogIn(QStringLiteral("secret1"));
    // The refusal is already known to the client here but is reported through a queued event, so
    // the connecting board shows first.
    EXPECT_TRUE(BoardShown(Login(), false));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(BoardShown(Login(), true));
    EXPECT_EQ(Login().MessageText(),
              QStringLiteral("The Orvane engine refused a request: IHomeConnection.LogIn failed as the test asked"));
    Login().OKClick();
    EXPECT_TRUE(EntryShown(Login()));
}

namespace {

// Stands in for the sound output and writes down what it is asked to do. It only refers to the
// log, which belongs to the test, and the device flag lets one class play both a machine with
// sound and one without.
class RecordingPlayer : public RingTonePlayer {
public:
    explicit RecordingPlayer(QStringList& log, bool device) : m_Log(log), m_Device(device) {}
    bool HasOutputDevice() const override { return m_Device; }
    void Play(const QString& fileName) override { m_Log.append(QStringLiteral("play ") + fileName); }
    void Stop() override { m_Log.append(QStringLiteral("stop")); }

private:
    QStringList& m_Log;
    bool m_Device;
};

}  // namespace

// A tone needs both an output device and an existing file. The file here is empty, so it is the
// presence of the file that counts, not its content.
TEST_F(SignInFixture, RingTonesPlayOnlyAnExistingFileOnAnOutputDevice)
{
    const QString wave = QString::fromStdString((testsupport::TestHome() / "ring.wav").string());
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool device : {false, true}) {
        QStringList log;
        RegisteredStartUpServices().RingTones = [&log, device] { return std::make_unique<RecordingPlayer>(log, device); };
        // Drops the player left from before, so that the next one is made by the recorder just
        // registered. Without this the second pass would still use the player that has no device.
        MainModule::ResetRingTonePlayer();
        MainModule::PlayRingTone(wave);
        MainModule::PlayRingTone(wave + QStringLiteral(".missing"));
        MainModule::StopRingTone();
        // With a device the missing file leaves no entry between play and stop. Without one, even
        // the stop is not passed on.
        EXPECT_EQ(log, device ? (QStringList{QStringLiteral("play ") + wave, QStringLiteral("stop")}) : QStringList{});
    }
    // Leaves no recording player behind for later tests.
    MainModule::ResetRingTonePlayer();
}

// Needs no sign-in, because the path is set directly in place of the one the engine would supply.
// The file is looked for at each request: the first finds nothing and shows a box, and the second,
// after the file was created, opens it.
TEST_F(SignInFixture, HelpOpensTheEnginesHelpFileOrSaysItIsMissing)
{
    const QString help = QString::fromStdString((testsupport::TestHome() / "OrvaneHelp.chm").string());
    MainModule::g_HelpFile = help;
    MainModule::ShowHelp();
    EXPECT_EQ(m_Answerer.boxes, QStringList{NoticeDocument::Information(QStringLiteral("The help file ") + help +
                                                                       QStringLiteral(" cannot be found."))});
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    MainModule::ShowHelp();
    EXPECT_EQ(m_Opened, QStringList{help});
    // Still the one box from the first request; opening the file added none.
    EXPECT_EQ(m_Answerer.boxes.size(), 1);
}
