/*
 * Parses what the server sends to a viewer and turns it into calls on the handler. ReadServerInit
 * has to run once before ReadMessage, since it gives the handler the size and pixel format that
 * later rectangles are checked and measured against. A framebuffer update is spread over several
 * ReadMessage calls, with rectanglesLeft_ carrying the count between them. Reads wait for their
 * bytes, so this belongs where blocking is acceptable.
 */
#include "glimra/protocol/ClientMessageReader.h"

#include <algorithm>

#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/RectDecoder.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/protocol/ViewerMessageHandler.h"

namespace glimra {

namespace {

// Reads `length` bytes into a buffer that grows with what has arrived, so that
// a length announced by the peer costs no memory before its bytes come.
std::vector<uint8_t> ReadBlock(InStream& in, size_t length)
{
    std::vector<uint8_t> block;
    while (block.size() < length) {
        size_t n = in.Check(1, length - block.size(), true);
        block.insert(block.end(), in.Ptr(), in.Ptr() + n);
        in.Advance(n);
    }
    return block;
}

// The largest desktop and cursor a viewer takes.
constexpr int kMaxDesktopSide = 16384;
constexpr int kMaxCursorSide = 256;

// Refused before the viewer allocates a frame of that size.
void CheckDesktopSize(int width, int height)
{
    if (width > kMaxDesktopSide || height > kMaxDesktopSide) throw GlimraException(kRectOutsideFrameCategory, 0);
}

}  // namespace

// The handler and the stream must outlive the reader, while the decoder is owned. A null decoder
// is accepted: ReadRect then throws for a non-empty rectangle that is not a CopyRect.
ClientMessageReader::ClientMessageReader(ViewerMessageHandler& handler, InStream& in,
                                         std::unique_ptr<RectDecoder> decoder)
    : handler_(handler), in_(in), decoder_(std::move(decoder))
{
}

ClientMessageReader::~ClientMessageReader() = default;

int ClientMessageReader::Bpp() const
{
    return handler_.Params().pixelFormat.bpp;
}

uint8_t* ClientMessageReader::GetImageBuffer(size_t pixels)
{
    // At least one byte per pixel, even below 8 bpp: 100 pixels take 400 bytes at 32 bpp and 100
    // bytes at 8.
    size_t bytes = pixels * static_cast<size_t>(std::max(Bpp() / 8, 1));
    if (imageBuffer_.size() < bytes) imageBuffer_ = std::vector<uint8_t>(bytes);
    return imageBuffer_.data();
}

void ClientMessageReader::ReadServerInit()
{
    int width = in_.ReadU16();
    int height = in_.ReadU16();
    CheckDesktopSize(width, height);
    handler_.SetDesktopSize(width, height);
    PixelFormat format;
    format.Read(in_);
    handler_.SetPixelFormat(format);
    std::string name = in_.ReadString();
    handler_.SetName(name.c_str());
    EndMessage();
    // Comes last so that the handler already has the size, format and name when it is told.
    handler_.ServerInit();
}

// Each call handles one step: a message header with its body, or one rectangle of an update in
// progress. An update of 3 rectangles takes four calls, and a new type byte is read only once the
// count is back at zero.
void ClientMessageReader::ReadMessage()
{
    if (rectanglesLeft_ == 0) {
        uint8_t type = in_.ReadU8();
        switch (type) {
        case kFramebufferUpdate:
            in_.Skip(1);
            rectanglesLeft_ = in_.ReadU16();
            EndMessage();
            handler_.FramebufferUpdateStart();
            return;
        case kSetColourMapEntries: ReadSetColourMapEntries(); return;
        case kBell: ReadBell(); return;
        case kServerCutText: ReadServerCutText(); return;
        default: throw GlimraException(GlimraException::kLogicalError, kViewerUnknownMessage);
        }
    }

    int x = in_.ReadU16();
    int y = in_.ReadU16();
    int width = in_.ReadU16();
    int height = in_.ReadU16();
    int32_t encoding = in_.ReadS32();
    switch (encoding) {
    // For a cursor the x and y fields hold its hotspot, not a place in the frame.
    case kEncodingCursor: ReadSetCursor(Point(x, y), width, height); break;
    case kEncodingDesktopSize:
        CheckDesktopSize(width, height);
        handler_.SetDesktopSize(width, height);
        break;
    default: ReadRect(Rect(x, y, x + width, y + height), encoding); break;
    }
    if (--rectanglesLeft_ == 0) handler_.FramebufferUpdateEnd();
}

void ClientMessageReader::ReadSetColourMapEntries()
{
    in_.Skip(1);
    int first = in_.ReadU16();
    int count = in_.ReadU16();
    std::vector<uint16_t> rgb(static_cast<size_t>(count) * 3);
    for (uint16_t& value : rgb) value = in_.ReadU16();
    EndMessage();
    handler_.SetColourMapEntries(first, count, rgb.data());
}

void ClientMessageReader::ReadBell()
{
    EndMessage();
    handler_.Bell();
}

void ClientMessageReader::ReadServerCutText()
{
    in_.Skip(3);
    uint32_t length = in_.ReadU32();
    if (length > kMaxCutTextLength) {
        // The oversized text is still consumed, so that the next read starts at a type byte; the
        // handler is not told of it.
        in_.Skip(length);
        return;
    }
    // One byte more than the text, so that the handler gets it zero-terminated; the length passed
    // on leaves that byte out.
    std::vector<char> text(size_t{length} + 1, '\0');
    in_.ReadBytes(text.data(), length);
    EndMessage();
    handler_.ServerCutText(text.data(), length);
}

void ClientMessageReader::ReadRect(const Rect& rect, int encoding)
{
    const ProtocolParams& params = handler_.Params();
    // The fields were unsigned 16-bit values, so the left and top edges cannot be negative and
    // only the far edges need testing.
    if (rect.x2 > params.width || rect.y2 > params.height) throw GlimraException(kRectOutsideFrameCategory, 0);
    if (rect.IsEmpty()) return;

    handler_.BeginRect(rect, encoding);
    if (encoding == kEncodingCopyRect) {
        ReadCopyRect(rect);
    } else {
        if (!decoder_) throw GlimraException(GlimraException::kLogicalError, kViewerUnknownMessage);
        decoder_->ReadRect(rect, handler_);
    }
    handler_.EndRect(rect, encoding);
}

void ClientMessageReader::ReadCopyRect(const Rect& rect)
{
    int sourceX = in_.ReadU16();
    int sourceY = in_.ReadU16();
    handler_.CopyRect(rect, sourceX, sourceY);
}

void ClientMessageReader::ReadSetCursor(const Point& hotspot, int width, int height)
{
    // Refused before its pixels are read, so that no shape larger than a
    // cursor costs memory.
    if (width > kMaxCursorSide || height > kMaxCursorSide) throw GlimraException(kRectOutsideFrameCategory, 0);
    size_t bytesPerPixel = static_cast<size_t>(Bpp() / 8);
    std::vector<uint8_t> pixels = ReadBlock(in_, size_t(width) * size_t(height) * bytesPerPixel);
    // One bit per pixel with each row padded to whole bytes: a width of 17 takes 3 bytes a row, so
    // 10 rows take 30.
    std::vector<uint8_t> mask = ReadBlock(in_, size_t(height) * ((size_t(width) + 7) / 8));
    handler_.SetCursor(hotspot, width, height, pixels.data(), mask.data());
}

}  // namespace glimra
