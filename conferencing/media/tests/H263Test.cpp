#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "conferencing/media/H263.h"
#include "conferencing/media/VideoSource.h"

namespace conferencing::media {
namespace {

// Sends the coded pictures of a test pattern to a decoder as RTP would, with
// sequence numbers and a timestamp a picture.
class H263Link {
public:
    explicit H263Link(const H263EncoderSettings& settings) : pattern(settings.format), format(settings.format)
    {
        Status status = encoder.Open(settings);
        EXPECT_TRUE(status) << status.message();
        status = decoder.Open();
        EXPECT_TRUE(status) << status.message();
    }

    std::vector<VideoPacket> Code()
    {
        VideoFrame frame;
        EXPECT_TRUE(pattern.Grab(frame));
        std::vector<VideoPacket> packets;
        Status status = encoder.Encode(frame, packets);
        EXPECT_TRUE(status) << status.message();
        return packets;
    }

    // Hands the packets over, skipping the one at `lost` (when set); returns
    // the last picture decoded.
    std::optional<VideoFrame> Send(const std::vector<VideoPacket>& packets, int lost = -1)
    {
        std::optional<VideoFrame> last;
        timestamp += kVideoClockRate / 10;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const auto number = sequence++;
            if (static_cast<int>(i) == lost)
                continue;
            std::optional<VideoFrame> picture;
            Status status = decoder.Add(packets[i].bytes.data(), packets[i].bytes.size(), number, timestamp,
                                        packets[i].marker, picture);
            if (lost < 0)
                EXPECT_TRUE(status) << status.message();
            if (picture)
                last = std::move(picture);
        }
        return last;
    }

    TestPattern pattern;
    VideoFormat format;
    H263Encoder encoder;
    H263Decoder decoder;
    std::uint16_t sequence = 1000;
    std::uint32_t timestamp = 0;
};

::testing::AssertionResult BarsAreWhereThePatternPutsThem(const VideoFrame& picture, int tolerance)
{
    const auto pixels = ToRgb32(picture);
    if (pixels.empty())
        return ::testing::AssertionFailure() << "no picture";
    const int row = TestPattern::BarRows(picture.height) / 2;
    for (int bar = 0; bar < TestPattern::kBars; ++bar) {
        const int x = picture.width * (2 * bar + 1) / (2 * TestPattern::kBars);
        const std::uint32_t pixel = pixels[static_cast<std::size_t>(row * picture.width + x)];
        const int rgb[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                            static_cast<int>(pixel & 0xFF)};
        const Rgb& want = TestPattern::kBarColours[static_cast<std::size_t>(bar)];
        const int expected[3] = {want.r, want.g, want.b};
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(rgb[channel] - expected[channel]) > tolerance)
                return ::testing::AssertionFailure() << "bar " << bar << " at " << x << "," << row << " is ("
                                                     << rgb[0] << "," << rgb[1] << "," << rgb[2] << ")";
    }
    return ::testing::AssertionSuccess();
}

// Byte-aligned picture and group start codes after the 4-byte header.
int StartCodes(const std::vector<std::uint8_t>& bytes)
{
    int count = 0;
    for (std::size_t i = 4; i + 2 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && (bytes[i + 2] & 0x80) != 0)
            ++count;
    return count;
}

TEST(H263Test, TestPatternRoundTripKeepsTheBars)
{
    for (VideoFormat format : {VideoFormat::QCIF, VideoFormat::CIF}) {
        SCOPED_TRACE(Width(format));
        H263EncoderSettings settings;
        settings.format = format;
        settings.maxPayload = 500;
        H263Link link(settings);
        std::optional<VideoFrame> last;
        for (int picture = 0; picture < 10; ++picture) {
            const auto packets = link.Code();
            ASSERT_FALSE(packets.empty());
            for (std::size_t i = 0; i < packets.size(); ++i) {
                const auto& bytes = packets[i].bytes;
                ASSERT_GT(bytes.size(), 4u);
                EXPECT_EQ(bytes[0], 0) << "mode A, whole bytes";
                EXPECT_EQ(bytes[1] >> 5, format == VideoFormat::CIF ? 3 : 2) << "source format";
                EXPECT_EQ((bytes[1] & 0x10) != 0, picture == 0) << "intra only first";
                EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
                // Each payload after the header begins with a start code, and
                // only a single group of blocks may be larger than the limit.
                EXPECT_EQ(bytes[4], 0);
                EXPECT_EQ(bytes[5], 0);
                EXPECT_NE(bytes[6] & 0x80, 0);
                if (bytes.size() > 4 + settings.maxPayload)
                    EXPECT_EQ(StartCodes(bytes), 1) << "packet " << i << " of " << bytes.size() << " bytes";
            }
            if (picture == 0)
                EXPECT_GT(packets.size(), 1u) << "a whole picture in groups of blocks";
            auto decoded = link.Send(packets);
            ASSERT_TRUE(decoded) << "picture " << picture;
            last = std::move(decoded);
        }
        EXPECT_EQ(last->width, Width(format));
        EXPECT_EQ(last->height, Height(format));
        EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*last, 40));
    }
}

