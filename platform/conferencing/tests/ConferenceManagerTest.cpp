// The kit's object model over the scripted endpoint: objects made by name,
// reports turned into objects and events, and writes reaching the endpoint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include <memory>

#include "platform/conferencing/ConferenceManager.h"
#include "platform/conferencing/ObjectFactory.h"
#include "platform/conferencing/ScriptedEndpoint.h"
#include "testsupport/QtTestEnvironment.h"
#include "testbed/common/Patience.h"

namespace {

using namespace conferencing;
using Write = ScriptedEndpoint::Write;

// Scripts an endpoint and watches what a conference manager makes of it. Each test installs an
// endpoint maker, creates the manager by name, then has the endpoint report readiness, calls,
// conferences or channels; the reports come back as signals carrying shared objects, and writes on
// those objects are read back with Writes(). The maker is state shared by the whole process, so
// the fixture sets it before each test and empties it afterwards. The Qt application environment
// is registered here during static initialization, ahead of the test run, and googletest owns it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::QtTestEnvironment<QApplication>("platform_conferencing_tests"));

class ConferenceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        endpoint_ = std::make_shared<ScriptedEndpoint>();
        // The lambda reads endpoint_ when it is called, so a test that replaces the member gives
        // the next manager the new endpoint.
        SetEndpointMaker([this] { return endpoint_; });
    }
    // The maker holds a pointer to this fixture and must not outlast it.
    void TearDown() override { SetEndpointMaker({}); }

    std::unique_ptr<ConferenceManager> ReadyManager()
    {
        auto manager = CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager"));
        // ASSERT_TRUE needs a function returning void, so a failure is only recorded here and the
        // manager, even a null one, still goes back to the test.
        EXPECT_TRUE(manager && manager->Initialize(false));
        return manager;
    }

    std::shared_ptr<ScriptedEndpoint> endpoint_;
};

