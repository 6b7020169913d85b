/*
 * Each row of one table joins a name, a function that fills a fresh PDU and the octets expected
 * from it, so the byte comparison and the dissection run over the same messages. The row functions
 * capture nothing and make their own capability tables and received messages, which keeps rows
 * independent of each other. Encoded is the single way from a message to octets for both uses. The
 * order of the rows matters, because the dissector test pairs its own list with this one by index.
 */
#pragma once

// Control PDUs made by the builders as the negotiators make them, with the
// octets they encode to. The unit tests check the octets, the tshark tests
// what an independent dissector reads in them.
#include <cstdint>
#include <vector>

#include "h245/MultimediaSystemControlMessage.h"
#include "h245/MultiplexEntrySend.h"
#include "h245/RequestMessage.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capabilities.h"
#include "h323/H323ControlPDU.h"
#include "x691/PERStream.h"

namespace h323::fixtures {

using Bytes = std::vector<std::uint8_t>;

// CompleteEncoding has to run before the size is read, because PER packs fields into bits and the
// last octet may still be partly filled. The octets are copied out since the stream ends with this
// function.
inline Bytes Encoded(x691::ASNType& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    return Bytes(stream.data, stream.data + stream.size);
}

// The relay endpoint's table for a conference with voice and video:
// descriptor 0 with the alternative sets {G.723.1} and {H.263 QCIF}.
inline void FillRelayTable(H323Capabilities& table)
{
    // Clearing first makes the result the same whatever the caller's table held before.
    table.RemoveAll();
    table.SetCapability(0, 0, new G7231Capability(1, false));
    // Appending gives the video a set of its own. In H.245 one capability may be used from each
    // set at the same time, so voice and video can run together; in the same set they would be
    // alternatives to each other.
    table.SetCapability(0, H323Capabilities::AppendPosition, new H263Capability(0, 1, 0, 850));
}

// A multiplexEntrySend request, a request the stack does not handle: sequence
// 2, the one descriptor as constructed.
inline h245::MultimediaSystemControlMessage ReceivedMultiplexEntrySend()
{
    h245::MultimediaSystemControlMessage received(0, 0);
    // Each tag creates the level that the next line reaches into: 0 selects a request, then 6
    // selects multiplexEntrySend inside it. The cast below is valid only while the inner tag stays
    // 6.
    received.SetTag(0, x691::DefaultTagClass);
    received.GetRequestMessage()->SetTag(6, x691::DefaultTagClass);
    static_cast<h245::MultiplexEntrySend&>(*received.GetRequestMessage()->GetObject()).sequenceNumber.SetValue(2);
    return received;
}

// The builder is a plain function pointer, so a row's lambda cannot capture anything and must make
// whatever it needs itself. The name labels failures and is checked against the dissector test's
// row at the same index.
struct BuiltPDU {
    const char* name;
    void (*build)(H323ControlPDU& pdu);
    Bytes octets;
};

inline const std::vector<BuiltPDU>& BuiltPDUs()
{
    // Two rows show how to read the octets. Terminal type 70 and determination number 3 appear as
    // 0x46 and the final 0x03. Logical channel numbers begin at 1 and PER writes the distance from
    // the lower bound, so channel 101 appears as 0x00, 0x64, which is 100. A new row needs its
    // counterpart at the same place in the dissector test's list.
    static const std::vector<BuiltPDU> pdus = {
        {"MasterSlaveDetermination", [](H323ControlPDU& pdu) { pdu.BuildMasterSlaveDetermination(70, 3); },
         {0x01, 0x00, 0x46, 0x00, 0x03}},
        // The decision names the peer's role.
        {"MasterSlaveDeterminationAckWhenMaster",
         [](H323ControlPDU& pdu) { pdu.BuildMasterSlaveDeterminationAck(true); }, {0x20, 0xA0}},
        {"MasterSlaveDeterminationAckWhenSlave",
         [](H323ControlPDU& pdu) { pdu.BuildMasterSlaveDeterminationAck(false); }, {0x20, 0x80}},
        {"MasterSlaveDeterminationReject",
         [](H323ControlPDU& pdu) { pdu.BuildMasterSlaveDeterminationReject(0); }, {0x21, 0x00}},
        {"MasterSlaveDeterminationRelease",
         [](H323ControlPDU& pdu) { pdu.BuildIndication(H323ControlPDU::e_masterSlaveDeterminationRelease); },
         {0x62, 0x00}},
        {"RelayCapabilitySet",
         [](H323ControlPDU& pdu) {
             H323Capabilities table;
             FillRelayTable(table);
             // Sequence number 1 is the third octet and 60 appears as 0x00, 0x3C. The 850 given to
             // the H.263 capability appears as 0x03, 0x51, which is 849, because its range also
             // begins at 1. Changing the relay table changes these octets.
             pdu.BuildTerminalCapabilitySet(table, 60, 1, false);
         },
         {0x02, 0x70, 0x01, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03, 0x80, 0x13, 0x80, 0x00, 0x3C, 0x00,
          0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0C, 0xC0, 0x01, 0x00, 0x01, 0x00, 0x01,
          0x80, 0x00, 0x00, 0x22, 0x00, 0x00, 0x40, 0x00, 0x01, 0x09, 0xD0, 0x01, 0x03, 0x51, 0x00, 0x50,
          0x40, 0x01, 0x00, 0x00, 0x80, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"EmptyCapabilitySet",
         [](H323ControlPDU& pdu) {
             H323Capabilities table;
             FillRelayTable(table);
             // The table is filled although nothing of it is sent, which shows that the last
             // argument empties the set and not a lack of capabilities. The second octet is 0x00
             // where the full set has 0x70, as the presence bits of the three optional parts are
             // off, and the message ends after the protocol identifier.
             pdu.BuildTerminalCapabilitySet(table, 60, 2, true);
         },
         {0x02, 0x00, 0x02, 0x06, 0x00, 0x08, 0x81, 0x75, 0x00, 0x03}},
        {"TerminalCapabilitySetAck", [](H323ControlPDU& pdu) { pdu.BuildTerminalCapabilitySetAck(1); },
         {0x21, 0x80, 0x01}},
        {"TerminalCapabilitySetReject", [](H323ControlPDU& pdu) { pdu.BuildTerminalCapabilitySetReject(1, 0); },
         {0x22, 0x00, 0x01, 0x00}},
        {"TerminalCapabilitySetRelease",
         [](H323ControlPDU& pdu) { pdu.BuildIndication(H323ControlPDU::e_terminalCapabilitySetRelease); },
         {0x63, 0x00}},
        // The mandatory addition reason goes out as constructed: unknown.
        {"CloseLogicalChannel", [](H323ControlPDU& pdu) { pdu.BuildCloseLogicalChannel(101); },
         {0x04, 0x80, 0x00, 0x64, 0x80, 0x80, 0x01, 0x00}},
        {"CloseLogicalChannelAck", [](H323ControlPDU& pdu) { pdu.BuildCloseLogicalChannelAck(101); },
         {0x23, 0x80, 0x00, 0x64}},
        {"OpenLogicalChannelReject", [](H323ControlPDU& pdu) { pdu.BuildOpenLogicalChannelReject(101, 0); },
         {0x23, 0x00, 0x00, 0x64, 0x00}},
        {"OpenLogicalChannelConfirm", [](H323ControlPDU& pdu) { pdu.BuildOpenLogicalChannelConfirm(101); },
         {0x64, 0x00, 0x00, 0x64}},
        {"RequestChannelClose",
         [](H323ControlPDU& pdu) { pdu.BuildRequestChannelClose(101, H323ControlPDU::RequestChannelCloseNormal); },
         {0x05, 0x80, 0x00, 0x64, 0x02, 0x80, 0x01, 0x20}},
        {"RequestChannelCloseAck", [](H323ControlPDU& pdu) { pdu.BuildRequestChannelCloseAck(101); },
         {0x24, 0x00, 0x00, 0x64}},
        {"RequestChannelCloseReject", [](H323ControlPDU& pdu) { pdu.BuildRequestChannelCloseReject(101); },
         {0x24, 0x80, 0x00, 0x64, 0x00}},
        {"RequestChannelCloseRelease", [](H323ControlPDU& pdu) { pdu.BuildRequestChannelCloseRelease(101); },
         {0x65, 0x00, 0x00, 0x64}},
        {"RoundTripDelayRequest", [](H323ControlPDU& pdu) { pdu.BuildRoundTripDelayRequest(1); },
         {0x09, 0x00, 0x01}},
        {"RoundTripDelayResponse", [](H323ControlPDU& pdu) { pdu.BuildRoundTripDelayResponse(1); }, {0x28, 0x00, 0x01}},
        {"RequestModeAck", [](H323ControlPDU& pdu) { pdu.BuildRequestModeAck(7, 0); }, {0x27, 0x00, 0x07, 0x00}},
        {"RequestModeReject", [](H323ControlPDU& pdu) { pdu.BuildRequestModeReject(7, 0); }, {0x27, 0x80, 0x07, 0x00}},
        {"RequestModeRelease",
         [](H323ControlPDU& pdu) { pdu.BuildIndication(H323ControlPDU::e_requestModeRelease); }, {0x68, 0x00}},
        {"FunctionNotUnderstoodMultiplexEntrySend",
         [](H323ControlPDU& pdu) { pdu.BuildFunctionNotUnderstood(ReceivedMultiplexEntrySend()); },
         {0x61, 0x0C, 0x02, 0x00, 0x00}},
        {"EndSessionDisconnect",
         [](H323ControlPDU& pdu) { pdu.BuildEndSessionCommand(H323ControlPDU::EndSessionDisconnect); },
         {0x4A, 0x40}},
    };
    return pdus;
}

}  // namespace h323::fixtures