// Payloads as other senders may shape them: the longer headers of modes B
// and C, and a picture split inside a byte (the last bits of one packet and
// the first bits of the next share it).
TEST(H263Test, PayloadsOfEveryModeDecode)
{
    H263EncoderSettings settings;
    settings.maxPayload = 300;
    H263Link link(settings);
    const auto packets = link.Code();
    ASSERT_GT(packets.size(), 1u);
    auto reshape = [&](std::size_t header, std::uint8_t flags) {
        std::vector<VideoPacket> out;
        for (const auto& packet : packets) {
            VideoPacket copy = packet;
            copy.bytes.erase(copy.bytes.begin(), copy.bytes.begin() + 4);
            std::vector<std::uint8_t> head(header, 0);
            head[0] = flags;
            head[1] = packet.bytes[1];
            copy.bytes.insert(copy.bytes.begin(), head.begin(), head.end());
            out.push_back(std::move(copy));
        }
        return out;
    };
    // The first packet split after 3 bits of its tenth byte: EBIT 5, SBIT 3.
    std::vector<VideoPacket> split;
    {
        const auto& first = packets.front().bytes;
        const std::size_t at = 4 + 9;
        VideoPacket head, tail;
        head.bytes.assign(first.begin(), first.begin() + static_cast<long>(at) + 1);
        head.bytes[0] = 5;
        head.bytes.back() = static_cast<std::uint8_t>((first[at] & 0xE0) | 0x15);  // low bits are noise
        tail.bytes = {static_cast<std::uint8_t>(3 << 3), first[1], 0, 0};
        tail.bytes.push_back(static_cast<std::uint8_t>((first[at] & 0x1F) | 0xA0));  // high bits are noise
        tail.bytes.insert(tail.bytes.end(), first.begin() + static_cast<long>(at) + 1, first.end());
        split = {head, tail};
        split.insert(split.end(), packets.begin() + 1, packets.end());
    }
    struct Case {
        const char* name;
        std::vector<VideoPacket> packets;
    } cases[] = {
        {"mode A", packets},
        {"mode B", reshape(8, 0x80)},
        {"mode C", reshape(12, 0xC0)},
        {"split inside a byte", split},
    };
    // Every shape gives the very picture of the plain one.
    std::optional<VideoFrame> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H263Decoder decoder;
        ASSERT_TRUE(decoder.Open());
        std::optional<VideoFrame> last;
        std::uint16_t sequence = 7;
        for (const auto& packet : c.packets) {
            std::optional<VideoFrame> picture;
            Status status = decoder.Add(packet.bytes.data(), packet.bytes.size(), sequence++, 90000, packet.marker, picture);
            ASSERT_TRUE(status) << status.message();
            if (picture)
                last = std::move(picture);
        }
        ASSERT_TRUE(last);
        if (!reference) {
            EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*last, 40));
            reference = last;
        }
        EXPECT_TRUE(last->data == reference->data);
    }
}

TEST(H263Test, LostPacketLeavesLaterPicturesWhole)
{
    H263EncoderSettings settings;
    settings.maxPayload = 200;
    H263Link link(settings);
    ASSERT_TRUE(link.Send(link.Code()));
    const auto packets = link.Code();
    link.Send(packets, 0);
    // The next picture, made whole as a fast update after the loss asks.
    link.encoder.RequestKeyFrame();
    const auto next = link.Code();
    ASSERT_NE(next.front().bytes[1] & 0x10, 0);
    auto picture = link.Send(next);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*picture, 40));
}

TEST(H263Test, RandomPayloadsGiveErrorsNotCrashes)
{
    H263EncoderSettings settings;
    H263Link link(settings);
    std::mt19937 random(263);
    std::uint16_t sequence = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> payload(random() % 1500);
        for (auto& byte : payload)
            byte = static_cast<std::uint8_t>(random());
        // Now and then a real picture start, so the decoder digs deeper.
        if (payload.size() > 8 && round % 3 == 0) {
            payload[0] = 0;
            payload[4] = 0;
            payload[5] = 0;
            payload[6] = 0x80 | (payload[6] & 0x03);
        }
        std::optional<VideoFrame> picture;
        Status status = link.decoder.Add(payload.data(), payload.size(), sequence++,
                                         static_cast<std::uint32_t>(round / 3), random() % 4 == 0, picture);
        ASSERT_TRUE(status.ok() || status.error() == MediaError::BadPayload) << status.message();
        if (picture) {
            ASSERT_GT(picture->width, 0);
            ASSERT_EQ(picture->data.size(), static_cast<std::size_t>(picture->width * picture->height * 3 / 2));
        }
    }
    // A whole picture still decodes after the garbage.
    link.sequence = sequence;
    link.timestamp = 1u << 20;
    auto picture = link.Send(link.Code());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*picture, 40));
}

TEST(H263Test, EncoderRefusesWhatItCannotCode)
{
    H263Encoder encoder;
    H263EncoderSettings settings;
    ASSERT_TRUE(encoder.Open(settings));
    std::vector<VideoPacket> packets;
    EXPECT_EQ(encoder.Encode(VideoFrame(100, 80), packets).error(), MediaError::CodecRefused);
    EXPECT_EQ(encoder.Encode(VideoFrame(VideoFormat::CIF), packets).error(), MediaError::CodecRefused);
    EXPECT_TRUE(packets.empty());

    H263Encoder closed;
    EXPECT_FALSE(closed.Encode(VideoFrame(VideoFormat::QCIF), packets));
}

TEST(H263Test, TradeOffCodesFewerPicturesForQuality)
{
    struct Case {
        int tradeOff;
        int coded;  // of 12 pictures
    } cases[] = {{0, 12}, {16, 6}, {31, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tradeOff);
        H263EncoderSettings settings;
        H263Link link(settings);
        link.encoder.SetTradeOff(c.tradeOff);
        int coded = 0;
        for (int i = 0; i < 12; ++i)
            coded += link.Code().empty() ? 0 : 1;
        EXPECT_EQ(coded, c.coded);
    }
}

}  // namespace
}  // namespace conferencing::media
