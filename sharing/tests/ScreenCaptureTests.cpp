// Frames over X images and the screen frame, each against an Xvfb of the
// test's own.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "glimra/capture/CursorReceiver.h"
#include "glimra/capture/ScreenFrame.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/DibSectionFrame.h"
#include "glimra/pixels/PixelAccess.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/region/Region.h"
#include "glimra/testing/XvfbServer.h"

namespace glimra {

namespace {

// Most expected pixels below are written as literals in this layout: 0xff0000 is red, 0x00ff00
// green and 0x0000ff blue.
const PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

// Starts a server, or fails the test on a machine without Xvfb.
#define START_XVFB(server, ...)                                                  \
    if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";   \
    XvfbServer server(__VA_ARGS__);                                              \
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not come up"

Window Root(Display* display)
{
    return DefaultRootWindow(display);
}

// The pixel of a colour in the screen's default colour map.
unsigned long Allocate(Display* display, uint16_t red, uint16_t green, uint16_t blue)
{
    // Channels are 16 bits wide, as X has them. On a colour-mapped screen the server picks a cell
    // and returns its index, so the result cannot be computed from the colour, and the server's
    // answer has to be kept. A result of 0 from XAllocColor means that no cell could be had.
    XColor colour{};
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    EXPECT_NE(XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour), 0);
    return colour.pixel;
}

// Paints straight onto the root window with a raw pixel value, not a colour, in screen
// coordinates. XSync makes sure that the server has drawn the rectangle before the caller grabs
// it.
void Fill(Display* display, unsigned long pixel, const Rect& r)
{
    GraphicsContext gc(display, Root(display));
    XSetForeground(display, gc.Get(), pixel);
    XFillRectangle(display, Root(display), gc.Get(), r.x1, r.y1, unsigned(r.Width()), unsigned(r.Height()));
    XSync(display, False);
}

// Coordinates are those of the frame, which differ from the screen's when the frame covers a
// sub-rectangle. The frame's own pixel size and byte order are used, so the result compares
// directly with a pixel value at 8, 16 or 32 bits.
uint32_t PixelOf(const PixelFrame& frame, int x, int y)
{
    return LoadPixel(frame.PixelAt(x, y), frame.BytesPerPixel(), frame.GetPixelFormat().bigEndian);
}

// --- The screen's format at each depth -------------------------------------

TEST(ScreenFormat, EachDepthGivesItsFormat)
{
    // A depth of 24 is stored in 32 bits per pixel, and a depth of 8 is colour-mapped, so its
    // channel maxima and shifts are zero.
    struct Case {
        int depth;
        PixelFormat expected;
    } const cases[] = {
        {24, kRgb888},
        {16, kRgb565},
        {8, PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        START_XVFB(server, 64, 32, c.depth);
        const PixelFormat format = PixelFormat::FromDevice(server.Connection());
        EXPECT_TRUE(format == c.expected);
        // Depth and colour kind are compared on their own as well, so the test does not depend on
        // which fields operator== looks at.
        EXPECT_EQ(format.depth, c.expected.depth);
        EXPECT_EQ(format.trueColour, c.expected.trueColour);
        // A window answers its own visual's format.
        Window window = XCreateSimpleWindow(server.Connection(), Root(server.Connection()), 0, 0, 4, 4, 0, 0, 0);
        EXPECT_TRUE(PixelFormat::FromDevice(server.Connection(), window) == c.expected);
        // A window that does not exist is a report, not the end of the process.
        try {
            // No window was created under this id, so the server answers BadWindow. The call has
            // to turn that into an exception, because Xlib's default error handler would exit the
            // process.
            PixelFormat::FromDevice(server.Connection(), window + 1000);
            ADD_FAILURE() << "no error";
        } catch (const CriticalException& e) {
            EXPECT_EQ(e.Code(), 21);
            EXPECT_EQ(e.SystemError(), BadWindow);
        }
    }
}

// --- Grabbing what the server drew -------------------------------------------

struct GrabCase {
    // One combination to run: the depth of the screen, and whether the server offers the shared
    // memory extension.
    int depth;
    bool sharedMemory;
};

class Grab : public testing::TestWithParam<GrabCase> {};

// Draws known colours, grabs them and compares single pixels, first over the whole frame and then
// over a region of two small boxes. At 97 pixels a row is not a multiple of 32 bits at depths 8
// and 16, so a mistake about row padding would shift the lower rows and show up in the samples.
TEST_P(Grab, DrawnRectanglesComeBackAsTheirPixels)
{
    const GrabCase c = GetParam();
    std::vector<std::string> extra;
    // Starting the server without the extension forces the frame onto its path without a shared
    // segment, which the check of Segment() below confirms.
    if (!c.sharedMemory) extra = {"-extension", "MIT-SHM"};
    START_XVFB(server, 97, 61, c.depth, extra);
    Display* display = server.Connection();
    EXPECT_EQ(bool(XShmQueryExtension(display)), c.sharedMemory);

    struct Colour {
        uint16_t red, green, blue;
    } const colours[] = {{0xffff, 0, 0}, {0, 0xffff, 0}, {0, 0, 0xffff}, {0xffff, 0xffff, 0}, {0xffff, 0xffff, 0xffff}};
    std::vector<unsigned long> pixels;
    // The pixels stay in the order of the colours, so one index serves both lists.
    for (const Colour& colour : colours) pixels.push_back(Allocate(display, colour.red, colour.green, colour.blue));

    ScreenFrame frame(display);
    ASSERT_EQ(frame.Width(), 97);
    ASSERT_EQ(frame.Height(), 61);
    EXPECT_EQ(frame.Image()->Segment() != nullptr, c.sharedMemory);
    const PixelFormat& format = frame.GetPixelFormat();
    // White covers the screen first, then the four other colours go on top as boxes 15 wide at x =
    // 0, 20, 40 and 60, in rows 10 to 29.
    Fill(display, pixels[4], Rect(0, 0, 97, 61));
    for (size_t i = 0; i < 4; ++i) Fill(display, pixels[i], Rect(int(i) * 20, 10, int(i) * 20 + 15, 30));
    frame.GrabRegion(Region(Rect(0, 0, 97, 61)));
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Samples the middle of each box, at x = 7, 27, 47 and 67 in row 20. The last round looks
        // at 90,50, which no box touches and which is therefore still white.
        const int x = i < 4 ? int(i) * 20 + 7 : 90, y = i < 4 ? 20 : 50;
        // With true colour the expected value is computed from the channels, which also tests the
        // frame's format. With a colour map only the index that the server handed out can be
        // compared.
        if (format.trueColour)
            EXPECT_EQ(PixelOf(frame, x, y), format.PixelFromRGB(colours[i].red, colours[i].green, colours[i].blue));
        else
            EXPECT_EQ(PixelOf(frame, x, y), pixels[i]);
    }

    // Only the rectangles of the region are read again, also those narrower
    // than the frame.
    Fill(display, pixels[2], Rect(0, 0, 97, 61));
    // The screen is now blue throughout, but the frame still holds the earlier picture, so a white
    // pixel in the frame means that it was not read again.
    Region region(Rect(5, 40, 11, 45));
    region.AssignUnion(Region(Rect(60, 50, 97, 61)));
    frame.GrabRegion(region);
    // The two reference values come from the frame itself, so the checks work alike at each depth.
    // Column 7 lies inside the first box, and column 4 is just to the left of it.
    const uint32_t blue = PixelOf(frame, 7, 42), white = PixelOf(frame, 4, 42);
    EXPECT_NE(blue, white);
    // Probes both sides of the edges: 10,44 is the last pixel of the first box, and 11,44 is just
    // past it because right edges are exclusive. Likewise 59,60 lies just left of the second box,
    // and 96,60 is its last pixel and the frame's.
    EXPECT_EQ(PixelOf(frame, 10, 44), blue);
    EXPECT_EQ(PixelOf(frame, 96, 60), blue);
    EXPECT_EQ(PixelOf(frame, 11, 44), white);
    EXPECT_EQ(PixelOf(frame, 59, 60), white);
}

INSTANTIATE_TEST_SUITE_P(DepthsWithAndWithoutSharedMemory, Grab,
                         testing::Values(GrabCase{24, true}, GrabCase{24, false}, GrabCase{16, true},
                                         GrabCase{16, false}, GrabCase{8, true}, GrabCase{8, false}),
                         [](const testing::TestParamInfo<GrabCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // names are put together from words and the depth, for example
                             // Depth16Plain.
                             return "Depth" + std::to_string(info.param.depth) +
                                    (info.param.sharedMemory ? "Shared" : "Plain");
                         });

TEST(Grab, ThePadByteOfA32BitPixelIsAlwaysZero)
{
    // Runs once with and once without shared memory, each time on a server of its own, since the
    // extension can only be chosen at the start.
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        std::vector<std::string> extra;
        if (!shared) extra = {"-extension", "MIT-SHM"};
        START_XVFB(server, 16, 16, 24, extra);
        Display* display = server.Connection();
        // A pixel value with the byte beyond the channels set.
        Fill(display, 0xff123456, Rect(0, 0, 16, 16));
        // Two grabs cover a full-width and a narrower rectangle. The pixel at 0,0 comes from the
        // first alone, while 5,5 was last written by the second, so both have to clear the top
        // byte.
        ScreenFrame frame(display);
        frame.GrabRect(Rect(0, 0, 16, 16));
        frame.GrabRect(Rect(3, 3, 9, 9));
        EXPECT_EQ(PixelOf(frame, 0, 0), 0x123456u);
        EXPECT_EQ(PixelOf(frame, 5, 5), 0x123456u);
    }
}

