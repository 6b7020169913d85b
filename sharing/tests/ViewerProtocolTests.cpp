/*
 * Checks the viewer's end of the protocol on bytes held in memory. Tests of incoming messages
 * deliver bytes to a MemoryTransport, let ProcessNextMessage take them step by step, and compare
 * the calls that RecordingViewer noted as strings. A connection must be initialised, then read the
 * greeting and ServerInit, before it can take ordinary messages; OpenViewer goes through that
 * opening for the tests that start after it. The writer tests need no connection: they fill a
 * ProtocolParams, write into a MemoryOutStream and compare the bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ProtocolDoubles.h"
#include "glimra/protocol/ClientMessageReader.h"
#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/RectDecoder.h"

namespace glimra {

using ::testing::ElementsAre;

namespace {

constexpr unsigned long kDisplayHandle = 1;

// ServerInit of a 1024 x 768 8-bit colour-mapped display with a 4-byte name.
const char* const kServerInit8 = "0400 0300  08 08 00 00 0000 0000 0000 00 00 00 000000  00000004 44657363";

// A viewer that has exchanged greetings and read the given ServerInit.
struct OpenViewer {
    explicit OpenViewer(const std::string& serverInit = kServerInit8)
    {
        viewer.Initialise(kDisplayHandle);
        transport.Deliver(kDisplayHandle, Concat(Text("Glimradovex\n"), Hex(serverInit)));
        // One step reads the greeting, the next ServerInit.
        viewer.ProcessNextMessage();
        viewer.ProcessNextMessage();
        // The viewer's own greeting and the calls made by ServerInit are dropped here, so a test
        // sees only what its own bytes cause.
        transport.TakeSent(kDisplayHandle);
        viewer.calls.clear();
    }

    // Runs steps until the delivered bytes are used up; the error, as ErrorOf
    // (-43 when the reader wanted more bytes than came).
    int Run(const std::vector<uint8_t>& bytes)
    {
        transport.Deliver(kDisplayHandle, bytes);
        return ErrorOf([&] {
            // Delivered bytes may wait in the input stream's buffer or still in the transport, so
            // both must be empty before the run ends. An exception leaves the loop at once, with
            // the calls recorded so far kept in the viewer.
            while (viewer.GetInStream()->DataAvailable() || transport.NumOfBytesToReceive(kDisplayHandle) > 0)
                viewer.ProcessNextMessage();
        });
    }

    // Must stay declared before the viewer, which is constructed with a reference to it; members
    // are initialised in the order of declaration.
    MemoryTransport transport;
    RecordingViewer viewer{transport};
};

}  // namespace

TEST(ViewerConnection, ExchangesGreetingsThenReadsServerInit)
{
    MemoryTransport transport;
    RecordingViewer viewer(transport);
    viewer.Initialise(kDisplayHandle);
    // The 12-byte greeting comes in pieces of 5 and 7 bytes. The first step must return without an
    // error and without an answer, and the second must go on from the bytes already received.
    transport.Deliver(kDisplayHandle, Text("Glimr"));
    viewer.ProcessNextMessage();
    EXPECT_TRUE(transport.TakeSent(kDisplayHandle).empty());  // nothing before the whole greeting
    transport.Deliver(kDisplayHandle, Text("adovex\n"));
    viewer.ProcessNextMessage();
    // The answer is the same greeting followed by one zero byte, both sent before ServerInit
    // arrives.
    EXPECT_EQ(transport.TakeSent(kDisplayHandle), Concat(Text("Glimradovex\n"), Hex("00")));
    EXPECT_EQ(viewer.GetState(), ViewerConnection::kInitialisation);

    transport.Deliver(kDisplayHandle, Hex(kServerInit8));
    viewer.ProcessNextMessage();
    EXPECT_EQ(viewer.GetState(), ViewerConnection::kNormal);
    EXPECT_THAT(viewer.calls, ElementsAre("SetDesktopSize 1024x768", "SetPixelFormat 8/8 le cm 0,0,0 0,0,0",
                                          "SetName Desc", "ServerInit"));
}

TEST(ViewerConnection, StepBeforeInitialiseIsRefused)
{
    MemoryTransport transport;
    RecordingViewer viewer(transport);
    // By ErrorOf's formula this is category 36 with code 76: 36 * 1000 + 76.
    EXPECT_EQ(ErrorOf([&] { viewer.ProcessNextMessage(); }), 36076);
}

TEST(ViewerConnection, ServerInitLimits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> serverInit;
        int error;
    };
    // 32 bits per pixel (0x20), depth 24 (0x18), little endian, true colour, with maxima of 255
    // and shifts of 16, 8 and 0. The cases put the desktop size before it and the name's length
    // after it.
    const std::string formatBytes = "20 18 00 01 00ff 00ff 00ff 10 08 00 000000";
    // The cases sit on both sides of a limit: a name of 0xffff bytes passes and one of 0x10000
    // does not, although all its bytes are there. A height of 0x4001 is 16385.
    const Case cases[] = {
        {"name of 65535 bytes", Concat(Hex("0400 0300" + formatBytes + "0000ffff"), std::vector<uint8_t>(65535, 'n')), 0},
        {"name of 65536 bytes", Concat(Hex("0400 0300" + formatBytes + "00010000"), std::vector<uint8_t>(65536, 'n')), 38000},
        {"desktop 16385 high", Hex("0400 4001" + formatBytes + "00000000"), 33000},
        {"24 bits per pixel", Hex("0400 0300  18 18 00 01 00ff 00ff 00ff 10 08 00 000000  00000000"), 41000},
    };
    for (const Case& c : cases) {
        MemoryTransport transport;
        RecordingViewer viewer(transport);
        viewer.Initialise(kDisplayHandle);
        transport.Deliver(kDisplayHandle, Concat(Text("Glimradovex\n"), c.serverInit));
        // Both steps run inside one ErrorOf, so the first error ends the case and 0 means that the
        // greeting and ServerInit were both accepted.
        int error = ErrorOf([&] {
            viewer.ProcessNextMessage();
            viewer.ProcessNextMessage();
        });
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ClientMessageReader, UpdateOfThreeRectanglesTakesFourSteps)
{
    OpenViewer open;
    open.transport.Deliver(kDisplayHandle, Hex("00 00 0003  0000 0000 0010 0010 00000001 0020 0030  "
                                               "0010 0000 0008 0004 00000001 0000 0000  "
                                               "0000 0000 0000 0000 00000001"));
    int steps = 0;
    // The number of rectangles is known only once a step has read the update's header, so the
    // condition is tested after the step.
    do {
        open.viewer.ProcessNextMessage();
        ++steps;
    } while (open.viewer.Reader()->RectanglesLeft() > 0);
    // One step for the header and one for each rectangle. The third rectangle is 0 x 0: it costs a
    // step and leaves no BeginRect, yet the update still ends after it.
    EXPECT_EQ(steps, 4);
    EXPECT_THAT(open.viewer.calls,
                ElementsAre("FramebufferUpdateStart", "BeginRect (0,0,16,16) 1", "CopyRect (0,0,16,16) from 32,48",
                            "BeginRect (16,0,24,4) 1", "CopyRect (16,0,24,4) from 0,0", "FramebufferUpdateEnd"));
}

TEST(ClientMessageReader, SharerMessagesAndTheirLimits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> calls;
        int error;
    };
    // A trailing bell (02) proves that the reader stands at the right byte after the message
    // before it: a cut text of 0x00040001 bytes is skipped whole, and an empty rectangle has no
    // payload. The 32 x 32 cursor carries 1024 pixel bytes and a mask of 32 rows of 4 bytes, 128
    // in all. At the edges, 0x03f0 + 0x10 is 1024 and fits, while 0x03f0 + 0x11 is 1025 and does
    // not. Where a size is refused with its payload absent, 33000 instead of -43 shows that the
    // check comes before the read.
    const Case cases[] = {
        {"bell", Hex("02"), {"Bell"}, 0},
        {"colour map", Hex("01 00 000a 0002 ffff 0000 8000 0001 0002 0003"),
         {"SetColourMapEntries 10 2 65535 0 32768 1 2 3"}, 0},
        {"cut text of 262144 bytes", Concat(Hex("03 000000 00040000"), std::vector<uint8_t>(262144, 'c')),
         {"ServerCutText 262144 cccccccccccccccc"}, 0},
        {"cut text of 262145 bytes, then a bell", Concat(Concat(Hex("03 000000 00040001"), std::vector<uint8_t>(262145, 'c')), Hex("02")),
         {"Bell"}, 0},
        {"type 4", Hex("04"), {}, 36059},
        {"cursor 32x32 at 8 bits", Concat(Concat(Hex("00 00 0001  0003 0004 0020 0020 ffffff11"), std::vector<uint8_t>(1024, 9)),
                                          std::vector<uint8_t>(128, 0xf0)),
         {"FramebufferUpdateStart", "SetCursor hot 3,4 size 32x32 first pixel 9 first mask 240", "FramebufferUpdateEnd"}, 0},
        {"cursor 0x0", Hex("00 00 0001  0000 0000 0000 0000 ffffff11"),
         {"FramebufferUpdateStart", "SetCursor hot 0,0 size 0x0", "FramebufferUpdateEnd"}, 0},
        {"desktop size", Hex("00 00 0001  0000 0000 0320 0258 ffffff21"),
         {"FramebufferUpdateStart", "SetDesktopSize 800x600", "FramebufferUpdateEnd"}, 0},
        {"rectangle to the right edge", Hex("00 00 0001  03f0 02f0 0010 0010 00000001 0000 0000"),
         {"FramebufferUpdateStart", "BeginRect (1008,752,1024,768) 1", "CopyRect (1008,752,1024,768) from 0,0", "FramebufferUpdateEnd"}, 0},
        {"ZRLE rectangle one pixel past the width, refused before its length", Hex("00 00 0001  03f0 0000 0011 0010 00000010"),
         {"FramebufferUpdateStart"}, 33000},
        {"rectangle one pixel past the height", Hex("00 00 0001  0000 02f0 0010 0011 00000001 0000 0000"),
         {"FramebufferUpdateStart"}, 33000},
        {"empty rectangle reads no payload", Hex("00 00 0002  0005 0005 0000 0010 00000010  0005 0005 0010 0000 00000001  02"),
         {"FramebufferUpdateStart", "FramebufferUpdateEnd", "Bell"}, 0},
        {"update with no rectangles", Hex("00 00 0000 02"), {"FramebufferUpdateStart", "Bell"}, 0},
        {"cursor announced larger than what arrives", Hex("00 00 0001  0000 0000 0010 0010 ffffff11 0102"),
         {"FramebufferUpdateStart"}, -43},
        {"cursor of 65535 x 65535, refused before its pixels", Hex("00 00 0001  0000 0000 ffff ffff ffffff11 0102"),
         {"FramebufferUpdateStart"}, 33000},
        {"cursor 257 pixels wide", Hex("00 00 0001  0000 0000 0101 0001 ffffff11"), {"FramebufferUpdateStart"}, 33000},
        {"desktop size 16384 x 16384", Hex("00 00 0001  0000 0000 4000 4000 ffffff21"),
         {"FramebufferUpdateStart", "SetDesktopSize 16384x16384", "FramebufferUpdateEnd"}, 0},
        {"desktop size 16385 wide", Hex("00 00 0001  0000 0000 4001 0001 ffffff21"), {"FramebufferUpdateStart"}, 33000},
    };
    for (const Case& c : cases) {
        // Each case needs a viewer of its own, since an error leaves the stream in the middle of a
        // message.
        OpenViewer open;
        EXPECT_EQ(open.Run(c.bytes), c.error) << c.what;
        // Compared for failing cases too: the calls made before the error must be exactly these.
        EXPECT_EQ(open.viewer.calls, c.calls) << c.what;
    }
}

TEST(ClientMessageReader, PixelRectanglesGoToTheDecoder)
{
    struct CountingDecoder : RectDecoder {
        // Points at the viewer's total, so the test can read it without reaching the decoder,
        // which is handed over as a unique_ptr. CreateDecoder must set it before the first
        // ReadRect.
        int* count;
        // Takes nothing from the stream, which is why the update below ends right after the
        // rectangle's header.
        void ReadRect(const Rect& rect, ViewerMessageHandler&) override { *count += rect.Width() * rect.Height(); }
    };
    struct DecodingViewer : RecordingViewer {
        using RecordingViewer::RecordingViewer;
        int decoded = 0;
        std::unique_ptr<RectDecoder> CreateDecoder() override
        {
            auto decoder = std::make_unique<CountingDecoder>();
            decoder->count = &decoded;
            return decoder;
        }
    };
    MemoryTransport transport;
    DecodingViewer viewer(transport);
    viewer.Initialise(kDisplayHandle);
    transport.Deliver(kDisplayHandle, Concat(Concat(Text("Glimradovex\n"), Hex(kServerInit8)),
                                             Hex("00 00 0001  0000 0000 0004 0003 00000010")));
    // Greeting, ServerInit, update header and the one rectangle take a step each. The rectangle is
    // 4 x 3, so the decoder counts 12 pixels.
    for (int step = 0; step < 4; ++step) viewer.ProcessNextMessage();
    EXPECT_EQ(viewer.decoded, 12);
    EXPECT_THAT(viewer.calls, ::testing::Contains("BeginRect (0,0,4,3) 16"));
}

TEST(ClientMessageWriter, PointerEventsAreClampedIntoTheFramebuffer)
{
    struct Case {
        int x, y;
        const char* bytes;
    };
    // The largest coordinates in a 1024 x 768 framebuffer are 1023 (03ff) and 767 (02ff). So -3
    // becomes 0, 5000 becomes 767, and 1024,768, one past the corner on both axes, becomes
    // 1023,767. Each message is the type 05, the button mask, then x and y in two bytes each, high
    // byte first.
    const Case cases[] = {
        {-3, 5000, "05 01 0000 02ff"},
        {1024, 768, "05 01 03ff 02ff"},
        {1023, 0, "05 01 03ff 0000"},
        {500, -1, "05 01 01f4 0000"},
    };
    ProtocolParams params;
    params.width = 1024;
    params.height = 768;
    for (const Case& c : cases) {
        MemoryOutStream out;
        ClientMessageWriter writer(params, out);
        writer.WritePointerEvent(c.x, c.y, 1);
        EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Length()), Hex(c.bytes)) << c.x << "," << c.y;
    }
}

TEST(ClientMessageWriter, EncodingListFollowsTheAnnouncedOptions)
{
    struct Case {
        bool cursor, desktopSize, copyRect;
        const char* bytes;
    };
    // The count after the type and padding must match the entries that follow. ffffff11 (-239)
    // appears only with the cursor option and ffffff21 (-223) only with desktop resizing; both
    // come ahead of the encoding passed in, 16 (00000010), and copy rectangle (00000001) comes
    // last. With only the cursor set, two entries remain: ffffff11 and 00000010.
    const Case cases[] = {
        {true, true, true, "02 00 0004 ffffff11 ffffff21 00000010 00000001"},
        {false, false, true, "02 00 0002 00000010 00000001"},
        {true, false, false, "02 00 0002 ffffff11 00000010"},
    };
    for (const Case& c : cases) {
        ProtocolParams params;
        params.supportsLocalCursor = c.cursor;
        params.supportsDesktopResize = c.desktopSize;
        MemoryOutStream out;
        ClientMessageWriter writer(params, out);
        writer.WriteSetEncodings(16, c.copyRect);
        EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Length()), Hex(c.bytes)) << c.bytes;
    }
}

}  // namespace glimra
