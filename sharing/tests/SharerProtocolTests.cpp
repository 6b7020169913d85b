/*
 * Drives the server side of the sharing protocol with hand-written viewer bytes. Bytes are
 * delivered to an in-memory transport under one handle, a recording sharer consumes them through
 * Pump or single ProcessIncoming steps, and the tests compare its phase, its recorded calls, the
 * bytes it sent and the errors it raised. The protocol must be started before viewer data is
 * handled. Tests of ordinary messages begin with a sharer already taken through its opening, so
 * their call lists hold only what they fed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ProtocolDoubles.h"

namespace glimra {

using ::testing::ElementsAre;

namespace {

constexpr unsigned long kHandle = 5;

// The ServerInit of a 1024 x 768 display of Format32() named kDefaultName.
std::vector<uint8_t> ExpectedServerInit()
{
    // Big-endian fields: 04 00 is 1024, 03 00 is 768, 20 and 18 are 32 bits at depth 24, then
    // little-endian, true colour, three maxima of 255, shifts 16, 8, 0 and three pad bytes. The
    // last four bytes announce a name of 0x22 = 34 bytes, so a kDefaultName of another length
    // needs a new count here.
    return Concat(Hex("04 00 03 00  20 18 00 01 00 ff 00 ff 00 ff 10 08 00 00 00 00  00 00 00 22"),
                  Text(kDefaultName));
}

// A sharer whose viewer has sent its greeting and ClientInit.
struct OpenSharer {
    // InitialiseProtocol has to precede the Pump, since viewer data handled earlier raises an
    // error. Greeting and ClientInit arrive together and one Pump carries the sharer through both.
    // What was sent and recorded on the way is then discarded, so a test sees only its own
    // traffic.
    OpenSharer()
    {
        sharer.InitialiseProtocol();
        transport.Deliver(kHandle, Concat(Text("Glimradovex\n"), Hex("01")));
        sharer.Pump();
        transport.TakeSent(kHandle);
        sharer.calls.clear();
    }

    // Delivers the bytes and handles them; the error they raised, as ErrorOf.
    int Feed(const std::vector<uint8_t>& bytes)
    {
        transport.Deliver(kHandle, bytes);
        return ErrorOf([&] { sharer.Pump(); });
    }

    // Declared before the sharer, which is constructed with a reference to it.
    MemoryTransport transport;
    RecordingSharer sharer{transport, kHandle};
};

class SharerProtocol : public ::testing::Test {
protected:
    MemoryTransport transport;
    RecordingSharer sharer{transport, kHandle};
};

class OpenedSharer : public ::testing::Test, protected OpenSharer {};

TEST_F(SharerProtocol, GreetingGoesOutAtStartAndServerInitAnswersClientInit)
{
    sharer.InitialiseProtocol();
    // The twelve bytes of "Glimradovex\n", spelled out so that the wire form is pinned down.
    EXPECT_EQ(transport.TakeSent(kHandle), Hex("47 6c 69 6d 72 61 64 6f 76 65 78 0a"));
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kVersion);

    transport.Deliver(kHandle, Text("Glimradovex\n"));
    sharer.Pump();
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kInitialisation);
    EXPECT_TRUE(transport.TakeSent(kHandle).empty());

    // The ClientInit byte is the shared flag: 00 is recorded as exclusive, 01 as shared.
    transport.Deliver(kHandle, Hex("00"));
    sharer.Pump();
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kNormal);
    EXPECT_EQ(transport.TakeSent(kHandle), ExpectedServerInit());
    EXPECT_THAT(sharer.calls, ElementsAre("InitialisationStarted", "ClientInit exclusive"));
}

TEST_F(SharerProtocol, GreetingInTwoPiecesIsAcceptedWhateverItsBytes)
{
    sharer.InitialiseProtocol();
    // Five bytes now and seven in the next delivery make the twelve of a greeting; the phase may
    // change only at the twelfth.
    transport.Deliver(kHandle, Text("XXXXX"));
    sharer.Pump();
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kVersion);
    transport.Deliver(kHandle, Text("YYYYYY\n"));
    sharer.Pump();
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kInitialisation);
    EXPECT_STREQ(sharer.Params().Greeting(), "XXXXXYYYYYY\n");
}

TEST_F(SharerProtocol, GreetingAndClientInitInOneArrivalLeaveClientInitForTheNextStep)
{
    sharer.InitialiseProtocol();
    transport.Deliver(kHandle, Concat(Text("Glimradovex\n"), Hex("01")));
    EXPECT_TRUE(sharer.ProcessIncoming());
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kInitialisation);
    // The ClientInit byte is already in the input stream, so the next step must find it there
    // without a new delivery.
    EXPECT_TRUE(sharer.GetInStream()->DataAvailable());
    EXPECT_TRUE(sharer.ProcessIncoming());
    EXPECT_EQ(sharer.GetPhase(), ServerConnection::kNormal);
    EXPECT_THAT(sharer.calls, ElementsAre("InitialisationStarted", "ClientInit shared"));
}

TEST_F(SharerProtocol, DataBeforeTheProtocolStartedIsRefused)
{
    transport.Deliver(kHandle, Text("Glimradovex\n"));
    EXPECT_EQ(ErrorOf([&] { sharer.ProcessIncoming(); }), 36087);
}

TEST(SharerMessages, MisbehavingViewersAreRefusedWithTheirCodes)
{
    struct Case {
        const char* what;
        const char* bytes;
        int error;  // category * 1000 + code
    };
    // 36051 is category 36, code 51; 41000 is category 41, code 0. In the pixel formats the first
    // byte after the padding is the bits per pixel, 0x18 being 24.
    const Case cases[] = {
        {"type 1", "01 00 00 00", 36051},
        {"type 7", "07", 36051},
        {"type 255", "ff", 36051},
        {"24 bits per pixel", "00 000000 18 18 00 01 00ff 00ff 00ff 10 08 00 000000", 41000},
        {"0 bits per pixel", "00 000000 00 00 00 01 00ff 00ff 00ff 10 08 00 000000", 41000},
        {"a good message, then type 9", "05 00 0001 0002 09", 36051},
    };
    for (const Case& c : cases) {
        // A new sharer for each case keeps the remains of a refused message out of the next one.
        OpenSharer open;
        EXPECT_EQ(open.Feed(Hex(c.bytes)), c.error) << c.what;
    }
}

TEST(SharerMessages, EveryMessageSplitAtAnyByteIsHandledOnceWhenComplete)
{
    const std::vector<uint8_t> messages = Concat(
        Concat(Hex("00 000000 10 10 00 01 001f 003f 001f 0b 05 00 000000"), Hex("02 00 0003 ffffff11 ffffff21 00000010")),
        Concat(Hex("03 01 0001 0002 0003 0004  04 01 0000 0000ff0d  05 03 0010 0020  06 000000 00000005"), Text("hello")));
    // Encodings are signed, so ffffff11 reads as -239. The request's x 1, y 2, width 3, height 4
    // is recorded by its edges, (1,2,4,6).
    const std::vector<std::string> expected = {
        "SetPixelFormat 16/16 le tc 31,63,31 11,5,0",
        "SetEncodings -239 -223 16",
        "FramebufferUpdateRequest (1,2,4,6) incremental",
        "KeyEvent 65293 down",
        "PointerEvent 16,32 mask 3",
        "ClientCutText 5 hello",
    };
    // The six messages take 20 + 16 + 10 + 8 + 6 + 13 = 73 bytes, so the split runs from 1 to 72
    // and neither part is empty.
    for (size_t split = 1; split < messages.size(); ++split) {
        OpenSharer open;
        open.transport.Deliver(kHandle, messages.data(), split);
        open.sharer.Pump();
        open.transport.Deliver(kHandle, messages.data() + split, messages.size() - split);
        open.sharer.Pump();
        EXPECT_EQ(open.sharer.calls, expected) << "split after byte " << split;
    }
}

TEST_F(OpenedSharer, ByteByByteArrivalDeliversTheSameMessages)
{
    const std::vector<uint8_t> messages = Concat(Hex("02 00 0002 00000001 00000010  03 00 0000 0000 0400 0300"),
                                                 Hex("06 000000 00000000  04 00 0000 00000061"));
    for (uint8_t byte : messages) {
        transport.Deliver(kHandle, &byte, 1);
        sharer.Pump();
    }
    EXPECT_THAT(sharer.calls, ElementsAre("SetEncodings 1 16", "FramebufferUpdateRequest (0,0,1024,768) full",
                                          "ClientCutText 0 ", "KeyEvent 97 up"));
}

TEST_F(OpenedSharer, OverlongCutTextIsSkippedAndTheNextMessageReadCorrectly)
{
    // 0x00040001 is 262145, one byte over the longest text accepted. The whole text must still be
    // consumed, or an 'x' would be taken for the next message type.
    std::vector<uint8_t> bytes = Concat(Hex("06 000000 00040001"), std::vector<uint8_t>(262145, 'x'));
    bytes = Concat(bytes, Hex("05 00 0007 0008"));
    transport.Deliver(kHandle, bytes);
    sharer.Pump();
    EXPECT_THAT(sharer.calls, ElementsAre("PointerEvent 7,8 mask 0"));

    sharer.calls.clear();
    // Exactly 262144 bytes are still delivered; the record keeps the full length but only the
    // start of the text.
    transport.Deliver(kHandle, Concat(Hex("06 000000 00040000"), std::vector<uint8_t>(262144, 'y')));
    sharer.Pump();
    EXPECT_THAT(sharer.calls, ElementsAre("ClientCutText 262144 yyyyyyyyyyyyyyyy"));
}

TEST_F(OpenedSharer, AnnouncedLengthsBeyondWhatArrivedDoNotBlock)
{
    transport.Deliver(kHandle, Hex("06 000000 ffffffff 41 42"));
    sharer.Pump();
    transport.Deliver(kHandle, Hex("02 00 ffff 00000001"));
    sharer.Pump();
    EXPECT_TRUE(sharer.calls.empty());
    // With no new bytes, a step must return and report no progress.
    EXPECT_FALSE(sharer.ProcessIncoming());
}

TEST_F(OpenedSharer, SetEncodingsRecordsOnlyCopyRectAndThePseudoEncodings)
{
    struct Case {
        const char* list;
        bool copyRect, cursor, desktopSize;
    };
    const Case cases[] = {
        {"0004 ffffff11 ffffff21 00000010 00000001", true, true, true},
        {"0002 00000010 00000001", true, false, false},
        {"0000", false, false, false},
        {"0001 00000000", false, false, false},
        {"0002 ffffff11 00000005", false, true, false},
    };
    // One sharer serves all cases in order, so each list must replace the last: the second case
    // expects the cursor and desktop size flags set by the first to be cleared.
    for (const Case& c : cases) {
        transport.Deliver(kHandle, Concat(Hex("02 00"), Hex(c.list)));
        sharer.Pump();
        const ProtocolParams& p = sharer.Params();
        EXPECT_EQ(p.useCopyRect, c.copyRect) << c.list;
        EXPECT_EQ(p.supportsLocalCursor, c.cursor) << c.list;
        EXPECT_EQ(p.supportsDesktopResize, c.desktopSize) << c.list;
        // Stays 16 even for an empty list or one that lacks 16.
        EXPECT_EQ(p.currentEncoding, 16) << c.list;
    }
}

TEST(SharerMessages, ColourMapIsRequestedOnlyByTheFirstRequestWithoutAnEarlierPixelFormat)
{
    const std::string colourMapped = "00 000000 08 08 00 00 0000 0000 0000 00 00 00 000000";
    const std::string request = "03 00 0000 0000 0010 0010";
    struct Case {
        const char* what;
        std::string bytes;
        int colourMapRequests;
    };
    const Case cases[] = {
        {"format then requests", colourMapped + request + request, 0},
        {"true-colour display, requests only", request + request, 0},
    };
    for (const Case& c : cases) {
        OpenSharer open;
        open.transport.Deliver(kHandle, Hex(c.bytes));
        open.sharer.Pump();
        auto& calls = open.sharer.calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ColourMapRequested"), c.colourMapRequests) << c.what;
    }

    // A colour-mapped display: the first request asks for the map once.
    OpenSharer open;
    // Set directly instead of by a SetPixelFormat message, because a format sent by the viewer
    // suppresses the request for the map, as the first case above shows.
    open.sharer.Params().pixelFormat = PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    open.transport.Deliver(kHandle, Concat(Hex(request), Hex(request)));
    open.sharer.Pump();
    auto& calls = open.sharer.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ColourMapRequested"), 1);
}

}  // namespace

}  // namespace glimra
