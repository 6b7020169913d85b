// Fuzzes what the T.120 connect sequence reads from its transport: one X.224
// TPDU, and the MCS connect PDU (BER) that a data TPDU carries. A TPDU that
// decodes encodes to the same octets; a connect PDU that decodes encodes to
// octets that decode and encode to the same octets again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "h323/H323T120Protocol.h"
#include "x691/BERStream.h"

namespace {

ctl::MemoryBuffer EncodeBER(x691::ASNType& value)
{
    x691::BERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    if (stream.Failed())
        std::abort();
    return ctl::MemoryBuffer(stream.data, stream.size);
}

bool Same(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b)
{
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65531)
        return 0;
    const ctl::MemoryBuffer input(size ? data : nullptr, static_cast<std::uint32_t>(size));
    h323::T120_X224 x224;
    if (!x224.Decode(input))
        return 0;
    ctl::MemoryBuffer encoded;
    x224.Encode(encoded);
    if (!Same(encoded, input))
        std::abort();
    if (x224.GetCode() != h323::T120_X224::DataPDU)
        return 0;

    mcspdu::ConnectMCSPDU pdu(0, x691::Universal);
    x691::BERStream stream(x224.GetData());
    if (!pdu.Decode(stream))
        return 0;
    ctl::String text;
    pdu.Print(text);
    const ctl::MemoryBuffer first = EncodeBER(pdu);
    mcspdu::ConnectMCSPDU again(0, x691::Universal);
    x691::BERStream in(first);
    if (!again.Decode(in) || again.Compare(pdu) != 0)
        std::abort();
    if (!Same(EncodeBER(again), first))
        std::abort();
    return 0;
}
