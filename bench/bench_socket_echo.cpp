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
        for (std::int32_t got; (got = Receive(m_area, sizeof m_area, &m_io)) > 0;)
            SendAll(*this, m_area, static_cast<std::size_t>(got), m_io);
    }

private:
    char m_area[65536];
    ctl::Event m_io{false, true};
};

class EchoListener : public ctl::NetworkChannel {
public:
    ~EchoListener() override { Close(); }
    void OnAccept(std::int32_t) override
    {
        auto channel = std::make_unique<EchoChannel>();
        if (Accept(*channel))
            m_accepted.push_back(std::move(channel));
    }

private:
    std::vector<std::unique_ptr<EchoChannel>> m_accepted;
};

// Sends a message, and the next one from its receive handler once the whole
// echo of the last one is back, until a run of round trips is done.
class PingClient : public ctl::NetworkChannel {
public:
    explicit PingClient(std::string message) : m_message(std::move(message)) {}
    ~PingClient() override { Close(); }
    void OnConnect(std::int32_t error) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_connected = error == 0 ? 1 : -1;
        m_changed.notify_one();
    }
    void OnReceive(std::int32_t) override
    {
        for (std::int32_t got; (got = Receive(m_area, sizeof m_area, &m_io)) > 0;)
            m_back += static_cast<std::size_t>(got);
        if (m_back < m_message.size())
            return;
        m_back -= m_message.size();
        if (m_left.fetch_sub(1) > 1) {
            SendAll(*this, m_message.data(), m_message.size(), m_io);
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
        m_changed.notify_one();
    }
    bool AwaitConnected()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_connected != 0; });
        return m_connected > 0;
    }
    // Runs the round trips and waits for the last echo.
    void Run(long rounds)
    {
        m_done = false;
        m_left = rounds;
        SendAll(*this, m_message.data(), m_message.size(), m_io);
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_done; });
    }

private:
    const std::string m_message;
    char m_area[65536];
    ctl::Event m_io{false, true};
    std::size_t m_back = 0;
    std::atomic<long> m_left{0};
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_connected = 0;
    bool m_done = false;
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
