// The conferencing client against the fake engine's mixer and the scripted
// kit: what it answers, holds and writes for each sequence of kit events.
#include <QHostAddress>
#include <QNetworkInterface>

#include <vector>

#include "ConferenceFixture.h"

namespace {

using conferencing::csAccepted;
using conferencing::csActive;
using conferencing::csIdle;
using conferencing::csRing;

// Checks the conferencing client from both of its sides: the scripted endpoint reports calls,
// conferences and channels and records what the client writes back, while the fake engine's mixer
// holds the volumes, mutes and picture quality. Most tests sign in, play a sequence of reports and
// compare the whole list of writes, so order and surplus writes count too. ClearWrites separates
// one phase from the next. Mixer writes are read through MixerWrites, which first makes a read
// through the global client so that the earlier writes have arrived.
class ConferencingClientTest : public ConferenceFixture {};

TEST_F(ConferencingClientTest, AFullScaleVolumeIsKeptOneStepBelowAtCreation)
{
    struct Case {
        int microphone;
        int speaker;
        QVariantList microphoneWrites;
        QVariantList speakerWrites;
    };
    // Only the exact value 65535 is lowered, to 65534, and each volume is judged by itself: in the
    // last row the microphone's -1 stays unwritten while the speaker is corrected.
    const std::vector<Case> cases = {
        {65535, 65535, {65534}, {65534}},
        {65534, 0, {}, {}},
        {-1, 65535, {}, {65534}},
    };
    for (const auto& c : cases) {
        SetMixer("MicrophoneVolume", c.microphone);
        SetMixer("SpeakerVolume", c.speaker);
        // The fake engine's call list grows over all cases, so each case looks only at the calls
        // from this position on.
        const auto before = m_Fake.Calls().size();
        MainModule::g_ConferencingClient = std::make_unique<clsConferencingClient>(m_Engine);
        // Called for its side effect: its read of the speaker volume makes sure the constructor's
        // writes are in the list copied next.
        MixerWrites("SpeakerVolume");
        const auto calls = m_Fake.Calls();
        const auto writesSince = [&](const char* name) {
            QVariantList values;
            for (auto i = before; i < calls.size(); ++i) {
                if (calls[i].member == QLatin1String("IMediaMixer.") + QLatin1String(name)) {
                    values.append(calls[i].arguments.value(0));
                }
            }
            return values;
        };
        EXPECT_EQ(writesSince("MicrophoneVolume"), c.microphoneWrites) << c.microphone;
        EXPECT_EQ(writesSince("SpeakerVolume"), c.speakerWrites) << c.speaker;
        EXPECT_EQ(m_Fake.ArgumentsOf("IClassFactory.CreateInstance").last(), QStringLiteral("CorvexAPI.MediaMixer"));
        MainModule::g_ConferencingClient.reset();
    }
}

TEST_F(ConferencingClientTest, ARingingCallIsAnsweredOnlyWhenItIsTheEnginesCall)
{
    struct Case {
        QString address;
        bool engineOpen;
        QString answer;
    };
    // Two conditions must both hold for an Accept: the address is one of this computer's and the
    // engine has a conference open. An empty or unreadable address counts as foreign.
    std::vector<Case> cases = {
        {"127.0.0.1", true, "Accept"},
        {"::1", true, "Accept"},
        {"127.0.0.1", false, "Reject"},
        {"192.0.2.7", true, "Reject"},
        {"", true, "Reject"},
        {"not an address", true, "Reject"},
    };
    // This computer's own addresses are local as well.
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
        // The loopback addresses are in the table already.
        if (!own.isLoopback()) {
            cases.push_back({own.toString(), true, "Accept"});
        }
    }
    auto& client = SignIn();
    for (const auto& c : cases) {
        // The query set in SignIn reads this member at each ring, so one client serves all the
        // cases.
        m_EngineConferenceOpen = c.engineOpen;
        m_Endpoint->ClearWrites();
        const int call = m_Endpoint->Ring(c.address);
        EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{c.answer, call, {}}})) << c.address.toStdString();
        // Either final state makes the client let go of the call, which leaves it free for the
        // next case.
        m_Endpoint->SetCallState(call, c.answer == QLatin1String("Accept") ? csAccepted : conferencing::csRejected);
        EXPECT_FALSE(client.HasCall());
    }

    // Without a way to ask the engine, no call is the engine's.
    client.SetEngineConferenceQuery({});
    m_Endpoint->ClearWrites();
    const int call = m_Endpoint->Ring(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Reject", call, {}}}));
}

