#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl/MemoryBuffer.h"

namespace ctl {

// The open frame of a TP tunnel, always 16 bytes on the wire, little-endian:
// kind (1 byte), channel number (2), status (4), then 9 reserved bytes sent as
// zero and never read. A client opens a channel with a request; the server
// answers with a reply whose status says whether a listener took it.
class TPMessage : public MemoryBuffer {
public:
    static constexpr std::uint32_t FrameSize = 16;

    enum Kind : std::uint8_t { OpenRequest = 1, OpenReply = 2 };
    // Reply status: the channel has a listener, or none owns it.
    static constexpr std::uint32_t Accepted = 0;
    static constexpr std::uint32_t NoListener = 10049;

    // The three fields of a frame.
    struct Fields {
        std::uint8_t kind = 0;
        std::uint16_t channel = 0;
        std::uint32_t status = 0;
    };

    // Builds the 16 bytes of a frame.
    TPMessage(std::uint8_t kind, std::uint16_t channel, std::uint32_t status);

    // Reads the fields of the frame at the start of the bytes; false when fewer
    // than 16 bytes are given.
    static bool Read(const void* bytes, std::size_t length, Fields& fields);

    // What a tunnel server accepts from the first receive on a new connection:
    // exactly one frame, and that frame an open request. Gives its channel.
    static bool ReadOpenRequest(const void* bytes, std::size_t length, std::uint16_t& channel);
};

}  // namespace ctl
