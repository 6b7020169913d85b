#include "glimra/protocol/InterfaceOutStream.h"

#include <cerrno>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamTransport.h"

namespace glimra {

InterfaceOutStream::InterfaceOutStream(StreamTransport& transport, unsigned long handle, size_t bufferSize)
    : transport_(transport),
      handle_(handle),
      bufferSize_(bufferSize != 0 ? bufferSize : kDefaultBufferSize),
      buffer_(std::make_unique<uint8_t[]>(bufferSize_))
{
    ptr_ = buffer_.get();
    end_ = ptr_ + bufferSize_;
}

InterfaceOutStream::~InterfaceOutStream()
{
    // A destructor must not throw; the connection that owned the stream is
    // ending anyway, so bytes that cannot be sent any more are dropped.
    try {
        Flush();
    } catch (...) {
    }
}

size_t InterfaceOutStream::Length() const
{
    return bytesSent_ + static_cast<size_t>(ptr_ - buffer_.get());
}

void InterfaceOutStream::Send(const uint8_t* data, size_t length)
{
    while (length > 0) {
        errno = 0;
        long taken = transport_.Send(handle_, data, length);
        if (taken < 0) {
            if (errno == EINTR) continue;
            throw CriticalException(kSendFailed, errno);
        }
        // A transport that takes nothing would make the loop spin for ever.
        if (taken == 0 || static_cast<unsigned long>(taken) > length) throw CriticalException(kSendFailed);
        data += taken;
        length -= static_cast<size_t>(taken);
    }
}

void InterfaceOutStream::Flush()
{
    uint8_t* start = buffer_.get();
    size_t buffered = static_cast<size_t>(ptr_ - start);
    // The position returns to the start first, so that a failed send is not
    // sent again from the destructor.
    ptr_ = start;
    Send(start, buffered);
    bytesSent_ += buffered;
}

size_t InterfaceOutStream::MakeRoom(size_t itemSize, size_t itemCount)
{
    if (itemSize > bufferSize_) throw GlimraException(GlimraException::kLogicalError, kOutItemTooLarge);
    Flush();
    size_t items = static_cast<size_t>(end_ - ptr_) / itemSize;
    return items < itemCount ? items : itemCount;
}

void InterfaceOutStream::WriteBytes(const void* data, size_t length)
{
    if (length < kDirectTransferSize) {
        OutStream::WriteBytes(data, length);
        return;
    }
    Flush();
    Send(static_cast<const uint8_t*>(data), length);
    bytesSent_ += length;
}

}  // namespace glimra