TEST_F(ConferencingClientTest, OnlyTheLastReportedCallIsAnswered)
{
    auto& client = SignIn();
    // OfferCall reports a call that does not ring yet, so the client holds it without answering.
    const int first = m_Endpoint->OfferCall(QStringLiteral("127.0.0.1"));
    const int second = m_Endpoint->OfferCall(QStringLiteral("127.0.0.1"));
    m_Endpoint->SetCallState(first, csRing);
    EXPECT_TRUE(m_Endpoint->Writes().empty()) << "the first call was let go when the second came";
    // A state other than ringing neither answers the call nor releases it; the Accept comes only
    // with csRing.
    m_Endpoint->SetCallState(second, 3);
    EXPECT_TRUE(client.HasCall());
    m_Endpoint->SetCallState(second, csRing);
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Accept", second, {}}}));
    m_Endpoint->SetCallState(second, conferencing::csCanceled);
    EXPECT_FALSE(client.HasCall());
}

TEST_F(ConferencingClientTest, ChannelsTakeTheMixersSettingsAsTheyArrive)
{
    SetMixer("SpeakerVolume", 40000);
    SetMixer("MicrophoneVolume", 20000);
    SetMixer("MuteSpeaker", true);
    SetMixer("MuteMicrophone", false);
    SetMixer("ReceivingVideoQuality", 20);
    // The button is off before sign-in, yet the camera channel is first written as not paused. The
    // button counts only once the conference is active.
    MainModule::CommandState[MainModule::cmdVideo].Checked = false;
    auto& client = SignIn();

    m_Endpoint->CreateConference(1);
    m_Endpoint->AddChannel(1, Audio(10, true));
    // An idle channel gets neither volume nor pause when it arrives, so 11 is missing from the
    // writes below.
    m_Endpoint->AddChannel(1, Audio(11, false, conferencing::asIdle));
    m_Endpoint->AddChannel(1, Video(12, true));
    m_Endpoint->AddChannel(1, Video(13, false));
    // The muted speaker gives channel 10 its pause, and the incoming picture starts paused
    // whatever the mixer says. The quality 20 goes to the incoming channel 12 only, not to the
    // camera's 13.
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Volume", 10, 40000},
                                                       {"Paused", 10, true},
                                                       {"Paused", 12, true},
                                                       {"ImageQuality", 12, 20},
                                                       {"Paused", 13, false}}));
    EXPECT_TRUE(client.RemoteVideoEnabled());
    EXPECT_TRUE(client.RemoteVideoPaused());

    // The idle microphone channel starts carrying sound: it gets its settings then.
    m_Endpoint->ClearWrites();
    m_Endpoint->UpdateChannel(1, Audio(11, false));
    SetMixer("ReceivingVideoQuality", 7);
    // A repeated report of a held picture sends the mixer's present quality, 7, but leaves the
    // pause alone.
    m_Endpoint->UpdateChannel(1, Video(12, true));
    // The start of the conference applies the Video button to the camera.
    m_Endpoint->SetConferenceState(1, csActive);
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Volume", 11, 20000},
                                                       {"Paused", 11, false},
                                                       {"ImageQuality", 12, 7},
                                                       {"Paused", 13, true}}));
}

