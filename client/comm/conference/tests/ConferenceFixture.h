#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

#include "orvane/conference/clsConferencingClient.h"
#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/MainModule.h"
#include "platform/conferencing/ObjectFactory.h"
#include "platform/conferencing/ScriptedEndpoint.h"
#include "orvane/testengine/FakeEngine.h"

// A signed-in client as far as conferencing goes: the fake engine serving the
// mixer, the scripted endpoint behind the kit, and the conferencing client
// made and initialized as after sign-in. The engine holds an open conference
// unless a test says otherwise.
class ConferenceFixture : public ::testing::Test {
protected:
    using Write = conferencing::ScriptedEndpoint::Write;

    void SetUp() override
    {
        ASSERT_TRUE(m_Fake.Start());
        m_Endpoint = std::make_shared<conferencing::ScriptedEndpoint>();
        conferencing::SetEndpointMaker([this] { return m_Endpoint; });
        MainModule::CommandState[MainModule::cmdVideo].Checked = true;
    }

    void TearDown() override
    {
        MainModule::g_ConferencingClient.reset();
        conferencing::SetEndpointMaker({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    // Makes the client (after the test set the mixer's values) and starts the kit.
    clsConferencingClient& SignIn()
    {
        MainModule::g_ConferencingClient = std::make_unique<clsConferencingClient>(m_Engine);
        auto& client = *MainModule::g_ConferencingClient;
        client.SetEngineConferenceQuery([this] { return m_EngineConferenceOpen; });
        EXPECT_TRUE(client.InitConferencingDevice());
        m_Endpoint->ClearWrites();
        return client;
    }

    void SetMixer(const char* name, const QVariant& value) { m_Fake.SetValue(QLatin1String("IMediaMixer.") + QLatin1String(name), value); }

    // The values written to one mixer property so far; every write the client
    // sent before has arrived.
    QVariantList MixerWrites(const char* name)
    {
        MainModule::g_ConferencingClient->SpeakerVolume();
        return m_Fake.ArgumentsOf(QLatin1String("IMediaMixer.") + QLatin1String(name));
    }

    static conferencing::ChannelInfo Audio(int id, bool incoming, int state = 1)
    {
        return {id, conferencing::MediaKind::Audio, incoming, state};
    }
    static conferencing::ChannelInfo Video(int id, bool incoming, bool active = true, bool paused = false)
    {
        return {id, conferencing::MediaKind::Video, incoming, 0, active, paused};
    }

    testengine::FakeEngine m_Fake;
    engine::EngineConnection m_Engine;
    std::shared_ptr<conferencing::ScriptedEndpoint> m_Endpoint;
    bool m_EngineConferenceOpen = true;
};
