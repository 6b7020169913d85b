#include "conferencing/media/H263.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "LibAv.h"

namespace conferencing::media {

namespace {

constexpr const char* kName = "H.263";
// The source format field of the payload header.
constexpr std::uint8_t kSourceQcif = 2;
constexpr std::uint8_t kSourceCif = 3;
// A picture larger than this is not one this endpoint can show.
constexpr std::size_t kMaxPictureBytes = 512 * 1024;
constexpr int kMaxTradeOff = 31;

// Offsets of the picture and group-of-blocks start codes in a coded picture:
// byte-aligned 16 zero bits followed by a one, as the encoder writes them in
// its RTP mode.
std::vector<std::size_t> StartCodes(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i + 2 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && (data[i + 2] & 0x80) != 0) {
            offsets.push_back(i);
            i += 2;
        }
    }
    if (offsets.empty() || offsets.front() != 0)
        offsets.insert(offsets.begin(), 0);
    return offsets;
}

// The quantiser's range and where it starts.
constexpr int kFinestQuantiser = 2;
constexpr int kCoarsestQuantiser = 31;
constexpr int kFirstQuantiser = 12;

}  // namespace

// The encoder runs on a quantiser of its own choosing, picture by picture:
// coarser when a picture takes more than its share of the bit rate, finer
// when it takes less, and much coarser when a group of blocks (one row of
// macroblocks) does not fit in a payload. Such a picture is not sent, and the
// next is coded whole, so that the receiver never lacks a reference.
//
// Over the bit rate, pictures are skipped: each picture offered adds its share
// of the rate to a credit of at most one second's bytes, each picture sent
// takes its size from it, and no picture is coded while the credit is spent.
struct H263Encoder::Codec : libav::Coder {
    H263EncoderSettings settings;
    std::int64_t pts = 0;
    std::uint64_t offered = 0;
    bool keyFrame = true;
    int tradeOff = 0;
    int quantiser = kFirstQuantiser;
    double credit = 0;

    double Second() const { return settings.bitRate / 8.0; }
    double Share() const { return Second() / settings.frameRate; }

    void Adapt(std::size_t bytes, std::uint64_t every)
    {
        const double target = Share() * static_cast<double>(every);
        if (static_cast<double>(bytes) > 2 * target)
            quantiser += 2;
        else if (static_cast<double>(bytes) > 1.25 * target)
            quantiser += 1;
        else if (static_cast<double>(bytes) < 0.75 * target)
            quantiser -= 1;
        quantiser = std::clamp(quantiser, kFinestQuantiser, kCoarsestQuantiser);
    }
};

H263Encoder::H263Encoder() = default;
H263Encoder::~H263Encoder() = default;

Status H263Encoder::Open(const H263EncoderSettings& settings)
{
    auto codec = std::make_unique<Codec>();
    if (Status status = codec->Make(AV_CODEC_ID_H263, true, kName); !status)
        return status;
    codec->settings = settings;
    codec->settings.frameRate = std::clamp(settings.frameRate, 1, 30);
    codec->settings.bitRate = std::max(settings.bitRate, 8000);
    codec->settings.maxPayload = std::clamp<std::size_t>(settings.maxPayload, 64, kMaxPayload);
    codec->credit = codec->Second();
    AVCodecContext* context = codec->context.get();
    context->width = Width(settings.format);
    context->height = Height(settings.format);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, codec->settings.frameRate};
    context->framerate = AVRational{codec->settings.frameRate, 1};
    context->gop_size = codec->settings.frameRate * 10;
    context->max_b_frames = 0;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = kFirstQuantiser * FF_QP2LAMBDA;
    // Every row of macroblocks is a group of blocks with a header of its own,
    // beginning on a byte, where a payload may begin.
    av_opt_set_int(context->priv_data, "ps", 1, 0);
    if (Status status = codec->Open(kName); !status)
        return status;
    codec_ = std::move(codec);
    return {};
}

void H263Encoder::RequestKeyFrame()
{
    if (codec_)
        codec_->keyFrame = true;
}

void H263Encoder::SetTradeOff(int value)
{
    if (codec_)
        codec_->tradeOff = std::clamp(value, 0, kMaxTradeOff);
}

