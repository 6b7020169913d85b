#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "BusClient.h"
#include "corvex/shell/testing/EngineThread.h"
#include "ctl/XMLDocument.h"

namespace bustest {

// A test case with the engine's module and objects served on the test's bus
// from a thread of the test (EngineThread), so that the test is the client and
// can hand notifications to the adapter as the engine's workers do.
class EngineOnBus : public ::testing::Test {
protected:
    EngineOnBus() : module_(engine_.Module()) {}

    void SetUp() override
    {
        ASSERT_TRUE(engine_.Start(
            [this](corvex::EngineModule&, platform::automation::Server& server) { BeforeServing(server); },
            [this](corvex::EngineModule&, platform::automation::Server&) { AfterServing(); }));
        server_ = engine_.Server();
    }
    void TearDown() override
    {
        engine_.Stop();
        server_ = nullptr;
    }

    // On the engine's thread, before it takes the bus name (the root and mixer
    // classes are registered, the cache is open) and after it left the bus.
    virtual void BeforeServing(platform::automation::Server&) {}
    virtual void AfterServing() {}

    // Runs the work on the engine's thread, after everything posted there
    // before, and returns when it has run.
    void RunOnEngine(const std::function<void()>& work) { engine_.RunOnEngine(work); }

    static ctl::XMLDocument* Notification(std::uint32_t cxId)
    {
        auto* document = new ctl::XMLDocument;
        document->SetValue("CX.ID", cxId);
        return document;
    }

    EngineThread engine_;
    corvex::EngineModule& module_;
    // The server while the engine serves the bus.
    std::atomic<platform::automation::Server*> server_ = nullptr;
};

}  // namespace bustest
