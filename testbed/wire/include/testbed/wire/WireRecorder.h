#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "h323/WireTap.h"

namespace testbed {

// Records the bytes the call stack's sockets send as raw IPv4 packets and
// writes them as a capture file (link type 101, raw IP) through text2pcap.
// While it exists it is the stack's wire tap. The sends are written in the
// order they began (a reply heard before the send it answers still follows
// it). Each TCP send becomes one segment whose sequence number follows the
// bytes sent before in its direction and whose acknowledgement number the
// bytes seen the other way; each datagram one UDP packet.
class WireRecorder final : public h323::WireTap {
public:
    WireRecorder();
    ~WireRecorder();
    WireRecorder(const WireRecorder&) = delete;
    WireRecorder& operator=(const WireRecorder&) = delete;

    void OnSend(std::uint64_t order, const void* bytes, std::uint32_t length, const sockaddr_in& local,
                const sockaddr_in& remote, bool datagram) override;

    // Records a send that did not pass the stack's sockets.
    void RecordDatagram(const sockaddr_in& from, const sockaddr_in& to, const void* bytes, std::uint32_t length);
    void RecordSegment(const sockaddr_in& from, const sockaddr_in& to, const void* bytes, std::uint32_t length);

    std::size_t PacketCount() const;
    // Writes the capture file; false when text2pcap failed or nothing was recorded.
    bool WriteCapture(const std::string& pcapFile) const;

private:
    struct Send {
        std::uint64_t order;
        sockaddr_in from;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
        bool datagram;
    };

    void Add(std::uint64_t order, const sockaddr_in& from, const sockaddr_in& to, const void* bytes,
             std::uint32_t length, bool datagram);

    mutable std::mutex lock_;
    std::vector<Send> sends_;
    h323::WireTap* previous_;
};

}  // namespace testbed
