// Fuzzes call signalling as the call stack reads it from its TCP connection:
// the input is a TPKT stream; each frame goes through the Q.931 decoder, its
// User-User element through the H.225.0 decoder, both text dumps and the
// getters; a decoded message must encode to octets that decode and encode to
// the same octets again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "h323/H323SignalPDU.h"
#include "h323/Q931.h"
#include "x691/PERStream.h"

namespace {

ctl::MemoryBuffer EncodeOrAbort(const h323::Q931& message)
{
    ctl::MemoryBuffer octets;
    if (!message.Encode(octets))
        std::abort();
    return octets;
}

void CheckFrame(const std::uint8_t* data, std::uint32_t size)
{
    h323::H323SignalPDU pdu;
    h323::Q931& q931 = pdu.GetQ931();
    if (!q931.Decode(ctl::MemoryBuffer(size ? data : nullptr, size)))
        return;

    ctl::String text;
    q931.PrintIndented(text, 2);
    unsigned codingStandard = 0, location = 0, plan = 0, type = 0, presentation = 0, screening = 0;
    q931.GetCause(&codingStandard, &location);
    ctl::String number;
    q931.GetCallingPartyNumber(number, &plan, &type, &presentation, &screening, 2, 3);
    q931.GetCalledPartyNumber(number, &plan, &type);
    q931.GetDisplayName();
    pdu.GetRingPattern();

    bool decoded = false;
    if (q931.HasIE(h323::Q931::UserUserIE)) {
        x691::PERStream stream(q931.GetIE(h323::Q931::UserUserIE), true);
        decoded = pdu.Decode(stream);
    }
    pdu.PrintIndented(text, 1);
    pdu.DescribeSource(nullptr);

    // Octets received are at most 65535 in a frame, so every User-User
    // element fits its length field.
    const ctl::MemoryBuffer first = EncodeOrAbort(q931);
    h323::Q931 again;
    if (!again.Decode(first))
        std::abort();
    const ctl::MemoryBuffer second = EncodeOrAbort(again);
    if (first.size != second.size || (first.size && std::memcmp(first.data, second.data, first.size) != 0))
        std::abort();

    if (decoded) {
        x691::PERStream out(true);
        pdu.Encode(out);
        out.CompleteEncoding();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // TPKT: version 3, a reserved octet, the frame length including the four
    // header octets.
    std::size_t offset = 0;
    while (size - offset >= 4) {
        const std::uint8_t* header = data + offset;
        const std::size_t length = (std::size_t{header[2]} << 8) | header[3];
        if (header[0] != 3 || length < 4 || length > size - offset)
            break;
        CheckFrame(header + 4, static_cast<std::uint32_t>(length - 4));
        offset += length;
    }
    return 0;
}