TEST_F(ConferencingClientTest, ACameraChannelArrivingAfterTheStartFollowsTheVideoButton)
{
    for (const bool sendVideo : {false, true}) {
        MainModule::CommandState[MainModule::cmdVideo].Checked = sendVideo;
        SignIn();
        m_Endpoint->CreateConference(1);
        m_Endpoint->SetConferenceState(1, csActive);
        EXPECT_TRUE(m_Endpoint->Writes().empty()) << "no camera channel yet: nothing to pause";
        m_Endpoint->AddChannel(1, Video(5, false));
        EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Paused", 5, !sendVideo}}));
        // Drops the old client before the next SignIn. Assigning over it would construct the new
        // one while the old one still exists.
        MainModule::g_ConferencingClient.reset();
    }
}

TEST_F(ConferencingClientTest, MixerValuesOutsideTheirRangeAreClampedBeforeReachingAChannel)
{
    SetMixer("SpeakerVolume", -1);
    SetMixer("MicrophoneVolume", 70000);
    SetMixer("ReceivingVideoQuality", 40);
    auto& client = SignIn();
    m_Endpoint->CreateConference(1);
    // For a new channel the volumes are brought into 0 to 65535: -1 becomes 0 and 70000 becomes
    // 65535. The quality 40 is left out instead of being lowered.
    m_Endpoint->AddChannel(1, Audio(10, true));
    m_Endpoint->AddChannel(1, Audio(11, false));
    m_Endpoint->AddChannel(1, Video(12, true));
    // A quality outside its range is not given to a new channel at all.
    EXPECT_EQ(m_Endpoint->WritesOf("Volume"), (std::vector<Write>{{"Volume", 10, 0}, {"Volume", 11, 65535}}));
    EXPECT_TRUE(m_Endpoint->WritesOf("ImageQuality").empty());

    // A write passes its value to the mixer as given, and within range to the channel.
    m_Endpoint->ClearWrites();
    client.SetReceivingVideoQuality(40);
    client.SetSpeakerVolume(-5);
    client.SetMicrophoneVolume(90000);
    // Unlike on arrival, an explicit write of quality 40 does reach the channel, lowered to 31.
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"ImageQuality", 12, 31}, {"Volume", 10, 0}, {"Volume", 11, 65535}}));
    EXPECT_EQ(MixerWrites("ReceivingVideoQuality"), QVariantList{40});
    // The list holds the -5 alone, so creating the client did not write back the -1 it found in
    // the mixer.
    EXPECT_EQ(MixerWrites("SpeakerVolume"), QVariantList{-5});
    EXPECT_EQ(MixerWrites("MicrophoneVolume"), QVariantList{90000});
}

