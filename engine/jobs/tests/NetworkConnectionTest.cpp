#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/Event.h"
#include "ctl/NetworkAPI.h"
#include "ctl/NetworkException.h"
#include "ctl/ReportDevice.h"
#include "ctl/SocketError.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/jobs/NetworkConnection.h"
#include "corvex/jobs/ProcessJob.h"
#include "ctl/XMLDocument.h"
#include "testbed/common/Patience.h"

namespace corvex {

namespace {

// What a test connection saw; it outlives the connection, which its worker
// deletes.
struct Journal {
    std::mutex lock;
    std::vector<std::string> calls;
    ctl::Event stopped{false, true};   // set by the connection's destructor
    ctl::Event connected{false, true};
    ctl::Event disconnected{false, true};
    ctl::Event idle{false, true};
    std::int32_t connectError = -1;

    void Add(std::string call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

class TestConnection : public NetworkConnection {
public:
    explicit TestConnection(Journal& journal, ctl::NetworkChannel* channel = nullptr, std::int32_t idleMs = -1)
        : NetworkConnection(channel), journal_(journal), idleMs_(idleMs)
    {
    }
    ~TestConnection() override { journal_.stopped.Set(); }

    void OnReceive() override { journal_.Add("receive"); }
    void OnConnected(std::int32_t error) override
    {
        journal_.Add("connected " + std::to_string(error));
        journal_.connectError = error;
        journal_.connected.Set();
    }
    void OnDisconnected() override
    {
        journal_.Add("disconnected");
        journal_.disconnected.Set();
    }
    void OnStop() override { journal_.Add("stop"); }
    void OnSignal() override { journal_.Add("signal"); }
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument*) override {}
    void OnDeleteConnection(ShellConnection*) override { journal_.Add("delete connection"); }
    void OnXmlRequest(ctl::XMLDocument*) override {}
    void OnEstablishConnection(const ctl::String&, std::uint16_t, std::uint16_t) override {}
    void OnIdle() override { journal_.idle.Set(); }
    std::int32_t GetIdleTimeout() override { return idleMs_; }

private:
    Journal& journal_;
    std::int32_t idleMs_;
};

// A job that writes its name when it runs and counts its deletion; the first
// one can hold the worker until the test has queued everything behind it.
class NamedJob : public Job {
public:
    NamedJob(Journal& journal, std::string name, std::atomic<int>& deleted, ctl::Event* gate = nullptr)
        : journal_(journal), name_(std::move(name)), deleted_(deleted), gate_(gate)
    {
    }
    ~NamedJob() override { ++deleted_; }
    void Execute(ProcessJob&) override
    {
        if (gate_)
            gate_->Wait();
        journal_.Add(name_);
    }
    bool IsDisposable() const override { return true; }

private:
    Journal& journal_;
    std::string name_;
    std::atomic<int>& deleted_;
    ctl::Event* gate_;
};

constexpr std::uint32_t kWaitMs = testbed::PatienceMs;

TEST(JobModel, JobsRunInOrderAndACloseJobEndsTheWorkerAndDropsWhatFollows)
{
    Journal journal;
    std::atomic<int> deleted = 0;
    ctl::Event gate(false, true);
    auto* connection = new TestConnection(journal);
    connection->Queue().Push(new NamedJob(journal, "first", deleted, &gate));
    connection->Queue().Push(new NamedJob(journal, "second", deleted));
    connection->Queue().Push(&CloseJob::Instance());
    connection->Queue().Push(new NamedJob(journal, "after close", deleted));
    connection->Queue().Push(&ReceiveJob::Instance());
    gate.Set();

    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"first", "second", "stop"}));
    EXPECT_EQ(deleted.load(), 3);
}

