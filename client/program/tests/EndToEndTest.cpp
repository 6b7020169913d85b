// The client from start to sign-out against the real engine, started by bus
// activation on a private session bus, and the service doubles of one site
// (testbed/run), on a display of its own. A screenshot is kept of every step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "testsupport/ScreenshotSupport.h"
#include "orvane/commpages/PagesRegistration.h"
#include "orvane/engine/EngineConnection.h"
#include "orvane/commpages/frmAddressBook.h"
#include "orvane/commpages/frmInbox.h"
#include "orvane/commpages/frmViewMessage.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PowerWatcher.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmApproveUpdate.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/shell/frmPropertyBar.h"
#include "orvane/shell/frmStatus.h"
#include "orvane/shell/frmSysTray.h"
#include "orvane/program/ProgramParts.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/Until.h"
#include "testsupport/X11Stacking.h"
#include "testbed/common/Patience.h"

namespace {

// The private bus's home, which its daemon (and so the engine) sees.
QString BusHome()
{
    return QString::fromLocal8Bit(std::getenv("ZARNO_BUS_HOME"));
}

bool Until(const std::function<bool()>& condition,
           std::chrono::milliseconds limit = std::chrono::milliseconds(testbed::Patience))
{
    return testsupport::Until(condition, limit);
}

// Answers every Yes/No box with Yes, every other plain box with OK and an
// upgrade offer with its second button.
class Answerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) {
            return false;
        }
        // An upgrade offer is not part of these runs: it is turned down.
        if (auto* offer = qobject_cast<frmApproveUpdate*>(watched)) {
            QMetaObject::invokeMethod(offer, [offer] { emit offer->ctrlCancelButton->Click(); }, Qt::QueuedConnection);
        }
        auto* box = qobject_cast<frmMessageBox*>(watched);
        if (box != nullptr && box->m_IsTrulyModal) {
            CustomButton* button = box->ctrlYesButton->isHidden() ? box->ctrlOKButton : box->ctrlYesButton;
            QMetaObject::invokeMethod(box, [button] { emit button->Click(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(BusHome().isEmpty()) << "run under with-session-bus";
        // The engine registers for the bus's daemon, which then starts it.
        QProcess registration;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), BusHome() + QStringLiteral("/data"));
        registration.setProcessEnvironment(environment);
        registration.start(QStringLiteral(ZARNO_ENGINE_PROGRAM), {QStringLiteral("-RegServer")});
        ASSERT_TRUE(registration.waitForFinished(static_cast<int>(testbed::PatienceMs)));
        ASSERT_EQ(registration.exitCode(), 0);
        QDBusConnection::sessionBus().interface()->call(QStringLiteral("ReloadConfig"));
        // The client's calls wait for the engine as long as a loaded machine
        // needs: there the engine's start by the bus alone can take longer
        // than the client's five seconds.
        MainModule::g_Engine = std::make_unique<engine::EngineConnection>();
        MainModule::g_Engine->SetCallTimeout(static_cast<int>(testbed::PatienceMs));
        PowerWatcher::Bus() = [] { return QDBusConnection(QString()); };
        auto& services = RegisteredStartUpServices();
        services.EndProgram = [this] { ++m_Ended; };
        // The pages of the address book and the inbox, as the program has them.
        commpages::RegisterPages();
        QCoreApplication::instance()->installEventFilter(&m_Answerer);
        m_TrayAvailable = frmSysTray::TrayAvailable();
    }

    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&m_Answerer);
        orvane::CloseClient();
        RegisteredStartUpServices() = StartUpServices{};
        RegisteredPageForms() = PageFormMakers{};
        frmSysTray::TrayAvailable() = m_TrayAvailable;
        if (m_Testbed.state() != QProcess::NotRunning) {
            m_Testbed.terminate();
            m_Testbed.waitForFinished(static_cast<int>(testbed::PatienceMs));
        }
    }

    // Starts the site's doubles, writing the engine's settings where the
    // engine reads them, and waits until they serve.
    void StartSite(const QStringList& scenario = {})
    {
        m_Testbed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Testbed.start(QStringLiteral(ZARNO_TESTBED_RUN),
                       QStringList{QStringLiteral("--home"), BusHome() + QStringLiteral("/config/zarno"),
                                   QStringLiteral("--build"), QStringLiteral(ZARNO_BUILD_DIR),
                                   QStringLiteral("--patience"),
                                   QString::number(std::chrono::duration_cast<std::chrono::seconds>(testbed::Patience).count())} +
                           scenario);
        // testbed/run waits its patience for each process it starts and says
        // what did not serve when that runs out; the whole start gets three.
        QByteArray printed;
        ASSERT_TRUE(Until(
            [&] {
                printed += m_Testbed.readAllStandardOutput();
                return printed.contains("QUEUE_CONTROL_PORT=") || m_Testbed.state() == QProcess::NotRunning;
            },
            3 * testbed::Patience));
        ASSERT_TRUE(printed.contains("QUEUE_CONTROL_PORT=")) << printed.toStdString();
        for (const QByteArray& line : printed.split('\n')) {
            if (line.startsWith("GATEKEEPER_PORT=")) {
                m_GatekeeperPort = QString::fromLatin1(line.mid(16));
            }
        }
    }

    frmLogin& Login() { return *MainModule::g_LoginFrm; }

    // Types the credentials and presses Log In.
    void TypeAndLogIn(const char* password)
    {
        Login().ctrlSiteName->clear();
        Login().ctrlUserName->clear();
        Login().ctrlPassword->clear();
        QTest::keyClicks(Login().ctrlSiteName, QStringLiteral("Zarno"));
        QTest::keyClicks(Login().ctrlUserName, QStringLiteral("alice"));
        QTest::keyClicks(Login().ctrlPassword, QLatin1String(password));
        testsupport::SaveScreenshot(Login(), Shot("typed"));
        QTest::mouseClick(Login().ctrlLogIn, Qt::LeftButton);
    }

    QString Shot(const char* step) const
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("e2e-") + QLatin1String(test->name()) + QLatin1Char('-') + QLatin1String(step);
    }

    static QStringList TreeTexts(QTreeWidget* tree)
    {
        QStringList texts;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            texts.append((*it)->text(0));
        }
        return texts;
    }

    // Signs in from the sign-in window and waits for the main window, shown
    // and maximised for the window manager too.
    void SignInMaximised(frmMDIMain*& main)
    {
        ASSERT_FALSE(MainModule::g_LoginFrm.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Login(), static_cast<int>(testbed::PatienceMs)));
        TypeAndLogIn("secret");
        ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr; })) << Login().MessageText().toStdString();
        main = MainModule::MainWindow();
        ASSERT_TRUE(Until([&] { return testsupport::WmState(*main) == kNormal && main->isMaximized(); }))
            << Said(*main);
    }

    // What the window manager says of the main window (WM_STATE) and what the
    // window says of itself, and where its frame is on the screen's work area.
    static std::string Said(const QWidget& main)
    {
        std::ostringstream said;
        const auto put = [&](const QRect& rect) {
            said << rect.width() << "x" << rect.height() << " at " << rect.x() << "," << rect.y();
        };
        said << "the window manager's WM_STATE " << testsupport::WmState(main) << " (1 normal, 3 minimised); the window "
             << (main.isVisible() ? "shown" : "hidden") << (main.isMinimized() ? ", minimised" : "")
             << (main.isMaximized() ? ", maximised" : "") << ", frame ";
        put(testsupport::FrameGeometry(main));
        said << " on a work area of ";
        put(QGuiApplication::primaryScreen()->availableGeometry());
        // What the client takes its frame and its own area for.
        said << "; the client's frame ";
        put(main.frameGeometry());
        said << " around ";
        put(main.geometry());
        return said.str();
    }

    // Back on the screen: not minimised (for the window manager too),
    // maximised or not as asked, and its frame where it is expected (a
    // maximised window's the work area; `frame`, or anywhere whole inside the
    // work area without one); and still so a moment after the window
    // manager's last word on the change. A window seen otherwise is
    // looked at again after the window manager's last word: the failure says
    // what was seen first and what the window ended as.
    static void ExpectBack(const QWidget& main, bool maximised, const std::optional<QRect>& frame = std::nullopt)
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto back = [&] {
            const QRect now = testsupport::FrameGeometry(main);
            const bool placed = maximised ? now == area : frame ? now == *frame : !now.isEmpty() && area.contains(now);
            return testsupport::WmState(main) == kNormal && main.isVisible() && !main.isMinimized() &&
                   main.isMaximized() == maximised && placed;
        };
        // Seen so, and again once the window manager has said its last word
        // on the change and the client has taken it in (a window brought
        // back normal is placed whole by the client after it).
        const bool came = Until(back) && testsupport::WindowManagerCaughtUp(testbed::Patience) && Until(back);
        if (came && Stays(back)) {
            return;
        }
        const std::string seen = Said(main);
        // The window manager's last word, and then nothing that changes.
        std::string ended;
        ASSERT_TRUE(Until([&] {
            const std::string before = Said(main);
            ended = testsupport::WindowManagerCaughtUp(testbed::Patience) ? Said(main) : "the window manager did not answer";
            return ended == before;
        }));
        std::ostringstream expected;
        expected << (maximised ? "maximised" : "normal");
        if (frame && !maximised) {
            expected << " in a frame " << frame->width() << "x" << frame->height() << " at " << frame->x() << ","
                     << frame->y();
        }
        FAIL() << (came ? "not so a moment later" : "not back") << " " << expected.str() << ": seen " << seen
               << "; after the window manager's last word " << ended;
    }

    // Whether a condition holds for a moment, events processed meanwhile:
    // as long as a look at the screen a while after a change would take. The
    // value of the look that ended the wait.
    static bool Stays(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(std::chrono::milliseconds(2500));
        for (;;) {
            if (!condition()) {
                return false;
            }
            if (deadline.hasExpired()) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
    }

    static constexpr int kNormal = 1;
    static constexpr int kIconic = 3;

    QProcess m_Testbed;
    Answerer m_Answerer;
    QString m_GatekeeperPort;
    int m_Ended = 0;
    std::function<bool()> m_TrayAvailable;
};

