#include "corvex/servers/zqk/ZQKMessage.h"

#include <algorithm>
#include <utility>

#include "corvex/servers/zqk/ZQKFieldReader.h"

namespace qsp {

void ZQKMessage::Decode() {
    if (size >= 4) {
        ZQKFieldReader reader(data, size);
        reader.Read(totalLength);
    }
}

const std::uint8_t* ZQKMessage::GetNextChunk(std::uint16_t& length, bool& last) {
    length = 0;
    last = false;
    // The frame length may claim more than the buffer holds; never hand out
    // bytes beyond the buffer.
    const std::uint32_t end = std::min(totalLength, size);
    if (chunkPosition >= end) {
        return nullptr;
    }
    const std::uint32_t piece = std::min(ChunkSize, end - chunkPosition);
    const std::uint8_t* at = data + chunkPosition;
    length = static_cast<std::uint16_t>(piece);
    chunkPosition += piece;
    last = chunkPosition == totalLength;
    return at;
}

void ZQKMessage::TakeOver(ZQKMessage& generic) {
    if (&generic == this) {
        return;
    }
    std::swap(data, generic.data);
    std::swap(capacity, generic.capacity);
    std::swap(size, generic.size);
    headerDeciphered = generic.headerDeciphered;
    // Whatever this message held before now belongs to the generic one; drop it.
    generic.size = 0;
    generic.Compact();
    generic.totalLength = 0;
    generic.headerDeciphered = false;
    generic.chunkPosition = 0;
    chunkPosition = 0;
}

}  // namespace qsp
