// The dialog stack against the fake engine: what is shown, whether the main
// window is enabled, and the busy flags the engine is given.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

#include "ShellFixture.h"
#include "orvane/shell/frmMessageBox.h"
#include "testbed/common/Patience.h"

namespace {

using FormPointer = clsModalFormContainer::FormPointer;

// Stands in for the dialogs that other windows bring: only its type and
// whether it may be interrupted matter to the stack.
class StubDialog : public ModalDialog {
public:
    StubDialog(int type, bool interruptible) : m_Type(type), m_Interruptible(interruptible) {}
    int FormType() const override { return m_Type; }
    bool CanBeInterrupted() const override { return m_Interruptible; }

private:
    int m_Type;
    bool m_Interruptible;
};

// The dialog classes of the stack's table, with their CanBeInterrupted.
const std::map<int, bool> kStubTypes = {{1, true}, {2, false}, {4, false}, {5, false},
                                        {7, false}, {9, true},  {10, true}, {11, true}};

class ModalFormContainerTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        for (const auto& [type, interruptible] : kStubTypes) {
            m_Saved[type] = clsModalFormContainer::SetFormFactory(
                type, [type = type, interruptible = interruptible] { return new StubDialog(type, interruptible); });
        }
    }
    void TearDown() override
    {
        for (auto& [type, factory] : m_Saved) {
            clsModalFormContainer::SetFormFactory(type, std::move(factory));
        }
        ShellFixture::TearDown();
    }

    // The opener's calling order; a message box is made interruptible first,
    // as every opener that stacks one does.
    FormPointer Open(int type, bool keep = false)
    {
        FormPointer form = Stack().CreateModalForm(type);
        if (!form) {
            return nullptr;
        }
        if (auto* box = qobject_cast<frmMessageBox*>(form.get())) {
            box->SetCanBeInterrupted(true);
            box->ShowInfo(QStringLiteral("Please select message."));
        }
        if (keep) {
            Stack().ActivateFormWhenPossible(form->FormType());
        } else {
            Stack().ActivateForm(form->FormType());
        }
        return form;
    }

    std::map<int, clsModalFormContainer::FormFactory> m_Saved;
};

constexpr int kClose = 0;

TEST_F(ModalFormContainerTest, EdgeCasesOfTheStack)
{
    struct Case {
        const char* name;
        std::vector<int> steps;         // a dialog type to open, or kClose
        QVariantList busy;              // every Busy the engine got
        bool mainEnabled;
        std::vector<int> shown;         // steps whose dialog is visible at the end
        bool canDisplay;
        int count;
    } const cases[] = {
        {"closing an empty stack changes nothing", {kClose}, {}, true, {}, true, 0},
        {"nothing goes over a dialog that may not be interrupted", {7, 11, 3}, {true}, false, {0}, false, 1},
        {"a message box over an incoming call", {1, 3}, {false, false}, false, {0, 1}, true, 2},
        {"closing the box shows the incoming call again", {1, 3, kClose}, {false, false, false}, false, {0}, true, 1},
        {"calling a user makes the engine busy", {2}, {true}, false, {0}, false, 1},
        {"closing the call dialog gives the main window back", {2, kClose}, {true, false}, true, {}, true, 0},
        {"two boxes close one at a time", {3, 3, kClose}, {false, false, false}, false, {0}, true, 1},
        {"and the second one as well", {3, 3, kClose, kClose}, {false, false, false, false}, true, {}, true, 0},
        {"a second incoming call closes before the first",
         {1, 3, 1, kClose},
         {false, false, false, false},
         false,
         {0, 1},
         true,
         2},
        {"a closed wait dialog under a call restores busy", {2, kClose, 9}, {true, false, false}, false, {2}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t busyBefore = static_cast<std::size_t>(BusyWrites().size());
        std::vector<FormPointer> opened;
        for (const int step : c.steps) {
            opened.push_back(step == kClose ? nullptr : Open(step));
            if (step == kClose) {
                Stack().CloseTopForm();
            }
        }
        const QVariantList busy = BusyWrites().mid(static_cast<qsizetype>(busyBefore));
        EXPECT_EQ(busy, c.busy);
        EXPECT_EQ(m_Main->isEnabled(), c.mainEnabled);
        EXPECT_EQ(Stack().CanDisplayModalForm(), c.canDisplay);
        EXPECT_EQ(Stack().Count(), c.count);
        for (std::size_t i = 0; i < opened.size(); ++i) {
            if (opened[i]) {
                const bool expected = std::find(c.shown.begin(), c.shown.end(), static_cast<int>(i)) != c.shown.end();
                EXPECT_EQ(opened[i]->isVisible(), expected) << "step " << i;
            }
        }
        if (c.count == 0) {
            EXPECT_EQ(Stack().GetTopForm(), nullptr);
            Stack().SetFocus();
        }
        while (Stack().Count() > 0) {
            Stack().CloseTopForm();
        }
    }
}

TEST_F(ModalFormContainerTest, ADialogPushedBeforeTheMainWindowShowsDisablesItOnceItShows)
{
    // The main window is still being built when the box is pushed.
    m_Main->hide();
    MainModule::g_MainFrm = nullptr;
    const FormPointer box = Open(3);
    ASSERT_TRUE(box->isVisible());
    MainModule::g_MainFrm = m_Main.get();
    m_Main->show();
    EXPECT_TRUE(m_Main->isEnabled());
    Stack().ShowOverMainWindow();
    EXPECT_FALSE(m_Main->isEnabled());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get(), testbed::PatienceMsInt));

    // With the stack empty it leaves the window as it is.
    Stack().CloseTopForm();
    ASSERT_TRUE(m_Main->isEnabled());
    Stack().ShowOverMainWindow();
    EXPECT_TRUE(m_Main->isEnabled());
}