TEST(JobModel, EveryQueuedReceiveJobRunsOnce)
{
    Journal journal;
    std::atomic<int> deleted = 0;
    ctl::Event gate(false, true);
    auto* connection = new TestConnection(journal);
    connection->Queue().Push(new NamedJob(journal, "gate", deleted, &gate));
    for (int i = 0; i < 5; ++i)
        connection->NotifyReceive();
    connection->Queue().Push(&CloseJob::Instance());
    gate.Set();

    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_EQ(journal.Calls(),
              (std::vector<std::string>{"gate", "receive", "receive", "receive", "receive", "receive", "stop"}));
}

TEST(JobModel, ClearDeletesDisposableJobsAndKeepsTheSingletons)
{
    Journal journal;
    std::atomic<int> deleted = 0;
    JobQueue queue;
    queue.Push(new NamedJob(journal, "a", deleted));
    queue.Push(&CloseJob::Instance());
    queue.Push(&DisconnectJob::Instance());
    queue.Push(new NamedJob(journal, "b", deleted));
    queue.Clear();
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_TRUE(journal.Calls().empty());
}

TEST(JobModel, SignalAndIdleTimeOutReachTheConnection)
{
    Journal journal;
    auto* connection = new TestConnection(journal, nullptr, 10);
    connection->NotifyConnected(0);
    ASSERT_EQ(journal.connected.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_EQ(journal.idle.Wait(kWaitMs), ctl::WaitObject0);
    connection->SignalEvent().Set();
    connection->Queue().Push(&CloseJob::Instance());
    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    const auto calls = journal.Calls();
    EXPECT_EQ(calls.front(), "connected 0");
    EXPECT_EQ(calls.back(), "stop");
}

TEST(JobModel, AConnectionDeleteBehindACloseStillRuns)
{
    // Dropping it would leave the connection it carries running for ever.
    Journal journal;
    std::atomic<int> deleted = 0;
    ctl::Event gate(false, true);
    auto* connection = new TestConnection(journal);
    connection->Queue().Push(new NamedJob(journal, "gate", deleted, &gate));
    connection->Queue().Push(&CloseJob::Instance());
    connection->Queue().Push(new NamedJob(journal, "dropped", deleted));
    connection->Queue().Push(new DeleteConnectionJob(nullptr));
    gate.Set();

    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"gate", "stop", "delete connection"}));
    EXPECT_EQ(deleted.load(), 2);
}

TEST(JobModel, AJobQueuedAfterTheCloseTookTheQueueGoesWithTheConnection)
{
    // A socket handler queues a job once the close has taken the queue and
    // before the channel is released (a connect that completed meanwhile):
    // the job is dropped as the close drops what follows it, not left to
    // leak with the connection; one that runs at a close still runs.
    Journal journal;
    std::atomic<int> deleted = 0;
    struct LateChannel : ctl::NetworkChannel {
        std::function<void()> released;
        ~LateChannel() override { released(); }
    };
    auto* channel = new LateChannel;
    auto* connection = new TestConnection(journal, channel);
    channel->released = [&, connection] {
        connection->Queue().Push(new NamedJob(journal, "late", deleted));
        connection->Queue().Push(new DeleteConnectionJob(nullptr));
    };
    connection->Queue().Push(&CloseJob::Instance());

    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"stop", "delete connection"}));
    EXPECT_EQ(deleted.load(), 1);
}

