// Loopback echo through the socket channel layer (non-blocking sockets, watch
// threads, handler callbacks) beside a plain pair of blocking sockets, in the
// shape of the engine's connections: each message is answered from the
// receiving side's handler, and the client's handler sends the next message
// as soon as the whole echo is back. An iteration is a run of round trips; the
// benchmark's own thread only starts the run and waits for its end. The anchor
// does the same work with blocking sockets: an echo thread, and a client that
// sends the next message once the whole echo has come back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"

namespace {

ctl::SOCKET_INFO LoopbackTcp(std::uint16_t port)
{
    ctl::SOCKET_INFO info;
    info.family = AF_INET;
    info.socketType = SOCK_STREAM;
    info.protocol = IPPROTO_TCP;
    info.kind = ctl::SOCKET_INFO::Overlapped;
    info.port = port;
    info.address = "127.0.0.1";
    return info;
}

void SendAll(ctl::NetworkChannel& channel, const char* bytes, std::size_t length, ctl::Event& io)
{
    for (std::size_t sent = 0; sent < length;)
        sent += static_cast<std::size_t>(channel.Send(bytes + sent, static_cast<std::uint32_t>(length - sent), &io));
}

// Sends back whatever it receives.
class EchoChannel : public ctl::NetworkChannel {
public:
    ~EchoChannel() override { Close(); }
    void OnReceive(std::int32_t) override
    {
        for (std::int32_t got; (got = Receive(area_, sizeof area_, &io_)) > 0;)
            SendAll(*this, area_, static_cast<std::size_t>(got), io_);
    }

private:
    char area_[65536];
    ctl::Event io_{false, true};
};

class EchoListener : public ctl::NetworkChannel {
public:
    ~EchoListener() override { Close(); }
    void OnAccept(std::int32_t) override
    {
        auto channel = std::make_unique<EchoChannel>();
        if (Accept(*channel))
            accepted_.push_back(std::move(channel));
    }

private:
    std::vector<std::unique_ptr<EchoChannel>> accepted_;
};

// Sends a message, and the next one from its receive handler once the whole
// echo of the last one is back, until a run of round trips is done.
class PingClient : public ctl::NetworkChannel {
public:
    explicit PingClient(std::string message) : message_(std::move(message)) {}
    ~PingClient() override { Close(); }
    void OnConnect(std::int32_t error) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        connected_ = error == 0 ? 1 : -1;
        changed_.notify_one();
    }
    void OnReceive(std::int32_t) override
    {
        for (std::int32_t got; (got = Receive(area_, sizeof area_, &io_)) > 0;)
            back_ += static_cast<std::size_t>(got);
        if (back_ < message_.size())
            return;
        back_ -= message_.size();
        if (left_.fetch_sub(1) > 1) {
            SendAll(*this, message_.data(), message_.size(), io_);
            return;
        }
        std::lock_guard<std::mutex> lock(lock_);
        done_ = true;
        changed_.notify_one();
    }
    bool AwaitConnected()
    {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return connected_ != 0; });
        return connected_ > 0;
    }
    // Runs the round trips and waits for the last echo.
    void Run(long rounds)
    {
        done_ = false;
        left_ = rounds;
        SendAll(*this, message_.data(), message_.size(), io_);
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return done_; });
    }

private:
    const std::string message_;
    char area_[65536];
    ctl::Event io_{false, true};
    std::size_t back_ = 0;
    std::atomic<long> left_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    int connected_ = 0;
    bool done_ = false;
};

// Round trips in one iteration.
constexpr long kRounds = 200;

void BM_ChannelEcho(benchmark::State& state)
{
    EchoListener listener;
    ctl::SOCKET_INFO listen = LoopbackTcp(0);
    listener.Listen(listen);
    PingClient client(std::string(static_cast<std::size_t>(state.range(0)), 'm'));
    ctl::SOCKET_INFO connect = LoopbackTcp(listen.localPort);
    client.Connect(connect);
    if (!client.AwaitConnected()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state)
        client.Run(kRounds);
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.SetBytesProcessed(state.iterations() * kRounds * state.range(0));
}
BENCHMARK(BM_ChannelEcho)->Arg(64)->Arg(16384)->UseRealTime();

void BM_PlainBlockingEcho(benchmark::State& state)
{
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = ::accept(listener, nullptr, nullptr);
    std::thread echo([server] {
        char area[65536];
        for (ssize_t got; (got = ::recv(server, area, sizeof area, 0)) > 0;)
            for (ssize_t sent = 0; sent < got;)
                sent += ::send(server, area + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
    });
    std::vector<char> back(message.size());
    for (auto _ : state) {
        for (long round = 0; round < kRounds; ++round) {
            for (std::size_t sent = 0; sent < message.size();)
                sent += static_cast<std::size_t>(::send(client, message.data() + sent, message.size() - sent, 0));
            for (std::size_t got = 0; got < message.size();)
                got += static_cast<std::size_t>(::recv(client, back.data() + got, back.size() - got, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.SetBytesProcessed(state.iterations() * kRounds * state.range(0));
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    ::close(listener);
}
BENCHMARK(BM_PlainBlockingEcho)->Arg(64)->Arg(16384)->UseRealTime();

}  // namespace
