// The local conferencing endpoint as the engine meets it: the engine's call
// stack calls it, it rings through the kit's reports, and the answer, the
// conference and its channels follow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EngineCaller.h"
#include "KitLog.h"
#include "conferencing/endpoint/DeviceSettings.h"
#include "conferencing/endpoint/ListenAddress.h"
#include "conferencing/endpoint/LocalEndpoint.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/TempDir.h"

namespace {

using namespace conferencing;
using conferencing::local::testing::EngineCaller;
using conferencing::local::testing::KitLog;
using conferencing::local::testing::kWaitMs;
using conferencing::local::ListenAddress;
using conferencing::local::LocalEndpoint;

// GoogleTest takes ownership of the environment. Registering it from an initialiser puts it in
// place before main starts the tests.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QCoreApplication>("conferencing_endpoint_tests"));

// Pairs a caller with an endpoint in one process, joined over the loopback address. The log is
// declared after the endpoint and so destroyed first, which is why TearDown stops the endpoint
// before the members go.
class LocalEndpointTest : public ::testing::Test {
protected:
    void Start(KitLog::Answer answer)
    {
        LocalEndpoint::Settings settings;
        // Port 0 lets the system choose a free port; tests read the real one from Port() once the
        // endpoint is ready.
        settings.listen = ListenAddress{"127.0.0.1", 0};
        // No sound device: the voice channels open but carry nothing.
        settings.media.microphone = settings.media.speaker = "zarno_no_such_device";
        if (const std::uint16_t base = testbed::ReserveRtpPorts(); base != 0) {
            settings.rtpPortBase = base;
            settings.rtpPortMaximum = base + 6u;
        }
        endpoint = std::make_unique<LocalEndpoint>(settings);
        raw_ = endpoint.get();
        // The log needs `raw_` to answer calls and the endpoint needs the log to start, hence this
        // order.
        log = std::make_unique<KitLog>(answer, raw_);
        endpoint->Start(*log);
        ASSERT_TRUE(log->WaitFor("ready yes"));
        ASSERT_NE(endpoint->Port(), 0u);
    }
    void TearDown() override
    {
        // A test may have stopped the endpoint itself, so Stop has to bear a second call. The
        // pointer is null when no endpoint was made.
        if (endpoint)
            endpoint->Stop();
    }