TEST(JobModel, AConnectionMadeWithoutWorkersRunsItsJobsWhenItsMakerAsks)
{
    Journal journal, elsewhere;
    std::atomic<int> deleted = 0;
    TestConnection* connection = nullptr;
    {
        NetworkConnection::WithoutWorkers here;
        connection = new TestConnection(journal);
        // Only the connections made on this thread go without.
        std::thread([&] {
            auto* other = new TestConnection(elsewhere);
            EXPECT_TRUE(other->HasWorker());
            other->Queue().Push(&CloseJob::Instance());
        }).join();
    }
    ASSERT_EQ(elsewhere.stopped.Wait(kWaitMs), ctl::WaitObject0);
    ASSERT_FALSE(connection->HasWorker());

    connection->Queue().Push(new NamedJob(journal, "first", deleted));
    connection->NotifyReceive();
    EXPECT_TRUE(journal.Calls().empty());
    ProcessJob worker(connection);
    EXPECT_TRUE(worker.RunQueued());
    EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"first", "receive"}));

    connection->Queue().Push(&CloseJob::Instance());
    connection->Queue().Push(new NamedJob(journal, "after close", deleted));
    EXPECT_FALSE(worker.RunQueued());
    EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"first", "receive", "stop"}));
    EXPECT_EQ(deleted.load(), 2);
    delete connection;
    EXPECT_EQ(journal.stopped.Wait(0), ctl::WaitObject0);

    // Outside the scope, connections have their worker again.
    Journal later;
    auto* next = new TestConnection(later);
    EXPECT_TRUE(next->HasWorker());
    next->Queue().Push(&CloseJob::Instance());
    ASSERT_EQ(later.stopped.Wait(kWaitMs), ctl::WaitObject0);
}

// A socket that takes at most a few bytes a call, or throws.
class ScriptedSocket : public ctl::NetworkAPI {
public:
    std::int32_t Connect(ctl::SOCKET_INFO&) override { return 0; }
    void Shutdown(int) override {}
    void Close() override {}
    void Listen(ctl::SOCKET_INFO&) override {}
    bool Accept(ctl::NetworkChannel&) override { return false; }
    std::int32_t Receive(void*, std::uint32_t, ctl::Event*) override { return 0; }
    std::int32_t ReceiveFrom(void*, std::uint32_t, ctl::Event*, sockaddr_in*) override { return 0; }
    std::int32_t Send(const void*, std::uint32_t length, ctl::Event*) override
    {
        ++calls;
        if (fail)
            throw ctl::NetworkException::Make(ctl::NetworkException::SendTimeout);
        sent += std::min(length, perCall);
        return static_cast<std::int32_t>(std::min(length, perCall));
    }
    std::int32_t SendTo(const void*, std::uint32_t, ctl::Event*, const sockaddr_in*) override { return 0; }

    std::uint32_t perCall = 300;
    bool fail = false;
    int calls = 0;
    std::uint32_t sent = 0;
};

struct ScriptedCase {
    const char* name;
    std::uint32_t perCall;
    bool fail;
    std::int32_t result;
    int calls;
    bool disconnects;
};

TEST(JobModel, SendLoopsUntilEveryByteIsSentAndTurnsFailuresIntoADisconnect)
{
    const ScriptedCase cases[] = {
        {"300 a call", 300, false, 1000, 4, false},
        {"all at once", 5000, false, 1000, 1, false},
        {"network exception", 300, true, 0, 1, true},
        {"nothing moves", 0, false, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        auto* channel = new ctl::NetworkChannel;
        auto* socket = new ScriptedSocket;
        socket->perCall = c.perCall;
        socket->fail = c.fail;
        channel->socket.reset(socket);
        auto* connection = new TestConnection(journal, channel);
        const std::vector<std::uint8_t> bytes(1000, 0x5A);
        EXPECT_EQ(connection->Send(bytes.data(), 1000), c.result);
        EXPECT_EQ(socket->calls, c.calls);
        connection->Queue().Push(&CloseJob::Instance());
        ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
        const auto calls = journal.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "disconnected"), c.disconnects ? 1 : 0);
    }
}

// A listening loopback socket on a free port.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A test connection connected to the listener, or null when it did not
// connect; `peer` gets the listener's end.
TestConnection* Connected(Listener& listener, Journal& journal, int& peer)
{
    auto* connection = new TestConnection(journal);
    connection->Connect("127.0.0.1", listener.port, 0, false);
    peer = ::accept(listener.fd, nullptr, nullptr);
    if (peer < 0 || journal.connected.Wait(kWaitMs) != ctl::WaitObject0 || journal.connectError != 0)
        return nullptr;
    return connection;
}