TEST_F(ModalFormContainerTest, MinimisedDialogsComeBackWholeOverTheMainWindow)
{
    const FormPointer call = Open(1);
    const FormPointer box = Open(3);
    for (const FormPointer& form : {call, box}) {
        form->showMinimized();
        ASSERT_TRUE(form->isMinimized());
    }
    // The main window shown again: every dialog of the stack over it, the
    // top one with the focus.
    Stack().ShowOverMainWindow();
    EXPECT_FALSE(call->isMinimized());
    EXPECT_FALSE(box->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get(), testbed::PatienceMsInt));

    // The top one minimised again, then the focus given back to the stack
    // (a click on the disabled main window).
    box->showMinimized();
    Stack().SetFocus();
    EXPECT_FALSE(box->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get(), testbed::PatienceMsInt));

    // A minimised dialog under the top comes back whole when the top closes.
    call->showMinimized();
    Stack().CloseTopForm();
    EXPECT_FALSE(call->isMinimized());
    EXPECT_TRUE(call->isVisible());
    Stack().CloseTopForm();
}

TEST_F(ModalFormContainerTest, ClosingUnloadsTheTopDialogButKeepsTheObject)
{
    const FormPointer call = Open(2);
    bool unloaded = false;
    QObject::connect(call.get(), &ModalDialog::Unloaded, [&] { unloaded = true; });
    Stack().CloseTopForm();
    EXPECT_TRUE(unloaded);
    EXPECT_FALSE(call->IsLoaded());
    EXPECT_EQ(call->FormType(), 2) << "the opener still reads its dialog";
}

TEST_F(ModalFormContainerTest, TypesWithoutADialogGiveNoObjectAndChangeNothing)
{
    const FormPointer incoming = Stack().CreateModalForm(1);
    ASSERT_NE(incoming, nullptr);
    for (const int type : {6, 8, 12, 0, -1}) {
        EXPECT_EQ(Stack().CreateModalForm(type), nullptr) << type;
        Stack().ActivateForm(type);
    }
    // Nothing created for the type: nothing is pushed.
    Stack().ActivateForm(4);
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_TRUE(BusyWrites().isEmpty());
    EXPECT_TRUE(m_Main->isEnabled());

    Stack().ActivateForm(1);
    EXPECT_EQ(Stack().GetTopForm(), incoming) << "the current instance of type 1 was kept";
    Stack().CloseTopForm();
}

