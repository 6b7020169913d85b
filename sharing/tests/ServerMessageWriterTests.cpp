/*
 * Checks the sharer's outgoing messages byte for byte: a MemoryWriter collects what its
 * ServerMessageWriter writes, and Take hands it over for comparison with hex text. The viewer's
 * abilities are set in `params` before the calls that depend on them. TinyCursor plays the
 * callback through which the writer fetches a pending cursor while it starts an update.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "ZrleTestSupport.h"
#include "glimra/protocol/CursorCallback.h"

namespace glimra {

namespace {

// Writes a 2 x 1 cursor of 8-bit pixels when asked.
struct TinyCursor : CursorCallback {
    explicit TinyCursor(ServerMessageWriter& w) : writer(w) {}
    void WriteCursorShape() override
    {
        // The mask has one bit per pixel, highest bit first, in whole bytes per row: 0x80 covers
        // the left pixel of the two.
        const uint8_t pixels[] = {0x11, 0x22}, mask[] = {0x80};
        writer.WriteSetCursor(2, 1, 1, 0, pixels, mask);
        ++calls;
    }
    ServerMessageWriter& writer;
    int calls = 0;
};

// Passed where an update holds only copies; a request for pixels fails the test.
struct NoPixels : ImageGetter {
    void GetImage(void*, const Rect&, int) override { ADD_FAILURE() << "no pixels expected"; }
};

TEST(ServerMessageWriter, PendingCursorAndDesktopSizeLeadTheUpdate)
{
    MemoryWriter sharer(Format8(), 800, 600);
    sharer.params.supportsLocalCursor = true;
    sharer.params.supportsDesktopResize = true;
    TinyCursor cursor(*sharer.writer);
    EXPECT_FALSE(sharer.writer->NeedFakeUpdate());
    sharer.writer->SetCursorCallback(&cursor);
    EXPECT_TRUE(sharer.writer->WriteSetDesktopSize());
    // Both pseudo-rectangles now wait for an update, which must go out even when no pixels have
    // changed.
    EXPECT_TRUE(sharer.writer->NeedFakeUpdate());

    sharer.writer->WriteFramebufferUpdateStart(3);
    // The header counts 5: the 3 rectangles announced by the caller plus the cursor and the
    // desktop size. The cursor's position fields carry its hot spot (1, 0), and 0320 by 0258 is
    // 800 by 600. The 3 announced rectangles are not written here, so the bytes end after the
    // size.
    EXPECT_EQ(sharer.Take(), Hex("00 00 0005"
                                 "0001 0000 0002 0001 ffffff11 11 22 80"
                                 "0000 0000 0320 0258 ffffff21"));
    EXPECT_FALSE(sharer.writer->NeedFakeUpdate());
    // Outside an update start nothing is pending, so nothing is written.
    cursor.WriteCursorShape();
    EXPECT_TRUE(sharer.Take().empty());
}

TEST(ServerMessageWriter, ViewersWithoutThePseudoEncodingsGetNeither)
{
    MemoryWriter sharer(Format8(), 800, 600);
    // Desktop resizing was not enabled in `params`, so the call is refused and leaves nothing
    // pending.
    EXPECT_FALSE(sharer.writer->WriteSetDesktopSize());
    TinyCursor cursor(*sharer.writer);
    sharer.params.supportsLocalCursor = true;
    sharer.writer->SetCursorCallback(&cursor);
    // The viewer withdraws the cursor before the update: the header must not
    // count a rectangle that is never written.
    sharer.params.supportsLocalCursor = false;
    sharer.writer->WriteFramebufferUpdateStart(0);
    EXPECT_EQ(sharer.Take(), Hex("00 00 0000"));
    EXPECT_EQ(cursor.calls, 0);
    EXPECT_FALSE(sharer.writer->NeedFakeUpdate());
}

// The order follows the direction of the move. With delta (0, 3) the lower rectangle, rows 20 to
// 30, reads from row 17 and so needs rows 17 to 20 of the one above it; it must be copied before
// that one is overwritten.
TEST(ServerMessageWriter, CopiesAreOrderedSoThatNoSourceIsOverwrittenFirst)
{
    struct Case {
        Point delta;
        const char* bytes;
    };
    // Two copied rectangles side by side and one below them.
    const Case cases[] = {
        {Point(5, 0), "0014 000a 000a 000a 00000001 000f 000a"
                      "0000 000a 000a 000a 00000001 fffb 000a"
                      "0000 0014 000a 000a 00000001 fffb 0014"},
        {Point(-5, 0), "0000 000a 000a 000a 00000001 0005 000a"
                       "0014 000a 000a 000a 00000001 0019 000a"
                       "0000 0014 000a 000a 00000001 0005 0014"},
        {Point(0, 3), "0000 0014 000a 000a 00000001 0000 0011"
                      "0000 000a 000a 000a 00000001 0000 0007"
                      "0014 000a 000a 000a 00000001 0014 0007"},
    };
    // Each copy carries its source, the destination minus the delta: x 20 with delta 5 reads from
    // 15 (000f), and x 0 reads from -5, sent as fffb in 16 bits.
    for (const Case& c : cases) {
        MemoryWriter sharer(Format8());
        Region copied(Rect(0, 10, 10, 20));
        copied.AssignUnion(Region(Rect(20, 10, 30, 20)));
        copied.AssignUnion(Region(Rect(0, 20, 10, 30)));
        // The changed region is empty, so the update consists of the three copies alone.
        UpdateInfo update{Region(), copied, c.delta};
        NoPixels none;
        Region updated;
        EXPECT_EQ(sharer.writer->CountRects(update), 3);
        sharer.writer->WriteRects(update, none, updated);
        EXPECT_EQ(sharer.Take(), Hex(c.bytes)) << c.delta.x << "," << c.delta.y;
        // WriteRects reports through `updated` what it has covered, here the whole copied region.
        EXPECT_EQ(Describe(updated), Describe(copied));
    }
}

TEST(ServerMessageWriter, SmallMessagesAreByteExact)
{
    MemoryWriter sharer(Format8());
    sharer.writer->WriteBell();
    EXPECT_EQ(sharer.Take(), Hex("02"));
    // An empty text still sends the full 8-byte header: type, three bytes of padding and a length
    // of zero.
    sharer.writer->WriteServerCutText("", 0);
    EXPECT_EQ(sharer.Take(), Hex("03 000000 00000000"));
    sharer.writer->WriteServerCutText("hey", 3);
    EXPECT_EQ(sharer.Take(), Hex("03 000000 00000003 686579"));
}

TEST(ServerMessageWriter, ImageBufferGrowsWithTheViewersPixelsAndNeverShrinks)
{
    MemoryWriter sharer(Format24A());
    uint8_t* first = sharer.writer->GetImageBuffer(10);
    EXPECT_EQ(sharer.writer->Bpp(), 32);
    // A smaller request gets the same buffer back. `first` is compared before the larger request,
    // since growing may move the buffer.
    EXPECT_EQ(sharer.writer->GetImageBuffer(5), first);
    uint8_t* bigger = sharer.writer->GetImageBuffer(1000);
    bigger[3999] = 1;  // 1000 pixels of 4 bytes
    EXPECT_EQ(sharer.writer->GetImageBuffer(10), bigger);
}

}  // namespace

}  // namespace glimra
