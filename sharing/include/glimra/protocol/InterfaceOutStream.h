#pragma once

#include <memory>

#include "glimra/protocol/OutStream.h"

namespace glimra {

class StreamTransport;

// Output stream over the sending half of one transport handle.
class InterfaceOutStream : public OutStream {
public:
    static constexpr size_t kDefaultBufferSize = 16384;
    // Writes of this size and more bypass the buffer.
    static constexpr size_t kDirectTransferSize = 1024;

    // A buffer size of 0 means the default.
    InterfaceOutStream(StreamTransport& transport, unsigned long handle, size_t bufferSize = 0);
    // Sends what is still buffered; a failure then is dropped with the stream.
    ~InterfaceOutStream() override;

    void WriteBytes(const void* data, size_t length) override;
    size_t Length() const override;
    void Flush() override;

protected:
    size_t MakeRoom(size_t itemSize, size_t itemCount) override;

private:
    void Send(const uint8_t* data, size_t length);

    StreamTransport& transport_;
    unsigned long handle_;
    size_t bufferSize_;
    size_t bytesSent_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace glimra
