/*
 * Sets up a T.120 data channel over an H323Transport: an X.224 connect request and confirm come
 * first, then MCS connect PDUs carried in X.224 data PDUs. Originate sends the request and waits
 * for the confirm, Answer does the reverse, and both end in ReadConnectPDUs, which hands each
 * decoded PDU to HandleConnect. A T120_X224 holds one PDU at a time, split into header and user
 * data, and every build or decode replaces both. Framing is left to the transport, so one ReadPDU
 * has to deliver one whole X.224 PDU.
 */
#include "h323/H323T120Protocol.h"

#include "h323/H323Transport.h"
#include "h323trace/Trace.h"
#include "x691/BERStream.h"

namespace h323 {

namespace {

constexpr std::uint32_t OriginateReadTimeout = 10000;
constexpr std::uint32_t AnswerReadTimeout = 60000;

}  // namespace

void T120_X224::BuildHeader(std::uint8_t code)
{
    const std::uint8_t header[] = {code, 0x00, 0x7B, 0x02, 0x00, 0x00};
    header_ = ctl::MemoryBuffer(header, sizeof header);
    data_ = ctl::MemoryBuffer();
}

void T120_X224::BuildConnectRequest()
{
    BuildHeader(ConnectRequest);
}

void T120_X224::BuildConnectConfirm()
{
    BuildHeader(ConnectConfirm);
}

int T120_X224::GetCode() const
{
    // A header may be empty, before a build or after decoding a length octet of 0, so there is no
    // first octet to read then.
    return header_.size == 0 ? 0 : header_.data[0];
}

bool T120_X224::Encode(ctl::MemoryBuffer& buffer) const
{
    buffer.Reserve(buffer.size + header_.size + data_.size + 1);
    // The length octet counts the header only, neither itself nor the user data: a built connect
    // request has 6 header octets and goes out as 7.
    buffer << static_cast<std::uint8_t>(header_.size);
    buffer.Append(header_.data, header_.size);
    if (data_.size != 0)
        buffer.Append(data_.data, data_.size);
    return true;
}

bool T120_X224::Decode(const ctl::MemoryBuffer& octets)
{
    if (octets.size == 0)
        return false;
    const std::uint32_t length = octets.data[0];
    // With 9 octets and a length octet of 6, the header is octets 1 to 6 and the data the last 2.
    // A size of exactly length + 1 is valid and leaves the data empty.
    if (octets.size < length + 1)
        return false;
    header_ = ctl::MemoryBuffer(octets.data + 1, length);
    data_ = ctl::MemoryBuffer(octets.data + 1 + length, octets.size - 1 - length);
    return true;
}

bool T120_X224::Read(H323Transport& transport)
{
    ctl::MemoryBuffer pdu;
    if (!transport.ReadPDU(pdu)) {
        Trace("T120", "T120_X224::Read", "read of X224 failed");
        return false;
    }
    if (!Decode(pdu)) {
        Trace("T120", "T120_X224::Read", "decode of X224 failed");
        return false;
    }
    Trace("T120", "T120_X224::Read", "read X224 PDU OK");
    return true;
}

bool T120_X224::Write(H323Transport& transport)
{
    Trace("T120", "T120_X224::Write", "write X224 PDU");
    ctl::MemoryBuffer buffer;
    Encode(buffer);
    if (!transport.WritePDU(buffer)) {
        Trace("T120", "T120_X224::Write", "write of PDU failed");
        return false;
    }
    return true;
}

T120ConnectPDU::T120ConnectPDU() : mcspdu::ConnectMCSPDU(0, x691::Universal) {}

T120ConnectPDU::~T120ConnectPDU() = default;

bool T120ConnectPDU::Read(H323Transport& transport)
{
    if (!x224_.Read(transport))
        return false;
    if (x224_.GetCode() != T120_X224::DataPDU) {
        Trace("T120", "T120ConnectPDU::Read", "X224 must be data PDU");
        return false;
    }
    x691::BERStream stream(x224_.GetData());
    if (!Decode(stream)) {
        Trace("T120", "T120ConnectPDU::Read", "decode of PDU failed");
        return false;
    }
    Trace("T120", "T120ConnectPDU::Read", "received MCS Connect PDU");
    return true;
}

bool H323T120Protocol::Originate(H323Transport& transport)
{
    Trace("T120", "H323T120Protocol::Originate", "sending X224 CONNECT-REQUEST");
    T120_X224 x224;
    x224.BuildConnectRequest();
    if (!x224.Write(transport))
        return false;
    // This timeout stays on the transport and so also governs the reads in ReadConnectPDUs.
    transport.SetReadTimeout(OriginateReadTimeout);
    if (!x224.Read(transport))
        return false;
    if (x224.GetCode() != T120_X224::ConnectConfirm) {
        Trace("T120", "H323T120Protocol::Originate", "PDU was not X224 CONNECT-CONFIRM");
        return false;
    }
    return ReadConnectPDUs(transport);
}

bool H323T120Protocol::Answer(H323Transport& transport)
{
    Trace("T120", "H323T120Protocol::Answer", "awaiting X224 CONNECT-REQUEST");
    transport.SetReadTimeout(AnswerReadTimeout);
    T120_X224 x224;
    // PDUs with another code are dropped; a failed read is the other way out of the loop.
    do {
        if (!x224.Read(transport))
            return false;
    } while (x224.GetCode() != T120_X224::ConnectRequest);
    // Reusing the object is fine because building also clears the user data that came with the
    // request.
    x224.BuildConnectConfirm();
    if (!x224.Write(transport))
        return false;
    return ReadConnectPDUs(transport);
}

bool H323T120Protocol::ReadConnectPDUs(H323Transport& transport)
{
    for (;;) {
        // A new PDU for each pass keeps fields of the previous one from lingering. HandleConnect
        // below returns true, which means read on; false ends the loop as a success.
        T120ConnectPDU pdu;
        if (!pdu.Read(transport))
            return false;
        if (!HandleConnect(pdu))
            return true;
    }
}

bool H323T120Protocol::HandleConnect(const T120ConnectPDU&)
{
    return true;
}

bool H323T120Protocol::HandleDomain(const T120ConnectPDU&)
{
    return true;
}

}  // namespace h323
