/*
 * Checks that ComparingChangeTracker narrows reported areas down to the blocks whose pixels really
 * differ from the copy it keeps. The tracker is built over an unaltered LiveFrame, since the
 * content at that moment is what the first comparison is held against. A test then alters the
 * frame, reports areas through AddChanged or AddCopied, and calls Compare before it reads Changed
 * and Copied. The last test runs the tracker beside a plain pixel loop that has a kept copy of its
 * own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "TestHelpers.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/server/ComparingChangeTracker.h"

namespace glimra {

namespace {

const PixelFormat kFormat32(32, 24, false, true, 255, 255, 255, 16, 8, 0);

// A 32-bit frame whose every pixel differs from its neighbours.
struct LiveFrame {
    // Pixel (20, 40) holds 40 * 1000 + 20 = 40020. Values stay unique while the width is at most
    // 1000, so moved content cannot pass for what was there before.
    explicit LiveFrame(int width, int height) : frame(kFormat32, width, height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, uint32_t(y * 1000 + x));
    }
    void Set(int x, int y, uint32_t pixel) { frame.FillRect(Rect(x, y, x + 1, y + 1), pixel); }
    OwnedPixelFrame frame;
};

}  // namespace

TEST(ComparingChangeTracker, KeepsOnlyTheSixteenBySixteenBlocksThatDiffer)
{
    struct Case {
        const char* what;
        std::vector<Point> changedPixels;
        Rect reported;
        const char* changed;
    };
    // Blocks count from the corner of the reported area. Pixel (20, 40) in an area starting at (0,
    // 0) falls in column 20 / 16 = 1 and row 40 / 16 = 2, hence (16,32,32,48). In an area starting
    // at (10, 35) it lies only 10 and 5 pixels in, hence the first block, (10,35,26,51).
    const Case cases[] = {
        {"one pixel in a reported 100 x 100 area", {Point(20, 40)}, Rect(0, 0, 100, 100), "(16,32,32,48)"},
        {"nothing differs", {}, Rect(0, 0, 100, 100), ""},
        {"a pixel outside the reported area", {Point(90, 90)}, Rect(0, 0, 50, 50), ""},
        {"blocks count from the reported rectangle's corner", {Point(20, 40)}, Rect(10, 35, 60, 60), "(10,35,26,51)"},
        {"right and bottom edge blocks of a 100 x 90 frame", {Point(99, 89), Point(0, 89)}, Rect(0, 0, 100, 90),
         "(0,80,16,90) (96,80,100,90)"},
        {"two pixels in one block", {Point(1, 1), Point(14, 15)}, Rect(0, 0, 100, 90), "(0,0,16,16)"},
        {"a report reaching past the frame is clipped to it", {Point(95, 85)}, Rect(90, 80, 300, 300), "(90,80,100,90)"},
    };
    for (const Case& c : cases) {
        LiveFrame live(100, 90);
        ComparingChangeTracker tracker(live.frame);
        // The pattern's largest value is 89 * 1000 + 99, so 0xffffffff differs from the kept copy
        // at whichever pixel it is set.
        for (const Point& p : c.changedPixels) live.Set(p.x, p.y, 0xffffffff);
        tracker.AddChanged(Region(c.reported));
        tracker.Compare();
        EXPECT_EQ(Describe(tracker.Changed()), c.changed) << c.what;

        // The kept copy is now up to date: comparing again finds nothing.
        tracker.AddChanged(Region(c.reported));
        tracker.Compare();
        EXPECT_EQ(Describe(tracker.Changed()), "") << c.what;
    }
}

TEST(ComparingChangeTracker, CopiedContentIsMovedInTheKeptCopyBeforeComparing)
{
    LiveFrame live(64, 32);
    ComparingChangeTracker tracker(live.frame);
    // The sharer's screen moves (0, 0, 32, 16) right by 8 and paints the strip it uncovered.
    live.frame.CopyRect(Rect(8, 0, 40, 16), Point(8, 0));
    // Painting has to follow the move: done first, the 7s would be copied along into columns 8 to
    // 15.
    live.frame.FillRect(Rect(0, 0, 8, 16), 7);
    tracker.AddCopied(Region(Rect(8, 0, 40, 16)), Point(8, 0));
    tracker.AddChanged(Region(Rect(0, 0, 8, 16)));
    tracker.Compare();
    // The block from 0 to 16 holds the painted strip, so it counts as changed whole and its copied
    // half leaves Copied. Had the kept copy not been moved first, the rest would differ as well:
    // live pixel (16, 0) is now 8 where the old copy has 16.
    EXPECT_EQ(Describe(tracker.Changed()), "(0,0,16,16)");
    EXPECT_EQ(Describe(tracker.Copied()), "(16,0,40,16)");
}

TEST(ComparingChangeTracker, UnchangedCopyStaysAndFlushWithinIsRefused)
{
    LiveFrame live(64, 32);
    ComparingChangeTracker tracker(live.frame);
    // An offset of (0, 0) moves the content onto itself, so the frame and the kept copy still
    // agree and the copy must not turn into a change.
    tracker.AddCopied(Region(Rect(0, 0, 64, 16)), Point(0, 0));
    tracker.Compare();
    EXPECT_EQ(Describe(tracker.Copied()), "(0,0,64,16)");
    EXPECT_TRUE(tracker.Changed().IsEmpty());

    struct NoSink : ChangeSink {
        void AddChanged(const Region&) override {}
        void AddCopied(const Region&, const Point&) override {}
    } sink;
    EXPECT_EQ(ErrorOf([&] { tracker.FlushWithin(sink, Region(Rect(0, 0, 64, 32))); }), 36052);
}

// Rounds of scattered changes (single pixels, short runs, whole blocks) over a
// frame whose size is no multiple of the block, reported through rectangles at
// odd offsets: the blocks reported and the kept copy match a plain comparison
// of every block, pixel by pixel.
TEST(ComparingChangeTracker, AgreesWithAPixelByPixelComparisonOfEveryBlock)
{
    // 203 = 12 * 16 + 11 and 77 = 4 * 16 + 13, so a grid from the frame's corner ends in blocks 11
    // wide and 13 high.
    const int width = 203, height = 77, block = ComparingChangeTracker::kBlockSize;
    LiveFrame live(width, height);
    ComparingChangeTracker tracker(live.frame);
    auto pixel = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, live.frame.PixelAt(x, y), 4);
        return value;
    };
    std::vector<uint32_t> kept(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) kept[size_t(y) * width + x] = pixel(x, y);

    std::mt19937 random(57);
    for (int round = 0; round < 40; ++round) {
        const int changes = int(random() % 12);
        for (int i = 0; i < changes; ++i) {
            const int x = int(random() % width), y = int(random() % height);
            // Changes 0, 3, 6 and so on are up to 24 wide, enough to span more than one block; the
            // others are 1 or 2 wide.
            const int w = 1 + int(random() % (i % 3 == 0 ? 24 : 2)), h = 1 + int(random() % 3);
            live.frame.FillRect(Rect(x, y, x + w, y + h), random());
        }
        const int x1 = int(random() % 40) - 8, y1 = int(random() % 20) - 4;
        const Rect reported(x1, y1, x1 + 60 + int(random() % 180), y1 + 20 + int(random() % 80));

        Region expected;
        // The grid starts at the clipped corner: with x1 = -8 the blocks begin at 0 and 16, not at
        // 8 and 24.
        const Rect r = reported.Intersect(Rect(0, 0, width, height));
        for (int top = r.y1; top < r.y2; top += block)
            for (int left = r.x1; left < r.x2; left += block) {
                const Rect b(left, top, std::min(left + block, r.x2), std::min(top + block, r.y2));
                bool differs = false;
                // The loop runs on after the first difference, because each differing pixel of the
                // block must be taken into the kept copy or it would be found again in a later
                // round.
                for (int y = b.y1; y < b.y2; ++y)
                    for (int x = b.x1; x < b.x2; ++x)
                        if (pixel(x, y) != kept[size_t(y) * width + x]) {
                            differs = true;
                            kept[size_t(y) * width + x] = pixel(x, y);
                        }
                if (differs) expected.AssignUnion(Region(b));
            }

        tracker.AddChanged(Region(reported));
        tracker.Compare();
        ASSERT_EQ(Describe(tracker.Changed()), Describe(expected)) << "round " << round;
        // Without this, blocks found in this round would be compared again in the next one, while
        // the model looks only at that round's rectangle.
        tracker.Clear();
        // Whatever was not reported stays different, and is found once reported.
    }
    tracker.AddChanged(Region(Rect(0, 0, width, height)));
    tracker.Compare();
    Region rest;
    for (int top = 0; top < height; top += block)
        for (int left = 0; left < width; left += block) {
            const Rect b(left, top, std::min(left + block, width), std::min(top + block, height));
            // No comparison follows this one, so the kept copy is left as it is.
            bool differs = false;
            for (int y = b.y1; y < b.y2; ++y)
                for (int x = b.x1; x < b.x2; ++x) differs = differs || pixel(x, y) != kept[size_t(y) * width + x];
            if (differs) rest.AssignUnion(Region(b));
        }
    EXPECT_EQ(Describe(tracker.Changed()), Describe(rest));
}

}  // namespace glimra
