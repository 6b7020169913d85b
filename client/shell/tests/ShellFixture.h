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
        ASSERT_TRUE(fake_.Start());
        root_ = engine_.CreateCorvex();
        ASSERT_TRUE(root_);
        auto home = root_.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
        ASSERT_TRUE(home);
        main_ = std::make_unique<QWidget>();
        main_->setObjectName(QStringLiteral("frmMDIMain"));
        main_->resize(640, 480);
        main_->show();
        MainModule::g_MainFrm = main_.get();
        MainModule::g_ModalForms = std::make_unique<clsModalFormContainer>(std::move(home));
    }

    void TearDown() override
    {
        MainModule::g_ModalForms.reset();
        MainModule::g_MainFrm = nullptr;
        main_.reset();
        root_.Reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Whatever the client took, it has given back.
        EXPECT_TRUE(fake_.WaitUntil([&] { return fake_.References() == 0; })) << fake_.References() << " held";
        EXPECT_EQ(fake_.OverReleases(), 0);
    }

    clsModalFormContainer& Stack() { return *MainModule::g_ModalForms; }

    // The Busy values the engine has been given so far, in order; every write
    // the client sent before has arrived.
    QVariantList BusyWrites()
    {
        root_.Property<QString>("Version");
        return fake_.ArgumentsOf("IHomeConnection.Busy");
    }

    testengine::FakeEngine fake_;
    engine::EngineConnection engine_;
    engine::EngineRef<corvexapi::ICorvex> root_;
    std::unique_ptr<QWidget> main_;
};
