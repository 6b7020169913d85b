/*
 * Exercises the set arithmetic, ordering and clipping of Region and the saturating arithmetic of
 * Rect and Point, with no display or transport involved. Most checks turn a region into text with
 * Describe and compare it with a literal list, so they pin down the exact split into boxes as well
 * as the area covered. That split is in horizontal bands: boxes side by side share their top and
 * bottom, and bands run from top to bottom. The helpers Of and TwoBands build the regions that a
 * single rectangle cannot express.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "glimra/region/Region.h"

namespace glimra {

namespace {

// Takes the list by value so that a test can pass a braced list, while SetOrderedRects is still
// given a named vector.
Region Of(std::vector<Rect> rects)
{
    Region region;
    region.SetOrderedRects(rects);
    return region;
}

// Two bands of two boxes each.
Region TwoBands()
{
    return Of({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 20, 10, 30), Rect(20, 20, 30, 30)});
}

}  // namespace

TEST(Region, ConstructionResetAndClear)
{
    // Zero width is enough to make a region empty, even with a height of 15, and the bounding
    // rectangle then falls back to the origin and does not keep 5,5.
    Region empty(Rect(5, 5, 5, 20));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetBoundingRect(), Rect(0, 0, 0, 0));

    Region r(Rect(1, 2, 3, 4));
    EXPECT_EQ(Describe(r), "(1,2,3,4)");
    r.Reset(Rect(10, 10, 10, 30));
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.GetBoundingRect(), Rect(0, 0, 0, 0));
    r.Reset(Rect(-4, -5, 6, 7));
    EXPECT_EQ(r.NumRects(), 1u);
    EXPECT_EQ(r.GetBoundingRect(), Rect(-4, -5, 6, 7));
    r.Clear();
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.GetBoundingRect(), Rect(0, 0, 0, 0));
    r.Reset(Rect(1, 1, 2, 2));  // a cleared region is usable again
    EXPECT_EQ(Describe(r), "(1,1,2,2)");
}

TEST(Region, SetOrderedRectsSkipsEmptyRectanglesAndMergesOverlaps)
{
    EXPECT_TRUE(Of({Rect(0, 0, 0, 10), Rect(5, 5, 6, 5)}).IsEmpty());
    // Overlapping boxes are cut wherever the set of columns changes: rows 0-4 hold only the first
    // box, rows 5-9 hold columns 0-14 of both, and rows 10-14 only the second.
    EXPECT_EQ(Describe(Of({Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)})), "(0,0,10,5) (0,5,15,10) (5,10,15,15)");
    EXPECT_EQ(Describe(Of({Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)})), "(0,0,20,10)");
}

TEST(Region, SetOperationsLeaveTheirOperandsAlone)
{
    const Region a(Rect(0, 0, 20, 20)), b(Rect(10, 10, 30, 30));
    EXPECT_EQ(Describe(a.Intersect(b)), "(10,10,20,20)");
    EXPECT_EQ(Describe(a.Union(b)), "(0,0,20,10) (0,10,30,20) (10,20,30,30)");
    EXPECT_EQ(Describe(a.Subtract(b)), "(0,0,20,10) (0,10,10,20)");
    EXPECT_EQ(Describe(a), "(0,0,20,20)");
    EXPECT_EQ(Describe(b), "(10,10,30,30)");

    // The steps build on each other: the subtraction leaves an L shape, the one-pixel box at x =
    // 100 splits its top band at y = 1, and the last intersection keeps only rows 0-4.
    Region c = a;
    c.AssignSubtract(b);
    c.AssignUnion(Region(Rect(100, 0, 101, 1)));
    c.AssignIntersect(Region(Rect(0, 0, 200, 5)));
    EXPECT_EQ(Describe(c), "(0,0,20,1) (100,0,101,1) (0,1,20,5)");

    Region d;
    d.CopyFrom(c);
    EXPECT_EQ(Describe(d), Describe(c));
    d = a;
    EXPECT_EQ(Describe(d), "(0,0,20,20)");
}

TEST(Region, GetRectsOrdersBandsAndBoxesAsAsked)
{
    struct Case {
        bool leftToRight, topDown;
        const char* order;
    };
    // Bands are reversed by topDown and the boxes within a band by leftToRight, independently of
    // each other, which gives four distinct orders for two bands of two boxes.
    const Case cases[] = {
        {true, true, "(0,0,10,10) (20,0,30,10) (0,20,10,30) (20,20,30,30)"},
        {false, true, "(20,0,30,10) (0,0,10,10) (20,20,30,30) (0,20,10,30)"},
        {true, false, "(0,20,10,30) (20,20,30,30) (0,0,10,10) (20,0,30,10)"},
        {false, false, "(20,20,30,30) (0,20,10,30) (20,0,30,10) (0,0,10,10)"},
    };
    const Region region = TwoBands();
    for (const Case& c : cases) {
        std::vector<Rect> rects;
        EXPECT_TRUE(region.GetRects(rects, c.leftToRight, c.topDown, 0));
        EXPECT_EQ(Describe(rects), c.order) << c.leftToRight << c.topDown;
    }
}

TEST(Region, GetRectsCutsBoxesIntoStripsOfTheLargestArea)
{
    struct Case {
        int maxArea;
        const char* rects;
    };
    // A strip takes as many whole rows as fit the area: 250 / 100 gives 2 rows, and 400 / 100
    // gives 4, with a last strip of 2. Both 0 and an area smaller than one row, such as 99, leave
    // the box whole.
    const Case cases[] = {
        {0, "(0,0,100,10)"},
        {250, "(0,0,100,2) (0,2,100,4) (0,4,100,6) (0,6,100,8) (0,8,100,10)"},
        {99, "(0,0,100,10)"},
        {400, "(0,0,100,4) (0,4,100,8) (0,8,100,10)"},
        {1000, "(0,0,100,10)"},
    };
    const Region box(Rect(0, 0, 100, 10));
    for (const Case& c : cases) {
        std::vector<Rect> rects;
        box.GetRects(rects, true, true, c.maxArea);
        EXPECT_EQ(Describe(rects), c.rects) << c.maxArea;
    }
    // The vector starts with a stale entry, to show that an empty region clears the output as well
    // as returning false.
    std::vector<Rect> rects = {Rect(1, 1, 2, 2)};
    EXPECT_FALSE(Region().GetRects(rects, true, true, 0));
    EXPECT_TRUE(rects.empty());
}

TEST(Region, TranslateMovesBoxesAndExtentsAndCutsWhatLeavesTheCoordinateRange)
{
    Region region = TwoBands();
    region.Translate(Point(5, -7));
    EXPECT_EQ(region.GetBoundingRect(), Rect(5, -7, 35, 23));
    EXPECT_EQ(Describe(region), "(5,-7,15,3) (25,-7,35,3) (5,13,15,23) (25,13,35,23)");

    // Moved by 500, the right edge would be 33200 and is cut to 32767, while the left edge lands
    // at 32500. The second move pushes the whole box out of range, so nothing remains.
    Region edge(Rect(32000, 0, 32700, 10));
    edge.Translate(Point(500, 0));
    EXPECT_EQ(Describe(edge), "(32500,0,32767,10)");
    edge.Translate(Point(100000, 0));
    EXPECT_TRUE(edge.IsEmpty());
}

TEST(Region, RectanglesBeyondTheCoordinateRangeAreClipped)
{
    EXPECT_EQ(Describe(Region(Rect(-100000, 10, 40000, 20))), "(-32767,10,32767,20)");
    EXPECT_TRUE(Region(Rect(40000, 0, 50000, 10)).IsEmpty());
}

TEST(Rect, ArithmeticSaturatesInsteadOfWrappingAround)
{
    const int32_t big = 2147483000;
    // The true width, 4294966000, does not fit in 32 bits and is held at the maximum.
    EXPECT_EQ(Rect(-big, 0, big, 1).Width(), INT32_MAX);
    EXPECT_EQ(Rect(0, 0, 1000, 10).Translate(Point(big, 0)), Rect(big, 0, INT32_MAX, 10));
    EXPECT_EQ(Point(-big, 5) - Point(big, -5), Point(INT32_MIN, 10));
}

TEST(Rect, IntersectionOfDisjointRectanglesIsEmptyAtTheLargerTopLeft)
{
    // The top left is the larger of both corners, and the bottom right, which would be 10,10, is
    // raised to meet it, so width and height never turn negative.
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersect(Rect(20, 30, 40, 50)), Rect(20, 30, 20, 30));
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersect(Rect(5, -5, 15, 5)), Rect(5, 0, 10, 5));
    EXPECT_TRUE(Rect(20, 30, 20, 30).IsEmpty());
}

}  // namespace glimra
