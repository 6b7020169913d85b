/*
 * Feeds sequences of changed and copied reports to a ChangeTracker and a ClippedChangeSink and
 * compares the results as text. The tracker boils its reports down to one changed region and one
 * pending copy with a delta, which is then read through GetUpdateInfo or handed to a sink by a
 * flush. The recording sink turns each call into a string, so the order of calls is checked
 * together with their content. A copied region is the destination throughout; its source lies the
 * delta back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "glimra/capture/ChangeTracker.h"
#include "glimra/capture/ClippedChangeSink.h"

namespace glimra {

using ::testing::ElementsAre;

namespace {

struct RecordingSink : ChangeSink {
    void AddChanged(const Region& region) override { calls.push_back("changed " + Describe(region)); }
    void AddCopied(const Region& region, const Point& delta) override
    {
        calls.push_back("copied " + Describe(region) + " by " + std::to_string(delta.x) + "," + std::to_string(delta.y));
    }
    std::vector<std::string> calls;
};

// The delta is printed even when nothing is copied, so the tests also pin down that it outlives
// the copy it belonged to.
std::string State(const ChangeTracker& t)
{
    return "changed [" + Describe(t.Changed()) + "] copied [" + Describe(t.Copied()) + "] by " +
           std::to_string(t.Delta().x) + "," + std::to_string(t.Delta().y);
}

struct Report {
    bool copy;  // false: AddChanged
    Rect rect;
    // Left unused for changed pixels, whose cases pass a default point.
    Point delta;
};

}  // namespace

TEST(ChangeTracker, MergesReportsIntoOneChangedRegionAndOnePendingCopy)
{
    // Of two unrelated copies the larger area wins, and the newer one on a tie: 100 pixels against
    // a pending 400 become changed, 100 against 100 replace it.
    struct Case {
        const char* what;
        bool copyEnabled;
        std::vector<Report> reports;
        const char* state;
    };
    // In the window dragged twice, the second copy to (15,5,25,15) by (5,5) has its source at
    // (10,0,20,10), just where the pending copy landed. The deltas add up to (15,5), and what the
    // new destination leaves of the old one, (10,0,20,5) and (10,5,15,10), becomes changed.
    const Case cases[] = {
        {"copies off: a copy is changed pixels", false, {{true, Rect(0, 0, 10, 10), Point(5, 0)}},
         "changed [(0,0,10,10)] copied [] by 0,0"},
        {"empty copy changes nothing", true, {{true, Rect(3, 3, 3, 9), Point(5, 0)}}, "changed [] copied [] by 0,0"},
        {"first copy becomes the pending copy", true, {{true, Rect(10, 0, 20, 10), Point(10, 0)}},
         "changed [] copied [(10,0,20,10)] by 10,0"},
        {"smaller unrelated copy is given up as changed", true,
         {{true, Rect(100, 0, 120, 20), Point(0, 50)}, {true, Rect(0, 0, 10, 10), Point(3, 3)}},
         "changed [(0,0,10,10)] copied [(100,0,120,20)] by 0,50"},
        {"equal unrelated copy replaces the pending one", true,
         {{true, Rect(100, 0, 110, 10), Point(0, 50)}, {true, Rect(0, 0, 10, 10), Point(3, 3)}},
         "changed [(100,0,110,10)] copied [(0,0,10,10)] by 3,3"},
        {"larger copy replaces it, and takes changed sources along", true,
         {{false, Rect(0, 0, 4, 4), Point()}, {true, Rect(100, 0, 102, 2), Point(0, 50)}, {true, Rect(10, 0, 30, 20), Point(10, 0)}},
         "changed [(0,0,4,2) (10,0,14,2) (100,0,102,2) (0,2,4,4) (10,2,14,4)] copied [(10,0,30,20)] by 10,0"},
        {"a window dragged twice is one copy by the summed delta", true,
         {{true, Rect(10, 0, 20, 10), Point(10, 0)}, {true, Rect(15, 5, 25, 15), Point(5, 5)}},
         "changed [(10,0,20,5) (10,5,15,10)] copied [(15,5,25,15)] by 15,5"},
        {"changed pixels inside a composed copy move with it", true,
         {{true, Rect(10, 0, 20, 10), Point(10, 0)}, {false, Rect(10, 0, 12, 2), Point()}, {true, Rect(20, 0, 30, 10), Point(10, 0)}},
         "changed [(10,0,22,2) (10,2,20,10)] copied [(20,0,30,10)] by 20,0"},
    };
    for (const Case& c : cases) {
        // A fresh tracker for each case, since reports accumulate.
        ChangeTracker tracker(c.copyEnabled);
        for (const Report& r : c.reports) {
            if (r.copy) tracker.AddCopied(Region(r.rect), r.delta);
            else tracker.AddChanged(Region(r.rect));
        }
        EXPECT_EQ(State(tracker), c.state) << c.what;
    }
}

TEST(ChangeTracker, SwitchingCopiesOffTurnsThePendingCopyIntoChangedPixels)
{
    ChangeTracker tracker(true);
    tracker.AddCopied(Region(Rect(0, 0, 8, 8)), Point(1, 1));
    tracker.EnableCopy(false);
    EXPECT_EQ(State(tracker), "changed [(0,0,8,8)] copied [] by 1,1");
    tracker.AddCopied(Region(Rect(20, 20, 21, 21)), Point(1, 1));
    EXPECT_EQ(State(tracker), "changed [(0,0,8,8) (20,20,21,21)] copied [] by 1,1");
}

TEST(ChangeTracker, UpdateInfoNeverReportsACopiedAreaThatIsAlsoChanged)
{
    ChangeTracker tracker(true);
    tracker.AddCopied(Region(Rect(0, 0, 20, 20)), Point(0, 5));
    tracker.AddChanged(Region(Rect(10, 0, 30, 10)));
    UpdateInfo info;
    tracker.GetUpdateInfo(info, Region(Rect(0, 0, 25, 100)));
    EXPECT_EQ(Describe(info.changed), "(10,0,25,10)");
    EXPECT_EQ(Describe(info.copied), "(0,0,10,10) (0,10,20,20)");
    EXPECT_EQ(info.delta, Point(0, 5));
    // The query cuts the changed area out of the tracker's own pending copy too, whereas the limit
    // at x = 25 applies only to the returned info.
    EXPECT_EQ(Describe(tracker.Copied()), "(0,0,10,10) (0,10,20,20)");
    EXPECT_EQ(Describe(tracker.Changed()), "(10,0,30,10)");
}

TEST(ChangeTracker, FlushingHandsTheCopyFirstAndSkipsEmptyRegions)
{
    ChangeTracker tracker(true);
    RecordingSink sink;
    tracker.FlushTo(sink);
    EXPECT_TRUE(sink.calls.empty());

    tracker.AddChanged(Region(Rect(0, 0, 4, 4)));
    tracker.AddCopied(Region(Rect(10, 10, 20, 20)), Point(-2, 0));
    tracker.FlushTo(sink);
    // The copy goes first although it was added last: a receiver has to move its old pixels before
    // new ones are painted over them.
    EXPECT_THAT(sink.calls, ElementsAre("copied (10,10,20,20) by -2,0", "changed (0,0,4,4)"));
    EXPECT_FALSE(tracker.IsEmpty());

    sink.calls.clear();
    // Unlike FlushTo, this removes what it hands over, so only the part of the copy right of x =
    // 15 is left for the next flush.
    tracker.FlushWithin(sink, Region(Rect(0, 0, 15, 100)));
    EXPECT_THAT(sink.calls, ElementsAre("copied (10,10,15,20) by -2,0", "changed (0,0,4,4)"));
    EXPECT_EQ(State(tracker), "changed [] copied [(15,10,20,20)] by -2,0");

    sink.calls.clear();
    tracker.FlushWithin(sink, Region(Rect(-1000, -1000, 1000, 1000)));
    EXPECT_THAT(sink.calls, ElementsAre("copied (15,10,20,20) by -2,0"));
    EXPECT_TRUE(tracker.IsEmpty());

    tracker.AddChanged(Region(Rect(0, 0, 4, 4)));
    tracker.Subtract(Region(Rect(0, 0, 2, 4)));
    EXPECT_EQ(State(tracker), "changed [(2,0,4,4)] copied [] by -2,0");
    tracker.Clear();
    EXPECT_TRUE(tracker.IsEmpty());
}

TEST(ClippedChangeSink, ForwardsOnlyWhatLiesInsideTheClip)
{
    RecordingSink target;
    ClippedChangeSink clipped(target);
    clipped.AddChanged(Region(Rect(0, 0, 10, 10)));
    clipped.AddCopied(Region(Rect(0, 0, 10, 10)), Point(1, 0));
    // Before a clip is set nothing lies inside it. The changed report is still passed on, with an
    // empty region, but the copy is not.
    EXPECT_THAT(target.calls, ElementsAre("changed "));

    target.calls.clear();
    clipped.SetClip(Region(Rect(0, 0, 100, 100)));
    clipped.AddCopied(Region(Rect(0, 0, 20, 10)), Point(5, 0));
    // The source of columns 0 to 5 would be at -5 to 0, outside the clip, so they are sent as
    // changed pixels and only the rest as a copy.
    EXPECT_THAT(target.calls, ElementsAre("copied (5,0,20,10) by 5,0", "changed (0,0,5,10)"));

    target.calls.clear();
    clipped.AddCopied(Region(Rect(90, 90, 110, 110)), Point(-50, -50));
    // The source begins at (140,140), wholly outside the clip, so no copy remains, just the
    // visible part of the destination.
    EXPECT_THAT(target.calls, ElementsAre("changed (90,90,100,100)"));
}

}  // namespace glimra