Status H263Encoder::Encode(const VideoFrame& input, std::vector<VideoPacket>& packets)
{
    packets.clear();
    if (!codec_)
        return {MediaError::CodecRefused, "the H.263 encoder is not open"};
    AVCodecContext* context = codec_->context.get();
    if (input.width != context->width || input.height != context->height ||
        input.data.size() < static_cast<std::size_t>(input.width * input.height * 3 / 2))
        return {MediaError::CodecRefused, "the H.263 encoder takes " + std::to_string(context->width) + "x" +
                                              std::to_string(context->height) + " pictures, not " +
                                              std::to_string(input.width) + "x" + std::to_string(input.height)};
    // Better quality costs frame rate: one picture in 1 (faster video) to 4
    // (better quality) is coded, with the bits of all of them.
    const std::uint64_t every = 1 + static_cast<std::uint64_t>(codec_->tradeOff) * 3 / kMaxTradeOff;
    const std::uint64_t number = codec_->offered++;
    codec_->credit = std::min(codec_->credit + codec_->Share(), codec_->Second());
    if ((number % every != 0 && !codec_->keyFrame) || codec_->credit < 0) {
        ++codec_->pts;
        return {};
    }
    AVFrame* frame = codec_->frame.get();
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = context->width;
    frame->height = context->height;
    int result = av_frame_get_buffer(frame, 0);
    if (result < 0)
        return {MediaError::CodecRefused, "no room for a picture: " + libav::ErrorText(result)};
    const std::uint8_t* planes[3] = {input.Y(), input.U(), input.V()};
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? input.width : input.width / 2;
        const int height = plane == 0 ? input.height : input.height / 2;
        for (int row = 0; row < height; ++row)
            std::memcpy(frame->data[plane] + row * frame->linesize[plane], planes[plane] + row * width,
                        static_cast<std::size_t>(width));
    }
    frame->pts = codec_->pts++;
    frame->quality = codec_->quantiser * FF_QP2LAMBDA;
    if (codec_->keyFrame) {
        frame->pict_type = AV_PICTURE_TYPE_I;
        frame->key_frame = 1;
        codec_->keyFrame = false;
    }
    if ((result = avcodec_send_frame(context, frame)) < 0)
        return {MediaError::CodecRefused, "the H.263 encoder refused a picture: " + libav::ErrorText(result)};
    AVPacket* packet = codec_->packet.get();
    const std::uint8_t source = codec_->settings.format == VideoFormat::CIF ? kSourceCif : kSourceQcif;
    const std::size_t limit = codec_->settings.maxPayload;
    std::size_t bytes = 0;
    bool fits = true;
    while ((result = avcodec_receive_packet(context, packet)) == 0) {
        const bool intra = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const std::uint8_t* data = packet->data;
        const auto size = static_cast<std::size_t>(packet->size);
        bytes += size;
        std::vector<std::size_t> starts = StartCodes(data, size);
        starts.push_back(size);
        // Whole groups of blocks behind mode A headers, as many as fit.
        std::size_t begin = 0;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            fits = fits && starts[i] - starts[i - 1] <= limit;
            if (i + 1 < starts.size() && starts[i + 1] - begin <= limit)
                continue;
            VideoPacket out;
            out.bytes = {0, static_cast<std::uint8_t>(source << 5 | (intra ? 0x10 : 0)), 0, 0};
            out.bytes.insert(out.bytes.end(), data + begin, data + starts[i]);
            packets.push_back(std::move(out));
            begin = starts[i];
        }
        av_packet_unref(packet);
    }
    if (result != AVERROR(EAGAIN)) {
        packets.clear();
        return {MediaError::CodecRefused, "the H.263 encoder failed: " + libav::ErrorText(result)};
    }
    if (!fits) {
        packets.clear();
        codec_->keyFrame = true;
        if (codec_->quantiser == kCoarsestQuantiser)
            return {MediaError::CodecRefused, "an H.263 picture has a row of more than " + std::to_string(limit) +
                                                  " bytes even at the coarsest quantiser"};
        codec_->quantiser = std::min(kCoarsestQuantiser, codec_->quantiser + 4);
        return {};
    }
    codec_->credit -= static_cast<double>(bytes);
    codec_->Adapt(bytes, every);
    if (!packets.empty())
        packets.back().marker = true;
    return {};
}

struct H263Decoder::Codec : libav::Coder {
    std::vector<std::uint8_t> picture;
    bool gathering = false;
    std::uint32_t timestamp = 0;
    std::uint16_t nextSequence = 0;
    int lastEndBits = 0;

    void Reset()
    {
        picture.clear();
        gathering = false;
        lastEndBits = 0;
    }

    void Renew()
    {
        libav::Coder fresh;
        if (fresh.Make(AV_CODEC_ID_H263, false, kName) && fresh.Open(kName)) {
            context = std::move(fresh.context);
            frame = std::move(fresh.frame);
            packet = std::move(fresh.packet);
        } else {
            avcodec_flush_buffers(context.get());
        }
    }

