// The slider's range rules, its trackbar and its Scroll event.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <limits>

#include "testsupport/ScreenshotSupport.h"
#include "zarno/ui/PropertyBag.h"
#include "orvane/controls/cSlider.h"

namespace {

// Where the style draws the trackbar's handle for its present position.
QRect HandleRect(const QSlider& trackbar) {
    QStyleOptionSlider option;
    option.initFrom(&trackbar);
    option.orientation = trackbar.orientation();
    option.minimum = trackbar.minimum();
    option.maximum = trackbar.maximum();
    option.sliderPosition = trackbar.sliderPosition();
    option.sliderValue = trackbar.value();
    option.tickPosition = trackbar.tickPosition();
    option.tickInterval = trackbar.tickInterval();
    return trackbar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &trackbar);
}

std::pair<int, int> TrackbarRange(const cSlider& slider) {
    return {slider.Trackbar()->minimum(), slider.Trackbar()->maximum()};
}

TEST(cSlider, MinAndMaxKeepEachOtherInOrder) {
    const struct {
        const char* name;
        int min;  // applied first when set
        int max;
        bool minFirst;
        int expectedMin;
        int expectedMax;
    } cases[] = {
        {"MaxBelowMin", 50, 10, true, 9, 10},
        {"MinAboveMax", 200, 10, false, 200, 201},
        {"ZeroToThirtyOne", 0, 31, true, 0, 31},
        {"MinAtTheTop", std::numeric_limits<int>::max(), 5, false, std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max()},
        {"MaxAtTheBottom", 5, std::numeric_limits<int>::min(), true, std::numeric_limits<int>::min(),
         std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        cSlider slider;
        slider.InitProperties();
        if (c.minFirst) {
            slider.SetMin(c.min);
            slider.SetMax(c.max);
        } else {
            slider.SetMax(c.max);
            slider.SetMin(c.min);
        }
        EXPECT_EQ(slider.Min(), c.expectedMin) << c.name;
        EXPECT_EQ(slider.Max(), c.expectedMax) << c.name;
        EXPECT_EQ(TrackbarRange(slider), std::make_pair(c.expectedMin, c.expectedMax)) << c.name;
    }
}

TEST(cSlider, SetRangeMovesOnlyTheTrackbar) {
    cSlider slider;
    slider.InitProperties();
    slider.SetRange(10, 20);
    EXPECT_EQ(slider.Min(), 1);
    EXPECT_EQ(slider.Max(), 100);
    EXPECT_EQ(TrackbarRange(slider), std::make_pair(10, 20));
    // Setting Min or Max to its present value sends nothing to the trackbar.
    slider.SetMin(1);
    slider.SetMax(100);
    EXPECT_EQ(TrackbarRange(slider), std::make_pair(10, 20));
}

TEST(cSlider, ValueIsTheTrackbarPosition) {
    cSlider slider;
    slider.SetValue(500);
    EXPECT_EQ(slider.Value(), 500);  // no trackbar yet: the stored value
    slider.InitProperties();
    slider.SetValue(500);
    EXPECT_EQ(slider.Value(), 100);  // the trackbar keeps its position in range
    slider.SetValue(-3);
    EXPECT_EQ(slider.Value(), 1);
}

TEST(cSlider, TickFrequencyBelowOneIsIgnored) {
    cSlider slider;
    slider.InitProperties();
    EXPECT_EQ(slider.Trackbar()->tickInterval(), 5);
    slider.SetTickFrequency(0);
    slider.SetTickFrequency(-2);
    EXPECT_EQ(slider.TickFrequency(), 5);
    slider.SetTickFrequency(1);
    EXPECT_EQ(slider.Trackbar()->tickInterval(), 1);
}

TEST(cSlider, LayoutOfTheVolumeSliders) {
    PropertyBag layout;
    layout.Write("Orientation", 1);
    layout.Write("Min", 0);
    layout.Write("Max", 31);
    layout.Write("Value", 0);
    layout.Write("TickFrequency", 1);
    layout.Write("BackColor", 0xFFFFFF);
    cSlider slider;
    slider.ReadProperties(layout);
    EXPECT_EQ(slider.Trackbar()->orientation(), Qt::Vertical);
    EXPECT_EQ(TrackbarRange(slider), std::make_pair(0, 31));
    EXPECT_EQ(slider.palette().color(QPalette::Window), QColor(255, 255, 255));

    // The orientation counts only when the trackbar is made, which is once.
    QSlider* trackbar = slider.Trackbar();
    layout.Write("Orientation", 0);
    slider.ReadProperties(layout);
    EXPECT_EQ(slider.Trackbar(), trackbar);
    EXPECT_EQ(trackbar->orientation(), Qt::Vertical);

    slider.SetValue(17);
    PropertyBag written;
    slider.WriteProperties(written);
    EXPECT_EQ(written.Names(), (QStringList{"Orientation", "Min", "Max", "Value", "TickFrequency", "BackColor"}));
    EXPECT_EQ(written.ReadInt("Value", -1), 17);
    EXPECT_EQ(written.ReadInt("Orientation", -1), 0);
}

TEST(cSlider, UserActionsRaiseScroll) {
    cSlider slider;
    slider.InitProperties();
    slider.SetMin(0);
    slider.SetMax(31);
    slider.SetTickFrequency(1);
    slider.resize(200, 40);
    slider.show();
    QSignalSpy scrolls(&slider, &cSlider::Scroll);

    slider.SetValue(3);  // a program's change is no scroll
    EXPECT_EQ(scrolls.count(), 0);

    slider.Trackbar()->setFocus();
    QTest::keyClick(slider.Trackbar(), Qt::Key_Right);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().at(0).toInt(), 4);
    QTest::keyClick(slider.Trackbar(), Qt::Key_End);
    EXPECT_EQ(scrolls.takeFirst().at(0).toInt(), 31);

    // A drag of the handle: many events, the last with the final position.
    QSlider* trackbar = slider.Trackbar();
    const QPoint handle = HandleRect(*trackbar).center();
    QTest::mousePress(trackbar, Qt::LeftButton, Qt::NoModifier, handle);
    for (int x = handle.x(); x > 0; x -= 10) {
        QTest::mouseMove(trackbar, QPoint(x, handle.y()));
    }
    QTest::mouseMove(trackbar, QPoint(0, handle.y()));
    QTest::mouseRelease(trackbar, Qt::LeftButton, Qt::NoModifier, QPoint(0, handle.y()));
    EXPECT_GT(scrolls.count(), 5);
    EXPECT_EQ(scrolls.last().at(0).toInt(), 0);
    EXPECT_EQ(slider.Value(), 0);

    slider.SetValue(12);
    const QImage at12 = testsupport::SaveScreenshot(slider, "slider");
    const QRect handle12 = HandleRect(*trackbar);

    // The handle is drawn where the value puts it: moved to the start, it leaves
    // its place at 12 and shows at the start.
    slider.SetValue(0);
    const QImage at0 = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect handle0 = HandleRect(*trackbar);
    ASSERT_FALSE(handle0.intersects(handle12));
    EXPECT_NE(at12.copy(handle12), at0.copy(handle12));
    EXPECT_NE(at12.copy(handle0), at0.copy(handle0));
    // The tick marks below the groove: one per step, so the strip under the
    // handle is far from one flat colour.
    const QRect ticks(0, handle12.bottom() + 1, at12.width(), at12.height() - handle12.bottom() - 1);
    ASSERT_GT(ticks.height(), 0);
    const QRgb ground = at12.pixel(ticks.left(), ticks.bottom());
    int marked = 0;
    for (int x = ticks.left(); x <= ticks.right(); ++x) {
        const QRect column(x, ticks.top(), 1, ticks.height());
        marked += testsupport::CountPixels(at12, column, [&](const QColor& c) { return c.rgb() != ground; }) > 0;
    }
    EXPECT_GE(marked, 31);
}

}  // namespace
