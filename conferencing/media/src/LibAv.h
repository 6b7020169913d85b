#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <memory>
#include <string>

#include "conferencing/media/Status.h"

namespace conferencing::media::libav {

struct ContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Context = std::unique_ptr<AVCodecContext, ContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

inline std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A codec context for `id`, with its frame and packet; `what` names the codec
// in the error texts.
struct Coder {
    Context context;
    Frame frame;
    Packet packet;

    Status Make(AVCodecID id, bool encoder, const char* what)
    {
        // Every fault reaches the caller as a status; the library's own
        // messages (one per damaged block of a peer's garbage) stay quiet.
        av_log_set_level(AV_LOG_FATAL);
        const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
        if (codec == nullptr)
            return {MediaError::CodecMissing,
                    std::string("libavcodec has no ") + what + (encoder ? " encoder" : " decoder")};
        context.reset(avcodec_alloc_context3(codec));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!context || !frame || !packet)
            return {MediaError::CodecMissing, std::string("out of memory for the ") + what + " codec"};
        return {};
    }

    Status Open(const char* what)
    {
        int result = avcodec_open2(context.get(), context->codec, nullptr);
        if (result < 0)
            return {MediaError::CodecMissing, std::string("the ") + what + " codec did not open: " + ErrorText(result)};
        return {};
    }
};

}  // namespace conferencing::media::libav
