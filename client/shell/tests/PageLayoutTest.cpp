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

TEST(PageLayoutTest, ArrangePageCases)
{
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
        input.storedHeight = c.stored;
        const auto result = orvane::ArrangePage(input);
        EXPECT_EQ(result.pageHeight, c.pageHeight) << c.name;
        EXPECT_EQ(result.storedHeight, c.storedAfter) << c.name;
        if (c.hasDetail) {
            EXPECT_EQ(result.detailHeight, c.detailHeight) << c.name;
            EXPECT_EQ(result.detailTop, 600 + c.pageHeight) << c.name;
            EXPECT_EQ(result.maxDetailPixels, c.maxPixels) << c.name;
        }
    }
}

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
        frame_ = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(frame_.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        pane_ = new QWidget(frame_.get());
        pane_->setProperty("Align", MDISplit::AlignLeft);
        pane_->setFixedWidth(247);
        document_ = new QWidget(frame_.get());
        document_->setObjectName(QStringLiteral("MDIClient"));
        row->addWidget(pane_);
        row->addWidget(document_, 1);
        frame_->resize(640, 400);
        frame_->show();
        split_.SetMinSize(128);
        split_.SetMaxSize(300);
        split_.Attach(pane_);
    }

    void Mouse(QEvent::Type type, int x, Qt::MouseButtons buttons)
    {
        const QPointF local(x - pane_->x(), 20);
        QMouseEvent event(type, local, pane_->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(pane_, &event);
    }
    void Resized(int frameWidth)
    {
        frame_->resize(frameWidth, 400);
        frame_->layout()->activate();
    }

    std::unique_ptr<QWidget> frame_;
    QWidget* pane_ = nullptr;
    QWidget* document_ = nullptr;
    MDISplit split_;
};

TEST_F(SplitterTest, ExtentStaysWithinLimitsAndLeavesTheDocumentRoom)
{
    EXPECT_EQ(split_.LimitExtent(100), 128);
    EXPECT_EQ(split_.LimitExtent(128), 128);
    EXPECT_EQ(split_.LimitExtent(200), 200);
    EXPECT_EQ(split_.LimitExtent(300), 300);
    EXPECT_EQ(split_.LimitExtent(301), 300);
    // A frame 260 wide: the document area has 13 pixels.
    Resized(260);
    ASSERT_EQ(document_->width(), 13);
    EXPECT_EQ(split_.LimitExtent(256), 256);  // 4 pixels left
    EXPECT_EQ(split_.LimitExtent(257), 247);  // 3 left: the edge stays
    EXPECT_EQ(split_.LimitExtent(300), 247);
}

TEST_F(SplitterTest, StripAlongTheInnerEdgeOnly)
{
    EXPECT_EQ(split_.HitTest(QPoint(246, 10)), MDISplit::HitRight);
    EXPECT_EQ(split_.HitTest(QPoint(243, 10)), MDISplit::HitRight);
    EXPECT_EQ(split_.HitTest(QPoint(242, 10)), MDISplit::HitNone);
    EXPECT_EQ(split_.HitTest(QPoint(0, 10)), MDISplit::HitNone);
    Mouse(QEvent::MouseMove, 245, Qt::NoButton);
    EXPECT_EQ(pane_->cursor().shape(), Qt::SizeHorCursor);
    Mouse(QEvent::MouseMove, 100, Qt::NoButton);
    EXPECT_EQ(pane_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SplitterTest, LiveDragStopsAtTheLimits)
{
    Mouse(QEvent::MouseButtonPress, 245, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 245 + 40, Qt::LeftButton);
    EXPECT_EQ(pane_->width(), 287);
    Mouse(QEvent::MouseMove, 245 + 200, Qt::LeftButton);
    EXPECT_EQ(pane_->width(), 300);
    Mouse(QEvent::MouseMove, 245 - 200, Qt::LeftButton);
    EXPECT_EQ(pane_->width(), 128);
    Mouse(QEvent::MouseButtonRelease, 245 - 200, Qt::NoButton);
    // After the release moves do not drag.
    Mouse(QEvent::MouseMove, 245, Qt::NoButton);
    EXPECT_EQ(pane_->width(), 128);
}

TEST_F(SplitterTest, OutlineDragMovesABarAndThePaneFollowsOnRelease)
{
    split_.SetFullDrag(false);
    ASSERT_EQ(split_.Pane(), pane_);
    Mouse(QEvent::MouseButtonPress, 245, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 245 + 30, Qt::LeftButton);
    EXPECT_EQ(pane_->width(), 247);
    auto* bar = frame_->findChild<QRubberBand*>(QStringLiteral("MDISplitBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().right(), 276);
    Mouse(QEvent::MouseButtonRelease, 245 + 30, Qt::NoButton);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(pane_->width(), 277);
}

}  // namespace
