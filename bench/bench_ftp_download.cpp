// FtpSession::Download of an 8 MiB file from vsftpd on loopback against a plain
// libcurl fetch of the same file into the same place: the price of the block
// hooks, the fresh login and the local file handling.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "renewick/FtpSession.h"
#include "testbed/ftp/VsftpdServer.h"

namespace {

// 8 * 1048576 = 8388608 bytes.
constexpr std::size_t FileSize = 8u << 20;

// The server starts at the first call and is shared by both benchmarks; the static flag's
// initializer runs once, so the file is added a single time.
testbed::VsftpdServer& Server()
{
    static testbed::VsftpdServer server;
    static bool filled = [] {
        std::string content(FileSize, '\0');
        // As 13 is odd, the pattern runs through all 256 byte values before it repeats: 0, 13, 26
        // and so on, with 260 % 256 = 4 at index 20.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 13 % 256);
        server.AddFile("Upgrade.cmp", content);
        return true;
    }();
    (void)filled;
    return server;
}

// Beside the server's root, not inside it, and the same path for both benchmarks.
std::string LocalPath()
{
    return (Server().Root().parent_path() / "download.cmp").string();
}

void BM_FtpSessionDownload(benchmark::State& state)
{
    // Asking for the port here starts the server and fills it before timing begins.
    unsigned port = Server().Port();
    std::string local = LocalPath();
    for (auto _ : state) {
        ctl::FtpSession session;
        if (session.Download("ftp://127.0.0.1/Upgrade.cmp", local.c_str(), port) != ctl::FtpSession::Success)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(FileSize));
}
BENCHMARK(BM_FtpSessionDownload)->Unit(benchmark::kMillisecond);

// libcurl expects the number of bytes taken, while fwrite counts items, hence the product. A short
// write returns less than was offered, and libcurl then fails the transfer.
size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void BM_PlainLibcurlFetch(benchmark::State& state)
{
    std::string url = "ftp://127.0.0.1:" + std::to_string(Server().Port()) + "/Upgrade.cmp";
    std::string local = LocalPath();
    for (auto _ : state) {
        // A new handle each time, so no connection is reused and each fetch logs in afresh, like
        // the session above.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        FILE* file = std::fopen(local.c_str(), "wb");
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
        CURLcode code = curl_easy_perform(curl.get());
        // Closed before the result is looked at, so the last buffered bytes are written within the
        // timed part.
        std::fclose(file);
        if (code != CURLE_OK)
            state.SkipWithError("fetch failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(FileSize));
}
BENCHMARK(BM_PlainLibcurlFetch)->Unit(benchmark::kMillisecond);

}  // namespace
