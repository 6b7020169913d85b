// Loopback echo throughput through the socket channel layer (non-blocking
// sockets, watch threads, handler callbacks) beside a plain pair of blocking
// sockets with an echo thread. Each iteration sends one message and waits for
// all of it to come back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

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

// Counts what comes back and wakes the benchmark loop.
class CountingClient : public ctl::NetworkChannel {
public:
    ~CountingClient() override { Close(); }
    void OnConnect(std::int32_t error) override { Note(error == 0 ? 0 : -1); }
    void OnReceive(std::int32_t) override
    {
        std::size_t total = 0;
        for (std::int32_t got; (got = Receive(m_area, sizeof m_area, &io)) > 0;)
            total += static_cast<std::size_t>(got);
        Note(static_cast<long>(total));
    }
    // Waits until `bytes` more have arrived since the last call.
    bool Await(long bytes)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_arrived.wait(lock, [&] { return m_count >= bytes || m_failed; });
        m_count -= bytes;
        return !m_failed;
    }

    ctl::Event io{false, true};

private:
    void Note(long bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (bytes < 0)
                m_failed = true;
            else
                m_count += bytes;
        }
        m_arrived.notify_one();
    }

    char m_area[65536];
    std::mutex m_lock;
    std::condition_variable m_arrived;
    long m_count = 0;
    bool m_failed = false;
};

void BM_ChannelEcho(benchmark::State& state)
{
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    EchoListener listener;
    ctl::SOCKET_INFO listen = LoopbackTcp(0);
    listener.Listen(listen);
    CountingClient client;
    ctl::SOCKET_INFO connect = LoopbackTcp(listen.localPort);
    client.Connect(connect);
    if (!client.Await(0)) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        SendAll(client, message.data(), message.size(), client.io);
        if (!client.Await(static_cast<long>(message.size()))) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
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
        for (std::size_t sent = 0; sent < message.size();)
            sent += static_cast<std::size_t>(::send(client, message.data() + sent, message.size() - sent, 0));
        for (std::size_t got = 0; got < message.size();)
            got += static_cast<std::size_t>(::recv(client, back.data() + got, back.size() - got, 0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    ::close(listener);
}
BENCHMARK(BM_PlainBlockingEcho)->Arg(64)->Arg(16384)->UseRealTime();

}  // namespace