    EngineCaller caller;
    std::unique_ptr<LocalEndpoint> endpoint;
    std::unique_ptr<KitLog> log;

private:
    Endpoint* raw_ = nullptr;
};

TEST(ListenAddressTest, HostAndPortAreReadAsTheComputerNameGivesThem)
{
    struct Case {
        const char* text;
        std::optional<ListenAddress> expected;
    };
    // A host without a port gets 1720. A port of 0 is accepted, while 65536, one past the 16-bit
    // maximum, is refused, as are an empty host, an empty port and digits followed by letters.
    const Case cases[] = {
        {"zarno-pc", ListenAddress{"zarno-pc", 1720}},
        {"127.0.0.1:23456", ListenAddress{"127.0.0.1", 23456}},
        {"127.0.0.1:0", ListenAddress{"127.0.0.1", 0}},
        {"", std::nullopt},
        {":1720", std::nullopt},
        {"host:", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:12ab", std::nullopt},
        {"host:-1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conferencing::local::ParseListenAddress(c.text), c.expected) << c.text;
}

TEST(ListenAddressTest, TheEnvironmentTakesThePlaceOfTheComputerName)
{
    ::setenv("ZARNO_CONFERENCING_ADDRESS", "127.0.0.1:4567", 1);
    EXPECT_EQ(conferencing::local::DefaultListenAddress(), (ListenAddress{"127.0.0.1", 4567}));
    ::setenv("ZARNO_CONFERENCING_ADDRESS", "localhost", 1);
    // Without a port 1720 applies here too, and the name localhost comes back as the numeric
    // address. The variable is unset afterwards so that later tests in the process do not inherit
    // it.
    EXPECT_EQ(conferencing::local::DefaultListenAddress(), (ListenAddress{"127.0.0.1", 1720}));
    ::unsetenv("ZARNO_CONFERENCING_ADDRESS");
}

TEST_F(LocalEndpointTest, TheEnginesCallRingsAndOnceAcceptedIsAnActiveConferenceWithWhatMediaThereIs)
{
    Start(KitLog::Answer::Accept);
    ASSERT_TRUE(caller.Call(endpoint->Port()));
    ASSERT_TRUE(log->WaitFor("conference 1 state 3"));
    // The caller learns of the answer separately from the endpoint, so its side needs a wait of
    // its own.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.established == 1; }));
    // Voice and video each way; without a sound device the voice channels
    // say they carry nothing, the pictures still go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->CountStarting("added ") == 4; }, kWaitMs));
    for (const char* channel : {"added voice in idle", "added voice out idle", "added video in active",
                                "added video out active"})
        EXPECT_TRUE(log->Has(channel)) << channel;
    // The call rang from this computer before it was accepted, and the
    // conference was there before its first channel.
    EXPECT_EQ(log->lines[1], "call 1 from 127.0.0.1");
    EXPECT_EQ(log->lines[2], "call 1 state 2");
    EXPECT_EQ(log->lines[3], "call 1 state 5");
    EXPECT_EQ(log->lines[4], "conference 1");

    // The engine hangs up: the channels go, then the conference.
    caller.Hangup();
    ASSERT_TRUE(log->WaitFor("conference 1 state 0"));
    // Checked without another wait: the four removals must already be logged when the conference
    // reports state 0.
    EXPECT_EQ(log->CountStarting("removed"), 4u);
    EXPECT_TRUE(log->Has("updated video in inactive"));
    EXPECT_LT(log->IndexOf("updated video in inactive"), log->IndexOf("conference 1 state 0"));
}

TEST_F(LocalEndpointTest, ARejectedCallEndsAtTheCallerAsRefused)
{
    Start(KitLog::Answer::Reject);
    ASSERT_TRUE(caller.Call(endpoint->Port()));
    ASSERT_TRUE(log->WaitFor("call 1 state 6"));
    ASSERT_TRUE(caller.WaitUntil([&] { return !caller.reasons.empty(); }));
    // The refusal reaches the caller as a Release Complete with its cause.
    EXPECT_EQ(caller.reasons[0], h323::eEndedByRefusal);
    EXPECT_EQ(caller.established, 0);
    // The prefix covers both the creation and the state lines, so a conference reported in either
    // form would fail this.
    EXPECT_EQ(log->CountStarting("conference"), 0u);
}

TEST_F(LocalEndpointTest, ACallerThatGivesUpWhileItRingsIsCanceled)
{
    Start(KitLog::Answer::None);
    ASSERT_TRUE(caller.Call(endpoint->Port()));
    ASSERT_TRUE(log->WaitFor("call 1 state 2"));
    caller.Hangup();
    ASSERT_TRUE(log->WaitFor("call 1 state 7"));
    // An answer that comes too late changes nothing.
    endpoint->Accept(1);
    endpoint->Reject(1);
    // Lets reports still queued in the event loop arrive; otherwise the absence checks below could
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->CountStarting("conference"), 0u);
    EXPECT_FALSE(log->Has("call 1 state 5"));
}

TEST_F(LocalEndpointTest, AnAddressInUseReportsTheEndpointNotReady)
{
    Start(KitLog::Answer::None);
    LocalEndpoint::Settings settings;
    settings.listen = ListenAddress{"127.0.0.1", endpoint->Port()};
    // The first endpoint still listens on this port, so the second cannot bind it and must say so
    // in its ready report.
    LocalEndpoint second(settings);
    Endpoint* raw = &second;
    KitLog secondLog(KitLog::Answer::None, raw);
    second.Start(secondLog);
    EXPECT_TRUE(secondLog.WaitFor("ready no"));
}

TEST_F(LocalEndpointTest, StoppingWhileACallRingsEndsItAndReportsNothingMore)
{
    Start(KitLog::Answer::None);
    ASSERT_TRUE(caller.Call(endpoint->Port()));
    ASSERT_TRUE(log->WaitFor("call 1 state 2"));
    // Taken before Stop, so a report given during Stop itself would fail the comparison as well as
    // one that arrives later.
    const std::size_t before = log->lines.size();
    endpoint->Stop();
    ASSERT_TRUE(caller.WaitUntil([&] { return !caller.reasons.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log->lines.size(), before);
}

TEST(DeviceSettingsTest, TheDevicesAreThoseTheApplicationsSettingsNameAsText)
{
    ::testsupport::TempDir folder;
    ::platform::registry::Store store(folder.path() / "registry");
    using ::platform::registry::Value;
    constexpr auto user = ::platform::registry::Root::CurrentUser;
    const std::string audio = "Software\\Microsoft\\Conferencing\\Audio Control";
    const std::string video = "Software\\Microsoft\\Conferencing\\Video Control";
    // Builds a string value with or without the closing zero byte: "pulse" is stored as 6 bytes or
    // 5. Both forms must read back as the plain name.
    const auto text = [](const std::string& value, bool terminated) {
        Value stored{::platform::registry::REG_SZ, {value.begin(), value.end()}};
        if (terminated)
            stored.data.push_back(0);
        return stored;
    };
    using conferencing::local::NamedDevices;
    using conferencing::local::ReadNamedDevices;
    EXPECT_EQ(ReadNamedDevices(store), NamedDevices{}) << "nothing chosen: the computer's defaults";

    ASSERT_TRUE(store.CreateKey(user, audio));
    ASSERT_TRUE(store.CreateKey(user, video));
    ASSERT_TRUE(store.SetValue(user, audio, "WaveIn Device Name", text("HDA Intel PCH: ALC892 Analog", true)));
    ASSERT_TRUE(store.SetValue(user, audio, "WaveOut Device Name", text("pulse", false)));
    ASSERT_TRUE(store.SetValue(user, video, "Capture Device Name", text("/dev/video2", true)));
    EXPECT_EQ(ReadNamedDevices(store), (NamedDevices{"HDA Intel PCH: ALC892 Analog", "pulse", "/dev/video2"}));

    // A name kept as a number is no name.
    ASSERT_TRUE(store.SetValue(user, audio, "WaveOut Device Name", Value{::platform::registry::REG_BINARY, {1, 0, 0, 0}}));
    // The binary value replaced "pulse", so the earlier name must not linger either.
    EXPECT_EQ(ReadNamedDevices(store).speaker, "");
}

}  // namespace
