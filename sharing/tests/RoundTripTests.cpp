/*
 * Runs a real sharer and a real viewer against each other in memory and checks both the bytes on
 * the wire and what the receiving end makes of them. The viewer's sends are taken from its
 * transport, compared with literal hex and handed to the sharer, whose handler calls are recorded
 * as text. In the other direction the linked transports carry the sharer's messages, which the
 * viewer reads one at a time with ProcessNextMessage. The opening exchange must be complete before
 * ordinary messages can be tested, so both tests start with the same steps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "ProtocolDoubles.h"
#include "glimra/protocol/ClientMessageWriter.h"

namespace glimra {

using ::testing::ElementsAre;

namespace {

// The two handles differ, so a mix-up between the ends would not go unnoticed.
constexpr unsigned long kViewerHandle = 7;  // the sharer's handle for this viewer
constexpr unsigned long kDisplayHandle = 1;

// A sharer and a viewer whose transports are linked back to back. The viewer's
// sends are also recorded, so that each message's bytes can be checked before
// the sharer reads them.
class BothEnds : public ::testing::Test {
protected:
    // Each end addresses the other by its own handle: the sharer knows the viewer as 7, and the
    // viewer knows the display as 1.
    BothEnds()
    {
        sharerSide.Link(kViewerHandle, viewerSide, kDisplayHandle);
    }

    // Hands what the viewer sent to the sharer and returns it.
    std::vector<uint8_t> PassToSharer()
    {
        // Taking the bytes empties nothing on the sharer's side, so they are delivered under the
        // sharer's handle for the viewer, and Pump then runs the handlers before the bytes are
        // returned.
        std::vector<uint8_t> bytes = viewerSide.TakeSent(kDisplayHandle);
        sharerSide.Deliver(kViewerHandle, bytes);
        sharer.Pump();
        return bytes;
    }

    // The transports come first because the two connections are constructed on them, and members
    // are destroyed in reverse order, so each connection goes before its transport.
    MemoryTransport sharerSide, viewerSide;
    RecordingSharer sharer{sharerSide, kViewerHandle};
    RecordingViewer viewer{viewerSide};
};

TEST_F(BothEnds, OpeningSequenceIsByteExactAndEachEndDecodesTheOther)
{
    // The viewer must be initialised before the sharer greets it, and it answers the greeting only
    // when ProcessNextMessage reads it. That answer is twelve greeting bytes followed by one flag
    // byte, whose zero the sharer reports as an exclusive ClientInit.
    viewer.Initialise(kDisplayHandle);
    sharer.InitialiseProtocol();  // the greeting goes straight to the viewer
    viewer.ProcessNextMessage();
    EXPECT_EQ(PassToSharer(), Concat(Hex("47 6c 69 6d 72 61 64 6f 76 65 78 0a"), Hex("00")));
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kNormal);
    EXPECT_THAT(sharer.calls, ElementsAre("InitialisationStarted", "ClientInit exclusive"));

    viewer.ProcessNextMessage();  // ServerInit
    EXPECT_THAT(viewer.calls, ElementsAre("SetDesktopSize 1024x768", "SetPixelFormat 32/24 le tc 255,255,255 16,8,0",
                                          std::string("SetName ") + kDefaultName, "ServerInit"));
    EXPECT_EQ(viewer.GetState(), ViewerConnection::kNormal);
}

TEST_F(BothEnds, EveryViewerMessageIsByteExactAndDecodedByTheSharer)
{
    // Repeats the opening up to ServerInit, so that the viewer knows the 1024 x 768 size of the
    // display before it writes anything.
    viewer.Initialise(kDisplayHandle);
    sharer.InitialiseProtocol();
    viewer.ProcessNextMessage();
    PassToSharer();
    viewer.ProcessNextMessage();
    sharer.calls.clear();

    struct Case {
        const char* message;
        std::function<void(ClientMessageWriter&)> write;
        const char* bytes;
        const char* decoded;
    };
    // Multi-byte fields travel with the high byte first. An update request carries a position and
    // a size, not two corners: (10,20,110,220) is sent as 10, 20, 100, 200. Encodings are signed,
    // so ffffff11 is -239. A pointer position outside the display is moved to its edge, 5000
    // becoming 767 (02ff), the last of 768 rows.
    const Case cases[] = {
        {"SetPixelFormat", [](ClientMessageWriter& w) { w.WriteSetPixelFormat(PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0)); },
         "00 000000  10 10 01 01 001f 003f 001f 0b 05 00 000000", "SetPixelFormat 16/16 be tc 31,63,31 11,5,0"},
        {"SetPixelFormat, colour-mapped", [](ClientMessageWriter& w) { w.WriteSetPixelFormat(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0)); },
         "00 000000  08 08 00 00 0000 0000 0000 00 00 00 000000", "SetPixelFormat 8/8 le cm 0,0,0 0,0,0"},
        {"SetEncodings", [](ClientMessageWriter& w) { w.WriteSetEncodings(16, true); },
         "02 00 0004 ffffff11 ffffff21 00000010 00000001", "SetEncodings -239 -223 16 1"},
        {"FramebufferUpdateRequest, full", [](ClientMessageWriter& w) { w.WriteFramebufferUpdateRequest(Rect(0, 0, 1024, 768), false); },
         "03 00 0000 0000 0400 0300", "FramebufferUpdateRequest (0,0,1024,768) full"},
        {"FramebufferUpdateRequest, incremental", [](ClientMessageWriter& w) { w.WriteFramebufferUpdateRequest(Rect(10, 20, 110, 220), true); },
         "03 01 000a 0014 0064 00c8", "FramebufferUpdateRequest (10,20,110,220) incremental"},
        {"KeyEvent, press", [](ClientMessageWriter& w) { w.WriteKeyEvent(0xff0d, true); },
         "04 01 0000 0000ff0d", "KeyEvent 65293 down"},
        {"KeyEvent, release", [](ClientMessageWriter& w) { w.WriteKeyEvent(0x61, false); },
         "04 00 0000 00000061", "KeyEvent 97 up"},
        {"PointerEvent", [](ClientMessageWriter& w) { w.WritePointerEvent(300, 200, 5); },
         "05 05 012c 00c8", "PointerEvent 300,200 mask 5"},
        {"PointerEvent, clamped", [](ClientMessageWriter& w) { w.WritePointerEvent(-3, 5000, 0); },
         "05 00 0000 02ff", "PointerEvent 0,767 mask 0"},
        {"ClientCutText", [](ClientMessageWriter& w) { w.WriteClientCutText("hi", 2); },
         "06 000000 00000002 6869", "ClientCutText 2 hi"},
    };
    for (const Case& c : cases) {
        sharer.calls.clear();
        c.write(*viewer.Writer());
        // This has to precede the check of the calls, since the sharer decodes the message only
        // inside PassToSharer.
        EXPECT_EQ(PassToSharer(), Hex(c.bytes)) << c.message;
        EXPECT_THAT(sharer.calls, ElementsAre(c.decoded)) << c.message;
    }
}

}  // namespace

}  // namespace glimra
