// UnpackArchive of a 4 MiB upgrade archive against inflating the same blocks
// in memory with zlib alone: the price of the file reads, writes and checks.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "renewick/ZLibCompressionCodec.h"

namespace {

// Also the output buffer size of the zlib benchmark, so no block may inflate to more than this.
constexpr std::size_t BlockInput = 32768;

// One file of text-like lines cut into blocks of 32768 bytes, each one zlib
// stream, as the archive tool writes them.
struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path archive;
    std::vector<std::string> blocks;

    Fixture()
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        char pattern[] = "/tmp/bench_unpack_XXXXXX";
        folder = ::mkdtemp(pattern);
        archive = folder / "upgrade.cmp";
        std::string content;
        // Stops at the first line that reaches 4194304 bytes. The product scatters the numbers so
        // that neighbouring lines differ: i = 13 gives 102947 % 100003 = 2944.
        for (int i = 0; content.size() < (4u << 20); ++i)
            content += "file line " + std::to_string(i * 7919 % 100003) + " of the upgrade\n";
        std::string bytes = {1, 0, 8, 0};
        bytes += "data.bin";
        for (std::size_t at = 0; at < content.size(); at += BlockInput) {
            std::string piece = content.substr(at, BlockInput);
            // Starts as the worst-case capacity; compress overwrites it with the real size, to
            // which packed is then cut.
            uLongf length = compressBound(piece.size());
            std::string packed(length, '\0');
            compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(piece.data()),
                     piece.size());
            packed.resize(length);
            // Low byte first: a length of 0x1234 is written as 34 12. Two bytes suffice, as even
            // the bound for 32768 input bytes stays below 65536.
            bytes += static_cast<char>(length & 0xFF);
            bytes += static_cast<char>(length >> 8);
            bytes += packed;
            blocks.push_back(packed);
        }
        bytes += std::string(2, '\0');
        // The temporary stream closes at the end of this statement, so the archive is complete on
        // disk before a benchmark opens it.
        std::ofstream(archive, std::ios::binary) << bytes;
        std::filesystem::create_directory(folder / "out");
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// Built on first use and shared by both benchmarks, outside their timed loops; its folder is
// removed at program exit.
Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_UnpackArchive(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    ctl::ZLibCompressionCodec codec;
    codec.Initialize(ctl::DataCompressionCodec::Decompression);
    std::string out = (fixture.folder / "out").string();
    for (auto _ : state)
        if (!codec.UnpackArchive(fixture.archive.c_str(), out.c_str()))
            state.SkipWithError("unpack failed");
    state.SetBytesProcessed(state.iterations() * std::int64_t(fixture.blocks.size() * BlockInput));
}
BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond);

void BM_InflateBlocksWithZlib(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    std::vector<Bytef> output(BlockInput);
    for (auto _ : state) {
        for (const std::string& block : fixture.blocks) {
            // Reset for each block, because uncompress reads it as capacity and overwrites it with
            // the inflated size.
            uLongf length = output.size();
            uncompress(output.data(), &length, reinterpret_cast<const Bytef*>(block.data()), block.size());
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fixture.blocks.size() * BlockInput));
}
BENCHMARK(BM_InflateBlocksWithZlib)->Unit(benchmark::kMillisecond);

}  // namespace
