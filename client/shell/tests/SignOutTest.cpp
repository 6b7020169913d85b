// The whole client on the fake engine from its main window on: Log Out, Exit
// and the power watcher's shutdown with the bounded wait for the engine's
// sign-out, the About dialog, and the engine events that reach the commands.
#include <fstream>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include "FakeLoginManager.h"
#include "SignInFixture.h"
#include "zarno/ui/CustomButton.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/shell/PowerWatcher.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/shell/frmAbout.h"
#include "orvane/shell/frmSysTray.h"
#include "platform/registry/Store.h"
#include "testsupport/TempDir.h"

namespace {

constexpr char kAskLogOut[] = "You are about to be logged off. Do you want to continue?";

// Answers the plain Yes/No boxes as a test says, before the fixture's own
// answerer (which presses OK, as No does) sees them.
class YesNoAnswerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<frmMessageBox*>(watched);
        if (event->type() != QEvent::Show || box == nullptr || !box->m_IsTrulyModal || box->ctrlYesButton->isHidden()) {
            return false;
        }
        asked.append(box->ctrlTextBox->TextRTF());
        if (onAsk) {
            onAsk(*box);
        } else {
            QMetaObject::invokeMethod(box, [box, yes = answerYes] { emit (yes ? box->ctrlYesButton : box->ctrlNoButton)->Click(); },
                                      Qt::QueuedConnection);
        }
        return false;
    }

    bool answerYes = false;
    QStringList asked;
    // Takes the place of an answer.
    std::function<void(frmMessageBox&)> onAsk;
};

}  // namespace

class SignOutTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        frmSysTray::TrayAvailable() = [] { return false; };
        // No login manager: the suspend is announced by the tests.
        PowerWatcher::Bus() = [] { return QDBusConnection(QString()); };
        QCoreApplication::instance()->installEventFilter(&m_YesNo);
    }

    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&m_YesNo);
        SignInFixture::TearDown();
        PowerWatcher::Bus() = [] { return QDBusConnection::systemBus(); };
    }

    frmMDIMain* Main() const { return MainModule::MainWindow(); }

    // Runs the queued commands, and the engine's answers to them.
    void RunQueued()
    {
        QCoreApplication::processEvents();
        Sync();
    }

    void PutOnLine(int line)
    {
        m_Fake.SetValue(QStringLiteral("IConferenceData.%1.Status").arg(line), 2);
        m_Fake.SetValue("IConferenceManager.ActiveLine", line);
    }

    QString StackedText() const
    {
        const auto top = MainModule::g_ModalForms ? MainModule::g_ModalForms->GetTopForm() : nullptr;
        auto* box = qobject_cast<frmMessageBox*>(top.get());
        return box != nullptr ? box->ctrlTextBox->TextRTF() : QString();
    }

    YesNoAnswerer m_YesNo;
};

TEST_F(SignOutTest, LogOutAnsweredNoChangesNothingAndYesSignsOutToANewSignInWindow)
{
    SignIn();
    frmMDIMain* main = Main();
    const QString firstRoot = MainModule::RootObject().Path();
    main->mnuLogOut->trigger();
    RunQueued();
    EXPECT_EQ(m_YesNo.asked, QStringList{NoticeDocument::Titled(QStringLiteral("Confirmation!"), QLatin1String(kAskLogOut))});
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 0);
    EXPECT_EQ(Main(), main);
    EXPECT_FALSE(main->m_Terminate);

    m_YesNo.answerYes = true;
    main->ToolbarButtonClick(QStringLiteral("LogOut"));
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 1);
    EXPECT_TRUE(main->m_Terminate);
    EXPECT_FALSE(MainModule::g_ExitApplication);
    EXPECT_TRUE(main->ctrlKillFormTimer->isActive());
    EXPECT_EQ(main->ctrlKillFormTimer->interval(), 50);
    // The engine confirms: the next tick ends the wait.
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return Main() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    EXPECT_TRUE(MainModule::g_ModalForms == nullptr);
    EXPECT_EQ(m_Fake.RootPaths().size(), 2);
    EXPECT_NE(MainModule::RootObject().Path(), firstRoot);
    EXPECT_EQ(m_Ended, 0);
    // The first root object and everything reached through it are given back.
    EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References(firstRoot) == 0; }));
}

