// The strip chart's pixels for known samples, its property rules and its layout.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <set>

#include "testsupport/ScreenshotSupport.h"
#include "zarno/ui/PropertyBag.h"
#include "orvane/controls/ScrollGraph.h"

namespace {

constexpr int kWidth = 100;
constexpr int kHeight = 54;
constexpr int kChart = kHeight - 4;    // h
constexpr int kColumn = kWidth - 5;    // c
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 128, 0);
const QRgb kBlack = qRgb(0, 0, 0);

class ScrollGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.InitProperties();
        graph.resize(kWidth, kHeight);
        graph.show();
    }
    QImage Shot() { return graph.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Rows of a column that have the colour, within the chart.
    static std::set<int> RowsOf(const QImage& image, int column, QRgb color) {
        std::set<int> rows;
        for (int y = 0; y < kChart; ++y) {
            if (image.pixel(column, y) == color) rows.insert(y);
        }
        return rows;
    }
    ScrollGraph graph;
};

TEST_F(ScrollGraphTest, SampleRowsOnTheDefaultScale) {
    const struct {
        int value;
        int row;
    } cases[] = {
        {100, 0},
        {0, kChart - 1},
        {150, 0},           // above the range: drawn like the maximum
        {-20, kChart - 1},  // below the range: drawn like the minimum
        {50, 24},           // 0.5 * 49 + 1 = 25.5, rounded to even 26
        {1, kChart - 1},    // 0.49 + 1 rounds to 1
    };
    for (const auto& c : cases) {
        graph.Reset();
        graph.SetNextValue(c.value, 0);
        const QImage image = Shot();
        // The first sample after a rebuild is a flat segment at its own height.
        EXPECT_EQ(RowsOf(image, kColumn, kRed), std::set<int>{c.row}) << c.value;
        EXPECT_EQ(RowsOf(image, kColumn - 1, kRed), std::set<int>{c.row}) << c.value;
        EXPECT_TRUE(RowsOf(image, kColumn + 1, kRed).empty()) << c.value;
    }
}

TEST_F(ScrollGraphTest, SegmentsJoinTheirSamples) {
    graph.SetNextValue(0, 0);
    graph.SetNextValue(100, 0);
    const QImage image = Shot();
    // The first sample scrolled one column to the left, at the bottom row.
    EXPECT_EQ(RowsOf(image, kColumn - 2, kRed), std::set<int>{kChart - 1});
    // The rise covers every row between the two samples, over two columns.
    std::set<int> covered = RowsOf(image, kColumn - 1, kRed);
    covered.merge(RowsOf(image, kColumn, kRed));
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(kChart));
    EXPECT_EQ(image.pixel(kColumn, 0), kRed);
}

TEST_F(ScrollGraphTest, SecondTraceInItsOwnColourOverTheFirst) {
    graph.SetNumberOfLines(2);
    graph.SetNextValue(100, 0);
    graph.SetNextValue(100, 100);
    const QImage image = Shot();
    EXPECT_EQ(image.pixel(kColumn - 2, kChart - 1), kBlue);
    EXPECT_EQ(image.pixel(kColumn - 2, 0), kRed);
    EXPECT_EQ(image.pixel(kColumn, 0), kBlue);  // drawn over the first trace

    graph.SetNumberOfLines(1);
    graph.SetNextValue(100, 0);
    EXPECT_NE(Shot().pixel(kColumn, kChart - 1), kBlue);
}

TEST_F(ScrollGraphTest, WidePenStaysInsideTheChart) {
    graph.SetPenWidth(2);
    graph.SetNextValue(100, 0);
    EXPECT_EQ(RowsOf(Shot(), kColumn, kRed), (std::set<int>{0, 1}));
    graph.Reset();
    graph.SetNextValue(0, 0);
    EXPECT_EQ(RowsOf(Shot(), kColumn, kRed), (std::set<int>{kChart - 2, kChart - 1}));
}

TEST_F(ScrollGraphTest, ResetLeavesBackgroundAndGridAndGridLinesScrollInPhase) {
    for (int i = 0; i < 37; ++i) graph.SetNextValue(100, 0);
    graph.Reset();
    QImage image = Shot();
    EXPECT_TRUE(RowsOf(image, kColumn, kRed).empty());
    EXPECT_EQ(RowsOf(image, kColumn, kGreen), (std::set<int>{kChart - 1 - 25, kChart - 1}));

    // After n samples the vertical lines stand where (x + n) is a multiple of 25,
    // both the scrolled ones and those drawn into the new column.
    const int row = 10;  // neither a horizontal grid row nor a trace row
    for (int n = 1; n <= 60; ++n) {
        graph.SetNextValue(100, 0);
        image = Shot();
        for (int x = 0; x <= kColumn; ++x) {
            const bool line = (x + n) % 25 == 0;
            ASSERT_EQ(image.pixel(x, row), line ? kGreen : kBlack) << "sample " << n << " column " << x;
        }
    }
}

