/*
 * Codes pictures with the H.263 encoder and hands the RTP payloads to the decoder, checking
 * headers, pictures and the behaviour under loss, garbage, small payloads and a low bit rate. A
 * link object joins a pattern source, an encoder and a decoder, and supplies the sequence numbers
 * and timestamps that show the decoder gaps and picture borders. Decoded pictures are compared
 * with the known bar colours, with the source, or with another decoding of the same bits. Later
 * pictures are predicted from earlier ones, so the order of coding and sending matters. Success
 * without packets means that the encoder left a picture out.
 */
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
    // A constructor cannot hold fatal assertions, so a codec that fails to open is reported and
    // the test goes on.
    explicit H263Link(const H263EncoderSettings& settings) : pattern(settings.format), format(settings.format)
    {
        Status status = encoder.Open(settings);
        EXPECT_TRUE(status) << status.message();
        status = decoder.Open();
        EXPECT_TRUE(status) << status.message();
    }

    // Codes the pattern's next picture. The result may be empty although the status is good, when
    // the encoder leaves the picture out.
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
        // One step of a tenth of a second covers the whole call: the packets of a picture share a
        // timestamp, and the next picture gets a new one.
        timestamp += kVideoClockRate / 10;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // The number is used up before the skip, so a lost packet leaves a gap: from 1000 with
            // `lost` at 0, the first number the decoder sees is 1001.
            const auto number = sequence++;
            if (static_cast<int>(i) == lost)
                continue;
            std::optional<VideoFrame> picture;
            Status status = decoder.Add(packets[i].bytes.data(), packets[i].bytes.size(), number, timestamp,
                                        packets[i].marker, picture);
            // With a packet missing the decoder may report errors, so statuses are judged on
            // complete pictures only.
            if (lost < 0) {
                EXPECT_TRUE(status) << status.message();
            }
            if (picture)
                last = std::move(picture);
        }
        return last;
    }

    TestPattern pattern;
    VideoFormat format;
    H263Encoder encoder;
    H263Decoder decoder;
    // RTP sequence numbers have 16 bits, and this type wraps from 65535 to 0 as they do.
    std::uint16_t sequence = 1000;
    std::uint32_t timestamp = 0;
};

// The intra flag of the payload header, by its mode.
bool Intra(const VideoPacket& packet)
{
    // The top bit of byte 0 tells the 4-byte header of mode A from the longer ones of modes B and
    // C. The flag is in byte 1 for mode A and opens the second word, byte 4, for the others. No
    // size is checked here, so the packet must hold its whole header.
    return (packet.bytes[0] & 0x80) != 0 ? (packet.bytes[4] & 0x80) != 0 : (packet.bytes[1] & 0x10) != 0;
}

