// The JX control messages: building a message's document (measured apart), and
// the ciphering of a built message, header and body each a final block, sealed
// as the sender does and opened as the receiver does (SealOpen), beside
// OpenSSL's RC4 over the same blocks from the keyed state (RawRc4SameBlocks) and
// over the same bytes as one stream (RawRc4OneStream).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Message.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace {

// Keeps the key container of the benchmark away from the user's.
void UseTemporaryKeyStore()
{
    static const bool done = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("jx-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        return ctl::SecurityCodec::Initialize(1);
    }();
    (void)done;
}

// A sender's and a receiver's codec on one RC4 session key, as the media server
// hands it out.
struct SessionCodecs {
    ctl::SecurityCodec send;
    ctl::SecurityCodec receive;
    SessionCodecs()
    {
        UseTemporaryKeyStore();
        ctl::MemoryBuffer exchangeKey;
        ctl::SecurityCodec::ExportExchangeKey(exchangeKey);
        ctl::SecurityCodec generator;
        generator.GenerateSessionKey(ctl::CALG_RC4, 2);
        generator.ImportKey(exchangeKey, 2);
        ctl::MemoryBuffer wireForm;
        generator.ExportSessionKey(wireForm);
        send.ImportSessionKey(wireForm);
        receive.ImportSessionKey(wireForm);
    }
};

// A session request of the media-server control connection with the values
// of a conference's data-stream setup.
std::unique_ptr<protocol::Message> BuildRequest()
{
    auto request = std::make_unique<protocol::Message>(1111, protocol::MakeVersion(3, 0, 1204, 2), "SessionRQ");
    request->SetValue("CID", "7F3C09A2-5D41-4B8E-9C07-1E2F3A4B5C6D");
    request->SetValue("NAME", "CorvexAPI media session");
    request->SetValue("CAP", std::uint32_t{0x1F});
    request->SetValue("SID", std::int32_t{48213});
    request->SetValue("CONF.ID", "0A1B2C3D-0000-4000-8000-00000000000A");
    request->SetValue("CTRL", true);
    request->SetValue("BNDW", std::int32_t{256000});
    request->SetValue("SCN", "Margarethe Lindqvist");
    request->SetValue("USER.NAME", "margarethe.lindqvist@example.org");
    request->SetValue("STREAMS", "1 2 3 4 5");
    return request;
}

void DocumentBuild(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto request = BuildRequest();
        bytes += request->size;
        benchmark::DoNotOptimize(request->data);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(DocumentBuild);

void SealOpen(benchmark::State& state)
{
    SessionCodecs codecs;
    auto message = BuildRequest();
    for (auto _ : state) {
        message->Seal(&codecs.send);
        message->headerDeciphered = false;
        message->OpenHeader(&codecs.receive);
        message->OpenBody(&codecs.receive);
        benchmark::ClobberMemory();
    }
    if (message->GetLength() != message->size)
        state.SkipWithError("the message did not come back whole");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * message->size));
}
BENCHMARK(SealOpen);

const unsigned char kRawKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void RawRc4SameBlocks(benchmark::State& state)
{
    RC4_KEY keyed;
    RC4_set_key(&keyed, sizeof kRawKey, kRawKey);
    RC4_KEY work;
    auto message = BuildRequest();
    constexpr std::uint32_t header = protocol::Message::HeaderLength;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            work = keyed;
            RC4(&work, header, message->data, message->data);
            work = keyed;
            RC4(&work, message->size - header, message->data + header, message->data + header);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * message->size));
}
BENCHMARK(RawRc4SameBlocks);

void RawRc4OneStream(benchmark::State& state)
{
    RC4_KEY key;
    RC4_set_key(&key, sizeof kRawKey, kRawKey);
    auto message = BuildRequest();
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            RC4(&key, message->size, message->data, message->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * message->size));
}
BENCHMARK(RawRc4OneStream);

}  // namespace

#pragma GCC diagnostic pop