TEST_F(SignOutTest, ASessionTheEngineEndsUnaskedBringsTheSignInWindowBackWithItsDescription)
{
    SignIn();
    const QString firstRoot = MainModule::RootObject().Path();
    // A conference shown and a box on the dialog stack: both go with the session.
    PutOnLine(1);
    Main()->ToolbarButtonClick(QStringLiteral("LogOut"));
    ASSERT_FALSE(StackedText().isEmpty());
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {false, 1101, QStringLiteral("The server ended your session.")}));
    ASSERT_TRUE(Until([&] { return Main() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    EXPECT_TRUE(MainModule::g_ModalForms == nullptr);
    EXPECT_TRUE(Login().isVisible());
    EXPECT_EQ(Login().MessageText(), QStringLiteral("The server ended your session."));
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 0) << "the engine has ended the session already";
    EXPECT_EQ(m_Ended, 0);
    EXPECT_NE(MainModule::RootObject().Path(), firstRoot) << "a new sign-in cycle";
    EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References(firstRoot) == 0; }));
}

TEST_F(SignOutTest, ExitAsksNothingAndEndsTheProgram)
{
    SignIn();
    Main()->ToolbarButtonClick(QStringLiteral("Exit"));
    EXPECT_TRUE(m_YesNo.asked.isEmpty());
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 1);
    EXPECT_TRUE(MainModule::g_ExitApplication);
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return m_Ended == 1; }));
    EXPECT_EQ(Main(), nullptr);
    EXPECT_TRUE(MainModule::g_LoginFrm.isNull());
    EXPECT_EQ(MainModule::g_Corvex, nullptr);
}

TEST_F(SignOutTest, LogOutAndExitAreRefusedInAConferenceWithTheirOwnText)
{
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"LogOut", "You are in conference. Please Hang Up conference before log out."},
        {"Exit", "You are in conference. Please Hang Up conference before closing Orvane."},
    };
    SignIn();
    PutOnLine(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Main()->ToolbarButtonClick(QLatin1String(c.key));
        EXPECT_EQ(StackedText(), NoticeDocument::Information(QLatin1String(c.text)));
        MainModule::g_ModalForms->CloseTopForm();
    }
    EXPECT_TRUE(m_YesNo.asked.isEmpty());
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 0);
    EXPECT_FALSE(Main()->m_Terminate);
}

TEST_F(SignOutTest, WithoutTheEnginesConfirmationTheWindowGoesAfterAboutTenSeconds)
{
    SignIn();
    frmMDIMain* main = Main();
    m_YesNo.answerYes = true;
    main->mnuLogOut_Click();
    ASSERT_TRUE(main->m_Terminate);
    // The wait's ticks are counted here, not on the wall clock.
    main->ctrlKillFormTimer->stop();
    for (int tick = 1; tick <= 201; ++tick) {
        main->KillFormTimerTick();
    }
    EXPECT_EQ(main->m_LogOutTimer, 10050);
    EXPECT_EQ(Main(), main);
    main->KillFormTimerTick();
    EXPECT_EQ(Main(), nullptr);
    EXPECT_FALSE(MainModule::g_LoginFrm.isNull());
    EXPECT_EQ(m_Ended, 0);
}

TEST_F(SignOutTest, ASuspendInAConferenceHangsUpSignsOutAndExits)
{
    SignIn();
    PutOnLine(1);
    Main()->m_PowerWatcher->PrepareForSleep(true);
    EXPECT_EQ(m_Fake.ArgumentsOf("IConferenceManager.HangUp"), QVariantList{1});
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 1);
    EXPECT_TRUE(MainModule::g_ExitApplication);
    // A second announcement while the sign-out runs adds nothing.
    Main()->ShutDown();
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 1);
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return m_Ended == 1; }));
}

TEST_F(SignOutTest, TheLoginManagersSleepLockIsHeldWhileSignedInAndLetGoOnceTheSignOutIsUnderWay)
{
    FakeLoginManager manager;
    ASSERT_TRUE(manager.Serving());
    PowerWatcher::Bus() = [] { return QDBusConnection::sessionBus(); };
    SignIn();
    ASSERT_EQ(manager.Requests().size(), 1u);
    EXPECT_EQ(manager.Requests()[0],
              QStringLiteral("sleep|Orvane|Signing out of Zarno before the computer sleeps|delay"));
    EXPECT_TRUE(Main()->m_PowerWatcher->HoldsLock());
    EXPECT_EQ(manager.HeldLocks(), 1);
    manager.AnnounceSleep(true);
    ASSERT_TRUE(Until([&] { return CallsOf("IHomeConnection.LogOut") == 1; }));
    EXPECT_TRUE(MainModule::g_ExitApplication);
    EXPECT_EQ(manager.HeldLocks(), 0);
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return m_Ended == 1; }));
}

