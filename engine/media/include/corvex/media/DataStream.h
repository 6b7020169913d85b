#pragma once

#include <cstdint>

namespace cxa {

// What the application-sharing glue needs of a conference's data stream
// (stream 5): a way to put the sharing library's bytes on it. The stream
// registers itself with the glue once it is connected
// (ApplicationSharing::SetDataStream), unregisters itself when it closes
// (ApplicationSharing::ReleaseDataStream), and hands every payload it
// receives to ApplicationSharing::ProcessMessage.
class DataStream {
public:
    // Frames and sends one payload; called with the glue's lock held, on the
    // sharing library's sending threads.
    virtual void SendPacket(const std::uint8_t* bytes, std::uint32_t length) = 0;

protected:
    ~DataStream() = default;
};

}  // namespace cxa
