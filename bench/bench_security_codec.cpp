// Encrypt of the security codec beside OpenSSL's RC4 on the same buffers. Every codec
// call is a final block, so it starts from the key's initial state; the raw figures show
// the cipher alone on a keyed state (RawRc4Stream) and with the key set up for every
// buffer (RawRc4Rekeyed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ctl/SecurityCodec.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace {

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The codec's contexts on a key store of their own, removed at exit.
struct CodecSetUp {
    std::string home;
    CodecSetUp()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarno-bench-XXXXXX");
        home = ::mkdtemp(pattern.data());
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ctl::SecurityCodec::Initialize(1);
    }
    ~CodecSetUp()
    {
        ctl::SecurityCodec::Finalize();
        std::filesystem::remove_all(home);
    }
};

void CodecEncrypt(benchmark::State& state)
{
    static CodecSetUp setUp;
    ctl::SecurityCodec codec;
    if (!codec.GenerateSessionKey(ctl::CALG_RC4, 2)) {
        state.SkipWithError("no session key");
        return;
    }
    const auto length = std::uint32_t(state.range(0));
    ctl::MemoryBuffer buffer(std::vector<unsigned char>(length, 0x5A).data(), length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Encrypt(buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * length);
}

void RawRc4Stream(benchmark::State& state)
{
    RC4_KEY key;
    RC4_set_key(&key, sizeof kKey, kKey);
    std::vector<unsigned char> buffer(std::size_t(state.range(0)), 0x5A);
    for (auto _ : state) {
        RC4(&key, buffer.size(), buffer.data(), buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void RawRc4Rekeyed(benchmark::State& state)
{
    std::vector<unsigned char> buffer(std::size_t(state.range(0)), 0x5A);
    for (auto _ : state) {
        RC4_KEY key;
        RC4_set_key(&key, sizeof kKey, kKey);
        RC4(&key, buffer.size(), buffer.data(), buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(CodecEncrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(RawRc4Stream)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(RawRc4Rekeyed)->Arg(1024)->Arg(64 * 1024);

#pragma GCC diagnostic pop
