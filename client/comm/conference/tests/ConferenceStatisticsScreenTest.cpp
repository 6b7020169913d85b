// The conference window's statistics on a display (Xvfb): the traffic graphs
// and media images while a call's figures move, and after the hang-up. The
// fake engine plays the engine's conference data; a screenshot of each step
// is kept.
#include <QApplication>
#include <QTest>

#include <cmath>

#include "ConferenceDetailsFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "testsupport/QtTestEnvironment.h"
#include "testbed/common/Patience.h"

namespace {

bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool IsBlue(const QColor& c)
{
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

class ConferenceStatisticsOnScreen : public ConferenceDetailsFixture {
protected:
    // The graph's area in a picture of the window.
    QRect AreaOf(const QWidget& graph) { return QRect(graph.mapTo(&Window(), QPoint(0, 0)), graph.size()); }

    // Where a graph drew its incoming (red) and outgoing (blue) lines.
    struct Lines {
        QRect incoming;
        QRect outgoing;
    };
    Lines LinesOf(const QImage& shot, const QWidget& graph)
    {
        return {testsupport::BoundsOf(shot, AreaOf(graph), IsRed), testsupport::BoundsOf(shot, AreaOf(graph), IsBlue)};
    }

    // The engine's answers for the six media flags of line 1.
    void SetMedia(bool active, bool secured)
    {
        for (const char* medium : {"Voice", "Video", "Data"}) {
            Set(QStringLiteral("IConferenceData.1.%1Active").arg(QLatin1String(medium)), active);
            Set(QStringLiteral("IConferenceData.1.%1Secured").arg(QLatin1String(medium)), secured);
        }
    }

    QList<QLabel*> ActiveAndSecuredImages()
    {
        frmConferenceDetails& w = Window();
        return {w.ctrlVideoActiveStatus, w.ctrlVoiceActiveStatus, w.ctrlDataActiveStatus,
                w.ctrlVideoSecured,      w.ctrlVoiceSecured,      w.ctrlDataSecured};
    }
    QList<QLabel*> NotActiveAndNotSecuredImages()
    {
        frmConferenceDetails& w = Window();
        return {w.ctrlVideoNotActiveStatus, w.ctrlVoiceNotActiveStatus, w.ctrlDataNotActiveStatus,
                w.ctrlVideoNotSecured,      w.ctrlVoiceNotSecured,      w.ctrlDataNotSecured};
    }
};

TEST_F(ConferenceStatisticsOnScreen, DuringACallTheGraphsMoveAndTheMediaShowActiveAndSecuredUntilTheHangUp)
{
    StartScriptedConference();
    SetMedia(true, true);
    frmConferenceDetails& window = Window();
    window.resize(820, 400);
    window.show();
    window.ShowTabStrip();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testbed::PatienceMsInt));
    ASSERT_TRUE(window.SelectTab(QStringLiteral("Statistic")));
    window.ConferenceStarted(LineData());

    // A minute and a quarter of a call whose traffic rises and falls from poll
    // to poll: bytes per poll that the graphs show within their scales.
    const auto bytes = [&window](double share, const ScrollGraph& graph) {
        return static_cast<int>(share * graph.MaxValue() / window.m_GraphScale);
    };
    for (int tick = 0; tick < 150; ++tick) {
        const double wave = 0.5 + 0.4 * std::sin(tick / 4.0);
        const double other = 0.5 + 0.4 * std::cos(tick / 5.0);
        Set("IConferenceData.1.Traffic",
            QVariantList{bytes(wave, *window.ctrlVoiceGraph), bytes(other, *window.ctrlVoiceGraph),
                         bytes(wave, *window.ctrlVideoGraph), bytes(other, *window.ctrlVideoGraph),
                         bytes(other, *window.ctrlDataGraph), bytes(wave, *window.ctrlDataGraph)});
        m_Clock.Advance(500);
    }
    const QImage during = testsupport::SaveScreenshot(window, QStringLiteral("conference-statistics-during-call"));
    for (const ScrollGraph* graph : {window.ctrlVideoGraph, window.ctrlVoiceGraph, window.ctrlDataGraph}) {
        SCOPED_TRACE(graph->objectName().toStdString());
        const Lines lines = LinesOf(during, *graph);
        // Both lines run across the graph and rise and fall on it.
        EXPECT_GT(lines.incoming.width(), graph->width() / 2);
        EXPECT_GT(lines.outgoing.width(), graph->width() / 2);
        EXPECT_GT(lines.incoming.height(), graph->height() / 4);
        EXPECT_GT(lines.outgoing.height(), graph->height() / 4);
    }
    for (QLabel* image : ActiveAndSecuredImages())
        EXPECT_TRUE(image->isVisible()) << image->objectName().toStdString();
    for (QLabel* image : NotActiveAndNotSecuredImages())
        EXPECT_FALSE(image->isVisible()) << image->objectName().toStdString();
    EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("01:03:18"));

    // The hang-up: the engine knows the conference no more, and the window
    // closes its statistics.
    SetMedia(false, false);
    Set("IConferenceData.1.Traffic", QVariantList{0, 0, 0, 0, 0, 0});
    Set("IConferenceData.1.StartTime", 0.0);
    window.ConferenceClosed();
    m_Clock.Advance(2000);
    const QImage after = testsupport::SaveScreenshot(window, QStringLiteral("conference-statistics-after-hang-up"));
    for (const ScrollGraph* graph : {window.ctrlVideoGraph, window.ctrlVoiceGraph, window.ctrlDataGraph}) {
        SCOPED_TRACE(graph->objectName().toStdString());
        const Lines lines = LinesOf(after, *graph);
        EXPECT_TRUE(lines.incoming.isEmpty());
        EXPECT_TRUE(lines.outgoing.isEmpty());
    }
    for (QLabel* image : ActiveAndSecuredImages())
        EXPECT_FALSE(image->isVisible()) << image->objectName().toStdString();
    for (QLabel* image : NotActiveAndNotSecuredImages())
        EXPECT_TRUE(image->isVisible()) << image->objectName().toStdString();
    EXPECT_EQ(window.ctrlElapsedTime->text(), QStringLiteral("00:00:00"));
}

class DisplayEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    DisplayEnvironment() : QtTestEnvironment("client_comm_conference_x11_tests", false) {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
