#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/testengine/FakeEngine.h"

// A signed-in client as far as the dialogs need one: the fake engine with a
// root object and its home connection, a visible main window, and the dialog
// stack writing the home connection's Busy.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Fake.Start());
        m_Root = m_Engine.CreateCorvex();
        ASSERT_TRUE(m_Root);
        auto home = m_Root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
        ASSERT_TRUE(home);
        m_Main = std::make_unique<QWidget>();
        m_Main->setObjectName(QStringLiteral("frmMDIMain"));
        m_Main->resize(640, 480);
        m_Main->show();
        MainModule::g_MainFrm = m_Main.get();
        MainModule::g_ModalForms = std::make_unique<clsModalFormContainer>(std::move(home));
    }

    void TearDown() override
    {
        MainModule::g_ModalForms.reset();
        MainModule::g_MainFrm = nullptr;
        m_Main.reset();
        m_Root.Reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Whatever the client took, it has given back.
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    clsModalFormContainer& Stack() { return *MainModule::g_ModalForms; }

    // The Busy values the engine has been given so far, in order; every write
    // the client sent before has arrived.
    QVariantList BusyWrites()
    {
        m_Root.Property<QString>("Version");
        return m_Fake.ArgumentsOf("IHomeConnection.Busy");
    }

    testengine::FakeEngine m_Fake;
    engine::EngineConnection m_Engine;
    engine::EngineRef<corvexapi::ICorvex> m_Root;
    std::unique_ptr<QWidget> m_Main;
};