TEST_F(EndToEnd, SignInShowsTheSitesDepartmentsAndStatusThenSignsOut)
{
    StartSite();
    MainModule::Main();
    ASSERT_FALSE(MainModule::g_LoginFrm.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Login(), static_cast<int>(testbed::PatienceMs)));
    testsupport::SaveScreenshot(Login(), Shot("start"));
    TypeAndLogIn("secret");
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr; })) << Login().MessageText().toStdString();
    frmMDIMain* main = MainModule::MainWindow();
    // The directory's departments arrive with the address book.
    ASSERT_TRUE(Until([&] { return TreeTexts(main->ctrlMainTree).contains(QStringLiteral("Sales")); }))
        << TreeTexts(main->ctrlMainTree).join(QLatin1Char(',')).toStdString();
    // The book was refreshed twice at the start (overdue at sign-in and at the
    // window's first refresh pass): each department shows once.
    QCoreApplication::processEvents();
    EXPECT_EQ(TreeTexts(main->ctrlMainTree).count(QStringLiteral("Sales")), 1);
    EXPECT_EQ(TreeTexts(main->ctrlMainTree).count(QStringLiteral("Support")), 1);
    EXPECT_EQ(MainModule::g_CurrentPage, MainModule::sotStatus);
    main->m_StatusFrm->RefreshContent();
    const QString status = main->m_StatusFrm->PageRTF();
    EXPECT_TRUE(status.contains(QStringLiteral("Zarno"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Gatekeeper:\\b\\i\\tab\\tab Zarno Gatekeeper"))) << status.toStdString();
    testsupport::SaveScreenshot(*main, Shot("signed-in"));

    // The directory's users in the address book, one with its card.
    auto* book = dynamic_cast<frmAddressBook*>(main->m_AddressBookFrm);
    auto* pane = dynamic_cast<frmViewMessage*>(main->m_ViewMessageFrm);
    ASSERT_NE(book, nullptr);
    ASSERT_NE(pane, nullptr);
    main->ActivateObject(MainModule::sotPublicAddressBook);
    ASSERT_TRUE(Until([&] { return book->ctrlView->rowCount() >= 3; })) << book->ctrlView->rowCount();
    QStringList firstNames;
    for (int r = 0; r < book->ctrlView->rowCount(); ++r) {
        firstNames.append(book->ctrlView->item(r, frmAddressBook::colFirstName - 1)->text());
    }
    ASSERT_TRUE(firstNames.contains(QStringLiteral("Bruno"))) << firstNames.join(QLatin1Char(',')).toStdString();
    book->ctrlView->setCurrentCell(static_cast<int>(firstNames.indexOf(QStringLiteral("Bruno"))), 1);
    EXPECT_TRUE(pane->ctrlTextBox->TextRTF().contains(QStringLiteral("Bruno Okafor"))) << pane->ctrlTextBox->TextRTF().toStdString();
    EXPECT_TRUE(pane->ctrlTextBox->TextRTF().contains(QStringLiteral("bruno@zarno.test")));
    testsupport::SaveScreenshot(*main, Shot("address-book"));

    // The inbox page over the engine's inbox of the directory's messages.
    auto* inbox = dynamic_cast<frmInbox*>(main->m_InboxFrm);
    ASSERT_NE(inbox, nullptr);
    main->ActivateObject(MainModule::sotInbox);
    EXPECT_TRUE(inbox->isVisible());
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Message Details"));
    testsupport::SaveScreenshot(*main, Shot("inbox"));

    main->mnuLogOut->trigger();
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Login(), static_cast<int>(testbed::PatienceMs)));
    testsupport::SaveScreenshot(Login(), Shot("signed-out"));
    EXPECT_EQ(m_Ended, 0);
}

