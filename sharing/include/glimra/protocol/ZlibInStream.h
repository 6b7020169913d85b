#pragma once

#include <memory>

#include <zlib.h>

#include "glimra/protocol/InStream.h"

namespace glimra {

// Inflates a given number of compressed bytes of another input stream. One
// inflate state lives as long as the stream, matching the sender's one deflate
// state; between messages it has no source.
class ZlibInStream : public InStream {
public:
    static constexpr size_t kDefaultBufferSize = 16384;

    explicit ZlibInStream(size_t bufferSize = 0);
    ~ZlibInStream() override;
    ZlibInStream(const ZlibInStream&) = delete;
    ZlibInStream& operator=(const ZlibInStream&) = delete;

    // The next `byteCount` bytes of `source` are the compressed data to read.
    void SetSource(InStream* source, size_t byteCount);
    // Inflates and drops whatever is left of the compressed bytes, so that the
    // source stands at the next message even when the reader needed less, and
    // forgets the source.
    void Reset();

    size_t Position() const override;
    bool DataAvailable() const override;
    size_t CompressedBytesLeft() const { return bytesIn_; }

protected:
    size_t Refill(size_t itemSize, size_t itemCount, bool wait) override;

private:
    // One inflate step into the free space behind the buffered bytes; false
    // when it got no input.
    bool Decompress(bool wait);

    InStream* source_ = nullptr;
    size_t bufferSize_;
    size_t bytesIn_ = 0;
    size_t consumedBeforeBuffer_ = 0;
    z_stream zs_{};
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace glimra