TEST_F(SignOutTest, ASuspendWhileTheLogOutBoxAsksClosesTheBoxAndItsAnswerIsNotActedOn)
{
    SignIn();
    m_YesNo.onAsk = [&](frmMessageBox& box) {
        QMetaObject::invokeMethod(&box, [] { MainModule::MainWindow()->m_PowerWatcher->PrepareForSleep(true); },
                                  Qt::QueuedConnection);
    };
    QCoreApplication::instance()->removeEventFilter(&m_Answerer);
    Main()->mnuLogOut_Click();
    EXPECT_EQ(m_YesNo.asked.size(), 1);
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 1);
    EXPECT_TRUE(MainModule::g_ExitApplication);
    QCoreApplication::instance()->installEventFilter(&m_Answerer);
    ASSERT_TRUE(m_Fake.Emit("OnLogOut", {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return m_Ended == 1; }));
}

TEST_F(SignOutTest, TheEngineLeavingWhileTheLogOutBoxAsksEndsCleanlyInTheSignInWindow)
{
    SignIn();
    m_YesNo.onAsk = [&](frmMessageBox&) { QTimer::singleShot(0, [&] { m_Fake.Stop(); }); };
    QCoreApplication::instance()->removeEventFilter(&m_Answerer);
    Main()->mnuLogOut->trigger();
    ASSERT_TRUE(Until([&] { return Main() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::instance()->installEventFilter(&m_Answerer);
    EXPECT_EQ(m_YesNo.asked.size(), 1);
    EXPECT_EQ(CallsOf("IHomeConnection.LogOut"), 0);
    EXPECT_EQ(Login().MessageText(), QStringLiteral("The connection to the Orvane engine was lost. Please log in again."));
}

TEST_F(SignOutTest, UpdatedUserDataRefreshesTheCompanyRoster)
{
    SignIn();
    const int before = CallsOf("IPublicAddressBook.Refresh");
    ASSERT_TRUE(m_Fake.Emit("OnUpdateUserData", {false}));
    ASSERT_TRUE(m_Fake.Emit("OnUpdateUserData", {true}));
    Sync();
    EXPECT_EQ(CallsOf("IPublicAddressBook.Refresh") - before, 1);
}

class AboutTest : public SignOutTest {
protected:
    void SetUp() override
    {
        SignOutTest::SetUp();
        m_Fake.SetValue("ICorvex.Version", QStringLiteral("2.1.0007.3"));
        SignIn();
        // Nothing gets started: the tests note what would have been.
        m_Store = std::make_unique<platform::registry::Store>(testsupport::TestHome() / "about-registry");
    }

    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&m_Boxes);
        SignOutTest::TearDown();
    }

    frmAbout* OpenAbout()
    {
        Main()->mnuAbout->trigger();
        QCoreApplication::processEvents();
        const auto top = MainModule::g_ModalForms->GetTopForm();
        auto* about = qobject_cast<frmAbout*>(top.get());
        if (about != nullptr) {
            about->m_Registry = m_Store.get();
            about->m_StartProgram = [this](const QString& program) {
                m_Started.append(program);
                return m_StartSucceeds;
            };
        }
        return about;
    }

    void SetText(const char* key, const char* name, const std::string& text)
    {
        using namespace platform::registry;
        ASSERT_TRUE(m_Store->CreateKey(Root::LocalMachine, key));
        Value value{REG_SZ, {text.begin(), text.end()}};
        value.data.push_back(0);
        ASSERT_TRUE(m_Store->SetValue(Root::LocalMachine, key, name, value));
    }

    // Presses System Info and answers the box that may follow.
    QStringList SystemInfo(frmAbout& about)
    {
        m_Boxes.seen.clear();
        emit about.ctrlSystemInfoButton->Click();
        const int before = static_cast<int>(m_Started.size());
        Until([&] { return !m_Boxes.seen.isEmpty() || m_Started.size() > before; });
        QCoreApplication::processEvents();
        return m_Boxes.seen;
    }

    // Reads and confirms the system's message boxes.
    struct Boxes : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && event->type() == QEvent::Show) {
                seen.append(box->text());
                QMetaObject::invokeMethod(box, [box] { box->accept(); }, Qt::QueuedConnection);
            }
            return false;
        }
        QStringList seen;
    } m_Boxes;

    std::unique_ptr<platform::registry::Store> m_Store;
    QStringList m_Started;
    bool m_StartSucceeds = true;
};