::testing::AssertionResult BarsAreWhereThePatternPutsThem(const VideoFrame& picture, int tolerance)
{
    // Compares one pixel a bar, at the bar's middle in both directions, away from the edges that
    // coding blurs. The first channel off by more than `tolerance` ends the check.
    const auto pixels = ToRgb32(picture);
    if (pixels.empty())
        return ::testing::AssertionFailure() << "no picture";
    const int row = TestPattern::BarRows(picture.height) / 2;
    for (int bar = 0; bar < TestPattern::kBars; ++bar) {
        // The odd multiple of half a bar's width is its middle: 8 bars on 176 pixels would be read
        // at 11, 33 and so on. Multiplying before dividing keeps the integer result from losing
        // the fraction.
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

TEST(H263Test, TestPatternRoundTripKeepsTheBars)
{
    for (VideoFormat format : {VideoFormat::QCIF, VideoFormat::CIF}) {
        SCOPED_TRACE(Width(format));
        H263EncoderSettings settings;
        settings.format = format;
        settings.maxPayload = 1200;
        H263Link link(settings);
        std::optional<VideoFrame> last;
        // The first picture stands alone and the nine after it are predicted, so any drift between
        // encoder and decoder adds up until the last, whose bars are judged.
        for (int picture = 0; picture < 10; ++picture) {
            const auto packets = link.Code();
            ASSERT_FALSE(packets.empty());
            for (std::size_t i = 0; i < packets.size(); ++i) {
                const auto& bytes = packets[i].bytes;
                // A 4-byte header and more than 4 bytes of data, so the indexes read below exist.
                ASSERT_GT(bytes.size(), 8u);
                // The source format is in the top three bits of byte 1, in H.263's own codes: 2
                // for QCIF and 3 for CIF.
                EXPECT_EQ(bytes[1] >> 5, format == VideoFormat::CIF ? 3 : 2) << "source format";
                EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
                // Mode A: whole bytes, beginning with a start code, within
                // the limit.
                EXPECT_EQ(bytes[0], 0);
                EXPECT_EQ(Intra(packets[i]), picture == 0) << "intra only first";
                // The coded data begins at byte 4. A start code opens with 16 zero bits and a one,
                // so two zero bytes come before a byte with its top bit set.
                EXPECT_EQ(bytes[4], 0);
                EXPECT_EQ(bytes[5], 0);
                EXPECT_NE(bytes[6] & 0x80, 0);
                // `maxPayload` bounds the coded data alone; the header comes on top, 1204 bytes in
                // all here.
                EXPECT_LE(bytes.size(), 4 + settings.maxPayload);
            }
            if (picture == 0) {
                EXPECT_GT(packets.size(), 1u) << "a whole picture in groups of blocks";
            }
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
    settings.maxPayload = 700;
    H263Link link(settings);
    const auto packets = link.Code();
    // Neither half of the split packet below copies the marker, so the picture must end in another
    // packet.
    ASSERT_GT(packets.size(), 1u);
    // Swaps the 4-byte header for one of `header` bytes in front of the same coded data. Only the
    // mode bits and byte 1, with the source format, are filled in; the other fields stay zero.
    // Each packet is copied first, so it keeps its marker.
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
        // Index 13: the header's 4 bytes and nine whole bytes of data come before the shared one.
        const std::size_t at = 4 + 9;
        VideoPacket head, tail;
        head.bytes.assign(first.begin(), first.begin() + static_cast<long>(at) + 1);
        head.bytes[0] = 5;
        // Take 0x5A, 010 11010, as the shared byte. The head then ends in 010 10101 and the tail
        // begins with 101 11010. EBIT 5 drops the head's low five bits, SBIT 3 the tail's high
        // three, and 010 with 11010 makes 0x5A again. A decoder that let the noise through would
        // get other bits and so fail the comparison.
        head.bytes.back() = static_cast<std::uint8_t>((first[at] & 0xE0) | 0x15);  // low bits are noise
        // SBIT lies in bits 3 to 5 of byte 0, above EBIT in bits 0 to 2, hence the shift.
        tail.bytes = {static_cast<std::uint8_t>(3 << 3), first[1], 0, 0};
        tail.bytes.push_back(static_cast<std::uint8_t>((first[at] & 0x1F) | 0xA0));  // high bits are noise
        tail.bytes.insert(tail.bytes.end(), first.begin() + static_cast<long>(at) + 1, first.end());
        split = {head, tail};
        split.insert(split.end(), packets.begin() + 1, packets.end());
    }
    // 0x80 sets the first header bit, for mode B and its 8 bytes; 0xC0 sets the first two, for
    // mode C and its 12.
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
        // A new decoder for each case, so a picture from an earlier one cannot stand in for one
        // that failed.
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
        // The packets as the encoder made them come first and give the reference. Its bars are
        // checked so that the other shapes are not measured against a bad picture. They must match
        // it byte for byte, as they carry the same coded bits.
        if (!reference) {
            EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*last, 40));
            reference = last;
        }
        EXPECT_TRUE(last->data == reference->data);
    }
}