TEST_F(ConferencingClientTest, PropertyWritesReachTheMixerAndTheHeldChannels)
{
    auto& client = SignIn();

    // No channel held: only the mixer learns the value, and a channel added later gets it.
    client.SetSpeakerVolume(12345);
    // Active and mute are opposites: switching the speaker off writes true to MuteSpeaker, and the
    // channel added later starts paused.
    client.SetSpeakerActive(false);
    client.SetReceivingVideoQuality(9);
    // Without a picture channel this is lost, not remembered: channel 12 still starts paused,
    // which is why the same call further down produces a write.
    client.SetRemoteVideoPaused(false);
    EXPECT_TRUE(m_Endpoint->Writes().empty());
    EXPECT_EQ(MixerWrites("SpeakerVolume"), QVariantList{12345});
    EXPECT_EQ(MixerWrites("MuteSpeaker"), QVariantList{true});
    EXPECT_EQ(client.SpeakerVolume(), 12345);
    EXPECT_FALSE(client.SpeakerActive());
    EXPECT_EQ(client.ReceivingVideoQuality(), 9);
    m_Endpoint->CreateConference(1);
    m_Endpoint->AddChannel(1, Audio(10, true));
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Volume", 10, 12345}, {"Paused", 10, true}}));

    m_Endpoint->AddChannel(1, Audio(11, false, conferencing::asIdle));
    m_Endpoint->AddChannel(1, Video(12, true));
    m_Endpoint->ClearWrites();
    // The volume reaches the idle channel 11 at once, while its pause does not. The mute is still
    // kept in the mixer.
    client.SetMicrophoneVolume(300);
    client.SetMicrophoneActive(false);  // the idle channel keeps its pause
    client.SetSpeakerActive(true);
    client.SetRemoteVideoPaused(false);
    client.SetRemoteVideoPaused(false);  // no change, no write
    client.SetReceivingVideoQuality(3);
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Volume", 11, 300},
                                                       {"Paused", 10, false},
                                                       {"Paused", 12, false},
                                                       {"ImageQuality", 12, 3}}));
    EXPECT_FALSE(client.RemoteVideoPaused());
    EXPECT_FALSE(client.MicrophoneActive());
    EXPECT_EQ(MixerWrites("MuteMicrophone"), QVariantList{true});

    // An inactive incoming picture is neither enabled nor written.
    m_Endpoint->UpdateChannel(1, Video(12, true, false));
    m_Endpoint->ClearWrites();
    client.SetReceivingVideoQuality(4);
    // With the picture inactive the request is dropped, so RemoteVideoPaused stays false as it was
    // before.
    client.SetRemoteVideoPaused(true);
    EXPECT_TRUE(m_Endpoint->Writes().empty());
    EXPECT_FALSE(client.RemoteVideoEnabled());
    EXPECT_FALSE(client.RemoteVideoPaused());
}

TEST_F(ConferencingClientTest, IdleReleasesTheConferenceAndASecondOneWaitsForIt)
{
    auto& client = SignIn();
    m_Endpoint->CreateConference(1);
    // The client holds one conference at a time. The second is not queued either: only a
    // conference created after the first went idle is taken.
    m_Endpoint->CreateConference(2);
    m_Endpoint->AddChannel(2, Audio(20, true));
    m_Endpoint->AddChannel(2, Video(21, true));
    EXPECT_TRUE(m_Endpoint->Writes().empty()) << "the second conference is ignored";

    m_Endpoint->AddChannel(1, Video(10, true));
    m_Endpoint->AddChannel(1, Video(11, false));
    m_Endpoint->SetConferenceState(1, csIdle);
    EXPECT_FALSE(client.HasConference());
    EXPECT_FALSE(client.RemoteVideoEnabled());

    // Reports after idle change nothing.
    m_Endpoint->ClearWrites();
    // The conference was released with csIdle, so a channel or a state reported under its old
    // number finds no listener.
    m_Endpoint->AddChannel(1, Video(12, true));
    m_Endpoint->SetConferenceState(1, csActive);
    client.SetRemoteVideoPaused(false);
    client.SetReceivingVideoQuality(5);
    EXPECT_TRUE(m_Endpoint->Writes().empty());

    // The next conference is taken.
    m_Endpoint->CreateConference(3);
    m_Endpoint->AddChannel(3, Video(30, true));
    EXPECT_TRUE(client.HasConference());
    // Only the pauses are compared, since a new picture channel can be given a quality as well.
    EXPECT_EQ(m_Endpoint->WritesOf("Paused"), (std::vector<Write>{{"Paused", 30, true}}));
}

