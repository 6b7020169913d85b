#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "EngineThread.h"
#include "ctl/XMLDocument.h"

namespace bustest {

// A test case with the engine served on the test's bus from a thread of the
// test (EngineThread).
class EngineOnBus : public ::testing::Test {
protected:
    EngineOnBus() : module_(engine_.Module()) {}

    void SetUp() override
    {
        ASSERT_TRUE(engine_.Start([this](corvex::EngineModule&) { BeforeServing(); },
                                  [this](corvex::EngineModule&) { AfterServing(); }));
        server_ = engine_.Server();
    }
    void TearDown() override { engine_.Stop(); }

    // On the engine's thread, before it takes the bus name and after it left
    // the bus.
    virtual void BeforeServing() {}
    virtual void AfterServing() {}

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