TEST_F(AboutTest, ItOpensOnTheStackWithTheEnginesVersionAndOKClosesIt)
{
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Velmora Orvane"));
    EXPECT_EQ(about->lblVersion->text(), QStringLiteral("Version 2.1.0007.3"));
    EXPECT_TRUE(about->isVisible());
    const QImage shot = testsupport::SaveScreenshot(*about, QStringLiteral("about"));
    // The product picture, and under it the version in dark text.
    EXPECT_GT(testsupport::ColourCount(shot, about->ctrlPicture->geometry()), 16);
    EXPECT_GT(testsupport::CountPixels(shot, about->lblVersion->geometry(), testsupport::IsDark), 0);
    EXPECT_FALSE(Main()->isEnabled());
    // Interruptible: the engine may still ring.
    EXPECT_EQ(m_Fake.ArgumentsOf("IHomeConnection.Busy").last(), false);
    emit about->ctrlOKButton->Click();
    EXPECT_EQ(MainModule::g_ModalForms->Count(), 0);
    EXPECT_TRUE(Main()->isEnabled());
}

TEST_F(AboutTest, ToolbarClicksInTheFirstHundredMillisecondsAreIgnored)
{
    QSignalSpy lockEnds(Main()->ctrlTimer, &QTimer::timeout);
    // The lock is the window's timer of 100 ms. On a busy machine opening the
    // window alone may take longer than that, so here the timer is made to
    // run for an hour until the clicks inside the lock are made. It keeps
    // running: the window's focus handling shares the timer and takes it over
    // when it is not running. The menu item's command is queued, so it is run
    // directly to catch the timer as it starts.
    Main()->mnuAbout_Click();
    ASSERT_TRUE(Main()->ctrlTimer->isActive());
    EXPECT_EQ(Main()->ctrlTimer->interval(), 100);
    Main()->ctrlTimer->start(3600 * 1000);
    // A click on the disabled main window meanwhile, which activates it, does
    // not take the lock's timer.
    QApplication::setActiveWindow(MainModule::g_ModalForms->GetTopForm().get());
    QApplication::setActiveWindow(Main());
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<frmAbout*>(MainModule::g_ModalForms->GetTopForm().get()), nullptr);
    EXPECT_TRUE(Main()->m_LockToolbar);
    const int before = CallsOf("IInbox.Refresh");
    Main()->Button(QStringLiteral("Receive"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(CallsOf("IInbox.Refresh"), before);
    Main()->ctrlTimer->start(0);
    ASSERT_TRUE(lockEnds.wait(testbed::PatienceMsInt));
    EXPECT_FALSE(Main()->m_LockToolbar);
    Main()->Button(QStringLiteral("Receive"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(CallsOf("IInbox.Refresh"), before + 1);
}

TEST_F(AboutTest, SystemInfoStartsTheToolTheRegistryNamesOrSaysItIsUnavailable)
{
    QCoreApplication::instance()->installEventFilter(&m_Boxes);
    const QStringList unavailable{QLatin1String(frmAbout::kUnavailable)};
    frmAbout* about = OpenAbout();
    ASSERT_NE(about, nullptr);

    // Neither value: the box, and the dialog stays. The registry is only read.
    EXPECT_EQ(SystemInfo(*about), unavailable);
    EXPECT_EQ(MainModule::g_ModalForms->Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_Store->path()));

    // A folder without the tool in it.
    const auto folder = testsupport::TestHome() / "Shared Tools";
    std::filesystem::create_directories(folder);
    SetText("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", folder.string());
    EXPECT_EQ(SystemInfo(*about), unavailable);
    EXPECT_TRUE(m_Started.isEmpty());

    // With the tool in the folder, the tool there.
    std::ofstream(folder / "MSINFO32.EXE") << "tool";
    EXPECT_TRUE(SystemInfo(*about).isEmpty());
    EXPECT_EQ(m_Started, QStringList{QString::fromStdString((folder / "MSINFO32.EXE").string())});

    // The tool's own path goes first; a start that fails says so.
    SetText("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", "/opt/tools/sysinfo --all");
    EXPECT_TRUE(SystemInfo(*about).isEmpty());
    EXPECT_EQ(m_Started.last(), QStringLiteral("/opt/tools/sysinfo --all"));
    m_StartSucceeds = false;
    EXPECT_EQ(SystemInfo(*about), unavailable);
    EXPECT_EQ(MainModule::g_ModalForms->Count(), 1);
}
