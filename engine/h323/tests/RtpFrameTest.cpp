/*
 * Checks the size arithmetic and byte layout of RTP and RTCP frames directly, without a session,
 * clock or random source. The data frame case follows capacity as header and payload change, and
 * the control frame cases follow the length field, which counts whole words after the first.
 * Source descriptions build on both: each added chunk or item has to move the length and the
 * terminating zero with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "h323/RTPFrame.h"

namespace rtp {
namespace {

TEST(RtpFrameTest, DataFrameGrowsToTheHeaderAndPayload)
{
    RTPFrame frame;
    frame.Allocate(0);
    EXPECT_EQ(frame.capacity, 12u);
    EXPECT_EQ(frame.payloadSize, 0u);
    EXPECT_EQ(frame.bytes[0], 0x80);
    EXPECT_EQ(frame.PacketSize(), 12u);

    // The low four bits count contributing sources of 4 bytes each, so the header is 12 + 2 * 4 =
    // 20 bytes and ten bytes of payload need 30. Growing has to keep the bytes already written, as
    // the last check on 0x82 shows.
    frame.bytes[0] = 0x82;  // two contributing sources
    frame.SetPayloadSize(10);
    EXPECT_EQ(frame.capacity, 30u);
    EXPECT_EQ(frame.HeaderSize(), 20u);
    frame.SetPayloadSize(2);
    EXPECT_EQ(frame.capacity, 30u) << "never shrinks";
    EXPECT_EQ(frame.bytes[0], 0x82);

    EXPECT_TRUE(frame.SetSize(0));
    EXPECT_EQ(frame.bytes, nullptr);
    EXPECT_EQ(ReverseBytes32(0x11223344), 0x44332211u);
    EXPECT_EQ(ReverseBytes16(0x1122), 0x2211);
}

TEST(RtpFrameTest, ControlLengthCountsWholeWords)
{
    // The body is rounded up to words: 5 bytes take 2. The header word is not in the count, hence
    // the extra 4 bytes of capacity below.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {24, 6}, {48, 12}};
    for (const auto& [body, words] : cases) {
        RTCPFrame frame;
        frame.Allocate(0);
        frame.SetPayloadSize(body);
        EXPECT_EQ(frame.LengthField(), words) << body;
        EXPECT_GE(frame.capacity, 4 * words + 4);
    }
    RTCPFrame big;
    big.Allocate(2048);
    EXPECT_EQ(big.capacity, 2052u);
    EXPECT_EQ(big.bytes[0], 0x80);

    // The count fills the low five bits and the upper three must survive: 0xBF becomes 0xA1,
    // keeping 0xA0.
    const std::pair<std::uint8_t, std::uint8_t> counts[] = {{0x80, 0x81}, {0xBF, 0xA1}};
    for (const auto& [before, after] : counts) {
        big.bytes[0] = before;
        big.SetCount(1);
        EXPECT_EQ(big.bytes[0], after);
    }
}

TEST(RtpFrameTest, SourceDescriptionChunksAndItemsEndExactlyBehindTheirEnd)
{
    RTCPFrame frame;
    frame.Allocate(2048);
    const std::uint32_t first = frame.AddSourceDescription(0x01020304);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(frame.Count(), 1u);
    EXPECT_EQ(frame.LengthField(), 2u);
    EXPECT_EQ(frame.Type(), 202u);
    EXPECT_EQ(frame.Get32(4), 0x01020304u);

    frame.AddSourceDescriptionItem(first, 1, std::string(26, 'x'));
    // SSRC, type, length, 26 bytes, END: 33 bytes held in 9 words.
    EXPECT_EQ(frame.LengthField(), 9u);
    // The chunk starts at offset 4, so the item is at 8, its text at 10 to 35, the END byte at 36
    // and padding behind it.
    EXPECT_EQ(frame.bytes[8], 1);
    EXPECT_EQ(frame.bytes[9], 26);
    EXPECT_EQ(frame.bytes[36], 0);
    EXPECT_EQ(frame.bytes[37], 0);

    RTCPFrame two;
    two.Allocate(2048);
    two.AddSourceDescription(1);
    // The first chunk takes 8 bytes behind the 4-byte header, its SSRC and one word of END and
    // padding, so the second starts at 12.
    EXPECT_EQ(two.AddSourceDescription(2), 12u);
    EXPECT_EQ(two.Count(), 2u);

    RTCPFrame empty;
    empty.Allocate(2048);
    const std::uint32_t chunk = empty.AddSourceDescription(7);
    // An empty text still makes a two-byte item, and the next item starts at offset 10, where the
    // END byte had been.
    empty.AddSourceDescriptionItem(chunk, 7, "");
    empty.AddSourceDescriptionItem(chunk, 6, "ab");
    EXPECT_EQ(empty.bytes[8], 7);
    EXPECT_EQ(empty.bytes[9], 0);
    EXPECT_EQ(empty.bytes[10], 6);
    EXPECT_EQ(empty.bytes[11], 2);
    // SSRC 4 + 2 + 4 + END = 11 bytes: 3 words.
    EXPECT_EQ(empty.LengthField(), 3u);
}

}  // namespace
}  // namespace rtp
