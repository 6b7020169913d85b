/*
 * Presents zlib-compressed bytes from another stream as a plain input stream. SetSource names the
 * source and how many compressed bytes belong to the current message, Refill calls Decompress
 * until an item is complete, and Reset uses up what is left of the message. The one inflate state
 * lives as long as the object, so messages must be fed in the order they were compressed.
 */
#include "glimra/protocol/ZlibInStream.h"

#include <cstring>

#include "ZlibVersion.h"
#include "glimra/interface/DebugOutput.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

ZlibInStream::ZlibInStream(size_t bufferSize)
    : bufferSize_(bufferSize != 0 ? bufferSize : kDefaultBufferSize),
      buffer_(std::make_unique<uint8_t[]>(bufferSize_))
{
    if (inflateInit_(&zs_, kZlibVersionText, static_cast<int>(sizeof(z_stream))) != Z_OK)
        throw GlimraException(GlimraException::kLogicalError, kInflateInitFailed);
    ptr_ = end_ = buffer_.get();
}

ZlibInStream::~ZlibInStream()
{
    inflateEnd(&zs_);
}

void ZlibInStream::SetSource(InStream* source, size_t byteCount)
{
    source_ = source;
    bytesIn_ = byteCount;
    // Inflated bytes that nobody read are dropped but still counted, so Position moves to the end
    // of what was decompressed.
    consumedBeforeBuffer_ += static_cast<size_t>(end_ - buffer_.get());
    ptr_ = end_ = buffer_.get();
}

size_t ZlibInStream::Position() const
{
    return consumedBeforeBuffer_ + static_cast<size_t>(ptr_ - buffer_.get());
}

bool ZlibInStream::DataAvailable() const
{
    if (ptr_ < end_) return true;
    return source_ != nullptr && source_->DataAvailable();
}

bool ZlibInStream::Decompress(bool wait)
{
    if (bytesIn_ == 0 || source_ == nullptr) return false;
    if (source_->Check(1, 1, wait) == 0) return false;

    size_t available = static_cast<size_t>(source_->End() - source_->Ptr());
    // Keeps inflate from taking bytes beyond this message when the source has already buffered
    // some of the next one.
    size_t input = available < bytesIn_ ? available : bytesIn_;
    // New output goes behind the unread bytes; Refill has moved those to the front first, which
    // leaves room for the rest of the item.
    uint8_t* out = const_cast<uint8_t*>(end_);
    zs_.next_in = const_cast<Bytef*>(source_->Ptr());
    zs_.avail_in = static_cast<uInt>(input);
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(buffer_.get() + bufferSize_ - out);

    int result = inflate(&zs_, Z_SYNC_FLUSH);
    // Z_STREAM_END is refused as well, because the compressed stream runs on from message to
    // message.
    if (result != Z_OK) {
        DebugOutput("ZlibInStream::decompress() - throwing eGLMLogLogicalError");
        throw GlimraException(GlimraException::kLogicalError, kInflateFailed);
    }
    size_t consumed = input - zs_.avail_in;
    source_->Advance(consumed);
    bytesIn_ -= consumed;
    end_ = zs_.next_out;
    return true;
}

size_t ZlibInStream::Refill(size_t itemSize, size_t itemCount, bool wait)
{
    if (itemSize > bufferSize_) throw GlimraException(GlimraException::kLogicalError, kZlibInItemTooLarge);
    if (source_ == nullptr) throw GlimraException(GlimraException::kLogicalError, kZlibInNoSource);

    consumedBeforeBuffer_ += MoveUnreadTo(buffer_.get());

    while (static_cast<size_t>(end_ - ptr_) < itemSize) {
        if (!Decompress(wait)) {
            // A waiting reader relies on getting its bytes: the compressed
            // data of this message ended before the data it announced.
            if (wait) throw GlimraException(GlimraException::kLogicalError, kInflateFailed);
            return 0;
        }
    }
    size_t items = static_cast<size_t>(end_ - ptr_) / itemSize;
    return items < itemCount ? items : itemCount;
}

void ZlibInStream::Reset()
{
    consumedBeforeBuffer_ += static_cast<size_t>(end_ - buffer_.get());
    ptr_ = end_ = buffer_.get();
    // Data the reader skipped must still pass through inflate: this keeps the dictionary in step
    // with the sender and moves the source past the message.
    while (bytesIn_ > 0) {
        if (!Decompress(true)) break;
        consumedBeforeBuffer_ += static_cast<size_t>(end_ - buffer_.get());
        ptr_ = end_ = buffer_.get();
    }
    source_ = nullptr;
}

}  // namespace glimra
