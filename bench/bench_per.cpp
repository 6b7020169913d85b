// Aligned PER through the generated message types: the engine's own
// TerminalCapabilitySet (the relay's G.723.1 and H.263 table, as the media
// endpoint sends it) and the H.225.0 part of the Setup the engine sends, each
// encoded from its built value and decoded into a freshly constructed message,
// as the call stack does for every message. Beside them, a memcpy of the same
// octets, for scale, and the construction of an empty message alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "h225/H323_UserInformation.h"
#include "h225/Setup_UUIE.h"
#include "h245/MultimediaSystemControlMessage.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capabilities.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportAddress.h"
#include "x691/PERStream.h"

namespace {

using namespace h323;

// Presence numbers in Setup_UUIE, as the call stack marks them.
constexpr unsigned kSourceAddress = 1;
constexpr unsigned kDestCallSignalAddress = 3;
constexpr unsigned kCallIdentifier = 9;
constexpr unsigned kMediaWaitForConnect = 14;
constexpr unsigned kCanOverlapSend = 15;

void BuildEngineCapabilitySet(H323ControlPDU& pdu)
{
    H323Capabilities table;
    table.SetCapability(0, 0, new G7231Capability(1, false));
    table.SetCapability(0, H323Capabilities::AppendPosition, new H263Capability(0, 1, 0, 850));
    pdu.BuildTerminalCapabilitySet(table, 60, 1, false);
}

// The body the call stack's Setup builder writes, with an endpoint's aliases
// and vendor, a destination address and fixed identifiers.
void BuildEngineSetup(H323SignalPDU& pdu)
{
    H323EndPoint endpoint;
    endpoint.aliasNames.Add("Margarethe Lindqvist");
    auto& body = pdu.h323_uu_pdu.h323_message_body;
    body.SetTag(0, x691::DefaultTagClass);
    h225::Setup_UUIE& setup = *body.GetSetup_UUIE();
    setup.protocolIdentifier.SetValue(H323SignalPDU::ProtocolID);
    setup.IncludeOptionalField(kSourceAddress);
    FillAliasAddressList(endpoint.aliasNames, setup.sourceAddress);
    const unsigned char conference[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char call[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    setup.conferenceID.SetValue(conference, 16);
    setup.conferenceGoal.SetTag(0, x691::DefaultTagClass);
    setup.callType.SetTag(0, x691::DefaultTagClass);
    setup.IncludeOptionalField(kCallIdentifier);
    setup.callIdentifier.guid.SetValue(call, 16);
    setup.IncludeOptionalField(kMediaWaitForConnect);
    setup.mediaWaitForConnect.SetValue(false);
    setup.IncludeOptionalField(kCanOverlapSend);
    setup.canOverlapSend.SetValue(false);
    setup.IncludeOptionalField(kDestCallSignalAddress);
    H323TransportAddress("ip$127.0.0.1:1720").FillTransportAddress(setup.destCallSignalAddress);
    endpoint.FillEndpointType(setup.sourceInfo);
}

std::vector<std::uint8_t> Encoded(x691::ASNType& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    return {stream.data, stream.data + stream.size};
}

// One round: encode the built value, decode the octets into a new message.
template <typename Message>
void RoundTrip(benchmark::State& state, x691::ASNType& built)
{
    const std::vector<std::uint8_t> octets = Encoded(built);
    for (auto _ : state) {
        x691::PERStream out;
        built.Encode(out);
        out.CompleteEncoding();
        x691::PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        Message received(0, 0);
        const bool decoded = received.Decode(in);
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(out.data);
        if (!decoded || out.size != octets.size()) {
            state.SkipWithError("the round trip lost the message");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * octets.size()));
    state.counters["octets"] = static_cast<double>(octets.size());
}

// The anchor: the same octets copied there and back, through the buffers an
// encoding and a decoding use.
void CopyAnchor(benchmark::State& state, x691::ASNType& built)
{
    const std::vector<std::uint8_t> octets = Encoded(built);
    std::vector<std::uint8_t> out(octets.size());
    std::vector<std::uint8_t> back(octets.size());
    for (auto _ : state) {
        std::memcpy(out.data(), octets.data(), octets.size());
        benchmark::ClobberMemory();
        std::memcpy(back.data(), out.data(), out.size());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * octets.size()));
}

void EncodeOnly(benchmark::State& state, x691::ASNType& built)
{
    for (auto _ : state) {
        x691::PERStream out;
        built.Encode(out);
        out.CompleteEncoding();
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A decoding into a freshly constructed message, its construction and its
// destruction included.
template <typename Message>
void DecodeOnly(benchmark::State& state, x691::ASNType& built)
{
    const std::vector<std::uint8_t> octets = Encoded(built);
    for (auto _ : state) {
        x691::PERStream in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        Message received(0, 0);
        const bool decoded = received.Decode(in);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One measurement on the message that a builder makes.
template <typename Pdu, void (*Build)(Pdu&), void (*Measure)(benchmark::State&, x691::ASNType&)>
void OnBuilt(benchmark::State& state)
{
    Pdu pdu;
    Build(pdu);
    Measure(state, pdu);
}

template <void (*Measure)(benchmark::State&, x691::ASNType&)>
void OnTcs(benchmark::State& state)
{
    OnBuilt<H323ControlPDU, BuildEngineCapabilitySet, Measure>(state);
}

template <void (*Measure)(benchmark::State&, x691::ASNType&)>
void OnSetup(benchmark::State& state)
{
    OnBuilt<H323SignalPDU, BuildEngineSetup, Measure>(state);
}

using Tcs = h245::MultimediaSystemControlMessage;
using Setup = h225::H323_UserInformation;

BENCHMARK(OnTcs<RoundTrip<Tcs>>)->Name("TcsEncodeDecode");
BENCHMARK(OnTcs<CopyAnchor>)->Name("TcsMemcpyAnchor");
BENCHMARK(OnSetup<RoundTrip<Setup>>)->Name("SetupEncodeDecode");
BENCHMARK(OnSetup<CopyAnchor>)->Name("SetupMemcpyAnchor");

// The parts of a round, apart: what a decode costs before it reads a bit (the
// message, and the body a Setup's decoding makes for its selected
// alternative), an encoding alone and a decoding alone.
template <typename Message>
void ConstructOnly(benchmark::State& state)
{
    for (auto _ : state) {
        Message message(0, 0);
        benchmark::DoNotOptimize(&message);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(ConstructOnly<Setup>)->Name("SetupConstructOnly");
BENCHMARK(ConstructOnly<h225::Setup_UUIE>)->Name("SetupBodyConstructOnly");
BENCHMARK(OnTcs<EncodeOnly>)->Name("TcsEncodeOnly");
BENCHMARK(OnTcs<DecodeOnly<Tcs>>)->Name("TcsDecodeOnly");
BENCHMARK(OnSetup<EncodeOnly>)->Name("SetupEncodeOnly");
BENCHMARK(OnSetup<DecodeOnly<Setup>>)->Name("SetupDecodeOnly");

}  // namespace
