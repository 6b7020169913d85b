// Each double commits the faults its control port is told of: the next
// answer garbled, the next request refused, answers held back while it stalls
// (its control port still answering).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlainClient.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "testbed/common/ControlPort.h"
#include "testbed/directory/DirectoryDouble.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/media/MediaServerDouble.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

using testbed::test::Client;

// One double as these cases see it.
struct Subject {
    std::uint16_t port = 0;
    std::function<std::string(const std::string&)> command;
    // Sends the first request on a fresh connection and returns the answer.
    std::function<std::string(Client&)> ask;
    // Waits until the double has read that many requests.
    std::function<bool(std::size_t)> waitRequests;
    std::function<bool(const std::string&)> sound;
    // Null when the first request is not one the double refuses.
    std::function<bool(const std::string&)> refused;
};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool StartsWith(const std::string& text, const char* part)
{
    return text.rfind(part, 0) == 0;
}

// Each double, made and started by the case.
struct Doubles {
    testbed::DirectoryDouble directory;
    testbed::GatekeeperDouble gatekeeper;
    testbed::QueueServerDouble queue;
    testbed::MediaServerDouble media;

    Doubles()
    {
        directory.Start();
        gatekeeper.Start();
        queue.Start();
        media.Start();
    }

    template <class Double>
    static std::function<bool(std::size_t)> MessagesRead(Double& served)
    {
        return [&served](std::size_t count) {
            return served.WaitUntil([count](Double& d) { return d.Messages().size() >= count; });
        };
    }
    static std::function<std::string(Client&)> Asking(std::string hello)
    {
        return [hello](Client& client) { return client.Send(hello) ? client.Receive() : std::string(); };
    }

    Subject Directory()
    {
        return {directory.Port(),
                [this](const std::string& line) { return directory.Command(line); },
                [](Client& client) {
                    return client.Send("GET /GetAgents.asp?SID=7 HTTP/1.0\r\n\r\n") ? client.ReceiveAll() : std::string();
                },
                [this](std::size_t count) { return directory.WaitForRequests(count); },
                [](const std::string& answer) {
                    return StartsWith(answer, "HTTP/1.0 200") && Contains(answer, "\r\n\r\n\r\n<");
                },
                [](const std::string& answer) { return StartsWith(answer, "HTTP/1.0 500"); }};
    }
    Subject Gatekeeper()
    {
        return {gatekeeper.Port(), [this](const std::string& line) { return gatekeeper.Command(line); },
                Asking(testbed::test::InitialConnect()), MessagesRead(gatekeeper),
                [](const std::string& answer) { return Contains(answer, "InitialConnectRS"); }, nullptr};
    }
    Subject Queue()
    {
        return {queue.Port(), [this](const std::string& line) { return queue.Command(line); },
                Asking(testbed::test::InitSession()), MessagesRead(queue),
                [](const std::string& answer) {
                    std::uint32_t length = 0;
                    std::uint16_t id = 0;
                    if (answer.size() < 6)
                        return false;
                    std::memcpy(&length, answer.data(), 4);
                    std::memcpy(&id, answer.data() + 4, 2);
                    return length == answer.size() && id == qsp::InitSessionResponse::Id;
                },
                nullptr};
    }
    Subject Media()
    {
        return {media.Port(), [this](const std::string& line) { return media.Command(line); },
                Asking(testbed::test::InitialConnect()), MessagesRead(media),
                [](const std::string& answer) { return Contains(answer, "InitialConnectRS"); },
                [](const std::string& answer) { return Contains(answer, "InitialConnectRJ"); }};
    }
};

class DoubleFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        doubles = std::make_unique<Doubles>();
        subjects = {{"directory", doubles->Directory()},
                    {"gatekeeper", doubles->Gatekeeper()},
                    {"queue", doubles->Queue()},
                    {"media", doubles->Media()}};
    }

    static std::string Answer(const Subject& subject)
    {
        Client client(subject.port);
        return client.Connected() ? subject.ask(client) : std::string();
    }

    std::unique_ptr<Doubles> doubles;
    std::vector<std::pair<const char*, Subject>> subjects;
};

TEST_F(DoubleFaultsTest, GarbleSpoilsTheNextAnswerOnly)
{
    for (const auto& [name, subject] : subjects) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(subject.sound(Answer(subject)));
        ASSERT_EQ(subject.command("garble"), "ok");
        const std::string garbled = Answer(subject);
        EXPECT_FALSE(garbled.empty());
        EXPECT_FALSE(subject.sound(garbled));
        EXPECT_TRUE(subject.sound(Answer(subject)));
    }
}

TEST_F(DoubleFaultsTest, RefuseRefusesTheNextRequestOnly)
{
    for (const auto& [name, subject] : subjects) {
        if (!subject.refused)
            continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(subject.command("refuse"), "ok");
        EXPECT_TRUE(subject.refused(Answer(subject)));
        EXPECT_TRUE(subject.sound(Answer(subject)));
    }
}

TEST_F(DoubleFaultsTest, StallHoldsAnswersBackWhileTheControlPortAnswers)
{
    for (const auto& [name, subject] : subjects) {
        SCOPED_TRACE(name);
        testbed::ControlPort control(subject.command);
        control.Start();
        Client commands(control.Port());
        auto send = [&](const std::string& line) { return commands.Send(line + "\n") ? commands.Receive() : ""; };

        ASSERT_EQ(send("stall 3600"), "ok\n");
        Client client(subject.port);
        std::string answer;
        std::thread asking([&, ask = subject.ask] { answer = ask(client); });
        ASSERT_TRUE(subject.waitRequests(1));
        EXPECT_FALSE(client.Readable()) << "answered while stalled";
        EXPECT_EQ(send("bogus"), "error unknown command\n");
        EXPECT_EQ(send("stall"), "error stall takes a number of seconds from 0 to 3600\n");
        // Ending the stall lets the held answer go.
        EXPECT_EQ(send("stall 0"), "ok\n");
        asking.join();
        EXPECT_TRUE(subject.sound(answer));
    }
}

}  // namespace
