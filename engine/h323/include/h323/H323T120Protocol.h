#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "mcspdu/ConnectMCSPDU.h"

namespace h323 {

class H323Transport;

// One X.224 TPDU as it travels in a TPKT frame: the length indicator, the
// fixed part (the header, whose first octet is the TPDU code) and the user
// data after it.
class T120_X224 {
public:
    enum Code : int {
        ConnectRequest = 0xE0,
        ConnectConfirm = 0xD0,
        DataPDU = 0xF0,
    };

    T120_X224() = default;

    // The 6-octet header of this stack's request or confirm; no data.
    void BuildConnectRequest();
    void BuildConnectConfirm();
    // The first header octet; 0 for a TPDU without header, which matches no code.
    int GetCode() const;
    const ctl::MemoryBuffer& GetData() const { return data_; }
    // Appends LI, header and data.
    bool Encode(ctl::MemoryBuffer& buffer) const;
    // Splits one transport PDU; false when it is shorter than its LI says.
    bool Decode(const ctl::MemoryBuffer& octets);
    // One TPDU through the transport's PDU read or write.
    bool Read(H323Transport& transport);
    bool Write(H323Transport& transport);

private:
    void BuildHeader(std::uint8_t code);

    ctl::MemoryBuffer header_;
    ctl::MemoryBuffer data_;
};

// An MCS connect PDU read from a data TPDU.
class T120ConnectPDU : public mcspdu::ConnectMCSPDU {
public:
    T120ConnectPDU();
    ~T120ConnectPDU() override;

    // Reads one TPDU and decodes its data (BER); true when it carried a
    // connect PDU.
    bool Read(H323Transport& transport);
    const T120_X224& GetTPDU() const { return x224_; }

private:
    T120_X224 x224_;
};

// The opening of a T.120 connection on a transport: the X.224 connection
// request and confirm, then MCS connect PDUs until HandleConnect ends it.
class H323T120Protocol {
public:
    H323T120Protocol() = default;
    virtual ~H323T120Protocol() = default;
    H323T120Protocol(const H323T120Protocol&) = delete;
    H323T120Protocol& operator=(const H323T120Protocol&) = delete;

    // Both give true only when HandleConnect ended the exchange, false when a
    // read or write failed.
    virtual bool Originate(H323Transport& transport);
    virtual bool Answer(H323Transport& transport);
    // True takes the connect PDU and reads on; false ends the exchange.
    virtual bool HandleConnect(const T120ConnectPDU& pdu);
    // A domain PDU after the connect phase; nothing calls it.
    virtual bool HandleDomain(const T120ConnectPDU& pdu);

private:
    // Hands connect PDUs to HandleConnect until it answers false (true) or a
    // read fails (false).
    bool ReadConnectPDUs(H323Transport& transport);
};

}  // namespace h323