// --- Errors ---------------------------------------------------------------------

TEST(XErrorTrap, ErrorsOfEachThreadReachItsOwnTrap)
{
    START_XVFB(server, 16, 16, 24);
    // Each thread works on a connection of its own. A round adds 2 when it goes right: one for the
    // BadWindow seen by the inner trap, and one for the outer trap's Sync returning true after the
    // inner one is gone. With 200 rounds that makes 400.
    auto provoke = [](int rounds, int* caught) {
        DisplayConnection connection;
        for (int i = 0; i < rounds; ++i) {
            XErrorTrap outer(connection.Get());
            {
                XErrorTrap inner(connection.Get());
                XWindowAttributes attributes;
                XGetWindowAttributes(connection.Get(), 0x7fffff, &attributes);
                // No Sync is needed before this, because XGetWindowAttributes waits for the
                // server's reply and the error has arrived by the time it returns.
                if (inner.ErrorCode() == BadWindow) ++*caught;
            }
            if (outer.Sync()) ++*caught;
        }
    };
    // The counters are plain ints: each is written by one thread and read only after the join, so
    // they need no lock.
    int first = 0, second = 0;
    std::thread a(provoke, 200, &first), b(provoke, 200, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, 400);
    EXPECT_EQ(second, 400);
}

// The server goes away under a connection: the process goes on, the calls on
// the connection fail at once, the connection says it is lost and still
// closes, and a frame's grab fails even where grab errors are ignored.
TEST(DisplayConnection, ABrokenConnectionFailsItsCallsAndTheProcessGoesOn)
{
    START_XVFB(server, 32, 32, 24);
    // The connection is declared before the frame, so the frame is destroyed first, while its
    // Display still exists. Both have to be made while the server is still running.
    DisplayConnection connection(server.Name().c_str());
    Display* display = connection.Get();
    ScreenFrame frame(display);
    frame.SetIgnoreGrabErrors(true);
    XSync(display, False);
    EXPECT_FALSE(DisplayLost(display));
    // From here on the calls run against a dead socket. Root(display) still works because Xlib
    // keeps the root window's id in the Display, so only the request itself fails.
    server.Stop();
    XWindowAttributes attributes;
    EXPECT_EQ(XGetWindowAttributes(display, Root(display), &attributes), 0);
    EXPECT_TRUE(DisplayLost(display));
    EXPECT_EQ(XPending(display), 0);
    // SetIgnoreGrabErrors covers failures of single grabs, not the loss of the connection, which
    // has to reach the caller as an exception.
    EXPECT_THROW(frame.GrabRect(Rect(0, 0, 32, 32)), CriticalException);
}