    // Decodes what was gathered; a picture the codec takes lands in `out`.
    Status Finish(std::optional<VideoFrame>& out)
    {
        if (picture.empty()) {
            Reset();
            return {};
        }
        if (lastEndBits != 0)
            picture.back() = static_cast<std::uint8_t>(picture.back() & (0xFF << lastEndBits));
        AVPacket* packet = this->packet.get();
        av_packet_unref(packet);
        int result = av_new_packet(packet, static_cast<int>(picture.size()));
        if (result < 0) {
            Reset();
            return {MediaError::BadPayload, "no room for a picture: " + libav::ErrorText(result)};
        }
        std::memcpy(packet->data, picture.data(), picture.size());
        Reset();
        AVCodecContext* context = this->context.get();
        result = avcodec_send_packet(context, packet);
        if (result < 0) {
            // A rejected picture can leave the decoder in a state it does not
            // leave by itself (a size no later picture matches): start afresh.
            Renew();
            return {MediaError::BadPayload, "the H.263 decoder rejected a picture: " + libav::ErrorText(result)};
        }
        AVFrame* frame = this->frame.get();
        bool decoded = false;
        while ((result = avcodec_receive_frame(context, frame)) == 0) {
            if (frame->format == AV_PIX_FMT_YUV420P && frame->width > 0 && frame->height > 0 &&
                frame->width % 2 == 0 && frame->height % 2 == 0) {
                VideoFrame picture(frame->width, frame->height);
                std::uint8_t* planes[3] = {picture.Y(), picture.U(), picture.V()};
                for (int plane = 0; plane < 3; ++plane) {
                    const int width = plane == 0 ? frame->width : frame->width / 2;
                    const int height = plane == 0 ? frame->height : frame->height / 2;
                    for (int row = 0; row < height; ++row)
                        std::memcpy(planes[plane] + row * width, frame->data[plane] + row * frame->linesize[plane],
                                    static_cast<std::size_t>(width));
                }
                out = std::move(picture);
                decoded = true;
            }
            av_frame_unref(frame);
        }
        if (result != AVERROR(EAGAIN)) {
            Renew();
            return {MediaError::BadPayload, "the H.263 decoder failed: " + libav::ErrorText(result)};
        }
        if (!decoded)
            return {MediaError::BadPayload, "an H.263 picture did not decode"};
        return {};
    }
};

H263Decoder::H263Decoder() = default;
H263Decoder::~H263Decoder() = default;

Status H263Decoder::Open()
{
    auto codec = std::make_unique<Codec>();
    if (Status status = codec->Make(AV_CODEC_ID_H263, false, kName); !status)
        return status;
    if (Status status = codec->Open(kName); !status)
        return status;
    codec_ = std::move(codec);
    return {};
}

Status H263Decoder::Add(const std::uint8_t* payload, std::size_t size, std::uint16_t sequence, std::uint32_t timestamp,
                        bool marker, std::optional<VideoFrame>& picture)
{
    picture.reset();
    if (!codec_)
        return {MediaError::BadPayload, "the H.263 decoder is not open"};
    Codec& codec = *codec_;
    Status status;
    // A packet of a new picture ends the one before, whose last packet was lost.
    if (codec.gathering && timestamp != codec.timestamp)
        status = codec.Finish(picture);

    // Header length by mode: A (F = 0) 4 bytes, B (F = 1, P = 0) 8, C (F = 1, P = 1) 12.
    if (size < 1)
        return {MediaError::BadPayload, "an empty H.263 payload"};
    const bool f = (payload[0] & 0x80) != 0;
    const bool p = (payload[0] & 0x40) != 0;
    const std::size_t header = !f ? 4 : (!p ? 8 : 12);
    if (size <= header) {
        codec.Reset();
        return {MediaError::BadPayload, "an H.263 payload of " + std::to_string(size) + " bytes holds no picture data"};
    }
    const int startBits = (payload[0] >> 3) & 7;
    const int endBits = payload[0] & 7;
    if (codec.gathering && sequence != codec.nextSequence) {
        // A packet went missing: the decoder conceals what it lacks, but bits
        // cannot be joined across the gap.
        codec.lastEndBits = 0;
    }
    if (codec.picture.size() + size > kMaxPictureBytes) {
        codec.Reset();
        return {MediaError::BadPayload, "an H.263 picture larger than " + std::to_string(kMaxPictureBytes) + " bytes"};
    }
    const std::uint8_t* data = payload + header;
    std::size_t length = size - header;
    if (startBits != 0) {
        const auto first = static_cast<std::uint8_t>(data[0] & (0xFF >> startBits));
        if (!codec.picture.empty() && codec.lastEndBits + startBits == 8)
            codec.picture.back() = static_cast<std::uint8_t>((codec.picture.back() & (0xFF << codec.lastEndBits)) | first);
        else
            codec.picture.push_back(first);
        ++data;
        --length;
    }
    codec.picture.insert(codec.picture.end(), data, data + length);
    codec.lastEndBits = endBits;
    codec.gathering = true;
    codec.timestamp = timestamp;
    codec.nextSequence = static_cast<std::uint16_t>(sequence + 1);
    if (marker) {
        std::optional<VideoFrame> finished;
        Status last = codec.Finish(finished);
        if (finished)
            picture = std::move(finished);
        if (!last)
            return last;
    }
    return status;
}

}  // namespace conferencing::media
