/*
 * Gathers written bytes in a buffer and deflates them into a destination stream. MakeRoom
 * compresses without flushing when the buffer has no space for the next item, while Flush ends
 * with a sync flush so that a reader can decode what was buffered so far. Both set the input
 * fields of zs_ and leave the loop to Deflate.
 */
#include "glimra/protocol/ZlibOutStream.h"

#include <cstring>

#include "ZlibVersion.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

ZlibOutStream::ZlibOutStream(OutStream* destination, size_t bufferSize)
    : destination_(destination),
      bufferSize_(bufferSize != 0 ? bufferSize : kDefaultBufferSize),
      buffer_(std::make_unique<uint8_t[]>(bufferSize_))
{
    if (deflateInit_(&zs_, Z_DEFAULT_COMPRESSION, kZlibVersionText, static_cast<int>(sizeof(z_stream))) != Z_OK)
        throw GlimraException(GlimraException::kLogicalError, kDeflateInitFailed);
    ptr_ = buffer_.get();
    end_ = ptr_ + bufferSize_;
}

ZlibOutStream::~ZlibOutStream()
{
    // Flush can throw, and an exception must not leave a destructor; deflateEnd has to run either
    // way. The destination must still exist at this point.
    try {
        Flush();
    } catch (...) {
    }
    deflateEnd(&zs_);
}

size_t ZlibOutStream::Length() const
{
    return bytesCompressed_ + static_cast<size_t>(ptr_ - buffer_.get());
}

// Expects next_in and avail_in to be set. It goes on while input remains or the output space was
// filled to the last byte, since deflate may then hold more output.
void ZlibOutStream::Deflate(int flush, int errorCode)
{
    if (destination_ == nullptr) throw GlimraException(GlimraException::kLogicalError, errorCode);
    do {
        destination_->Check(1);
        uint8_t* out = destination_->Ptr();
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(destination_->End() - out);
        int result = deflate(&zs_, flush);
        destination_->Advance(static_cast<size_t>(zs_.next_out - out));
        // Z_BUF_ERROR only says that no progress was possible: everything is
        // consumed and flushed already.
        if (result == Z_BUF_ERROR && zs_.avail_in == 0) break;
        if (result != Z_OK) throw GlimraException(GlimraException::kLogicalError, errorCode);
    } while (zs_.avail_in > 0 || zs_.avail_out == 0);
}

void ZlibOutStream::Flush()
{
    uint8_t* start = buffer_.get();
    size_t buffered = static_cast<size_t>(ptr_ - start);
    if (buffered == 0) return;
    zs_.next_in = start;
    zs_.avail_in = static_cast<uInt>(buffered);
    Deflate(Z_SYNC_FLUSH, kDeflateFlushFailed);
    bytesCompressed_ += buffered;
    ptr_ = start;
}

size_t ZlibOutStream::MakeRoom(size_t itemSize, size_t itemCount)
{
    if (itemSize > bufferSize_) throw GlimraException(GlimraException::kLogicalError, kZlibOutItemTooLarge);
    uint8_t* start = buffer_.get();
    while (static_cast<size_t>(end_ - ptr_) < itemSize) {
        zs_.next_in = start;
        zs_.avail_in = static_cast<uInt>(ptr_ - start);
        Deflate(Z_NO_FLUSH, kDeflateMakeRoomFailed);
        size_t consumed = static_cast<size_t>(zs_.next_in - start);
        // Deflate returns normally with avail_in at 0, so left is 0 here and the whole buffer is
        // free again, enough for an item of up to bufferSize_ bytes.
        size_t left = zs_.avail_in;
        std::memmove(start, zs_.next_in, left);
        bytesCompressed_ += consumed;
        ptr_ = start + left;
    }
    size_t items = static_cast<size_t>(end_ - ptr_) / itemSize;
    return items < itemCount ? items : itemCount;
}

}  // namespace glimra