TEST_F(ScrollGraphTest, OutOfRangePropertiesAreIgnored) {
    const struct {
        const char* property;
        int value;
        int kept;
    } cases[] = {
        {"GridWidth", 4, 25},      {"GridWidth", 201, 25},      {"NumberOfLines", 3, 1},
        {"NumberOfLines", 0, 1},   {"PenWidth", 3, 1},          {"MaxValue", 0, 100},
        {"MinValue", 100, 0},      {"MinValue", -40000, 0},     {"MaxValue", 40000, 100},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(graph.setProperty(c.property, c.value));
        EXPECT_EQ(graph.property(c.property).toInt(), c.kept) << c.property << " " << c.value;
    }
    graph.SetGridWidth(5);
    graph.SetGridWidth(200);
    EXPECT_EQ(graph.GridWidth(), 200);
    graph.SetMinValue(-50);
    graph.SetMaxValue(-40);
    EXPECT_EQ(graph.MaxValue(), -40);
}

TEST_F(ScrollGraphTest, SmallSizesKeepTheDrawingSurface) {
    graph.SetNextValue(100, 0);
    graph.resize(kWidth + 20, 10);  // not above 10 pixels high: no rebuild
    EXPECT_EQ(Shot().pixel(kColumn, 0), kRed);
    graph.resize(kWidth, kHeight);  // a real resize rebuilds
    EXPECT_NE(Shot().pixel(kColumn, 0), kRed);
}

TEST_F(ScrollGraphTest, LayoutKeepsOnlyChangedValues) {
    PropertyBag bag;
    graph.WriteProperties(bag);
    EXPECT_TRUE(bag.Names().isEmpty());

    graph.SetBackColor(0xFFFFFF);
    graph.SetGridWidth(10);
    graph.SetMaxValue(200);
    graph.SetMinValue(150);
    graph.WriteProperties(bag);
    EXPECT_EQ(bag.Names(), (QStringList{"BackColor", "GridWidth", "MinValue", "MaxValue"}));

    // A stored range above the default one comes back whole.
    ScrollGraph restored;
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.MinValue(), 150);
    EXPECT_EQ(restored.MaxValue(), 200);
    EXPECT_EQ(restored.GridWidth(), 10);
    EXPECT_EQ(restored.BackColor(), 0xFFFFFFu);

    // Unusable stored values fall back to the defaults.
    PropertyBag damaged;
    damaged.Write("GridWidth", "wide");
    damaged.Write("MinValue", 10);
    damaged.Write("MaxValue", 5);
    damaged.Write("PenWidth", qint64(1) << 40);
    restored.ReadProperties(damaged);
    EXPECT_EQ(restored.GridWidth(), ScrollGraph::kDefaultGridWidth);
    EXPECT_EQ(restored.MinValue(), 150);
    EXPECT_EQ(restored.MaxValue(), 200);
    EXPECT_EQ(restored.PenWidth(), 1);
}

TEST_F(ScrollGraphTest, PropertyChangesAreReported) {
    QStringList changed;
    QObject::connect(&graph, &ScrollGraph::PropertyChanged, [&](const QString& name) { changed << name; });
    graph.SetPenColor(0x00FF00);
    graph.SetGridWidth(3);
    graph.SetShowGridLines(false);
    EXPECT_EQ(changed, (QStringList{"PenColor", "ShowGridLines"}));
}

TEST_F(ScrollGraphTest, Screenshot) {
    graph.resize(240, 104);
    graph.SetNumberOfLines(2);
    for (int i = 0; i < 230; ++i) {
        graph.SetNextValue(50 + static_cast<int>(40 * std::sin(i / 8.0)), 20 + (i * 7) % 30);
    }
    const QImage shot = testsupport::SaveScreenshot(graph, "scroll_graph");

    // Both traces run across the chart, each in its own colour and band: the
    // first swings through most of the height, the second stays in the lower half.
    const int chart = 104 - 4;
    const QRect area(0, 0, 240 - 5, chart);
    auto is = [](QRgb rgb) { return [rgb](const QColor& c) { return c.rgb() == rgb; }; };
    const QRect first = testsupport::BoundsOf(shot, area, is(kRed));
    const QRect second = testsupport::BoundsOf(shot, area, is(kBlue));
    EXPECT_GT(first.width(), 200);
    EXPECT_GT(first.height(), chart * 7 / 10);
    EXPECT_GT(second.width(), 200);
    EXPECT_GE(second.top(), chart / 2 - 1);
    EXPECT_LT(second.height(), chart / 2);
    // The grid is drawn, and the ground stays the back colour.
    EXPECT_GT(testsupport::CountPixels(shot, area, is(kGreen)), 100);
    EXPECT_GT(testsupport::CountPixels(shot, area, is(kBlack)), area.width() * area.height() / 2);
}

}  // namespace
