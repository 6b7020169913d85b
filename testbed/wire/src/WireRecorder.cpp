/*
 * Turns recorded sends into IPv4 packets whose headers are made up here, since the wire tap
 * delivers only payload and addresses. Tapped and hand-recorded sends meet in one list guarded by
 * a mutex. Nothing is built until a capture is written: a copy of the list is sorted by order
 * number, then each send becomes a packet in turn. That sequence matters, because the TCP numbers
 * come from byte counts carried from one packet to the next.
 */
#include "testbed/wire/WireRecorder.h"

#include <algorithm>
#include <map>
#include <utility>

#include "testsupport/Text2Pcap.h"

namespace testbed {

namespace {

// Capture link type of packets that begin with their IP header.
constexpr int RawIp = 101;
constexpr std::uint8_t ProtocolTcp = 6;
constexpr std::uint8_t ProtocolUdp = 17;
constexpr std::size_t IpHeader = 20;
constexpr std::size_t TcpHeader = 20;
constexpr std::size_t UdpHeader = 8;
// Where each direction's sequence numbers start, so that they read as
// numbers of a real connection rather than 0.
constexpr std::uint32_t InitialSequence = 1000;

// Writes the low 16 bits in network byte order, so 0x4000 becomes the bytes 40 00; higher bits are
// dropped. The caller must have sized the packet already.
void Put16(std::vector<std::uint8_t>& packet, std::size_t at, std::uint32_t value)
{
    packet[at] = static_cast<std::uint8_t>(value >> 8);
    packet[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& packet, std::size_t at, std::uint32_t value)
{
    Put16(packet, at, value >> 16);
    Put16(packet, at + 2, value & 0xFFFF);
}

// The Internet checksum (RFC 1071) of the bytes, continuing a running sum.
std::uint32_t Sum(const std::uint8_t* bytes, std::size_t length, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i]) << 8 | bytes[i + 1];
    // An odd last byte counts as the high half of a word padded with zero, so only the last piece
    // of a running sum may have odd length.
    if (length % 2)
        sum += static_cast<std::uint32_t>(bytes[length - 1]) << 8;
    return sum;
}

// Adds the carries back in and inverts. One pass can carry again: 0x1FFFF gives 0x10000, then 1,
// and the result is 0xFFFE.
std::uint16_t Fold(std::uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}


using Endpoint = std::pair<std::uint32_t, std::uint16_t>;
using Direction = std::pair<Endpoint, Endpoint>;

// One raw IPv4 packet for the send; sent counts the bytes sent so far per
// direction of each TCP connection.
std::vector<std::uint8_t> Packet(const sockaddr_in& from, const sockaddr_in& to, const std::vector<std::uint8_t>& bytes,
                                 bool datagram, std::uint16_t id, std::map<Direction, std::uint32_t>& sent)
{
    const std::size_t length = bytes.size();
    const std::size_t transport = datagram ? UdpHeader : TcpHeader;
    std::vector<std::uint8_t> packet(IpHeader + transport + length);
    const std::uint8_t protocol = datagram ? ProtocolUdp : ProtocolTcp;
    // Addresses and ports stay in network order, as the sockets give them.
    const auto* source = reinterpret_cast<const std::uint8_t*>(&from.sin_addr.s_addr);
    const auto* target = reinterpret_cast<const std::uint8_t*>(&to.sin_addr.s_addr);

    packet[0] = 0x45;
    Put16(packet, 2, static_cast<std::uint32_t>(packet.size()));
    Put16(packet, 4, id);
    Put16(packet, 6, 0x4000);  // do not fragment
    packet[8] = 64;
    packet[9] = protocol;
    std::copy(source, source + 4, packet.begin() + 12);
    std::copy(target, target + 4, packet.begin() + 16);
    // Must follow all other header fields, and relies on the checksum bytes still being zero from
    // the vector's construction.
    Put16(packet, 10, Fold(Sum(packet.data(), IpHeader)));

    std::uint8_t* segment = packet.data() + IpHeader;
    std::copy(bytes.begin(), bytes.end(), segment + transport);
    const std::size_t at = IpHeader;
    // Put16 writes big-endian itself, so the port goes to host order first.
    Put16(packet, at, ntohs(from.sin_port));
    Put16(packet, at + 2, ntohs(to.sin_port));
    if (datagram) {
        Put16(packet, at + 4, static_cast<std::uint32_t>(UdpHeader + length));
    } else {
        const Endpoint me{from.sin_addr.s_addr, from.sin_port};
        const Endpoint peer{to.sin_addr.s_addr, to.sin_port};
        // The reference survives the insertion on the next line because map nodes don't move. If A
        // sends 100 bytes and B answers with 50, A's next segment has sequence 1100 and
        // acknowledgement 1050.
        std::uint32_t& mine = sent[{me, peer}];
        const std::uint32_t theirs = sent[{peer, me}];
        Put32(packet, at + 4, InitialSequence + mine);
        Put32(packet, at + 8, InitialSequence + theirs);
        mine += static_cast<std::uint32_t>(length);
        packet[at + 12] = 0x50;  // 20-byte header
        packet[at + 13] = 0x18;  // PSH, ACK
        Put16(packet, at + 14, 0xFFFF);
    }
    // Pseudo-header, then the segment with its checksum field still 0.
    std::uint32_t sum = Sum(packet.data() + 12, 8);
    sum += protocol;
    sum += static_cast<std::uint32_t>(transport + length);
    std::uint16_t checksum = Fold(Sum(segment, transport + length, sum));
    // In UDP a zero checksum means none was computed, so the equivalent 0xFFFF is sent.
    if (datagram && checksum == 0)
        checksum = 0xFFFF;
    Put16(packet, at + (datagram ? 6 : 16), checksum);
    return packet;
}

}  // namespace

