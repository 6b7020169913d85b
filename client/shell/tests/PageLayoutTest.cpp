// The split of the document area between a page and its detail form, and the
// pane splitter's limits, apart from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include <memory>

#include "orvane/shell/MDISplit.h"
#include "orvane/shell/PageLayout.h"
#include "orvane/shell/Twips.h"

namespace {

// Checks the arithmetic that divides the room below the bar between a page and its detail form,
// and the limits and mouse handling of the pane splitter. The layout tests call ArrangePage and
// RoundHalfEven with plain numbers and need no widgets. The splitter tests build a small frame
// with a docked pane, send mouse events straight to the pane and read back its width. Layout
// heights are in twips at 15 to the pixel, while the splitter works in pixels.
TEST(PageLayoutTest, ArrangePageCases)
{
    // The bar takes 600 of the 6000, leaving 5400. The default detail height of 1782 is 33 percent
    // of that, and the page gets 5400 - 1782 = 3618. Keeping 100 pixels, or 1500 twips, for the
    // page caps the detail form at 3900, which is 260 pixels. With a client height of 1200 the
    // same sum gives 600 - 1500 = -900, or -60 pixels, and is not raised to 0.
    struct Case {
        const char* name;
        double clientHeight;
        bool hasDetail;
        qint32 stored;
        double pageHeight;
        double detailHeight;
        qint32 storedAfter;
        qint32 maxPixels;
    } const cases[] = {
        {"no stored height: a third of 5400 twips, rounded", 6000, true, -1, 3618, 1782, 1782, 260},
        {"stored height kept", 6000, true, 2000, 3400, 2000, 2000, 260},
        {"page form keeps 100 pixels: the stored height is cut", 6000, true, 4500, 1500, 3900, 3900, 260},
        {"exactly 100 pixels left is enough", 6000, true, 3900, 1500, 3900, 3900, 260},
        {"a room smaller than 100 pixels leaves a stored height below 0", 1200, true, -1, 1500, -900, -900, -60},
        {"no detail form: the page takes the room", 6000, false, 1234, 5400, 0, 1234, 0},
    };
    for (const Case& c : cases) {
        orvane::PageLayoutInput input;
        input.clientHeight = c.clientHeight;
        input.barHeight = 600;
        input.twipsPerPixel = 15;
        input.hasDetail = c.hasDetail;
        // A value of -1 stands for no height stored yet. The height actually used comes back in
        // storedHeight, so a cut height replaces the one passed in.
        input.storedHeight = c.stored;
        const auto result = orvane::ArrangePage(input);
        EXPECT_EQ(result.pageHeight, c.pageHeight) << c.name;
        EXPECT_EQ(result.storedHeight, c.storedAfter) << c.name;
        // Without a detail form only the page height and the stored height are checked; the stored
        // 1234 must come through unchanged.
        if (c.hasDetail) {
            EXPECT_EQ(result.detailHeight, c.detailHeight) << c.name;
            EXPECT_EQ(result.detailTop, 600 + c.pageHeight) << c.name;
            EXPECT_EQ(result.maxDetailPixels, c.maxPixels) << c.name;
        }
    }
}

// A value exactly halfway goes to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4.
// Anything past halfway, like 2.51, rounds to the nearest number as usual.
TEST(PageLayoutTest, RoundingGoesToTheEvenNumber)
{
    EXPECT_EQ(orvane::RoundHalfEven(2.5), 2);
    EXPECT_EQ(orvane::RoundHalfEven(3.5), 4);
    EXPECT_EQ(orvane::RoundHalfEven(-2.5), -2);
    EXPECT_EQ(orvane::RoundHalfEven(2.51), 3);
}

// A frame with a pane docked on the left and its document area beside it.
class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Frame = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(m_Frame.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_Pane = new QWidget(m_Frame.get());
        m_Pane->setProperty("Align", MDISplit::AlignLeft);
        m_Pane->setFixedWidth(247);
        m_Document = new QWidget(m_Frame.get());
        m_Document->setObjectName(QStringLiteral("MDIClient"));
        row->addWidget(m_Pane);
        // The stretch factor gives the document area whatever the fixed-width pane leaves: 640 -
        // 247 = 393 pixels at first.
        row->addWidget(m_Document, 1);
        m_Frame->resize(640, 400);
        m_Frame->show();
        m_Split.SetMinSize(128);
        m_Split.SetMaxSize(300);
        m_Split.Attach(m_Pane);
    }

