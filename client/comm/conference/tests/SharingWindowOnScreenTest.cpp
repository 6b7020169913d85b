// The small window that the user's sharing keeps on a desktop without a
// notification area, on a display without a window manager (Xvfb).
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

#include "ConferenceDetailsFixture.h"
#include "testsupport/X11Stacking.h"

namespace {

using testsupport::StackPlace;

class SharingWindowOnScreen : public ConferenceDetailsFixture {};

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sharing));

    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Show", [sharing] { QTest::mouseClick(sharing->findChild<QPushButton*>(QStringLiteral("ctrlShow")), Qt::LeftButton); }},
        {"its close box", [sharing] { sharing->close(); }},
    };
    for (const auto& [way, bringBack] : ways) {
        SCOPED_TRACE(way);
        main.hide();
        bringBack();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        EXPECT_TRUE(QTest::qWaitFor([&] { return StackPlace(*sharing) > StackPlace(main) && StackPlace(main) >= 0; }, 30000))
            << StackPlace(*sharing) << " under " << StackPlace(main);
        EXPECT_TRUE(sharing->isVisible());
    }
    Window().GlimraStopped();
}

}  // namespace