TEST(JobModel, SendDeliversAllOfALargeBufferToASlowReader)
{
    Listener listener;
    Journal journal;
    int peer = -1;
    auto* connection = Connected(listener, journal, peer);
    ASSERT_NE(connection, nullptr);

    // The reader takes small bites with pauses, so the sender meets a full
    // socket buffer many times over.
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::uint8_t chunk[16384];
        while (received.size() < kSize) {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.insert(received.end(), chunk, chunk + n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_EQ(connection->Send(bytes.data(), kSize), static_cast<std::int32_t>(kSize));
    reader.join();
    EXPECT_EQ(received, bytes);

    connection->Disconnect();
    connection->Queue().Push(&CloseJob::Instance());
    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    ::close(peer);
}

TEST(JobModel, ThePeerClosingReachesTheWorkerAsOneDisconnect)
{
    Listener listener;
    Journal journal;
    int peer = -1;
    auto* connection = Connected(listener, journal, peer);
    ASSERT_NE(connection, nullptr);
    ::close(peer);
    EXPECT_EQ(journal.disconnected.Wait(kWaitMs), ctl::WaitObject0);
    connection->Queue().Push(&CloseJob::Instance());
    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
}

// Takes its reading over on its worker once connected, and reads everything
// waiting each time it is woken.
class WorkerReadingConnection : public TestConnection {
public:
    using TestConnection::TestConnection;
    void OnConnected(std::int32_t error) override
    {
        worker_ = std::this_thread::get_id();
        tookOver = error == 0 && ReadOnWorker();
        TestConnection::OnConnected(error);
    }
    void OnReceive() override
    {
        if (std::this_thread::get_id() != worker_)
            offWorker = true;
        char area[4];
        for (std::int32_t got; (got = Receive(area, sizeof area)) > 0;) {
            std::lock_guard guard(lock);
            bytes.append(area, static_cast<std::size_t>(got));
        }
        arrived.Set();
    }
    std::string Bytes()
    {
        std::lock_guard guard(lock);
        return bytes;
    }

    std::atomic<bool> tookOver = false;
    std::atomic<bool> offWorker = false;
    ctl::Event arrived{false, false};

private:
    std::thread::id worker_;
    std::mutex lock;
    std::string bytes;
};

TEST(JobModel, AWorkerThatReadsItsSocketTakesEveryByteThenOneDisconnect)
{
    // The bytes the peer sends just before it goes (closing, or resetting the
    // connection with a zero linger) are all read before the one disconnect.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        Listener listener;
        Journal journal;
        auto* connection = new WorkerReadingConnection(journal);
        connection->Connect("127.0.0.1", listener.port, 0, false);
        const int peer = ::accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(journal.connected.Wait(kWaitMs), ctl::WaitObject0);
        ASSERT_TRUE(connection->tookOver.load());

        ASSERT_EQ(::send(peer, "first", 5, 0), 5);
        while (connection->Bytes().size() < 5)
            ASSERT_EQ(connection->arrived.Wait(kWaitMs), ctl::WaitObject0);
        ASSERT_EQ(::send(peer, "-and the last ones", 18, 0), 18);
        if (reset) {
            // A reset drops what the peer has not yet taken: wait until the
            // bytes are in, so that only the way the stream ends differs.
            while (connection->Bytes().size() < 23)
                ASSERT_EQ(connection->arrived.Wait(kWaitMs), ctl::WaitObject0);
            const linger abort{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(peer);
        ASSERT_EQ(journal.disconnected.Wait(kWaitMs), ctl::WaitObject0);
        EXPECT_EQ(connection->Bytes(), "first-and the last ones");
        EXPECT_FALSE(connection->offWorker.load());
        connection->Queue().Push(&CloseJob::Instance());
        ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
        const auto calls = journal.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "disconnected"), 1);
    }
}

TEST(JobModel, AWorkerWithoutADirectSocketKeepsItsReadEvents)
{
    Journal journal;
    auto* channel = new ctl::NetworkChannel;
    channel->socket.reset(new ScriptedSocket);
    auto* connection = new WorkerReadingConnection(journal, channel);
    connection->NotifyConnected(0);
    ASSERT_EQ(journal.connected.Wait(kWaitMs), ctl::WaitObject0);
    EXPECT_FALSE(connection->tookOver.load());
    connection->NotifyReceive();
    EXPECT_EQ(connection->arrived.Wait(kWaitMs), ctl::WaitObject0);
    connection->Queue().Push(&CloseJob::Instance());
    ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
}

// Holds the socket watcher inside the channel's close handler (at its log line
// 6038, after the handler has picked up its connection) and lets the test know.
// The hold lasts until the connection is deleted or, since a sound worker
// cannot delete it before the handler returns, until a short bound passes.
class CloseHandlerHold : public ctl::ReportDevice {
public:
    explicit CloseHandlerHold(Journal& journal) : journal_(journal) { Attach(); }
    ~CloseHandlerHold() override { Detach(); }
    void Write(const ctl::Report& report) override
    {
        const auto* info = dynamic_cast<const LogInfo*>(&report);
        if (!info || info->code != 6038)
            return;
        inHandler.Set();
        if (journal_.stopped.Wait(HoldBoundMs) == ctl::WaitObject0)
            deletedUnderHandler = true;
    }

    static constexpr std::uint32_t HoldBoundMs = 500;
    ctl::Event inHandler{false, true};
    std::atomic<bool> deletedUnderHandler = false;

private:
    Journal& journal_;
};

TEST(JobModel, AConnectionIsNeverDeletedWhileItsChannelsHandlerRuns)
{
    // The peer closes and, while the watcher is still in the close handler,
    // the owner ends the connection: the worker must wait for the handler
    // before it deletes the connection (the sanitizer build also catches the
    // handler's use of a deleted connection).
    Listener listener;
    Journal journal;
    int peer = -1;
    auto* connection = Connected(listener, journal, peer);
    ASSERT_NE(connection, nullptr);

    const bool logged = LogGroups::IsOn(8);
    LogGroups::Set(8, true);
    {
        CloseHandlerHold hold(journal);
        ::close(peer);
        ASSERT_EQ(hold.inHandler.Wait(kWaitMs), ctl::WaitObject0);
        connection->Queue().Push(&CloseJob::Instance());
        ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
        EXPECT_FALSE(hold.deletedUnderHandler.load());
    }
    LogGroups::Set(8, logged);
}

TEST(JobModel, AConnectThatFailsArrivesAsOnConnectedWithItsError)
{
    std::uint16_t closedPort = 0;
    {
        Listener gone;
        closedPort = gone.port;
    }
    struct Case {
        const char* name;
        std::uint16_t tunnelChannel;
        std::int32_t error;
    };
    // Nobody listens on the port, directly or as a tunnel: either way the
    // connect fails through OnConnected (a socket library without tunnel
    // channels refuses the kind itself).
    const Case cases[] = {{"refused", 0, ctl::WSAECONNREFUSED}, {"tunnel", 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        auto* connection = new TestConnection(journal);
        connection->Connect("127.0.0.1", closedPort, c.tunnelChannel, false);
        ASSERT_EQ(journal.connected.Wait(kWaitMs), ctl::WaitObject0);
        if (c.error != 0) {
            EXPECT_EQ(journal.connectError, c.error);
        } else {
            EXPECT_NE(journal.connectError, 0);
        }
        connection->Queue().Push(&CloseJob::Instance());
        ASSERT_EQ(journal.stopped.Wait(kWaitMs), ctl::WaitObject0);
    }
}

TEST(JobModel, ADroppedXmlJobFreesItsDocument)
{
    // Run under the sanitizer build, a leak here fails the test program.
    JobQueue queue;
    queue.Push(new XMLJob(new ctl::XMLDocument));
    queue.Push(new WebRequestJob(1, "q", new ctl::XMLDocument));
    queue.Clear();
    EXPECT_EQ(queue.Pop(), nullptr);
}

}  // namespace

}  // namespace corvex