// Registered to run under a window manager (openbox), which minimises the
// window for real, restores it as its task switcher does, closes it and takes
// its maximised state off as the boxes of its frame do. Every way out and back
// is taken several times: the window manager's words on one change may reach
// the client in either order.
TEST_F(EndToEnd, AMainWindowClosedAndRestoredByTheWindowManagerFillsItsPanes)
{
    if (!testsupport::HasWindowManager()) {
        GTEST_SKIP() << "no window manager restores the window";
    }
    StartSite();
    frmSysTray::TrayAvailable() = [] { return false; };
    MainModule::Main();
    frmMDIMain* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInMaximised(main));
    main->ActivateObject(MainModule::sotPublicAddressBook);

    // Without a tray the frame's close box minimises the window, and it stays
    // minimised until the window manager brings it back, maximised as it was.
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE("close box, round " + std::to_string(round));
        testsupport::CloseByWindowManager(*main);
        ASSERT_TRUE(Until([&] { return testsupport::WmState(*main) == kIconic && main->isMinimized(); }))
            << Said(*main);
        ASSERT_TRUE(Stays([&] { return testsupport::WmState(*main) == kIconic && main->isMinimized(); }))
            << "back after the close box: " << Said(*main);
        testsupport::ActivateByWindowManager(*main);
        ASSERT_NO_FATAL_FAILURE(ExpectBack(*main, true));
    }
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    const auto filled = [&] {
        const QWidget& client = *main->ctrlMDIClient;
        const QWidget* detail = main->m_BottomFrm != nullptr ? main->m_BottomFrm->Form() : nullptr;
        return main->width() * 10 > screen.width() * 9 && main->m_PropertyBarFrm->width() == client.width() &&
               main->m_TopFrm->width() == client.width() && detail != nullptr && detail->width() == client.width() &&
               std::abs(detail->geometry().bottom() + 1 - client.height()) <= 1 &&
               main->ctrlMainTree->geometry().bottom() + 1 == main->ctrlLeftPane->height();
    };
    EXPECT_TRUE(Until(filled)) << main->width() << "x" << main->height() << ", property bar "
                               << main->m_PropertyBarFrm->width() << ", page " << main->m_TopFrm->width()
                               << ", document area " << main->ctrlMDIClient->width() << "x"
                               << main->ctrlMDIClient->height();
    testsupport::SaveScreenshot(*main, Shot("restored"));

    // Signed in again with a tray: the close box hides the window into it, and
    // the tray's double click right after the close and its Show after the
    // window manager's minimise box bring it back as it was: maximised, or
    // normal at its size and place.
    main->mnuLogOut->trigger();
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
    frmSysTray::TrayAvailable() = [] { return true; };
    ASSERT_NO_FATAL_FAILURE(SignInMaximised(main));
    ASSERT_TRUE(main->m_SysTrayFrm->HasIcon());
    // Each way back starts from the window as `start` leaves it.
    const auto trayRounds = [&](const std::string& name, int rounds, bool maximised, const QRect& frame,
                                const std::function<void()>& start) {
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE("tray, " + name + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(start());
            testsupport::CloseByWindowManager(*main);
            ASSERT_TRUE(Until([&] { return !main->isVisible(); })) << Said(*main);
            main->m_SysTrayFrm->MouseMessage(0x203);
            ASSERT_NO_FATAL_FAILURE(ExpectBack(*main, maximised, frame));
            ASSERT_NO_FATAL_FAILURE(start());
            testsupport::MinimiseByWindowManager(*main);
            ASSERT_TRUE(Until([&] { return testsupport::WmState(*main) == kIconic && main->isMinimized(); }))
                << Said(*main);
            main->SysTrayMenuClick(16, QStringLiteral("Show"), false, 1);
            ASSERT_NO_FATAL_FAILURE(ExpectBack(*main, maximised, frame));
        }
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_NO_FATAL_FAILURE(trayRounds("maximised", 3, true, area, [] {}));
    // The double click right after the close, the window manager running late
    // (held meanwhile): it has not let go of the hidden window yet when the
    // click comes, and takes the hide and the show in at once.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("tray, the window manager late, round " + std::to_string(round));
        {
            const testsupport::PausedWindowManager late;
            ASSERT_TRUE(late.Held()) << "no window manager started by testsupport/with-window-manager to hold";
            main->close();
            ASSERT_FALSE(main->isVisible());
            main->m_SysTrayFrm->MouseMessage(0x203);
            // Long enough for the client to show the window at once, well
            // within the time the show waits for the window manager.
            QTest::qWait(200);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectBack(*main, true));
    }
    // The first return to normal, by the maximise box (the window's top goes
    // to 2000 twips): the window is whole on the screen, also when the window
    // manager gives it the maximised size as its normal one (as after a hide).
    testsupport::MaximiseByWindowManager(*main, false);
    ASSERT_NO_FATAL_FAILURE(ExpectBack(*main, false));
    testsupport::SaveScreenshot(*main, Shot("normal"));

    // Normal windows the user moved (the window manager moves them): one comes
    // back at its size and place; one that hangs below the work area comes
    // back moved up into it, at its size.
    const struct {
        const char* name;
        QPoint corner;
    } normal[] = {
        {"normal", area.topLeft() + QPoint(100, 150)},
        {"normal, partly below the work area", QPoint(area.left() + 100, area.bottom() + 1 - 700 + 105)},
    };
    for (const auto& row : normal) {
        SCOPED_TRACE(row.name);
        const QRect asked(row.corner, QSize(1000, 700));
        const auto moved = [&] {
            testsupport::MoveResizeByWindowManager(*main, asked);
            ASSERT_TRUE(Until([&] {
                return testsupport::FrameGeometry(*main).topLeft() == row.corner && main->size() == asked.size();
            })) << Said(*main);
        };
        ASSERT_NO_FATAL_FAILURE(moved());
        QRect frame = testsupport::FrameGeometry(*main);
        frame.moveBottom(std::min(frame.bottom(), area.bottom()));
        ASSERT_NO_FATAL_FAILURE(trayRounds(row.name, 2, false, frame, moved));
    }

    main->mnuLogOut->trigger();
    ASSERT_TRUE(Until([] { return MainModule::MainWindow() == nullptr && !MainModule::g_LoginFrm.isNull(); }));
}