// previous_ is declared last, so the lock and the list already exist when the tap is installed and
// sends can arrive.
WireRecorder::WireRecorder() : previous_(h323::SetWireTap(this)) {}

// Puts back the tap found at construction, so nested recorders must be destroyed in reverse order.
WireRecorder::~WireRecorder()
{
    h323::SetWireTap(previous_);
}

void WireRecorder::OnSend(std::uint64_t order, const void* bytes, std::uint32_t length, const sockaddr_in& local,
                          const sockaddr_in& remote, bool datagram)
{
    Add(order, local, remote, bytes, length, datagram);
}

void WireRecorder::RecordDatagram(const sockaddr_in& from, const sockaddr_in& to, const void* bytes,
                                  std::uint32_t length)
{
    // Drawing from the stack's own counter sorts this send among the tapped ones.
    Add(h323::NextWireOrder(), from, to, bytes, length, true);
}

void WireRecorder::RecordSegment(const sockaddr_in& from, const sockaddr_in& to, const void* bytes,
                                 std::uint32_t length)
{
    Add(h323::NextWireOrder(), from, to, bytes, length, false);
}

void WireRecorder::Add(std::uint64_t order, const sockaddr_in& from, const sockaddr_in& to, const void* bytes,
                       std::uint32_t length, bool datagram)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    std::lock_guard guard(lock_);
    sends_.push_back({order, from, to, std::vector<std::uint8_t>(first, first + length), datagram});
}

std::size_t WireRecorder::PacketCount() const
{
    std::lock_guard guard(lock_);
    return sends_.size();
}

bool WireRecorder::WriteCapture(const std::string& pcapFile) const
{
    std::vector<Send> sends;
    {
        std::lock_guard guard(lock_);
        // Copying lets recording go on while the file is written.
        sends = sends_;
    }
    std::stable_sort(sends.begin(), sends.end(), [](const Send& a, const Send& b) { return a.order < b.order; });
    // Starts empty on each call, so writing twice gives the same sequence numbers.
    std::map<Direction, std::uint32_t> sent;
    std::vector<std::vector<std::uint8_t>> packets;
    packets.reserve(sends.size());
    for (const Send& send : sends)
        packets.push_back(
            Packet(send.from, send.to, send.bytes, send.datagram, static_cast<std::uint16_t>(packets.size() + 1), sent));
    return !packets.empty() && testsupport::Text2Pcap(packets, RawIp, pcapFile);
}

}  // namespace testbed
