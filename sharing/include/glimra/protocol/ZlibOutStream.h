#pragma once

#include <memory>

#include <zlib.h>

#include "glimra/protocol/OutStream.h"

namespace glimra {

// Deflates what is written to it into another output stream. One deflate
// state lives as long as the stream, so that a connection's compressed data
// forms one zlib stream across all its messages.
class ZlibOutStream : public OutStream {
public:
    static constexpr size_t kDefaultBufferSize = 16384;

    explicit ZlibOutStream(OutStream* destination = nullptr, size_t bufferSize = 0);
    ~ZlibOutStream() override;
    ZlibOutStream(const ZlibOutStream&) = delete;
    ZlibOutStream& operator=(const ZlibOutStream&) = delete;

    void SetDestination(OutStream* destination) { destination_ = destination; }

    size_t Length() const override;
    // Compresses what is buffered and ends it with a sync flush, so that the
    // destination holds everything written so far. Does nothing when the
    // buffer is empty.
    void Flush() override;

protected:
    size_t MakeRoom(size_t itemSize, size_t itemCount) override;

private:
    // Runs deflate over zs_'s input into the destination until a step leaves
    // output space free.
    void Deflate(int flush, int errorCode);

    OutStream* destination_;
    size_t bufferSize_;
    size_t bytesCompressed_ = 0;
    z_stream zs_{};
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace glimra