// --- The colour map of a colour-mapped screen --------------------------------

TEST(ScreenColourMap, IsTheDefaultColormapAndFollowsIt)
{
    START_XVFB(server, 32, 32, 8);
    Display* display = server.Connection();
    // Allocated before the frame exists, so that the first comparison already covers a cell with a
    // distinctive colour.
    Allocate(display, 0x1234, 0x5678, 0x9abc);
    ScreenFrame frame(display);
    // Compares the frame's colour map with what the server reports at the moment of the call, cell
    // by cell, so it can be run again after the map has changed.
    auto expectDefaultColormap = [&] {
        std::vector<XColor> cells(256);
        for (unsigned long i = 0; i < 256; ++i) cells[i].pixel = i;
        XQueryColors(display, DefaultColormap(display, DefaultScreen(display)), cells.data(), 256);
        for (int i = 0; i < 256; ++i) {
            // Starting at 1 exposes a Lookup that writes nothing, which would go unnoticed with 0
            // wherever the cell is black.
            uint16_t red = 1, green = 1, blue = 1;
            frame.GetColourMap()->Lookup(i, &red, &green, &blue);
            ASSERT_EQ(red, cells[size_t(i)].red) << i;
            ASSERT_EQ(green, cells[size_t(i)].green) << i;
            ASSERT_EQ(blue, cells[size_t(i)].blue) << i;
            // The colour table points each index at a cell of the same colour.
            const XColor& cell = cells[frame.ColourTable()[size_t(i)]];
            // Colours are compared here, not indices, because several cells may hold the same
            // colour and the table may name any one of them.
            ASSERT_EQ(cell.red, cells[size_t(i)].red) << i;
            ASSERT_EQ(cell.blue, cells[size_t(i)].blue) << i;
        }
    };
    expectDefaultColormap();
    // The server keeps 8 bits of each channel.
    const unsigned long added = Allocate(display, 0xfedc, 0xba98, 0x7654);
    // The frame was built before this cell was allocated, so it has to read the map again before
    // the two can agree.
    frame.UpdateColourMap();
    uint16_t red = 0, green = 0, blue = 0;
    frame.GetColourMap()->Lookup(int(added), &red, &green, &blue);
    // Only the high byte of each channel is compared, because the low byte need not come back as
    // it was asked for: 0xfedc is checked as 0xfe and 0x7654 as 0x76.
    EXPECT_EQ(red >> 8, 0xfe);
    EXPECT_EQ(blue >> 8, 0x76);
    expectDefaultColormap();
}

