/*
 * Feeds the input buffer from a transport handle. When a reader needs more than is buffered,
 * Refill moves the unread bytes to the front and receives behind them, while large reads drain the
 * buffer and then receive straight into the caller's memory. Both ways add to
 * consumedBeforeBuffer_, which keeps Position right.
 */
#include "glimra/protocol/InterfaceInStream.h"

#include <cerrno>
#include <cstring>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamTransport.h"
#include "glimra/protocol/StreamWaitCallback.h"

namespace glimra {

InterfaceInStream::InterfaceInStream(StreamTransport& transport, unsigned long handle, size_t bufferSize)
    : transport_(transport),
      handle_(handle),
      bufferSize_(bufferSize != 0 ? bufferSize : kDefaultBufferSize),
      buffer_(std::make_unique<uint8_t[]>(bufferSize_))
{
    ptr_ = end_ = buffer_.get();
}

size_t InterfaceInStream::Position() const
{
    return consumedBeforeBuffer_ + static_cast<size_t>(ptr_ - buffer_.get());
}

size_t InterfaceInStream::Receive(uint8_t* destination, size_t length, bool wait)
{
    // With a callback set, the waiting is left to it until the transport reports bytes to receive.
    if (wait && waitCallback_ != nullptr) {
        while (transport_.NumOfBytesToReceive(handle_) == 0) waitCallback_->WaitForData();
    }
    for (;;) {
        // Cleared so that the test below cannot see a value left by an earlier call.
        errno = 0;
        long received = transport_.Receive(handle_, destination, length, wait);
        if (received >= 0) {
            // A transport that claims more than it was offered room for has
            // written past the buffer's end already or lies; neither is usable.
            if (static_cast<unsigned long>(received) > length) throw CriticalException(kReceiveFailed);
            // Nothing received after waiting counts as a failure; without waiting, the zero is
            // passed back to the caller.
            if (received == 0 && wait) throw CriticalException(kReceiveFailed);
            return static_cast<size_t>(received);
        }
        if (errno != EINTR) throw CriticalException(kReceiveFailed, errno);
    }
}

size_t InterfaceInStream::Refill(size_t itemSize, size_t itemCount, bool wait)
{
    if (itemSize > bufferSize_) throw GlimraException(GlimraException::kLogicalError, kInItemTooLarge);

    uint8_t* start = buffer_.get();
    consumedBeforeBuffer_ += MoveUnreadTo(start);
    size_t unread = static_cast<size_t>(end_ - ptr_);

    while (static_cast<size_t>(end_ - ptr_) < itemSize) {
        size_t received = Receive(start + unread, bufferSize_ - unread, wait);
        // What has arrived so far stays buffered, so a later call goes on from there.
        if (received == 0) return 0;
        unread += received;
        end_ = start + unread;
    }
    // Only whole items count: 10 unread bytes make 2 items of 4 bytes.
    size_t items = unread / itemSize;
    return items < itemCount ? items : itemCount;
}

void InterfaceInStream::ReadBytes(void* destination, size_t length)
{
    if (length < kDirectTransferSize) {
        InStream::ReadBytes(destination, length);
        return;
    }
    auto* out = static_cast<uint8_t*>(destination);
    size_t buffered = static_cast<size_t>(end_ - ptr_);
    if (buffered > length) buffered = length;
    std::memcpy(out, ptr_, buffered);
    ptr_ += buffered;
    out += buffered;
    length -= buffered;
    while (length > 0) {
        size_t received = Receive(out, length, true);
        // These bytes never enter the buffer, so they are counted here.
        consumedBeforeBuffer_ += received;
        out += received;
        length -= received;
    }
}

}  // namespace glimra
