#pragma once

// Originate against Answer of the T.120 connect sequence on two transports of
// the stack joined on the loopback address. Before the request the
// originating side sends a data TPDU, which the answering side skips; after
// the confirm it sends a Connect-Initial, which the answering side answers
// with a Connect-Result (rt-user-rejected); each side's HandleConnect then
// ends its sequence.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TraceSink.h"
#include "h323/H323EndPoint.h"
#include "h323/H323T120Protocol.h"
#include "h323/H323TransportAddress.h"
#include "h323/H323TransportTCP.h"
#include "testbed/common/Patience.h"
#include "x691/BERStream.h"

namespace h323::testing {

// Records the alternatives of the connect PDUs it is handed, sends its reply
// and ends the sequence at the first.
class EndingT120Protocol : public H323T120Protocol {
public:
    bool HandleConnect(const T120ConnectPDU& pdu) override
    {
        received.push_back(pdu.GetIndex());
        if (reply)
            reply();
        return false;
    }
    std::vector<unsigned> received;
    std::function<void()> reply;
};

class AcceptingCall : public ControlChannelCall {
public:
    void ClearCallOnTransportFail() override {}
    bool HasAudioBothWays() override { return false; }
};

inline ctl::MemoryBuffer Frame(const std::vector<std::uint8_t>& octets)
{
    return ctl::MemoryBuffer(octets.data(), static_cast<std::uint32_t>(octets.size()));
}

struct T120Pair {
    explicit T120Pair(H323EndPoint& endpoint)
    {
        const std::uint8_t loopback[4] = {127, 0, 0, 1};
        answeringTransport = std::make_unique<H323TransportTCP>(&endpoint, ctl::MemoryBuffer(loopback, 4), true);
        ctl::MemoryBuffer ip;
        answeringTransport->LocalAddress().GetIpAndPort(ip, port);
        const std::uint8_t any[4] = {0, 0, 0, 0};
        originatingTransport = std::make_unique<H323TransportTCP>(&endpoint, ctl::MemoryBuffer(any, 4), false);
        originatingTransport->SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(port)));
    }

    // False when the transports did not connect or the confirm did not come.
    bool Run(const TraceSink& sink)
    {
        std::thread answer([this] {
            if (answeringTransport->AcceptControlChannel(call))
                answered = answering.Answer(*answeringTransport);
        });
        if (!originatingTransport->Connect()) {
            answeringTransport->Close();
            answer.join();
            return false;
        }
        answering.reply = [this] {
            answeringTransport->WritePDU(Frame({0x02, 0xF0, 0x80, 0x7F, 0x68, 0x03, 0x0A, 0x01, 0x0F}));
        };
        originatingTransport->WritePDU(Frame({0x02, 0xF0, 0x80}));
        std::thread originate([this] { originated = originating.Originate(*originatingTransport); });
        // The skipped data TPDU, the request and the confirm have been read.
        const bool confirmed =
            sink.WaitFor("T120\tT120_X224::Read - read X224 PDU OK\r\n", 3, testbed::Patience);
        if (confirmed)
            originatingTransport->WritePDU(Frame(ConnectInitial()));
        else {
            originatingTransport->Close();
            answeringTransport->Close();
        }
        originate.join();
        answer.join();
        return confirmed;
    }

    // A data TPDU holding a Connect-Initial with empty selectors and zero
    // parameters.
    static std::vector<std::uint8_t> ConnectInitial()
    {
        mcspdu::ConnectMCSPDU pdu(0, x691::Universal);
        pdu.SetTag(101, x691::Application);
        x691::BERStream stream;
        pdu.Encode(stream);
        stream.CompleteEncoding();
        std::vector<std::uint8_t> octets = {0x02, 0xF0, 0x80};
        octets.insert(octets.end(), stream.data, stream.data + stream.size);
        return octets;
    }

    AcceptingCall call;
    std::unique_ptr<H323TransportTCP> answeringTransport;
    std::unique_ptr<H323TransportTCP> originatingTransport;
    std::uint32_t port = 0;
    EndingT120Protocol answering;
    EndingT120Protocol originating;
    bool answered = false;
    bool originated = false;
};

}  // namespace h323::testing
