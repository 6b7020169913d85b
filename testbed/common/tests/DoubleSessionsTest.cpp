// A long run against a double keeps its descriptors and threads flat: each
// session a client opens, uses and leaves (or the double drops) is released.

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlainClient.h"
#include "ctl/SecurityCodec.h"
#include "testbed/directory/DirectoryDouble.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/media/MediaServerDouble.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using testbed::test::Client;
using testbed::test::InitSession;
using testbed::test::InitialConnect;

std::size_t Entries(const char* folder)
{
    std::size_t count = 0;
    if (DIR* listing = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(listing))
            count += entry->d_name[0] != '.';
        ::closedir(listing);
    }
    return count;
}

// The process's descriptors (the listing's own one left out) and threads.
struct Footprint {
    std::size_t descriptors = Entries("/proc/self/fd") - 1;
    std::size_t threads = Entries("/proc/self/task");
    bool operator==(const Footprint&) const = default;
};

std::string Text(const Footprint& footprint)
{
    return std::to_string(footprint.descriptors) + " descriptors, " + std::to_string(footprint.threads) + " threads";
}

// One double as the cycles see it: its port, the first words a client sends
// it, its control language, and a wait until it holds no session any more and
// the condition holds (checked after every change it makes).
struct Served {
    std::uint16_t port = 0;
    std::string hello;
    std::function<std::string(const std::string&)> command;
    std::function<bool(const std::function<bool()>&)> waitReleased;
};

template <class Double>
Served Serve(Double& served, std::string hello)
{
    return {served.Port(), std::move(hello), [&served](const std::string& line) { return served.Command(line); },
            [&served](const std::function<bool()>& condition) {
                return served.WaitUntil([&](Double& d) { return d.SessionsHeld() == 0 && condition(); });
            }};
}

class DoubleSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
    }

    // One cycle: a client connects, is answered, then leaves or is dropped
    // (and sees the end); true when it was answered.
    static bool Cycle(const Served& served, bool dropped)
    {
        Client client(served.port);
        if (!client.Connected() || !client.Send(served.hello) || client.Receive().empty())
            return false;
        if (!dropped)
            return true;
        return served.command("drop") == "ok" && client.AwaitEnd();
    }

    // Warm-up, then many cycles: the footprint comes back to where the
    // warm-up left it.
    static void ExpectFlat(const Served& served, const std::function<bool()>& cycle)
    {
        ASSERT_TRUE(cycle());
        ASSERT_TRUE(served.waitReleased([] { return true; }));
        const Footprint start;
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(cycle()) << "cycle " << i;
        Footprint now;
        EXPECT_TRUE(served.waitReleased([&] { return (now = Footprint()) == start; }))
            << Text(now) << " after the cycles, " << Text(start) << " before";
    }
    // Cycles that end by turns by the client's leaving and by the double's
    // dropping the connection.
    static void ExpectFlat(const Served& served)
    {
        bool dropped = false;
        ExpectFlat(served, [&] { return Cycle(served, dropped = !dropped); });
    }
};

TEST_F(DoubleSessionsTest, QueueDoubleReleasesEverySession)
{
    testbed::QueueServerDouble server;
    server.Start();
    ExpectFlat(Serve(server, InitSession()));
}

TEST_F(DoubleSessionsTest, GatekeeperDoubleReleasesEverySession)
{
    testbed::GatekeeperDouble gatekeeper;
    gatekeeper.Start();
    ExpectFlat(Serve(gatekeeper, InitialConnect()));
}

TEST_F(DoubleSessionsTest, MediaDoubleReleasesEveryControlAndStreamSession)
{
    testbed::MediaServerDouble media;
    media.Start();
    const Served served = Serve(media, InitialConnect());
    ExpectFlat(served);
    // A stream's connection ends at a bad hello, which the double answers by
    // closing it.
    const std::uint16_t stream = media.Scenario().ports[0];
    ExpectFlat(served, [&] {
        Client client(stream);
        const std::string badHello(4, '\0');
        return client.Connected() && client.Send(badHello) && client.AwaitEnd();
    });
}

TEST_F(DoubleSessionsTest, DirectoryDoubleReleasesEveryConnection)
{
    testbed::DirectoryDouble directory;
    directory.Start();
    ExpectFlat({directory.Port(), "GET /GetAgents.asp?SID=7 HTTP/1.0\r\n\r\n",
                [&](const std::string& line) { return directory.Command(line); },
                [&](const std::function<bool()>& condition) { return directory.WaitUntilIdle() && condition(); }});
}

}  // namespace

// A stream's hello names its session: an id handed out twice would lead a new
// session's streams to an earlier session's grant, which closes them.
TEST_F(DoubleSessionsTest, MediaDoubleNeverRepeatsASessionId)
{
    testbed::MediaServerDouble media;
    std::set<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        const std::string id = media.NextSessionId();
        EXPECT_TRUE(ids.insert(id).second) << id << " handed out again for session " << i;
        media.Granted(id, "C0FE0000-0000-4000-8000-000000000001", false, {});
    }
}
