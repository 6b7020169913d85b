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
        ASSERT_TRUE(fake_.Start());
        endpoint_ = std::make_shared<conferencing::ScriptedEndpoint>();
        conferencing::SetEndpointMaker([this] { return endpoint_; });
        MainModule::CommandState[MainModule::cmdVideo].Checked = true;
    }

    void TearDown() override
    {
        MainModule::g_ConferencingClient.reset();
        conferencing::SetEndpointMaker({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(fake_.WaitUntil([&] { return fake_.References() == 0; })) << fake_.References() << " held";
        EXPECT_EQ(fake_.OverReleases(), 0);
    }

    // Makes the client (after the test set the mixer's values) and starts the kit.
    clsConferencingClient& SignIn()
    {
        MainModule::g_ConferencingClient = std::make_unique<clsConferencingClient>(engine_);
        auto& client = *MainModule::g_ConferencingClient;
        client.SetEngineConferenceQuery([this] { return engineConferenceOpen_; });
        EXPECT_TRUE(client.InitConferencingDevice());
        endpoint_->ClearWrites();
        return client;
    }

    void SetMixer(const char* name, const QVariant& value) { fake_.SetValue(QLatin1String("IMediaMixer.") + QLatin1String(name), value); }

    // The values written to one mixer property so far; every write the client
    // sent before has arrived.
    QVariantList MixerWrites(const char* name)
    {
        MainModule::g_ConferencingClient->SpeakerVolume();
        return fake_.ArgumentsOf(QLatin1String("IMediaMixer.") + QLatin1String(name));
    }

    static conferencing::ChannelInfo Audio(int id, bool incoming, int state = 1)
    {
        return {id, conferencing::MediaKind::Audio, incoming, state};
    }
    static conferencing::ChannelInfo Video(int id, bool incoming, bool active = true, bool paused = false)
    {
        return {id, conferencing::MediaKind::Video, incoming, 0, active, paused};
    }

    testengine::FakeEngine fake_;
    engine::EngineConnection engine_;
    std::shared_ptr<conferencing::ScriptedEndpoint> endpoint_;
    bool engineConferenceOpen_ = true;
};
