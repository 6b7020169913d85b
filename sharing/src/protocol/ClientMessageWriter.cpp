/*
 * Encodes what a viewer sends and pushes each message out at once: its fields go into the stream
 * in wire order and a flush ends it. The shared parameters decide which pseudo-encodings are
 * offered and bound the pointer position, so they must be current when those calls are made.
 */
#include "glimra/protocol/ClientMessageWriter.h"

#include <algorithm>
#include <vector>

#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/OutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/StreamFormat.h"

namespace glimra {

ClientMessageWriter::ClientMessageWriter(ProtocolParams& params, OutStream& out) : params_(params), out_(&out) {}

void ClientMessageWriter::StartMessage(uint8_t type)
{
    out_->WriteU8(type);
}

void ClientMessageWriter::EndMessage()
{
    out_->Flush();
}

void ClientMessageWriter::WriteClientInit(bool shared)
{
    // Carries no type byte, as it is part of the opening exchange.
    out_->WriteU8(shared ? 1 : 0);
    out_->Flush();
}

void ClientMessageWriter::WriteSetPixelFormat(const PixelFormat& format)
{
    StartMessage(kSetPixelFormat);
    out_->Pad(3);
    format.Write(*out_);
    EndMessage();
}

void ClientMessageWriter::WriteSetEncodings(int preferredEncoding, bool useCopyRect)
{
    std::vector<int32_t> encodings;
    // With both abilities and copying on, the list has four entries, and the preferred encoding
    // stands before CopyRect.
    if (params_.supportsLocalCursor) encodings.push_back(kEncodingCursor);
    if (params_.supportsDesktopResize) encodings.push_back(kEncodingDesktopSize);
    encodings.push_back(preferredEncoding);
    if (useCopyRect) encodings.push_back(kEncodingCopyRect);
    WriteSetEncodings(static_cast<int>(encodings.size()), encodings.data());
}

void ClientMessageWriter::WriteSetEncodings(int count, const int32_t* encodings)
{
    StartMessage(kSetEncodings);
    out_->Pad(1);
    out_->WriteU16(static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) out_->WriteS32(encodings[i]);
    EndMessage();
}

void ClientMessageWriter::WriteFramebufferUpdateRequest(const Rect& rect, bool incremental)
{
    StartMessage(kFramebufferUpdateRequest);
    out_->WriteU8(incremental ? 1 : 0);
    out_->WriteU16(static_cast<uint16_t>(rect.x1));
    out_->WriteU16(static_cast<uint16_t>(rect.y1));
    // Size, not the far corner: x1 = 10 and x2 = 50 go out as 10 and 40.
    out_->WriteU16(static_cast<uint16_t>(rect.Width()));
    out_->WriteU16(static_cast<uint16_t>(rect.Height()));
    EndMessage();
}

void ClientMessageWriter::WriteKeyEvent(uint32_t key, bool down)
{
    StartMessage(kKeyEvent);
    out_->WriteU8(down ? 1 : 0);
    out_->Pad(2);
    out_->WriteU32(key);
    EndMessage();
}

void ClientMessageWriter::WritePointerEvent(int x, int y, int buttonMask)
{
    // The upper limit is applied first, so a width of 0 still gives 0 and not -1. With a width of
    // 800, 805 becomes 799 and -3 becomes 0.
    x = std::max(0, std::min(x, params_.width - 1));
    y = std::max(0, std::min(y, params_.height - 1));
    StartMessage(kPointerEvent);
    out_->WriteU8(static_cast<uint8_t>(buttonMask));
    out_->WriteU16(static_cast<uint16_t>(x));
    out_->WriteU16(static_cast<uint16_t>(y));
    EndMessage();
}

void ClientMessageWriter::WriteClientCutText(const char* text, size_t length)
{
    StartMessage(kClientCutText);
    out_->Pad(3);
    // Counts the bytes of the text alone; no terminator is sent.
    out_->WriteU32(static_cast<uint32_t>(length));
    out_->WriteBytes(text, length);
    EndMessage();
}

}  // namespace glimra
