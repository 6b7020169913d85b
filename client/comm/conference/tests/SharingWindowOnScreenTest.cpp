// The small window that the user's sharing keeps on a desktop without a
// notification area, on a display (Xvfb) without a window manager and, run
// again under one, with it.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConferenceDetailsFixture.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/WindowManager.h"
#include "testbed/common/Patience.h"
#include "testsupport/TempDir.h"
#include "testsupport/Until.h"
#include "testsupport/X11Stacking.h"

namespace {

using testsupport::StackPlace;

// How long a case waits for the display and the window manager: half the
// tests' patience, so that its display's start (up to the patience) and one
// wait run out stay within the case's time-out (twice the patience).
constexpr std::chrono::milliseconds kWait = testbed::Patience / 2;
constexpr int kWaitMs = static_cast<int>(kWait.count());

// Whether a condition came true within the wait: the value of the look that
// ended it.
bool Until(const std::function<bool()>& condition)
{
    return testsupport::Until(condition, kWait);
}

class SharingWindowOnScreen : public ConferenceDetailsFixture {
protected:
    static QWidget* SharingControls()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->objectName() == QLatin1String("frmSharingControls")) {
                return top;
            }
        }
        return nullptr;
    }

    // Minimised by its close box (without a tray) or by the minimise box a
    // window manager draws on it.
    static void Minimise(QWidget& main, bool closeBox)
    {
        if (closeBox) {
            WindowManager::Minimise(main);
        } else if (testsupport::HasWindowManager()) {
            testsupport::MinimiseByWindowManager(main);
        } else {
            main.showMinimized();
        }
        ASSERT_TRUE(Until(
            [&] { return main.isMinimized() && (!testsupport::HasWindowManager() || testsupport::WmState(main) == kIconic); }));
    }

    // Shown and not minimised, for the window manager too.
    static bool IsBackWhole(const QWidget& main)
    {
        return main.isVisible() && !main.isMinimized() &&
               (!testsupport::HasWindowManager() || testsupport::WmState(main) == kNormal);
    }

    static constexpr int kNormal = 1;
    static constexpr int kIconic = 3;
};

TEST_F(SharingWindowOnScreen, ItStaysOverTheMainWindowThatItsShowOrItsCloseBringsBack)
{
    // A main window over the whole screen, where the small one stands too.
    QWidget main;
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    AboutToShare(main).GlimraStarted(true, 0, QString());
    ASSERT_FALSE(main.isVisible());
    QWidget* sharing = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == QLatin1String("frmSharingControls")) {
            sharing = top;
        }
    }
    ASSERT_NE(sharing, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sharing, kWaitMs));

    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Show", [sharing] { QTest::mouseClick(sharing->findChild<QPushButton*>(QStringLiteral("ctrlShow")), Qt::LeftButton); }},
        {"its close box", [sharing] { sharing->close(); }},
    };
    for (const auto& [way, bringBack] : ways) {
        SCOPED_TRACE(way);
        main.hide();
        bringBack();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWaitMs));
        ASSERT_TRUE(Until([&] { return StackPlace(*sharing) > StackPlace(main) && StackPlace(main) >= 0; }))
            << StackPlace(*sharing) << " under " << StackPlace(main);
        EXPECT_TRUE(sharing->isVisible());
    }
    Window().GlimraStopped();
}

TEST_F(SharingWindowOnScreen, EveryWayBackBringsAMinimisedMainWindowBackWholeAndMaximisedAsItWas)
{
    MainModule::g_Engine = std::make_unique<engine::EngineConnection>();
    QWidget main;
    main.setObjectName(QStringLiteral("frmMDIMain"));
    main.setWindowTitle(QStringLiteral("Orvane"));
    QPalette white = main.palette();
    white.setColor(QPalette::Window, Qt::white);
    main.setPalette(white);
    main.setAutoFillBackground(true);
    main.showMaximized();
    frmConferenceDetails& window = AboutToShare(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWaitMs));

    const auto click = [](const char* button) {
        QWidget* sharing = SharingControls();
        ASSERT_NE(sharing, nullptr);
        QTest::mouseClick(sharing->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    };
    struct Way {
        const char* name;
        std::function<void()> bringBack;
        bool sharingGoesOn;
    };
    const std::vector<Way> ways = {
        {"Show", [&] { click("ctrlShow"); }, true},
        {"the small window's close box", [] { SharingControls()->close(); }, true},
        // Stop Sharing asks the engine; its stop event ends the sharing.
        {"Stop Sharing", [&] { click("ctrlStopSharing"); window.GlimraStopped(); }, false},
        {"the engine leaving", [] { emit MainModule::g_Engine->EngineLeft(); }, false},
        {"the conference closing", [&] { window.ConferenceClosed(); }, false},
    };
    for (const Way& way : ways) {
        // Minimised by its close box before the sharing hid it, or by its
        // minimise box after Show brought it back during the sharing.
        for (const bool duringTheSharing : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (duringTheSharing ? ", minimised during the sharing" : ""));
            ASSERT_TRUE(IsBackWhole(main));
            if (!duringTheSharing) {
                ASSERT_NO_FATAL_FAILURE(Minimise(main, true));
            }
            Set("IApplicationSharing.Status", 2);
            window.GlimraStarted(true, 0, QString());
            ASSERT_FALSE(main.isVisible());
            // Closed a moment before, the small window is shown once the
            // window manager has let go of it.
            ASSERT_TRUE(Until([] { return SharingControls() != nullptr; }));
            if (duringTheSharing) {
                click("ctrlShow");
                // Active: the window manager is done with bringing it back.
                ASSERT_TRUE(
                    Until([&] { return IsBackWhole(main) && (!testsupport::HasWindowManager() || main.isActiveWindow()); }));
                ASSERT_NO_FATAL_FAILURE(Minimise(main, false));
            }
            way.bringBack();
            ASSERT_TRUE(Until([&] { return IsBackWhole(main); }))
                << "minimised: " << main.isMinimized() << ", WM_STATE " << testsupport::WmState(main);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&main, kWaitMs));
            // A window manager may tell the maximised state after the restore.
            ASSERT_TRUE(Until([&] { return main.isMaximized(); }))
                << "WM_STATE " << testsupport::WmState(main) << ", " << main.width() << "x" << main.height();
            if (way.sharingGoesOn) {
                QWidget* sharing = SharingControls();
                ASSERT_NE(sharing, nullptr);
                ASSERT_TRUE(Until([&] { return StackPlace(*sharing) > StackPlace(main); }))
                    << StackPlace(*sharing) << " under " << StackPlace(main);
                if (duringTheSharing && std::string(way.name) == "Show") {
                    // The whole screen, the window manager's frames included:
                    // the white main window on it, once the display has it.
                    // Its middle is read at each look: the place Qt gives a
                    // window the window manager has just brought back can be
                    // off the screen for a moment, until the manager's own
                    // word on it arrives.
                    QImage screen;
                    QPoint middle;
                    ASSERT_TRUE(Until([&] {
                        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                        middle = main.geometry().center();
                        return screen.rect().contains(middle) && screen.pixelColor(middle) == QColor(Qt::white);
                    }))
                        << "the middle of the main window " << middle.x() << "," << middle.y() << " on a screen of "
                        << screen.width() << "x" << screen.height();
                    screen.save(QString::fromStdString(
                        (testsupport::TestOutputDir() / "sharing-show-after-a-minimise.png").string()));
                }
                window.GlimraStopped();
            }
            EXPECT_EQ(SharingControls(), nullptr);
        }
    }
    MainModule::g_Engine.reset();
}

}  // namespace
