// The size limiter's setter rules and their effect on the window.
#include <gtest/gtest.h>

#include <QWidget>

#include "orvane/shell/clsControlSize.h"

namespace {

// Lets a table row name a setter, which Set below then calls.
enum class Limit { MinWidth, MaxWidth, MinHeight, MaxHeight };

void Set(clsControlSize& size, Limit limit, int value)
{
    switch (limit) {
        case Limit::MinWidth: size.SetMinWidth(value); break;
        case Limit::MaxWidth: size.SetMaxWidth(value); break;
        case Limit::MinHeight: size.SetMinHeight(value); break;
        case Limit::MaxHeight: size.SetMaxHeight(value); break;
    }
}

TEST(ControlSizeTest, SettersKeepEveryLimitPositiveAndTheMinimumBelowTheMaximum)
{
    // Each case applies its steps in order to a new limiter, then checks all four limits, so a
    // setter that disturbs another limit shows up. Order counts: with the maximum raised to 1920
    // first, a minimum of 640 is taken; after a maximum of 500 it is not below it and is ignored,
    // leaving 0. Equal values are refused as well, such as a minimum of 1000 against the default
    // maximum of 1000.
    struct Step {
        Limit limit;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int minWidth, maxWidth, minHeight, maxHeight;
    } const cases[] = {
        {"defaults", {}, 0, 1000, 0, 1000},
        {"main window order: maximum first",
         {{Limit::MaxWidth, 1920}, {Limit::MinWidth, 640}, {Limit::MaxHeight, 1080}, {Limit::MinHeight, 480}},
         640, 1920, 480, 1080},
        {"a minimum of 0 or below is ignored", {{Limit::MinWidth, 0}, {Limit::MinHeight, -5}}, 0, 1000, 0, 1000},
        {"a minimum not below the maximum is ignored", {{Limit::MinWidth, 1000}, {Limit::MinHeight, 1200}}, 0, 1000, 0, 1000},
        {"a maximum below the minimum is ignored",
         {{Limit::MinWidth, 300}, {Limit::MaxWidth, 300}, {Limit::MaxWidth, 200}}, 300, 1000, 0, 1000},
        {"a maximum of 0 or below is ignored", {{Limit::MaxWidth, 0}, {Limit::MaxHeight, -1}}, 0, 1000, 0, 1000},
        {"maximum 500 then minimum 640: the minimum stays 0", {{Limit::MaxWidth, 500}, {Limit::MinWidth, 640}}, 0, 500, 0, 1000},
        {"a maximum just above the minimum is taken", {{Limit::MinHeight, 99}, {Limit::MaxHeight, 100}}, 0, 1000, 99, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clsControlSize size;
        for (const auto& step : c.steps) {
            Set(size, step.limit, step.value);
        }
        EXPECT_EQ(size.MinWidth(), c.minWidth);
        EXPECT_EQ(size.MaxWidth(), c.maxWidth);
        EXPECT_EQ(size.MinHeight(), c.minHeight);
        EXPECT_EQ(size.MaxHeight(), c.maxHeight);
    }
}

TEST(ControlSizeTest, TheLimitsBoundTheAttachedWindowUntilItIsDetached)
{
    QWidget window;
    // A minimum of the window's own, to be recognised when the limiter gives it back.
    window.setMinimumSize(10, 20);
    clsControlSize size;
    size.Attach(&window);
    size.SetMaxWidth(800);
    size.SetMinWidth(640);
    size.SetMinHeight(480);
    EXPECT_EQ(window.minimumSize(), QSize(640, 480));
    // The height maximum was not set, so the limiter's default of 1000 applies.
    EXPECT_EQ(window.maximumSize(), QSize(800, 1000));

    window.resize(600, 1200);
    // Both directions at once: 600 is raised to 640 and 1200 cut to 1000.
    EXPECT_EQ(window.size(), QSize(640, 1000));

    // Attaching elsewhere first gives the old window its own limits back.
    QWidget other;
    size.Attach(&other);
    EXPECT_EQ(window.minimumSize(), QSize(10, 20));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The limits belong to the limiter and move with it to the next window.
    EXPECT_EQ(other.minimumSize(), QSize(640, 480));

    size.Detach();
    EXPECT_EQ(size.Window(), nullptr);
    EXPECT_EQ(other.minimumSize(), QSize(0, 0));
}

TEST(ControlSizeTest, AWindowThatGoesFirstLeavesTheLimiterDetached)
{
    clsControlSize size;
    {
        QWidget window;
        size.Attach(&window);
    }
    // The limiter must notice the window's destruction by itself; the two calls after this would
    // otherwise reach a window that no longer exists.
    EXPECT_EQ(size.Window(), nullptr);
    size.SetMaxWidth(900);
    size.Detach();
}

}  // namespace
