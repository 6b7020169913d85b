/*
 * Encodes what the sharer sends to one viewer. A framebuffer update is opened by
 * WriteFramebufferUpdateStart, filled by WriteRects and closed by WriteFramebufferUpdateEnd, which
 * flushes it. The header announces the number of rectangles, so the count passed in has to match
 * what follows; CountRects gives it for an update. Cursor and desktop size changes are only noted
 * when they happen and go out as extra rectangles at the start of the next update.
 */
#include "glimra/protocol/ServerMessageWriter.h"

#include <algorithm>

#include "glimra/capture/UpdateInfo.h"
#include "glimra/pixels/ColourMap.h"
#include "glimra/protocol/CursorCallback.h"
#include "glimra/protocol/OutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/protocol/ZrleCodes.h"
#include "glimra/protocol/ZrleEncoder.h"
#include "glimra/protocol/ZrleVariant.h"
#include "glimra/region/Region.h"

namespace glimra {

ServerMessageWriter::ServerMessageWriter(ProtocolParams& params, OutStream& out)
    : params_(params), out_(&out), encoder_(std::make_unique<ZrleEncoder>(*this))
{
}

ServerMessageWriter::~ServerMessageWriter() = default;

void ServerMessageWriter::WriteServerInit()
{
    // Sent without a type byte; the size, format and name are those params_ holds at this moment.
    out_->WriteU16(static_cast<uint16_t>(params_.width));
    out_->WriteU16(static_cast<uint16_t>(params_.height));
    params_.pixelFormat.Write(*out_);
    out_->WriteU32(static_cast<uint32_t>(params_.name.size()));
    out_->WriteBytes(params_.name.data(), params_.name.size());
    EndMessage();
}

void ServerMessageWriter::WriteSetColourMapEntries(int first, int count, ColourMap& colourMap)
{
    StartMessage(kSetColourMapEntries);
    out_->Pad(1);
    out_->WriteU16(static_cast<uint16_t>(first));
    out_->WriteU16(static_cast<uint16_t>(count));
    for (int i = first; i < first + count; ++i) {
        uint16_t red = 0, green = 0, blue = 0;
        colourMap.Lookup(i, &red, &green, &blue);
        out_->WriteU16(red);
        out_->WriteU16(green);
        out_->WriteU16(blue);
    }
    EndMessage();
}

void ServerMessageWriter::WriteBell()
{
    StartMessage(kBell);
    EndMessage();
}

void ServerMessageWriter::WriteServerCutText(const char* text, size_t length)
{
    StartMessage(kServerCutText);
    out_->Pad(3);
    out_->WriteU32(static_cast<uint32_t>(length));
    out_->WriteBytes(text, length);
    EndMessage();
}

bool ServerMessageWriter::WriteSetDesktopSize()
{
    // False means that the viewer has not listed the pseudo-encoding. Otherwise the size is only
    // noted here and sent with the next update.
    if (!params_.supportsDesktopResize) return false;
    desktopSizePending_ = true;
    return true;
}

void ServerMessageWriter::SetCursorCallback(CursorCallback* callback)
{
    // The shape is fetched from the callback when the next update starts, so the callback must
    // live until then or be replaced; null cancels it.
    pendingCursor_ = callback;
}

void ServerMessageWriter::WriteSetCursor(int width, int height, int hotX, int hotY, const void* pixels,
                                         const void* mask)
{
    // Writes nothing without a pending cursor, since then no header has counted the rectangle.
    if (!params_.supportsLocalCursor || pendingCursor_ == nullptr) return;
    StartRect(Rect(hotX, hotY, hotX + width, hotY + height), kEncodingCursor);
    out_->WriteBytes(pixels, size_t(width) * size_t(height) * size_t(Bpp() / 8));
    // For a 17 by 10 cursor the mask takes 10 * 3 = 30 bytes, as each row is padded to whole
    // bytes.
    out_->WriteBytes(mask, size_t(height) * ((size_t(width) + 7) / 8));
    EndRect();
}

bool ServerMessageWriter::NeedFakeUpdate() const
{
    return pendingCursor_ != nullptr || desktopSizePending_;
}

void ServerMessageWriter::WriteFramebufferUpdateStart(int count)
{
    // A viewer that withdrew the cursor pseudo-encoding after the cursor was
    // set would get a header counting a rectangle WriteSetCursor no longer
    // writes: such a cursor is dropped instead.
    if (pendingCursor_ != nullptr && !params_.supportsLocalCursor) pendingCursor_ = nullptr;

    StartMessage(kFramebufferUpdate);
    out_->Pad(1);
    // A count of 3 with both a cursor and a size pending is announced as 5.
    out_->WriteU16(static_cast<uint16_t>(count + (pendingCursor_ != nullptr ? 1 : 0) + (desktopSizePending_ ? 1 : 0)));
    if (pendingCursor_ != nullptr) {
        // The callback has to reach WriteSetCursor, which tests pendingCursor_, so the pointer is
        // cleared only afterwards.
        pendingCursor_->WriteCursorShape();
        pendingCursor_ = nullptr;
    }
    if (desktopSizePending_) {
        StartRect(Rect(0, 0, params_.width, params_.height), kEncodingDesktopSize);
        EndRect();
        desktopSizePending_ = false;
    }
}

void ServerMessageWriter::WriteFramebufferUpdateEnd()
{
    EndMessage();
}

std::vector<Rect> ServerMessageWriter::ChangedRects(const UpdateInfo& update) const
{
    std::vector<Rect> listed;
    update.changed.GetRects(listed, true, true, 0);
    // Pieces of whole tiles, each narrow enough for its first stripe to fit.
    const int maxWidth = ZrleEncoder::MaxRectWidth(CPixelSize(ChooseZrleVariant(params_.pixelFormat))) /
                         kZrleTileSize * kZrleTileSize;
    std::vector<Rect> rects;
    rects.reserve(listed.size());
    for (const Rect& r : listed) {
        for (int32_t left = r.x1; left < r.x2; left += maxWidth)
            rects.emplace_back(left, r.y1, std::min(left + maxWidth, r.x2), r.y2);
    }
    return rects;
}

int ServerMessageWriter::CountRects(const UpdateInfo& update) const
{
    // Uses the same split as WriteRects, or the header would announce a wrong number. Pending
    // cursor and size rectangles are left out, as WriteFramebufferUpdateStart adds them.
    return static_cast<int>(update.copied.NumRects() + ChangedRects(update).size());
}

void ServerMessageWriter::WriteRects(const UpdateInfo& update, ImageGetter& translator, Region& updated)
{
    updated.CopyFrom(update.changed);
    updated.AssignUnion(update.copied);

    // Copies in the order that lets the viewer move pixels within its own
    // framebuffer without overwriting a source it still needs.
    std::vector<Rect> copies;
    update.copied.GetRects(copies, update.delta.x <= 0, update.delta.y <= 0, 0);
    // The delta points from source to target: with (10, -4), a target at (50, 20) is copied from
    // (40, 24).
    for (const Rect& r : copies) WriteCopyRect(r, r.x1 - update.delta.x, r.y1 - update.delta.y);

    for (const Rect& r : ChangedRects(update)) {
        Rect actual;
        if (!WriteRect(r, translator, actual)) {
            // A false result means that actual, not r, is what was sent, so updated gives up the
            // whole rectangle and takes back just that part.
            updated.AssignSubtract(Region(r));
            updated.AssignUnion(Region(actual));
        }
    }
}

bool ServerMessageWriter::WriteRect(const Rect& rect, int /*encoding*/, ImageGetter& translator, Rect& actual)
{
    // ZRLE is the only pixel encoding, whatever the viewer listed.
    return encoder_->WriteRect(rect, translator, actual);
}

bool ServerMessageWriter::WriteRect(const Rect& rect, ImageGetter& translator, Rect& actual)
{
    return WriteRect(rect, params_.currentEncoding, translator, actual);
}

void ServerMessageWriter::WriteCopyRect(const Rect& rect, int sourceX, int sourceY)
{
    StartRect(rect, kEncodingCopyRect);
    out_->WriteU16(static_cast<uint16_t>(sourceX));
    out_->WriteU16(static_cast<uint16_t>(sourceY));
    EndRect();
}

void ServerMessageWriter::StartRect(const Rect& rect, int encoding)
{
    out_->WriteU16(static_cast<uint16_t>(rect.x1));
    out_->WriteU16(static_cast<uint16_t>(rect.y1));
    out_->WriteU16(static_cast<uint16_t>(rect.Width()));
    out_->WriteU16(static_cast<uint16_t>(rect.Height()));
    out_->WriteS32(encoding);
}

void ServerMessageWriter::StartMessage(uint8_t type)
{
    out_->WriteU8(type);
}

void ServerMessageWriter::EndMessage()
{
    out_->Flush();
}

uint8_t* ServerMessageWriter::GetImageBuffer(size_t pixels)
{
    // At least one byte per pixel. Growing replaces the buffer, so earlier contents and pointers
    // are lost.
    size_t bytes = pixels * static_cast<size_t>(std::max(Bpp() / 8, 1));
    if (imageBuffer_.size() < bytes) imageBuffer_ = std::vector<uint8_t>(bytes);
    return imageBuffer_.data();
}

int ServerMessageWriter::Bpp() const
{
    return params_.pixelFormat.bpp;
}

}  // namespace glimra
