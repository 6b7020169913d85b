#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace qsp {

// One ZQK frame: a u32 total length (the 6 header bytes included), a u16
// message id and the message's fields. The buffer holds the frame's bytes.
// The base class itself is the generic message that reassembly collects bytes
// into before the id is known; every message class derives it directly.
class ZQKMessage : public ctl::MemoryBuffer {
public:
    static constexpr std::uint32_t HeaderSize = 6;
    // The largest piece `GetNextChunk` hands out.
    static constexpr std::uint32_t ChunkSize = 4096;

    ZQKMessage() = default;
    ZQKMessage(const ZQKMessage&) = delete;
    ZQKMessage& operator=(const ZQKMessage&) = delete;
    ~ZQKMessage() override = default;

    // Writes the frame into the buffer. The base writes nothing.
    virtual void Encode() {}
    // Reads the fields from the buffer; the base reads `totalLength` when the
    // buffer holds at least 4 bytes.
    virtual void Decode();
    // Hands out the frame in pieces of at most `ChunkSize` bytes; returns
    // nullptr once `chunkPosition` has reached `totalLength`.
    const std::uint8_t* GetNextChunk(std::uint16_t& length, bool& last);
    // The message id; 0 for the generic message.
    virtual std::uint16_t GetType() const { return 0; }
    // Replaces `text` with the message's text form; the base leaves it as is.
    virtual void Dump(ctl::String& text) const { (void)text; }
    // Empties the buffer and keeps its capacity.
    void Clear() { size = 0; }
    // The frame length that `Encode` writes.
    virtual std::uint32_t GetSize() const { return 0; }

    // Takes over the block, size, capacity and header state of a received
    // generic message, which is left empty. The dispatcher builds every typed
    // message this way, so a frame is decoded in the buffer that collected it.
    void TakeOver(ZQKMessage& generic);

    std::uint32_t totalLength = 0;
    bool headerDeciphered = false;
    std::uint32_t chunkPosition = 0;
};

}  // namespace qsp
