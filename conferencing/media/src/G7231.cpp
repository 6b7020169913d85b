/*
 * Runs the libav G.723.1 codec in both directions: the encoder turns one block of 16-bit mono
 * samples into payload bytes, and the decoder cuts a payload into coded frames and decodes them in
 * order. Each side's Open builds and opens a local Codec and hands it to codec_ only on success,
 * so Encode and Decode refuse to work until an Open has succeeded. The codec's context, frame and
 * packet are reused from call to call, so each call clears them before filling them. Conceal makes
 * no samples itself but feeds Decode a frame marked as lost.
 */
#include "conferencing/media/G7231.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "LibAv.h"

namespace conferencing::media {

namespace {

constexpr const char* kName = "G.723.1";

// Bytes of a frame by the type in the low two bits of its first byte:
// 6.3 kbit/s, 5.3 kbit/s, silence description, not transmitted.
constexpr std::size_t kFrameBytes[4] = {24, 20, 4, 1};

}  // namespace

struct G7231Encoder::Codec : libav::Coder {};
struct G7231Decoder::Codec : libav::Coder {};

// The constructors and destructors are defined here because destroying codec_ needs the complete
// Codec type.
G7231Encoder::G7231Encoder() = default;
G7231Encoder::~G7231Encoder() = default;

Status G7231Encoder::Open()
{
    auto codec = std::make_unique<Codec>();
    if (Status status = codec->Make(AV_CODEC_ID_G723_1, true, kName); !status)
        return status;
    // These settings must be in place before codec->Open, which configures the codec from them.
    AVCodecContext* context = codec->context.get();
    context->sample_rate = kSampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    context->bit_rate = 6300;
    if (Status status = codec->Open(kName); !status)
        return status;
    // Opening the codec sets frame_size, and 0 means it has no fixed size. Another size would not
    // match the frames Encode sends, so the local codec is dropped and codec_ stays as it was.
    if (context->frame_size != 0 && context->frame_size != kFrameSamples)
        return {MediaError::Unsupported, "the G.723.1 encoder takes frames of " + std::to_string(context->frame_size) + " samples"};
    codec_ = std::move(codec);
    return {};
}

Status G7231Encoder::Encode(const AudioFrame& input, std::vector<std::uint8_t>& payload)
{
    payload.clear();
    if (!codec_)
        return {MediaError::CodecRefused, "the G.723.1 encoder is not open"};
    AVFrame* frame = codec_->frame.get();
    av_frame_unref(frame);
    // av_frame_unref also reset the fields, and av_frame_get_buffer sizes the buffer from the
    // sample count, format and channel layout, so all of them are set again first.
    frame->nb_samples = kFrameSamples;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &codec_->context->ch_layout);
    int result = av_frame_get_buffer(frame, 0);
    if (result < 0)
        return {MediaError::CodecRefused, "no room for a voice frame: " + libav::ErrorText(result)};
    std::memcpy(frame->data[0], input.data(), sizeof input);
    if ((result = avcodec_send_frame(codec_->context.get(), frame)) < 0)
        return {MediaError::CodecRefused, "the G.723.1 encoder refused a frame: " + libav::ErrorText(result)};
    AVPacket* packet = codec_->packet.get();
    // Takes every packet that is ready. EAGAIN ends the loop normally: the encoder wants more
    // input.
    while ((result = avcodec_receive_packet(codec_->context.get(), packet)) == 0) {
        payload.insert(payload.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    if (result != AVERROR(EAGAIN))
        return {MediaError::CodecRefused, "the G.723.1 encoder failed: " + libav::ErrorText(result)};
    return {};
}

G7231Decoder::G7231Decoder() = default;
G7231Decoder::~G7231Decoder() = default;

Status G7231Decoder::Open()
{
    auto codec = std::make_unique<Codec>();
    if (Status status = codec->Make(AV_CODEC_ID_G723_1, false, kName); !status)
        return status;
    codec->context->sample_rate = kSampleRate;
    codec->context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    if (Status status = codec->Open(kName); !status)
        return status;
    codec_ = std::move(codec);
    return {};
}

// Appends to frames without clearing it, so frames decoded before an error stay there.
Status G7231Decoder::Decode(const std::uint8_t* payload, std::size_t size, std::vector<AudioFrame>& frames)
{
    if (!codec_)
        return {MediaError::BadPayload, "the G.723.1 decoder is not open"};
    if (size == 0)
        return {MediaError::BadPayload, "an empty G.723.1 payload"};
    AVCodecContext* context = codec_->context.get();
    AVPacket* packet = codec_->packet.get();
    AVFrame* frame = codec_->frame.get();
    std::size_t offset = 0;
    while (offset < size) {
        // Each frame's first byte gives its length, so a payload may mix types: in one of 28
        // bytes, low bits 0 take 24 bytes, then low bits 2 at offset 24 take the last 4.
        const std::size_t length = kFrameBytes[payload[offset] & 3];
        if (size - offset < length)
            return {MediaError::BadPayload, "a G.723.1 payload of " + std::to_string(size) + " bytes ends inside a frame"};
        // The decoder reads a little past the frame, so it gets a padded copy.
        av_packet_unref(packet);
        int result = av_new_packet(packet, static_cast<int>(length));
        if (result < 0)
            return {MediaError::BadPayload, "no room for a G.723.1 frame: " + libav::ErrorText(result)};
        std::memcpy(packet->data, payload + offset, length);
        offset += length;
        result = avcodec_send_packet(context, packet);
        if (result < 0)
            return {MediaError::BadPayload, "the G.723.1 decoder rejected a frame: " + libav::ErrorText(result)};
        while ((result = avcodec_receive_frame(context, frame)) == 0) {
            // Starts as zeros, so a short decoded frame ends in silence, while the minimum below
            // keeps a long one from overrunning the array.
            AudioFrame decoded{};
            const int count = std::min(frame->nb_samples, kFrameSamples);
            // With one channel, the planar and interleaved formats both keep their samples in
            // data[0] in the same order.
            if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P) {
                std::memcpy(decoded.data(), frame->data[0], static_cast<std::size_t>(count) * sizeof(std::int16_t));
            } else {
                av_frame_unref(frame);
                return {MediaError::Unsupported, "the G.723.1 decoder gives samples of an unexpected format"};
            }
            frames.push_back(decoded);
            av_frame_unref(frame);
        }
        if (result != AVERROR(EAGAIN))
            return {MediaError::BadPayload, "the G.723.1 decoder failed: " + libav::ErrorText(result)};
    }
    return {};
}

Status G7231Decoder::Conceal(std::vector<AudioFrame>& frames)
{
    // A 6.3 kbit/s frame whose first pitch lag has the forbidden code 127
    // (bits 26 to 32, counted from the first byte's lowest bit): the codec
    // takes it as a frame lost on the way and conceals it.
    std::array<std::uint8_t, kG7231FrameBytes> lost{};
    // 0xFC sets bits 26 to 31 and 0x01 sets bit 32, seven ones making 127. Byte 0 stays zero, so
    // Decode reads type 0 and expects 24 bytes.
    lost[3] = 0xFC;
    lost[4] = 0x01;
    return Decode(lost.data(), lost.size(), frames);
}

}  // namespace conferencing::media
