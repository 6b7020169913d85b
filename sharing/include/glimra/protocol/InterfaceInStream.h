#pragma once

#include <memory>

#include "glimra/protocol/InStream.h"

namespace glimra {

class StreamTransport;
class StreamWaitCallback;

// Input stream over the receiving half of one transport handle.
class InterfaceInStream : public InStream {
public:
    static constexpr size_t kDefaultBufferSize = 8192;
    // Reads of this size and more bypass the buffer.
    static constexpr size_t kDirectTransferSize = 1024;

    // A buffer size of 0 means the default.
    InterfaceInStream(StreamTransport& transport, unsigned long handle, size_t bufferSize = 0);

    void SetWaitCallback(StreamWaitCallback* callback) { waitCallback_ = callback; }

    void ReadBytes(void* destination, size_t length) override;
    size_t Position() const override;

protected:
    size_t Refill(size_t itemSize, size_t itemCount, bool wait) override;

private:
    // One receive into [destination, destination + length); 0 means nothing
    // arrived (without wait) or nothing will arrive any more (with wait).
    size_t Receive(uint8_t* destination, size_t length, bool wait);

    StreamTransport& transport_;
    unsigned long handle_;
    StreamWaitCallback* waitCallback_ = nullptr;
    size_t bufferSize_;
    size_t consumedBeforeBuffer_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace glimra