TEST_F(ConferencingClientTest, ReportsOutOfOrderChangeNothing)
{
    auto& client = SignIn();
    // A channel before its conference, a state of a conference never reported.
    m_Endpoint->AddChannel(1, Audio(10, true));
    m_Endpoint->SetConferenceState(1, csActive);
    // The channel reported too early is not picked up when its conference appears; it has to be
    // reported again.
    m_Endpoint->CreateConference(1);
    EXPECT_TRUE(m_Endpoint->Writes().empty());

    // A removal of a channel that is not the one held keeps the held one.
    m_Endpoint->AddChannel(1, Audio(10, true));
    // A second incoming sound channel takes the place of the first. Removing 10 afterwards must
    // therefore leave 11 in use, as the write of 99 shows.
    m_Endpoint->AddChannel(1, Audio(11, true));
    m_Endpoint->RemoveChannel(1, 10);
    m_Endpoint->ClearWrites();
    client.SetSpeakerVolume(99);
    EXPECT_EQ(m_Endpoint->Writes(), (std::vector<Write>{{"Volume", 11, 99}}));
    m_Endpoint->RemoveChannel(1, 11);
    m_Endpoint->ClearWrites();
    client.SetSpeakerVolume(98);
    EXPECT_TRUE(m_Endpoint->Writes().empty());

    // A released call's later states reach nobody.
    const int call = m_Endpoint->Ring(QStringLiteral("127.0.0.1"));
    m_Endpoint->SetCallState(call, csAccepted);
    m_Endpoint->ClearWrites();
    // The call was let go when it was accepted, so ringing again must not bring a second Accept.
    m_Endpoint->SetCallState(call, csRing);
    EXPECT_TRUE(m_Endpoint->Writes().empty());
}

TEST_F(ConferencingClientTest, WithoutAReadyKitTheClientWorksWithoutMedia)
{
    using Mode = conferencing::ScriptedEndpoint::StartMode;
    struct Case {
        const char* name;
        bool endpoint;
        Mode mode;
    };
    for (const Case& c : {Case{"no endpoint", false, Mode::Ready}, Case{"failed start", true, Mode::Fail},
                          Case{"never ready", true, Mode::Silent}}) {
        // The endpoint maker returns this member when it is called, so replacing it here changes
        // what the next client gets, including no endpoint at all.
        m_Endpoint = c.endpoint ? std::make_shared<conferencing::ScriptedEndpoint>() : nullptr;
        if (m_Endpoint) {
            m_Endpoint->SetStartMode(c.mode);
        }
        SetMixer("SpeakerVolume", 100);
        // A local client, so each case starts fresh. The global one stays empty, and MixerWrites,
        // which goes through it, must not be used here.
        clsConferencingClient client(m_Engine);
        // Keeps the wait short for the endpoint that starts but never reports ready.
        client.SetInitializeTimeout(30);
        EXPECT_FALSE(client.InitConferencingDevice()) << c.name;
        EXPECT_FALSE(client.HasConferenceManager()) << c.name;
        client.SetSpeakerVolume(200);
        // The value comes back through the mixer, which works without a kit.
        EXPECT_EQ(client.SpeakerVolume(), 200) << c.name;
        EXPECT_FALSE(client.RemoteVideoEnabled());
        // Also has to work after an initialization that failed.
        client.UninitConferencingDevice();
    }
}

TEST_F(ConferencingClientTest, UninitLetsGoOfTheKitButKeepsTheConferenceUntilIdle)
{
    auto& client = SignIn();
    m_Endpoint->CreateConference(1);
    m_Endpoint->AddChannel(1, Video(10, true));
    // Held but not ringing, so it is still there for the uninit to release.
    m_Endpoint->OfferCall(QStringLiteral("127.0.0.1"));
    client.UninitConferencingDevice();
    EXPECT_FALSE(client.HasConferenceManager());
    EXPECT_FALSE(client.HasCall());
    EXPECT_FALSE(client.RemoteVideoEnabled());
    // The conference itself is kept although its picture channel and the manager are gone.
    EXPECT_TRUE(client.HasConference());
    EXPECT_FALSE(m_Endpoint->IsStarted()) << "the manager stopped its endpoint";

    // The maker hands out the same endpoint again, so this also shows that a stopped endpoint can
    // be started a second time.
    EXPECT_TRUE(client.InitConferencingDevice());
    EXPECT_TRUE(m_Endpoint->IsStarted());
}

}  // namespace