TEST_F(EndToEnd, ARejectingGatekeeperShowsTheEnginesTextOnTheBoard)
{
    StartSite({QStringLiteral("--gatekeeper-reject-initial")});
    MainModule::Main();
    ASSERT_FALSE(MainModule::g_LoginFrm.isNull());
    TypeAndLogIn("secret");
    ASSERT_TRUE(Until([&] { return !Login().ctrlOK->isHidden(); }));
    const QString text = Login().MessageText();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.startsWith(QStringLiteral("Connecting"))) << text.toStdString();
    EXPECT_EQ(MainModule::MainWindow(), nullptr);
    testsupport::SaveScreenshot(Login(), Shot("rejected"));
}

// The gatekeeper asks for a new password at the sign-in. The box that says it
// was changed comes while the main window is being built, and must stand over
// it once it is there, on a display without a window manager too.
TEST_F(EndToEnd, APasswordChangeEndsInABoxOverTheDisabledMainWindow)
{
    // The program's own parts: its conferencing application starts while the
    // main window is built, and the engine's events go on meanwhile.
    orvane::RegisterProgramParts();
    StartSite({QStringLiteral("--password-change")});
    MainModule::Main();
    ASSERT_FALSE(MainModule::g_LoginFrm.isNull());
    TypeAndLogIn("secret");
    ASSERT_TRUE(Until([&] { return Login().ctrlNewPassword->isVisible(); })) << Login().MessageText().toStdString();
    QTest::keyClicks(Login().ctrlNewPassword, QStringLiteral("secret2"));
    QTest::keyClicks(Login().ctrlConfirmPassword, QStringLiteral("secret2"));
    QTest::mouseClick(Login().ctrlOK, Qt::LeftButton);

    const auto box = [] {
        const auto top = MainModule::g_ModalForms ? MainModule::g_ModalForms->GetTopForm() : nullptr;
        return qobject_cast<frmMessageBox*>(top.get());
    };
    ASSERT_TRUE(Until([&] { return MainModule::MainWindow() != nullptr && box() != nullptr; }));
    frmMDIMain* main = MainModule::MainWindow();
    EXPECT_TRUE(box()->ctrlTextBox->Text().contains(QStringLiteral("Password has been successfully changed.")))
        << box()->ctrlTextBox->Text().toStdString();
    using testsupport::StackPlace;
    ASSERT_TRUE(Until([&] { return StackPlace(*box()) > StackPlace(*main) && StackPlace(*main) >= 0; }))
        << StackPlace(*box()) << " under " << StackPlace(*main);
    EXPECT_FALSE(main->isEnabled());
    const QString shot = QString::fromStdString((testsupport::TestOutputDir() / (Shot("box") + ".png").toStdString()).string());
    QGuiApplication::primaryScreen()->grabWindow(0).save(shot);

    emit box()->ctrlOKButton->Click();
    EXPECT_EQ(MainModule::g_ModalForms->Count(), 0);
    EXPECT_TRUE(main->isEnabled());
}

// On the display the wrapper started (Xvfb), not offscreen.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtTestEnvironment<QApplication>("client_e2e", false));

}  // namespace