// A detailed picture has rows larger than a small payload: such pictures are
// held back, the quantiser grows coarser until the rows fit, and the first
// picture sent is whole.
TEST(H263Test, RowsLargerThanAPayloadHoldThePictureBack)
{
    H263EncoderSettings settings;
    settings.format = VideoFormat::CIF;
    settings.maxPayload = 1000;
    H263Encoder encoder;
    H263Decoder decoder;
    ASSERT_TRUE(encoder.Open(settings));
    ASSERT_TRUE(decoder.Open());
    VideoFrame source(VideoFormat::CIF);
    std::mt19937 random(2190);
    std::vector<VideoPacket> packets;
    int held = 0;
    // New noise for each try keeps the rows hard to code while the quantiser grows. A picture held
    // back is still a success, and 20 of them end the loop if the rows never fit.
    while (packets.empty() && held < 20) {
        for (auto& sample : source.data)
            sample = static_cast<std::uint8_t>(100 + random() % 60);
        ASSERT_TRUE(encoder.Encode(source, packets));
        held += packets.empty() ? 1 : 0;
    }
    ASSERT_FALSE(packets.empty());
    EXPECT_GT(held, 0) << "noise in rows of 1000 bytes";
    std::optional<VideoFrame> decoded;
    std::uint16_t sequence = 0;
    for (const auto& packet : packets) {
        EXPECT_LE(packet.bytes.size(), 4 + settings.maxPayload);
        // The decoder has seen none of the pictures held back, so the first one sent may not be
        // predicted from them.
        EXPECT_TRUE(Intra(packet));
        std::optional<VideoFrame> picture;
        Status status = decoder.Add(packet.bytes.data(), packet.bytes.size(), sequence++, 0, packet.marker, picture);
        ASSERT_TRUE(status) << status.message();
        if (picture)
            decoded = std::move(picture);
    }
    ASSERT_TRUE(decoded);
    // The coarse picture still follows the source on average.
    double source_mean = 0, decoded_mean = 0;
    // Sums serve as well as means, since both cover the same number of samples. With noise from
    // 100 to 159 the 5 % allowed come to about 6.5 levels a sample.
    for (int i = 0; i < source.width * source.height; ++i) {
        source_mean += source.Y()[i];
        decoded_mean += decoded->Y()[i];
    }
    EXPECT_NEAR(decoded_mean, source_mean, 0.05 * source_mean);
}

TEST(H263Test, LostPacketLeavesLaterPicturesWhole)
{
    H263EncoderSettings settings;
    settings.maxPayload = 500;
    H263Link link(settings);
    // A complete first picture gives the decoder something to predict from before the loss.
    ASSERT_TRUE(link.Send(link.Code()));
    const auto packets = link.Code();
    // What the decoder makes of the damaged picture is left open; the test judges the one after
    // it.
    link.Send(packets, 0);
    // The next picture, made whole as a fast update after the loss asks.
    link.encoder.RequestKeyFrame();
    // Coded after the request. A predicted picture would build on one the decoder has only in
    // part, and the damage would stay.
    const auto next = link.Code();
    ASSERT_TRUE(Intra(next.front()));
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
            // A zero byte 0 makes a mode A header with no bits to drop. Bytes 4 to 6 then hold the
            // 22 bits of a picture start code: 16 zeros, a one and five zeros, with the low two
            // bits of byte 6 left random.
            payload[0] = 0;
            payload[4] = 0;
            payload[5] = 0;
            payload[6] = 0x80 | (payload[6] & 0x03);
        }
        std::optional<VideoFrame> picture;
        // Three rounds share a timestamp (3, 4 and 5 all have 1) and about one packet in four has
        // the marker, so garbage gathers over several packets and ends both by marker and by a new
        // timestamp.
        Status status = link.decoder.Add(payload.data(), payload.size(), sequence++,
                                         static_cast<std::uint32_t>(round / 3), random() % 4 == 0, picture);
        ASSERT_TRUE(status.ok() || status.error() == MediaError::BadPayload) << status.message();
        if (picture) {
            ASSERT_GT(picture->width, 0);
            // 4:2:0 sampling: a luma byte a pixel and two chroma planes of a quarter each, 38016
            // bytes for 176 x 144.
            ASSERT_EQ(picture->data.size(), static_cast<std::size_t>(picture->width * picture->height * 3 / 2));
        }
    }
    // A whole picture still decodes after the garbage.
    link.sequence = sequence;
    // Far past 666, the garbage's last timestamp, so this is a new picture, while its numbers
    // follow on without a gap. The link's encoder has coded nothing yet, so the picture needs no
    // earlier one.
    link.timestamp = 1u << 20;
    auto picture = link.Send(link.Code());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(BarsAreWhereThePatternPutsThem(*picture, 40));
}