TEST_F(ModalFormContainerTest, APushOntoAFullStackIsRefused)
{
    std::vector<FormPointer> boxes;
    for (int i = 0; i < clsModalFormContainer::kSlots; ++i) {
        boxes.push_back(Open(3));
    }
    ASSERT_EQ(Stack().Count(), clsModalFormContainer::kSlots);
    const FormPointer refused = Open(3);
    EXPECT_FALSE(refused->isVisible());
    EXPECT_EQ(Stack().Count(), clsModalFormContainer::kSlots);
    EXPECT_EQ(Stack().GetTopForm(), boxes.back());
    EXPECT_EQ(BusyWrites().size(), clsModalFormContainer::kSlots);

    for (int i = 0; i < clsModalFormContainer::kSlots; ++i) {
        Stack().CloseTopForm();
    }
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_TRUE(m_Main->isEnabled());
    EXPECT_FALSE(refused->isVisible()) << "a refused push is never shown later";
}

TEST_F(ModalFormContainerTest, AKeptDialogIsShownWhenTheBlockingOneCloses)
{
    const FormPointer call = Open(2);
    const FormPointer wrapup = Open(10, true);
    const FormPointer message = Open(3, true);
    EXPECT_FALSE(wrapup->isVisible());
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(Stack().KeptCount(), 2);
    EXPECT_EQ(BusyWrites(), (QVariantList{true}));

    Stack().CloseTopForm();

    EXPECT_EQ(Stack().KeptCount(), 0);
    EXPECT_EQ(Stack().Count(), 2);
    EXPECT_EQ(Stack().GetTopForm(), message) << "kept dialogs go on in the order kept";
    EXPECT_TRUE(wrapup->isVisible());
    EXPECT_TRUE(message->isVisible());
    EXPECT_FALSE(m_Main->isEnabled());
    EXPECT_EQ(BusyWrites(), (QVariantList{true, false, false, false}));

    // A dialog that can be pushed at once is not kept.
    const FormPointer about = Open(11, true);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(Stack().KeptCount(), 0);
    while (Stack().Count() > 0) {
        Stack().CloseTopForm();
    }
}

TEST_F(ModalFormContainerTest, ADialogUnderTheTopClosesWithoutDisturbingTheTop)
{
    const FormPointer first = Open(1);
    const FormPointer second = Open(1);
    const FormPointer message = Open(7);
    const FormPointer wrapup = Open(10, true);
    const auto busy = BusyWrites().size();
    // Under the top: unloaded and taken out, the top and the busy flag stay.
    EXPECT_TRUE(Stack().CloseForm(first.get()));
    EXPECT_FALSE(first->IsLoaded());
    EXPECT_EQ(Stack().Forms(), (QList<FormPointer>{second, message, wrapup}));
    EXPECT_EQ(Stack().GetTopForm(), message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(BusyWrites().size(), busy);
    // Kept: forgotten, never shown.
    EXPECT_TRUE(Stack().CloseForm(wrapup.get()));
    EXPECT_EQ(Stack().KeptCount(), 0);
    EXPECT_FALSE(Stack().CloseForm(wrapup.get()));
    EXPECT_FALSE(Stack().CloseForm(nullptr));
    // The top: as CloseTopForm.
    EXPECT_TRUE(Stack().CloseForm(message.get()));
    EXPECT_EQ(Stack().GetTopForm(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(Stack().CloseForm(second.get()));
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_TRUE(m_Main->isEnabled());
    EXPECT_EQ(BusyWrites().last(), QVariant(false));
}

TEST_F(ModalFormContainerTest, TheStackGoesOnAfterTheEngineLeftTheBus)
{
    QSignalSpy left(&m_Engine, &engine::EngineConnection::EngineLeft);
    m_Fake.Stop();
    ASSERT_TRUE(left.wait(testbed::PatienceMsInt));

    const FormPointer call = Open(2);
    EXPECT_TRUE(call->isVisible());
    EXPECT_FALSE(m_Main->isEnabled());
    Stack().CloseTopForm();
    EXPECT_TRUE(m_Main->isEnabled());
}

}  // namespace