// --- The cursor ---------------------------------------------------------------

struct RecordedCursor : CursorReceiver {
    // The initial -1 tells a receiver that was never called from one that was handed an empty
    // cursor of size 0.
    int width = -1, height = -1, hotX = -1, hotY = -1;
    std::vector<uint8_t> pixels, mask;
    bool hadPixels = false;
    void SetCursor(int w, int h, int x, int y, const void* p, const void* m) override
    {
        width = w, height = h, hotX = x, hotY = y;
        // Set when either pointer is given, so false means that neither pixels nor mask were
        // passed.
        hadPixels = p != nullptr || m != nullptr;
        // Pixels take 4 bytes each without row padding. Mask rows are one bit per pixel rounded up
        // to whole bytes, so 16 columns need 2 bytes and 17 would need 3. Both are copied, which
        // lets the test look at them after the call has returned.
        if (p != nullptr) pixels.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + w * h * 4);
        if (m != nullptr) mask.assign(static_cast<const uint8_t*>(m), static_cast<const uint8_t*>(m) + (w + 7) / 8 * h);
    }
};

TEST(ScreenCursor, TheRootCursorComesBackWithItsSizeHotspotMaskAndColours)
{
    START_XVFB(server, 64, 64, 24);
    Display* display = server.Connection();
    // 16 x 16: the source is the left half, the mask a frame of rows 2 to 13.
    unsigned char source[32] = {}, mask[32] = {};
    // Each row takes two bytes. Setting only the first byte of the source selects the foreground
    // for columns 0-7 and leaves the background for columns 8-15, while the mask makes rows 2 to
    // 13 visible over their full width.
    for (int y = 0; y < 16; ++y) {
        source[y * 2] = 0xff;
        if (y >= 2 && y < 14) mask[y * 2] = mask[y * 2 + 1] = 0xff;
    }
    // Bitmaps of XCreateBitmapFromData hold the least significant bit leftmost;
    // these rows are symmetric within each byte.
    Pixmap sourceMap = XCreateBitmapFromData(display, Root(display), reinterpret_cast<char*>(source), 16, 16);
    Pixmap maskMap = XCreateBitmapFromData(display, Root(display), reinterpret_cast<char*>(mask), 16, 16);
    XColor red{}, blue{};
    red.red = 0xffff;
    blue.blue = 0xffff;
    // The first colour is the foreground, for source bits that are set, and the second the
    // background: red on the left and blue on the right, with the hotspot at 3,5.
    Cursor cursor = XCreatePixmapCursor(display, sourceMap, maskMap, &red, &blue, 3, 5);
    XDefineCursor(display, Root(display), cursor);
    XWarpPointer(display, None, Root(display), 0, 0, 0, 0, 30, 30);
    XSync(display, False);

    ScreenFrame frame(display);
    RecordedCursor recorded;
    frame.SetCursorFromIcon(cursor, recorded);
    ASSERT_EQ(recorded.width, 16);
    ASSERT_EQ(recorded.height, 16);
    EXPECT_EQ(recorded.hotX, 3);
    EXPECT_EQ(recorded.hotY, 5);
    for (int y = 0; y < 16; ++y) {
        // A set bit marks a pixel that is drawn, so the mask comes back with the same sense as the
        // one given to X.
        const uint8_t expected = y >= 2 && y < 14 ? 0xff : 0;
        EXPECT_EQ(recorded.mask[size_t(y) * 2], expected) << y;
        EXPECT_EQ(recorded.mask[size_t(y) * 2 + 1], expected) << y;
    }
    // Finds the pixel by its offset in the packed copy: 12,8 starts at byte (8 * 16 + 12) * 4 =
    // 560. Both samples lie in row 8, which is inside the mask.
    auto pixel = [&](int x, int y) { return LoadPixel(&recorded.pixels[size_t(y * 16 + x) * 4], 4, false); };
    EXPECT_EQ(pixel(2, 8), 0xff0000u);
    EXPECT_EQ(pixel(12, 8), 0x0000ffu);
}