    // Takes x in frame coordinates and converts it to the pane's own, so a test can name positions
    // beyond the pane's edge. A move reports no button of its own, and the buttons argument says
    // which are held. The event is delivered before the call returns.
    void Mouse(QEvent::Type type, int x, Qt::MouseButtons buttons)
    {
        const QPointF local(x - m_Pane->x(), 20);
        QMouseEvent event(type, local, m_Pane->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(m_Pane, &event);
    }
    void Resized(int frameWidth)
    {
        m_Frame->resize(frameWidth, 400);
        // Runs the layout at once; otherwise the widths would stay old until the event loop
        // delivered the layout request.
        m_Frame->layout()->activate();
    }

    std::unique_ptr<QWidget> m_Frame;
    // The frame owns both child widgets and deletes them, so these are plain pointers.
    QWidget* m_Pane = nullptr;
    QWidget* m_Document = nullptr;
    MDISplit m_Split;
};

// The extent is first held between 128 and 300. If the result would leave the document area fewer
// than 4 pixels, the pane's present width comes back, not the largest width that fits: in the
// narrow frame 256 is accepted, but 257 and 300 both give 247.
TEST_F(SplitterTest, ExtentStaysWithinLimitsAndLeavesTheDocumentRoom)
{
    EXPECT_EQ(m_Split.LimitExtent(100), 128);
    EXPECT_EQ(m_Split.LimitExtent(128), 128);
    EXPECT_EQ(m_Split.LimitExtent(200), 200);
    EXPECT_EQ(m_Split.LimitExtent(300), 300);
    EXPECT_EQ(m_Split.LimitExtent(301), 300);
    // A frame 260 wide: the document area has 13 pixels.
    Resized(260);
    ASSERT_EQ(m_Document->width(), 13);
    EXPECT_EQ(m_Split.LimitExtent(256), 256);  // 4 pixels left
    EXPECT_EQ(m_Split.LimitExtent(257), 247);  // 3 left: the edge stays
    EXPECT_EQ(m_Split.LimitExtent(300), 247);
}

// The sensitive strip is the last 4 pixels of the 247 wide pane, x from 243 to 246, on the side
// facing the document area.
TEST_F(SplitterTest, StripAlongTheInnerEdgeOnly)
{
    EXPECT_EQ(m_Split.HitTest(QPoint(246, 10)), MDISplit::HitRight);
    EXPECT_EQ(m_Split.HitTest(QPoint(243, 10)), MDISplit::HitRight);
    EXPECT_EQ(m_Split.HitTest(QPoint(242, 10)), MDISplit::HitNone);
    EXPECT_EQ(m_Split.HitTest(QPoint(0, 10)), MDISplit::HitNone);
    Mouse(QEvent::MouseMove, 245, Qt::NoButton);
    EXPECT_EQ(m_Pane->cursor().shape(), Qt::SizeHorCursor);
    Mouse(QEvent::MouseMove, 100, Qt::NoButton);
    EXPECT_EQ(m_Pane->cursor().shape(), Qt::ArrowCursor);
}

// The new width is the width at the press plus the distance from the press point: 247 + 40 = 287,
// then 447 held to 300, then 47 held to 128.
TEST_F(SplitterTest, LiveDragStopsAtTheLimits)
{
    Mouse(QEvent::MouseButtonPress, 245, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 245 + 40, Qt::LeftButton);
    EXPECT_EQ(m_Pane->width(), 287);
    Mouse(QEvent::MouseMove, 245 + 200, Qt::LeftButton);
    EXPECT_EQ(m_Pane->width(), 300);
    Mouse(QEvent::MouseMove, 245 - 200, Qt::LeftButton);
    EXPECT_EQ(m_Pane->width(), 128);
    Mouse(QEvent::MouseButtonRelease, 245 - 200, Qt::NoButton);
    // After the release moves do not drag.
    Mouse(QEvent::MouseMove, 245, Qt::NoButton);
    EXPECT_EQ(m_Pane->width(), 128);
}

// With full drag off, moves leave the pane at 247 and only shift the bar. Moving by 30 gives a
// future width of 277, whose last pixel column is 276, where the bar's right edge lies.
TEST_F(SplitterTest, OutlineDragMovesABarAndThePaneFollowsOnRelease)
{
    m_Split.SetFullDrag(false);
    ASSERT_EQ(m_Split.Pane(), m_Pane);
    Mouse(QEvent::MouseButtonPress, 245, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 245 + 30, Qt::LeftButton);
    EXPECT_EQ(m_Pane->width(), 247);
    auto* bar = m_Frame->findChild<QRubberBand*>(QStringLiteral("MDISplitBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().right(), 276);
    Mouse(QEvent::MouseButtonRelease, 245 + 30, Qt::NoButton);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(m_Pane->width(), 277);
}

}  // namespace
