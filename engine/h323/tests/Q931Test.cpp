// Q.931 messages: the octets of the built messages both ways, the decoder's
// refusals, the order of the written elements and the typed getters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "h323/Q931.h"
#include "h323/StackRandom.h"
#include "h323trace/TraceHexDump.h"

namespace h323 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed Encode is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The test then goes on with whatever the buffer holds.
Bytes Encoded(const Q931& message)
{
    ctl::MemoryBuffer buffer;
    EXPECT_TRUE(message.Encode(buffer));
    return Bytes(buffer.data, buffer.data + buffer.size);
}

ctl::MemoryBuffer Buffer(const Bytes& bytes)
{
    return ctl::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The length comes from size(), so a zero octet inside the text is kept. A literal passed directly
// stops at its first zero, so callers that need one build the string with an explicit count, as in
// std::string(1, '\0').
ctl::MemoryBuffer Text(const std::string& text)
{
    return ctl::MemoryBuffer(text.data(), static_cast<std::uint32_t>(text.size()));
}

// The octets in the table are written by hand and checked in both directions, so an error that
// Encode and Decode shared would still show.
TEST(Q931, BuiltMessagesEncodeAndDecodeBack)
{
    // Each row reads as discriminator 0x08, reference length 2, two reference octets, message
    // type, then the elements as code, length and contents. The top bit of the reference marks the
    // destination side: 1 from the destination is 0x80 0x01, and 0x7FFF becomes 0xFF 0xFF.
    struct Case {
        const char* name;
        void (*build)(Q931&);
        Bytes octets;
    } cases[] = {
        {"status: cause before call state", [](Q931& m) { m.BuildStatus(5, false); },
         {0x08, 0x02, 0x00, 0x05, 0x7D, 0x08, 0x02, 0x80, 0x9E, 0x14, 0x01, 0x00}},
        {"setup", [](Q931& m) { m.BuildSetup(0x1234); },
         {0x08, 0x02, 0x12, 0x34, 0x05, 0x04, 0x03, 0x88, 0x80, 0xA5}},
        {"largest call reference from destination", [](Q931& m) { m.BuildReleaseComplete(0x7FFF, true); },
         {0x08, 0x02, 0xFF, 0xFF, 0x5A}},
        {"facility with its empty element", [](Q931& m) { m.BuildFacility(1, true); },
         {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x00}},
        {"progress", [](Q931& m) { m.BuildProgress(2, false, 0, 0, 0); },
         {0x08, 0x02, 0x00, 0x02, 0x03, 0x1E, 0x02, 0x80, 0x80}},
        {"display set before bearer capability",
         [](Q931& m) {
             m.BuildCallProceeding(3);
             // Display (0x28) is set before the bearer capability (0x04), yet the expected octets
             // have 0x04 first: the order of setting must not reach the wire.
             m.SetDisplayName("Al");
             m.SetIE(Q931::BearerCapabilityIE, Text("\x88\x80\xA5"));
         },
         {0x08, 0x02, 0x80, 0x03, 0x02, 0x04, 0x03, 0x88, 0x80, 0xA5, 0x28, 0x02, 'A', 'l'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Q931 built;
        c.build(built);
        EXPECT_EQ(Encoded(built), c.octets);

        Q931 read;
        // Decoding starts from the table's octets, not from the built message, so a wrong encoder
        // cannot hide a wrong decoder.
        ASSERT_TRUE(read.Decode(Buffer(c.octets)));
        EXPECT_EQ(read.GetCallReference(), built.GetCallReference());
        EXPECT_EQ(read.IsFromDestination(), built.IsFromDestination());
        EXPECT_EQ(read.GetMessageType(), built.GetMessageType());
        EXPECT_EQ(Encoded(read), c.octets);
    }
}

TEST(Q931, DecoderRefusesMalformedOctets)
{
    // Five octets are the shortest message accepted. User-user (0x7E) has two length octets and
    // counts its discriminator, so length 0 is refused and length 1 is the smallest valid one. In
    // the row past the end, length 3 is announced but only two octets follow.
    const struct {
        const char* name;
        Bytes octets;
        bool decodes;
    } cases[] = {
        {"header alone", {0x08, 0x02, 0x00, 0x01, 0x05}, true},
        {"four octets", {0x08, 0x02, 0x00, 0x01}, false},
        {"call reference length 1", {0x08, 0x01, 0x00, 0x01, 0x05}, false},
        {"call reference length 3", {0x08, 0x03, 0x00, 0x01, 0x05}, false},
        {"element past the end", {0x08, 0x02, 0x00, 0x01, 0x05, 0x28, 0x03, 'a', 'b'}, false},
        {"length octet missing", {0x08, 0x02, 0x00, 0x01, 0x05, 0x28}, false},
        {"user-user length 0", {0x08, 0x02, 0x00, 0x01, 0x05, 0x7E, 0x00, 0x00}, false},
        {"user-user second length octet missing", {0x08, 0x02, 0x00, 0x01, 0x05, 0x7E, 0x00}, false},
        {"user-user past the end", {0x08, 0x02, 0x00, 0x01, 0x05, 0x7E, 0x00, 0x03, 0x05, 0x01}, false},
        {"user-user of discriminator only", {0x08, 0x02, 0x00, 0x01, 0x05, 0x7E, 0x00, 0x01, 0x05}, true},
    };
    for (const auto& c : cases) {
        Q931 message;
        EXPECT_EQ(message.Decode(Buffer(c.octets)), c.decodes) << c.name;
    }
    Q931 message;
    ASSERT_TRUE(message.Decode(Buffer({0x08, 0x02, 0x00, 0x01, 0x05})));
    EXPECT_EQ(message.GetIECount(), 0u);
}

TEST(Q931, ElementsLeaveInAscendingOrderFirstOfEachCodeOnly)
{
    // A single-octet element after every lower code; two Display elements.
    const Bytes received{0x08, 0x02, 0x00, 0x07, 0x05, 0xA1, 0x28, 0x01, 'A',
                         0x28, 0x01, 'B',  0x04, 0x01, 0x88};
    Q931 message;
    ASSERT_TRUE(message.Decode(Buffer(received)));
    // Decoding keeps all four elements in the order received, duplicates included. 0xA1 has its
    // top bit set and so stands alone without a length octet. Sorting and dropping the second
    // Display happen only on encoding.
    ASSERT_EQ(message.GetIECount(), 4u);
    EXPECT_EQ(message.GetIEAt(0).code, 0xA1);
    EXPECT_EQ(message.GetIEAt(0).contents.size, 0u);
    EXPECT_EQ(message.GetDisplayName(), "A");
    EXPECT_EQ(Encoded(message),
              (Bytes{0x08, 0x02, 0x00, 0x07, 0x05, 0x04, 0x01, 0x88, 0x28, 0x01, 'A', 0xA1}));
}

TEST(Q931, UserUserLengthCountsItsDiscriminator)
{
    Q931 message;
    message.BuildSetup(1);
    message.SetIE(Q931::UserUserIE, Buffer(Bytes(300, 0x5A)));
    const Bytes octets = Encoded(message);
    // The Setup takes 5 header octets and 5 for the bearer capability. The user-user element adds
    // its code, two length octets and the discriminator, then the 300 octets. The length is 301,
    // or 0x012D.
    ASSERT_EQ(octets.size(), 10u + 4 + 300);
    EXPECT_EQ(Bytes(octets.begin() + 10, octets.begin() + 14), (Bytes{0x7E, 0x01, 0x2D, 0x05}));

    Q931 read;
    ASSERT_TRUE(read.Decode(Buffer(octets)));
    // The discriminator is not part of the contents handed back, so the size is 300 again and not
    // 301.
    EXPECT_EQ(read.GetIE(Q931::UserUserIE).size, 300u);

    // One octet more than the two length octets can count is refused.
    message.SetIE(Q931::UserUserIE, Buffer(Bytes(Q931::MaximumUserUserSize + 1, 0)));
    ctl::MemoryBuffer buffer;
    EXPECT_FALSE(message.Encode(buffer));
    EXPECT_EQ(buffer.size, 0u);
}

TEST(Q931, LongTextsAreCutToTheirLengthOctet)
{
    Q931 message;
    message.BuildSetup(1);
    message.SetDisplayName(std::string(300, 'x'));
    message.SetCalledPartyNumber(std::string(300, '1'), 1, 0);
    // One length octet counts to 255 at most. The called number loses one more digit, because its
    // header octet with type and plan is counted too, which leaves 254.
    EXPECT_EQ(message.GetDisplayName(), std::string(255, 'x'));
    ctl::String number;
    ASSERT_TRUE(message.GetCalledPartyNumber(number));
    EXPECT_EQ(number, std::string(254, '1'));

    Q931 read;
    ASSERT_TRUE(read.Decode([&] {
        ctl::MemoryBuffer octets;
        message.Encode(octets);
        return octets;
    }()));
    EXPECT_EQ(read.GetDisplayName(), std::string(255, 'x'));
}

TEST(Q931, CallReferenceGenerationWraps)
{
    Q931 message;
    message.SetCallReference(0x7FFF);
    message.GenerateCallReference();
    // The reference after 0x7FFF is 1: it stays within 15 bits and skips 0.
    EXPECT_EQ(message.GetCallReference(), 1);
    message.GenerateCallReference();
    EXPECT_EQ(message.GetCallReference(), 2);

    Q931 fresh;
    // A fresh message draws its reference from the stack's source.
    SeedRandom(7);
    int expected = static_cast<int>(Random()) & 0x7FFF;
    if (expected == 0)
        expected = 1;
    // The draw above advanced the source, so it is seeded again to make BuildSetup(-1) draw the
    // same number.
    SeedRandom(7);
    fresh.BuildSetup(-1);
    EXPECT_EQ(fresh.GetCallReference(), expected);
}

TEST(Q931, CauseWithAndWithoutExtensionOctet)
{
    // In the first octet a set top bit means the value follows at once, and a clear one means
    // octet 3a comes between. 0xE2 gives coding standard 3 (bits 6 and 7) and location 2 (low four
    // bits); 0x90 without its top bit is cause 16.
    const struct {
        Bytes contents;
        unsigned cause;
        unsigned codingStandard;
        unsigned location;
    } cases[] = {
        {{0x80, 0x9E}, 30, 0, 0},
        {{0xE2, 0x90}, 16, 3, 2},
        {{0x02, 0x81, 0x91}, 17, 0, 2},  // octet 3a before the value
        {{0x02, 0x81}, 0, 0, 2},         // no room for the value
        {{0x80}, 0, 9, 9},
    };
    for (const auto& c : cases) {
        Q931 message;
        message.SetIE(Q931::CauseIE, Buffer(c.contents));
        // The 9s show whether the outputs were written: contents of a single octet leave them
        // alone, while a missing value after octet 3a still fills them in.
        unsigned codingStandard = 9, location = 9;
        EXPECT_EQ(message.GetCause(&codingStandard, &location), c.cause);
        EXPECT_EQ(codingStandard, c.codingStandard);
        EXPECT_EQ(location, c.location);
    }
    Q931 message;
    EXPECT_EQ(message.GetCause(), 0u);
    message.SetCause(3, 0, 0);
    EXPECT_EQ(message.GetIE(Q931::CauseIE).size, 2u);
    EXPECT_EQ(message.GetCause(), 3u);
}

TEST(Q931, PartyNumbersInBothForms)
{
    Q931 message;
    ctl::String number = "stale";
    unsigned plan = 0, type = 0, presentation = 0, screening = 0;
    EXPECT_FALSE(message.GetCallingPartyNumber(number));
    // A failed read also clears the caller's string, so no old number survives.
    EXPECT_TRUE(number.empty());

    message.SetCallingPartyNumber("1234", 1, 2, -1, 0);
    // 0xA1 is the top bit, type 2 in the next three bits and plan 1 in the low four. Presentation
    // -1 leaves octet 3a out, so the getter returns its last two arguments, 2 and 3, as defaults.
    EXPECT_EQ(message.GetIE(Q931::CallingPartyNumberIE).data[0], 0xA1);
    ASSERT_TRUE(message.GetCallingPartyNumber(number, &plan, &type, &presentation, &screening, 2, 3));
    EXPECT_EQ(number, "1234");
    EXPECT_EQ(plan, 1u);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(presentation, 2u);
    EXPECT_EQ(screening, 3u);

    message.SetCallingPartyNumber("56", 9, 4, 1, 3);
    const ctl::MemoryBuffer contents = message.GetIE(Q931::CallingPartyNumberIE);
    // With a presentation given, the first octet loses its top bit (type 4, plan 9: 0x49) and
    // octet 3a follows: 0x80, presentation 1 shifted by five, screening 3, together 0xA3. The
    // defaults 2 and 3 are then ignored.
    EXPECT_EQ(Bytes(contents.data, contents.data + contents.size), (Bytes{0x49, 0xA3, '5', '6'}));
    ASSERT_TRUE(message.GetCallingPartyNumber(number, &plan, &type, &presentation, &screening, 2, 3));
    EXPECT_EQ(number, "56");
    EXPECT_EQ(plan, 9u);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(presentation, 1u);
    EXPECT_EQ(screening, 3u);

    message.SetCalledPartyNumber("1234", 1, 0);
    EXPECT_EQ(message.GetIE(Q931::CalledPartyNumberIE).data[0], 0x81);
    ASSERT_TRUE(message.GetCalledPartyNumber(number, &plan, &type));
    EXPECT_EQ(number, "1234");
    EXPECT_EQ(plan, 1u);
    EXPECT_EQ(type, 0u);
    // A header octet without digits reads as no number.
    message.SetCalledPartyNumber("", 1, 0);
    EXPECT_FALSE(message.GetCalledPartyNumber(number));
}

TEST(Q931, SignalDisplayAndProgressIndicator)
{
    Q931 message;
    // 256 does not fit in one octet, so it cannot be confused with a real signal. An element
    // without contents reads the same as a missing one.
    EXPECT_EQ(message.GetSignalInfo(), 256u);
    message.SetIE(Q931::SignalIE, ctl::MemoryBuffer());
    EXPECT_EQ(message.GetSignalInfo(), 256u);
    message.SetSignalInfo(0x43);
    EXPECT_EQ(message.GetSignalInfo(), 0x43u);

    EXPECT_EQ(message.GetDisplayName(), "");
    // All eight octets go into the element; the getter ends the name at the first zero.
    message.SetIE(Q931::DisplayIE, Text(std::string("Bob\0junk", 8)));
    EXPECT_EQ(message.GetDisplayName(), "Bob");

    message.SetProgressIndicator(0, 0, 0);
    const ctl::MemoryBuffer progress = message.GetIE(Q931::ProgressIndicatorIE);
    EXPECT_EQ(Bytes(progress.data, progress.data + progress.size), (Bytes{0x80, 0x80}));
}

TEST(Q931, TextDumpNamesTypeAndElements)
{
    Q931 message;
    message.BuildStatus(5, true);
    ctl::String text;
    message.PrintIndented(text, 2);
    ctl::String callState, cause;
    // The hex lines are taken from TraceHexDump itself, so only the layout around them is fixed
    // here. They are indented by 4, two more than the dump.
    TraceHexDump(callState, Text(std::string(1, '\0')), 4);
    TraceHexDump(cause, Text("\x80\x9E"), 4);
    // Call-State is listed before Cause here, although the encoded Status has Cause (0x08) before
    // Call-State (0x14): the dump does not sort by code.
    EXPECT_EQ(text, "  m_ProtocolDiscriminator = 8\r\n"
                    "  m_CallReference = 5\r\n"
                    "  from = destination\r\n"
                    "  messageType = Status\r\n"
                    "  IE: Call-State =\r\n"
                    "  {" + callState + "  }\r\n"
                    "  IE: Cause =\r\n"
                    "  {" + cause + "  }\r\n");
    Q931 other;
    ASSERT_TRUE(other.Decode(Buffer({0x08, 0x02, 0x00, 0x01, 0x44})));
    // Without a known name, a message type is shown in decimal (0x44 is 68) and an element code in
    // hex.
    EXPECT_EQ(other.GetMessageTypeName(), "<68>");
    EXPECT_EQ(Q931::GetIEName(0xA1), "0xa1");
}

}  // namespace
}  // namespace h323