// --- One table of edge cases ----------------------------------------------------

struct EdgeCase {
    // The name is used as the trace of a failure, so it is worded as the behaviour that the check
    // expects.
    const char* name;
    std::function<void(Display*)> check;
};

// Passes only if the call throws a GlimraException of category 41 and code 0. An exception of
// another type is not caught here and leaves the function.
void ExpectUnsupportedDepth(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "accepted";
    } catch (const GlimraException& e) {
        EXPECT_EQ(e.Category(), 41);
        EXPECT_EQ(e.Code(), 0);
    }
}

const EdgeCase kEdgeCases[] = {
    {"setting the same format twice keeps the image",
     [](Display* display) {
         // The image's address stands for its identity: a frame that rebuilt its image for an
         // unchanged format would waste the work and leave callers with a stale pointer.
         DibSectionFrame frame(display);
         frame.SetSize(8, 8);
         frame.SetPixelFormat(kRgb888);
         PixelImage* image = frame.Image();
         ASSERT_NE(image, nullptr);
         frame.SetPixelFormat(kRgb888);
         EXPECT_EQ(frame.Image(), image);
     }},
    {"a size without a format makes no image; the format then makes it",
     [](Display* display) {
         // The frame needs both a size and a format before there is any memory, and Data() is null
         // until then.
         DibSectionFrame frame(display);
         frame.SetSize(8, 8);
         EXPECT_EQ(frame.Image(), nullptr);
         EXPECT_EQ(frame.Data(), nullptr);
         frame.SetPixelFormat(kRgb565);
         EXPECT_NE(frame.Data(), nullptr);
     }},
    {"8-bit true colour of depth 3 fills eight palette entries and reads back depth 8",
     [](Display* display) {
         DibSectionFrame frame(display);
         frame.SetSize(4, 4);
         // One bit per channel, with red in bit 2, green in bit 1 and blue in bit 0. Entry 5,
         // binary 101, is therefore full red and full blue without green.
         frame.SetPixelFormat(PixelFormat(8, 3, false, true, 1, 1, 1, 2, 1, 0));
         for (int i = 0; i < 8; ++i) {
             uint16_t red = 1, green = 1, blue = 1;
             frame.Lookup(i, &red, &green, &blue);
             EXPECT_EQ(red, (i & 4) ? 0xffff : 0) << i;
             EXPECT_EQ(green, (i & 2) ? 0xffff : 0) << i;
             EXPECT_EQ(blue, (i & 1) ? 0xffff : 0) << i;
         }
         EXPECT_EQ(frame.GetPixelFormat().depth, 8);
         EXPECT_EQ(frame.GetPixelFormat().bpp, 8);
     }},
    {"5-6-5 reads back its channels at depth 16; 8-8-8 in 32 bits at depth 24",
     [](Display* display) {
         DibSectionFrame frame(display);
         frame.SetSize(4, 4);
         frame.SetPixelFormat(kRgb565);
         EXPECT_TRUE(frame.GetPixelFormat() == kRgb565);
         EXPECT_EQ(frame.GetPixelFormat().depth, 16);
         // The depth asked for is 32, but the one read back is the sum of the channel widths, 8 +
         // 8 + 8 = 24.
         frame.SetPixelFormat(PixelFormat(32, 32, false, true, 255, 255, 255, 16, 8, 0));
         EXPECT_EQ(frame.GetPixelFormat().depth, 24);
     }},
    {"a width of 3 has a stride of 4 at 8 and at 16 bits per pixel",
     [](Display* display) {
         DibSectionFrame frame(display);
         frame.SetSize(3, 2);
         frame.SetPixelFormat(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0));
         // The stride counts pixels, not bytes, and rows are padded to 4 bytes. Three pixels take
         // 3 bytes padded to 4, which is 4 pixels; at 16 bits they take 6 padded to 8, again 4
         // pixels; at 32 bits they take 12 and need no padding.
         EXPECT_EQ(frame.GetStride(), 4);
         frame.SetPixelFormat(kRgb565);
         EXPECT_EQ(frame.GetStride(), 4);
         frame.SetPixelFormat(kRgb888);
         EXPECT_EQ(frame.GetStride(), 3);
     }},
    {"a new size keeps the overlapping picture, and so does a new format",
     [](Display* display) {
         DibSectionFrame frame(display);
         frame.SetPixelFormat(kRgb888);
         frame.SetSize(4, 4);
         frame.FillRect(Rect(0, 0, 4, 4), 0x00ff00);
         // The corner pixel gets a colour of its own, so a picture copied with the wrong stride or
         // offset would be noticed at 3,3.
         frame.FillRect(Rect(3, 3, 4, 4), 0x0000ff);
         frame.SetSize(6, 5);
         EXPECT_EQ(PixelOf(frame, 0, 0), 0x00ff00u);
         EXPECT_EQ(PixelOf(frame, 3, 3), 0x0000ffu);
         // This pixel lies outside the old 4 x 4 picture, and the newly gained area starts out as
         // zero.
         EXPECT_EQ(PixelOf(frame, 5, 4), 0u);
         frame.SetPixelFormat(kRgb565);
         // The picture is converted, not copied bit for bit: full green becomes 63 shifted left by
         // 5, which is 0x07e0, and full blue becomes 31, or 0x001f.
         EXPECT_EQ(PixelOf(frame, 0, 0), 0x07e0u);
         EXPECT_EQ(PixelOf(frame, 3, 3), 0x001fu);
     }},
    {"formats without a channel, packed 24 bits and oversized frames are refused; the frame stays",
     [](Display* display) {
         DibSectionFrame frame(display);
         frame.SetPixelFormat(kRgb888);
         frame.SetSize(2, 2);
         PixelImage* image = frame.Image();
         // A green maximum of 0 means that the format has no green channel.
         ExpectUnsupportedDepth([&] { frame.SetPixelFormat(PixelFormat(32, 24, false, true, 255, 0, 255, 16, 8, 0)); });
         ExpectUnsupportedDepth([&] { frame.SetPixelFormat(PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0)); });
         try {
             frame.SetSize(16385, 16);
             ADD_FAILURE() << "accepted";
         } catch (const CriticalException& e) {
             EXPECT_EQ(e.Code(), 4);
         }
         // A refused change must leave no trace, so the image pointer, the width and the format
         // are those set before the three attempts.
         EXPECT_EQ(frame.Image(), image);
         EXPECT_EQ(frame.Width(), 2);
         EXPECT_TRUE(frame.GetPixelFormat() == kRgb888);
     }},
    {"a colour-mapped frame of a window paints each index as the window's pixel of its colour",
     [](Display* display) {
         Window window = XCreateSimpleWindow(display, Root(display), 0, 0, 8, 8, 0, 0, 0);
         DibSectionFrame frame(display, window);
         frame.SetSize(8, 8);
         frame.SetPixelFormat(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0));
         // The palette is written in place, so the colour table has to be refreshed before the new
         // entries can be seen in it. On this 24-bit window the table holds the window's pixel
         // values, keeping the high byte of each channel: 0x8080 becomes 0x80.
         frame.Palette()[5] = {0xffff, 0, 0};
         frame.Palette()[6] = {0x8080, 0x8080, 0};
         frame.RefreshColourTable();
         EXPECT_EQ(frame.ColourTable()[5], 0xff0000u);
         EXPECT_EQ(frame.ColourTable()[6], 0x808000u);
         // The second refresh has to ask about a window that no longer exists, and the server's
         // BadWindow must arrive as an exception with its code kept.
         XDestroyWindow(display, window);
         try {
             frame.RefreshColourTable();
             ADD_FAILURE() << "no error";
         } catch (const CriticalException& e) {
             EXPECT_EQ(e.Code(), 8);
             EXPECT_EQ(e.SystemError(), BadWindow);
         }
     }},
    {"a screen of odd width gives a frame of the whole width",
     [](Display* display) {
         ScreenFrame frame(display);
         EXPECT_EQ(frame.Width(), 1025);
         EXPECT_EQ(frame.Height(), 100);
         // Only the last column is painted. A frame whose width had been rounded down to 1024
         // would not contain it.
         Fill(display, 0x00ff00, Rect(1024, 0, 1025, 100));
         frame.GrabRegion(Region(Rect(0, 0, 1025, 100)));
         EXPECT_EQ(PixelOf(frame, 1024, 99), 0x00ff00u);
     }},
    {"a sub-rectangle shows its part of the screen",
     [](Display* display) {
         // Paints single pixels at two opposite corners of the capture rectangle. Taking off its
         // origin of 10,10 turns 10,10 into 0,0 and 109,59 into 99,49 in the frame.
         Fill(display, 0xff0000, Rect(10, 10, 11, 11));
         Fill(display, 0x0000ff, Rect(109, 59, 110, 60));
         ScreenFrame frame(display, Rect(10, 10, 110, 60));
         EXPECT_EQ(frame.Width(), 100);
         EXPECT_EQ(frame.Height(), 50);
         frame.GrabRegion(Region(Rect(0, 0, 100, 50)));
         EXPECT_EQ(PixelOf(frame, 0, 0), 0xff0000u);
         EXPECT_EQ(PixelOf(frame, 99, 49), 0x0000ffu);
     }},
    {"a sub-rectangle reaching beyond the screen is clipped to it and grabs",
     [](Display* display) {
         // The right edge is cut from 1100 to 1025 and the bottom from 200 to 100, which leaves 25
         // x 10 pixels.
         ScreenFrame frame(display, Rect(1000, 90, 1100, 200));
         EXPECT_EQ(frame.CaptureRect(), Rect(1000, 90, 1025, 100));
         EXPECT_EQ(frame.Width(), 25);
         EXPECT_EQ(frame.Height(), 10);
         // The region is in frame coordinates and larger than the clipped frame, so the grab has
         // to cut it down rather than ask the server for pixels beyond the screen.
         frame.GrabRegion(Region(Rect(0, 0, 100, 110)));
         // A rectangle entirely off the screen gives a frame of width 0, and grabbing from it must
         // do nothing and not fail.
         ScreenFrame outside(display, Rect(2000, 0, 2100, 10));
         EXPECT_EQ(outside.Width(), 0);
         outside.GrabRegion(Region(Rect(0, 0, 100, 10)));
     }},
    {"an empty sub-rectangle captures the whole screen",
     [](Display* display) {
         // Zero width counts as no rectangle at all and selects the whole screen, unlike a
         // rectangle that has an area but lies off the screen, which gives an empty frame.
         ScreenFrame frame(display, Rect(5, 5, 5, 50));
         EXPECT_EQ(frame.CaptureRect(), Rect(0, 0, 1025, 100));
     }},
    {"the built-in palette: entry 1 bright red, entry 9 dark red, entries 0 and 8 black",
     [](Display*) {
         uint16_t red = 0, green = 0, blue = 0;
         ScreenFrame::BuiltInPaletteEntry(1, red, green, blue);
         EXPECT_EQ(red, 0xff00);
         // The channels are unsigned, so a sum of 0 proves that each of them is 0.
         EXPECT_EQ(green + blue, 0);
         ScreenFrame::BuiltInPaletteEntry(9, red, green, blue);
         EXPECT_EQ(red, 0x7f00);
         for (int i : {0, 8}) {
             ScreenFrame::BuiltInPaletteEntry(i, red, green, blue);
             EXPECT_EQ(red + green + blue, 0);
         }
     }},
    {"cursor 0 hands the empty cursor",
     [](Display* display) {
         ScreenFrame frame(display);
         RecordedCursor recorded;
         frame.SetCursorFromIcon(0, recorded);
         // Had SetCursor not been called, the four initial values of -1 would add up to -4.
         EXPECT_EQ(recorded.width + recorded.height + recorded.hotX + recorded.hotY, 0);
         EXPECT_FALSE(recorded.hadPixels);
     }},
    {"size and format of a screen frame are fixed",
     [](Display* display) {
         ScreenFrame frame(display);
         // Each refused call is paired with the code it has to report: 82 for the size and 77 for
         // the format, both in category 36.
         for (auto [code, call] : {std::pair<int, std::function<void()>>{82, [&] { frame.SetSize(10, 10); }},
                                  {77, [&] { frame.SetPixelFormat(kRgb565); }}}) {
             try {
                 call();
                 ADD_FAILURE() << "accepted";
             } catch (const GlimraException& e) {
                 EXPECT_EQ(e.Category(), 36);
                 EXPECT_EQ(e.Code(), code);
             }
         }
     }},
};

// The table shares one server, so what a case draws on the root window is still there for the
// next, and a case that reads pixels must paint them itself first. The width of 1025 and height of
// 100 are built into several expected values and cannot be changed alone.
TEST(FrameEdgeCases, OnAScreenOf1025By100)
{
    START_XVFB(server, 1025, 100, 24);
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside a check returns from that check only, so the remaining cases
        // still run.
        c.check(server.Connection());
    }
}

}  // namespace

}  // namespace glimra