TEST_F(ConferenceManagerTest, OnlyTheKitsNameMakesAManagerAndOnlyWithAnEndpoint)
{
    EXPECT_FALSE(CreateConferenceManager(QStringLiteral("ZARA3.Conference")));
    EXPECT_FALSE(CreateConferenceManager(QString()));
    // Letter case does not matter, while the shortened name above is refused.
    EXPECT_TRUE(CreateConferenceManager(QStringLiteral("zara3.conferencemanager")));

    // The right name is not enough: a maker that returns no endpoint leaves the caller without a
    // manager.
    SetEndpointMaker([] { return std::shared_ptr<Endpoint>(); });
    EXPECT_FALSE(CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager")));

    // The built-in endpoint is ready at once and never rings.
    SetEndpointMaker({});
    auto manager = CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager"));
    ASSERT_TRUE(manager);
    // Attached before Initialize, so that a call reported during it would be counted too.
    QSignalSpy calls(manager.get(), &ConferenceManager::CallCreated);
    EXPECT_TRUE(manager->Initialize(false));
    EXPECT_TRUE(manager->IsReady());
    EXPECT_EQ(calls.count(), 0);
}

TEST_F(ConferenceManagerTest, InitializeReportsWhetherTheEndpointBecameReady)
{
    struct Case {
        ScriptedEndpoint::StartMode mode;
        bool ready;
    };
    for (const Case& c : {Case{ScriptedEndpoint::StartMode::Ready, true}, Case{ScriptedEndpoint::StartMode::Fail, false},
                          Case{ScriptedEndpoint::StartMode::Silent, false}}) {
        // The maker picks up the replaced member, so each case starts with an endpoint that has
        // not been started.
        endpoint_ = std::make_shared<ScriptedEndpoint>();
        endpoint_->SetStartMode(c.mode);
        auto manager = CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager"));
        ASSERT_TRUE(manager);
        // The silent endpoint is what the time-out is for; the test's is short.
        manager->SetInitializeTimeout(30);
        EXPECT_EQ(manager->Initialize(false), c.ready);
        EXPECT_EQ(manager->IsReady(), c.ready);
        // Holds for all three modes: a failed or timed-out initialization has still started the
        // endpoint.
        EXPECT_TRUE(endpoint_->IsStarted());
    }
}

TEST_F(ConferenceManagerTest, AnEndpointReadyWhileInitializeWaitsEndsTheWait)
{
    endpoint_->SetStartMode(ScriptedEndpoint::StartMode::Silent);
    auto manager = CreateConferenceManager(QStringLiteral("ZARA3.ConferenceManager"));
    ASSERT_TRUE(manager);
    manager->SetInitializeTimeout(testbed::PatienceMsInt);
    // Queued, so it runs only when Initialize processes events while it waits. A direct call would
    // report readiness before the wait had begun.
    QMetaObject::invokeMethod(manager.get(), [this] { endpoint_->ReportReady(true); }, Qt::QueuedConnection);
    EXPECT_TRUE(manager->Initialize(false));
}

TEST_F(ConferenceManagerTest, ACallRingsFromItsAddressAndIsForgottenOnceItEnded)
{
    auto manager = ReadyManager();
    std::shared_ptr<Call> call;
    QList<int> states;
    QObject::connect(manager.get(), &ConferenceManager::CallCreated, [&](std::shared_ptr<Call> created) {
        call = created;
        // Connected inside the handler because csRing is signalled after CallCreated, as the first
        // entry of the expected list shows. Connecting after Ring() returned would miss it.
        QObject::connect(call.get(), &Call::StateChanged, [&](int state) { states.append(state); });
    });
    const int id = endpoint_->Ring(QStringLiteral("127.0.0.1"));
    // No events are processed after Ring(), so the call must have been delivered before it
    // returned.
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(call->State(), csRing);
    call->Accept();
    call->Reject();
    // Both writes carry the id that Ring() returned and no value, in the order they were made.
    EXPECT_EQ(endpoint_->Writes(), (std::vector<Write>{{"Accept", id, {}}, {"Reject", id, {}}}));

    endpoint_->SetCallState(id, csAccepted);
    endpoint_->SetCallState(id, 3);
    endpoint_->SetCallState(99, csRing);
    // Neither state 3 nor the report for id 99 adds an entry to the list.
    EXPECT_EQ(states, (QList<int>{csRing, csAccepted}));
}

TEST_F(ConferenceManagerTest, ChannelsArriveThroughTheirConferenceAndTakeWritesByTheirNumber)
{
    auto manager = ReadyManager();
    std::shared_ptr<Conference> conference;
    QObject::connect(manager.get(), &ConferenceManager::ConferenceCreated,
                     [&](std::shared_ptr<Conference> created) { conference = created; });

    // A channel of a conference never reported reaches nobody.
    endpoint_->AddChannel(7, {11, MediaKind::Audio, true, 1});
    endpoint_->CreateConference(7);
    ASSERT_TRUE(conference);

    std::shared_ptr<AudioChannel> audio;
    std::shared_ptr<VideoChannel> video;
    int audioUpdates = 0;
    int audioRemoved = 0;
    int videoUpdates = 0;
    QList<int> states;
    QObject::connect(conference.get(), &Conference::StateChanged, [&](int state) { states.append(state); });
    QObject::connect(conference.get(), &Conference::AudioChannelAdded, [&](auto added) { audio = added; });
    QObject::connect(conference.get(), &Conference::AudioChannelUpdated, [&](auto) { ++audioUpdates; });
    QObject::connect(conference.get(), &Conference::AudioChannelRemoved, [&](auto removed) {
        // The removal hands out the very object that was announced when the channel was added.
        EXPECT_EQ(removed, audio);
        ++audioRemoved;
    });
    QObject::connect(conference.get(), &Conference::VideoChannelAdded, [&](auto added) { video = added; });
    QObject::connect(conference.get(), &Conference::VideoChannelUpdated, [&](auto) { ++videoUpdates; });

    endpoint_->SetConferenceState(7, csActive);
    endpoint_->AddChannel(7, {11, MediaKind::Audio, true, 1});
    // After the kind come incoming, state, active and paused, as the reads below show: 11 is
    // incoming in state 1, while 12 is outgoing, active and paused.
    endpoint_->AddChannel(7, {12, MediaKind::Video, false, 0, true, true});
    ASSERT_TRUE(audio && video);
    EXPECT_TRUE(audio->IsIncoming());
    EXPECT_EQ(audio->State(), 1);
    EXPECT_FALSE(video->IsIncoming());
    EXPECT_TRUE(video->Active());
    EXPECT_TRUE(video->Paused());

    audio->SetVolume(30000);
    audio->SetPaused(true);
    video->SetPaused(false);
    video->SetImageQuality(17);
    // Writes are addressed by the channel's number, 11 or 12, and not by conference 7.
    EXPECT_EQ(endpoint_->Writes(), (std::vector<Write>{{"Volume", 11, 30000},
                                                       {"Paused", 11, true},
                                                       {"Paused", 12, false},
                                                       {"ImageQuality", 12, 17}}));

    // Updates change the objects already handed out: audio goes from state 1 to 0 without being
    // fetched again.
    endpoint_->UpdateChannel(7, {11, MediaKind::Audio, true, 0});
    endpoint_->UpdateChannel(7, {12, MediaKind::Video, false, 0, false, false});
    // Channel 13 was never added, so its update is dropped: videoUpdates stays at 1 and channel 12
    // stays inactive.
    endpoint_->UpdateChannel(7, {13, MediaKind::Video, false, 0, true, false});
    EXPECT_EQ(audio->State(), 0);
    EXPECT_FALSE(video->Active());
    EXPECT_EQ(audioUpdates, 1);
    EXPECT_EQ(videoUpdates, 1);

    endpoint_->RemoveChannel(7, 11);
    // The second removal finds no channel 11 and signals nothing.
    endpoint_->RemoveChannel(7, 11);
    EXPECT_EQ(audioRemoved, 1);

    // Once idle the conference is forgotten: later reports about it change nothing.
    endpoint_->SetConferenceState(7, csIdle);
    endpoint_->SetConferenceState(7, csActive);
    endpoint_->AddChannel(7, {14, MediaKind::Audio, false, 1});
    EXPECT_EQ(states, (QList<int>{csActive, csIdle}));
    // The test's own shared pointer keeps the conference readable after the manager let it go; its
    // last state stays csIdle.
    EXPECT_EQ(conference->State(), csIdle);
}

TEST_F(ConferenceManagerTest, ObjectsOutlivingTheirManagerTakeWritesWithoutAnEndpoint)
{
    auto manager = ReadyManager();
    std::shared_ptr<Call> call;
    std::shared_ptr<Conference> conference;
    QObject::connect(manager.get(), &ConferenceManager::CallCreated, [&](auto created) { call = created; });
    QObject::connect(manager.get(), &ConferenceManager::ConferenceCreated, [&](auto created) { conference = created; });
    endpoint_->Ring(QStringLiteral("127.0.0.1"));
    endpoint_->CreateConference(1);
    std::shared_ptr<VideoChannel> video;
    QObject::connect(conference.get(), &Conference::VideoChannelAdded, [&](auto added) { video = added; });
    endpoint_->AddChannel(1, {2, MediaKind::Video, true, 0, true, true});
    ASSERT_TRUE(call && video);

    // The manager goes first, then the fixture's share of the endpoint. The maker keeps no share
    // of its own, since its lambda only reads the member.
    manager.reset();
    endpoint_.reset();
    // With nobody to receive it, the write must simply return.
    call->Accept();
    video->SetImageQuality(3);
    // The object keeps the value it was given even though no endpoint took the write.
    EXPECT_EQ(video->ImageQuality(), 3);
}

}  // namespace
