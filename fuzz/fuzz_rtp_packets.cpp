// Fuzzes what a session makes of the datagrams a peer sends it: the input is
// split into an RTP datagram, read as the UDP layer reads one into a frame, and
// an RTCP datagram, handed over in a block of exactly its size. The session
// answers both, including the receiver report a long enough stream brings.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "h323/RTP_Session.h"

namespace {

class FuzzSession : public rtp::RTP_Session {
public:
    FuzzSession() : rtp::RTP_Session(1) {}
    bool ReadData(rtp::RTPFrame&) override { return false; }
    void Close(bool) override {}
    bool WriteData(rtp::RTPFrame& frame) override { return SendReceiveStatus(frame) != rtp::PacketAbort; }
    bool WriteControl(rtp::RTCPFrame& frame) override { return frame.PacketSize() <= frame.capacity; }

protected:
    ctl::String LocalHostName() const override { return "fuzz"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes say where the RTP datagram ends.
    std::size_t split = static_cast<std::size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    if (split > size)
        split = size;

    FuzzSession session;
    // The datagram is given several times, so that sequence and source checks
    // meet a session that has seen traffic.
    for (int round = 0; round < 3; ++round) {
        if (split >= 12) {
            rtp::RTPFrame frame;
            frame.SetSize(static_cast<std::uint32_t>(split));
            std::memcpy(frame.bytes, data, split);
            const std::uint32_t header = frame.HeaderSize();
            if (split >= header) {
                frame.payloadSize = static_cast<std::uint32_t>(split) - header;
                session.OnReceiveData(frame);
            }
        }
        const std::size_t control = size - split;
        if (control >= 4) {
            rtp::RTCPFrame frame;
            frame.SetSize(static_cast<std::uint32_t>(control));
            std::memcpy(frame.bytes, data + split, control);
            session.OnReceiveControl(frame);
        }
    }
    return 0;
}