TEST(H263Test, EncoderRefusesWhatItCannotCode)
{
    // Rows of strong noise exceed a small payload even at the coarsest
    // quantiser: the encoder says so instead of going quiet.
    {
        H263EncoderSettings settings;
        settings.format = VideoFormat::CIF;
        settings.maxPayload = 300;
        H263Encoder encoder;
        ASSERT_TRUE(encoder.Open(settings));
        VideoFrame noise(VideoFormat::CIF);
        std::mt19937 random(31);
        Status status;
        std::vector<VideoPacket> packets;
        // The refusal may take a few pictures, as the quantiser first has to reach its coarsest.
        // Until then each picture must be held back, not sent in part.
        for (int picture = 0; picture < 10 && status.ok(); ++picture) {
            for (auto& sample : noise.data)
                sample = static_cast<std::uint8_t>(16 + random() % 220);
            status = encoder.Encode(noise, packets);
            EXPECT_TRUE(packets.empty());
        }
        EXPECT_EQ(status.error(), MediaError::CodecRefused) << status.message();
    }

    H263Encoder encoder;
    H263EncoderSettings settings;
    ASSERT_TRUE(encoder.Open(settings));
    std::vector<VideoPacket> packets;
    // 100 x 80 is no H.263 source format; CIF is one, but not the size this encoder was opened
    // for.
    EXPECT_EQ(encoder.Encode(VideoFrame(100, 80), packets).error(), MediaError::CodecRefused);
    EXPECT_EQ(encoder.Encode(VideoFrame(VideoFormat::CIF), packets).error(), MediaError::CodecRefused);
    EXPECT_TRUE(packets.empty());

    H263Encoder closed;
    EXPECT_FALSE(closed.Encode(VideoFrame(VideoFormat::QCIF), packets));
}

TEST(H263Test, PicturesOverTheBitRateAreSkipped)
{
    H263EncoderSettings settings;
    settings.bitRate = 16000;  // 200 bytes a picture at 10 a second
    H263Encoder encoder;
    ASSERT_TRUE(encoder.Open(settings));
    VideoFrame noise(VideoFormat::QCIF);
    std::mt19937 random(16);
    std::size_t total = 0, largest = 0;
    int skipped = 0;
    constexpr int kPictures = 50;
    for (int picture = 0; picture < kPictures; ++picture) {
        for (auto& sample : noise.data)
            sample = static_cast<std::uint8_t>(100 + random() % 60);
        std::vector<VideoPacket> packets;
        ASSERT_TRUE(encoder.Encode(noise, packets));
        // Only coded data counts against the bit rate, so the 4 header bytes of each packet are
        // taken off.
        std::size_t bytes = 0;
        for (const auto& packet : packets)
            bytes += packet.bytes.size() - 4;
        skipped += packets.empty() ? 1 : 0;
        total += bytes;
        largest = std::max(largest, bytes);
    }
    // The credit of 2000 bytes and 50 shares of 200 make 12000, to which the largest picture is
    // added below.
    EXPECT_GT(skipped, 0);
    // A second's credit, the share of each picture, and the one picture that
    // may overdraw it.
    EXPECT_LE(total, 2000 + kPictures * 200 + largest);
}

TEST(H263Test, TradeOffCodesFewerPicturesForQuality)
{
    // The settings code each picture, each second one and each fourth. 12 divides by 1, 2 and 4,
    // so the counts hold wherever in its cycle the encoder begins.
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
