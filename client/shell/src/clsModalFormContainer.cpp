/*
 * Keeps the shell's modal dialogs on a stack in m_Slots, whose last used slot is the top, with a
 * waiting queue in m_Kept. CreateModalForm makes a dialog and remembers it by type in m_Current,
 * and the two Activate methods then push that remembered instance. Push shows the dialog, disables
 * the main window and posts the Busy property. Closing undoes this: the dialog below comes back,
 * or the main window is enabled once the stack is empty. A top dialog that cannot be interrupted
 * blocks further pushes, so CloseTopForm tries the queue again after each pop.
 */
#include "orvane/shell/clsModalFormContainer.h"

#include <QLoggingCategory>

#include <algorithm>

#include "orvane/shell/MainModule.h"
#include "orvane/shell/WindowManager.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/shell/frmOptions.h"

namespace {

Q_LOGGING_CATEGORY(lcStack, "zarno.client.dialogs")

constexpr int kMessageBoxType = 3;

// Types that the stack knows a dialog class for.
bool HasDialog(int type)
{
    // This test stands before each use of a type as an index, so zero, negative and too large
    // values stop here. Types 6 and 8 lie inside the range but are refused as well.
    return type >= 1 && type <= clsModalFormContainer::kSlots && type != 6 && type != 8;
}

std::array<clsModalFormContainer::FormFactory, clsModalFormContainer::kSlots + 1>& Factories()
{
    // Built on the first call and shared by all containers. The type itself is the index, hence
    // one entry more than kSlots. A type without an entry here keeps an empty function, which
    // CreateModalForm tests before calling.
    static std::array<clsModalFormContainer::FormFactory, clsModalFormContainer::kSlots + 1> table = [] {
        std::array<clsModalFormContainer::FormFactory, clsModalFormContainer::kSlots + 1> initial;
        initial[kMessageBoxType] = [] { return new frmMessageBox; };
        initial[frmOptions::kFormType] = [] { return new frmOptions; };
        return initial;
    }();
    return table;
}

// Dialogs go with their last reference; a button handler of the dialog may
// still be running then, so the object is deleted from the event loop.
clsModalFormContainer::FormPointer Own(ModalDialog* form)
{
    return clsModalFormContainer::FormPointer(form, [](ModalDialog* d) { d->deleteLater(); });
}

}  // namespace

// Hands back the factory that was in place, so a caller can restore it later. For a refused type
// the result is empty and the table stays as it was.
clsModalFormContainer::FormFactory clsModalFormContainer::SetFormFactory(int type, FormFactory factory)
{
    if (!HasDialog(type)) {
        return {};
    }
    return std::exchange(Factories()[static_cast<std::size_t>(type)], std::move(factory));
}

clsModalFormContainer::clsModalFormContainer(engine::EngineRef<corvexapi::IHomeConnection> homeConnection,
                                             QObject* parent)
    : QObject(parent), m_HomeConnection(std::move(homeConnection))
{
}

// The stack's end forgets the current instances and the kept dialogs; it
// unloads nothing.
clsModalFormContainer::~clsModalFormContainer() = default;

// The dialog is created but not shown. It takes the place of an earlier current dialog of its
// type, which lives on as long as a slot, the queue or a caller still refers to it.
clsModalFormContainer::FormPointer clsModalFormContainer::CreateModalForm(int vType)
{
    if (!HasDialog(vType)) {
        return nullptr;
    }
    const auto& factory = Factories()[static_cast<std::size_t>(vType)];
    if (!factory) {
        qCWarning(lcStack) << "no dialog class is known for the dialog type" << vType;
        return nullptr;
    }
    FormPointer form = Own(factory());
    if (auto* box = qobject_cast<frmMessageBox*>(form.get())) {
        box->m_IsTrulyModal = false;
    }
    m_Current[static_cast<std::size_t>(vType)] = form;
    return form;
}

// A refused push is dropped here. The dialog remains the current one of its type, so a later call
// can try again.
void clsModalFormContainer::ActivateForm(int vFormType)
{
    if (!HasDialog(vFormType)) {
        return;
    }
    const FormPointer form = m_Current[static_cast<std::size_t>(vFormType)];
    if (form) {
        Push(form);
    }
}

void clsModalFormContainer::ActivateFormWhenPossible(int vFormType)
{
    if (!HasDialog(vFormType)) {
        return;
    }
    const FormPointer form = m_Current[static_cast<std::size_t>(vFormType)];
    if (form && !Push(form)) {
        // The queue holds its own reference, so the waiting dialog survives even if a newer one of
        // its type becomes current.
        m_Kept.push_back(form);
    }
}

// Returns false and changes nothing when the top dialog cannot be interrupted or all slots are
// taken. With two dialogs on the stack, the new one goes to index 2 and m_Count becomes 3.
bool clsModalFormContainer::Push(const FormPointer& form)
{
    if (!CanDisplayModalForm() || m_Count == kSlots) {
        return false;
    }
    m_Slots[static_cast<std::size_t>(m_Count++)] = form;
    WriteBusy(!form->CanBeInterrupted());
    form->ShowModeless();
    if (MainModule::g_MainFrm) {
        // The dialogs are shown modeless, so disabling the main window is what keeps the user out
        // of it.
        MainModule::g_MainFrm->setEnabled(false);
    }
    return true;
}

void clsModalFormContainer::CloseTopForm()
{
    if (m_Count == 0) {
        return;
    }
    // Held until the pop is done: the dialog may be a button handler's own.
    const FormPointer top = m_Slots[static_cast<std::size_t>(m_Count - 1)];
    const int type = top->FormType();
    if (HasDialog(type)) {
        top->Unload();
        m_Current[static_cast<std::size_t>(type)].reset();
    }
    m_Slots[static_cast<std::size_t>(--m_Count)].reset();
    if (m_Count == 0) {
        WriteBusy(false);
        if (QWidget* main = MainModule::g_MainFrm) {
            main->setEnabled(true);
            // A main window that is hidden is enabled again but not given the focus.
            if (main->isVisible()) {
                main->activateWindow();
                main->setFocus();
            }
        }
    } else {
        const FormPointer& under = m_Slots[static_cast<std::size_t>(m_Count - 1)];
        under->ShowModeless();
        WriteBusy(!under->CanBeInterrupted());
    }
    // Comes last, because whether a waiting dialog may be shown depends on the dialog that is now
    // on top.
    PushKept();
}

// Works in order of arrival and stops at the first refusal, so no dialog overtakes another. If A
// and B wait and A cannot be interrupted, A is shown and B waits until A is closed.
void clsModalFormContainer::PushKept()
{
    while (!m_Kept.empty() && Push(m_Kept.front())) {
        m_Kept.pop_front();
    }
}

// Looks in the queue first, then at the top, then in the slots below. False means that the dialog
// was null or is in none of them.
bool clsModalFormContainer::CloseForm(const ModalDialog* form)
{
    if (form == nullptr) {
        return false;
    }
    for (auto kept = m_Kept.begin(); kept != m_Kept.end(); ++kept) {
        if (kept->get() == form) {
            m_Kept.erase(kept);
            return true;
        }
    }
    if (m_Count > 0 && m_Slots[static_cast<std::size_t>(m_Count - 1)].get() == form) {
        CloseTopForm();
        return true;
    }
    // Closing a covered dialog leaves the top one as it is, so Busy, the main window and the queue
    // need no change.
    for (int slot = 0; slot + 1 < m_Count; ++slot) {
        if (m_Slots[static_cast<std::size_t>(slot)].get() != form) {
            continue;
        }
        const FormPointer under = m_Slots[static_cast<std::size_t>(slot)];
        const int type = under->FormType();
        if (HasDialog(type)) {
            under->Unload();
            auto& current = m_Current[static_cast<std::size_t>(type)];
            // A newer dialog of the same type may have been created since, and that one must stay
            // current.
            if (current == under) {
                current.reset();
            }
        }
        // Closes the gap while keeping the order: with A, B, C, D and B closed, C and D move to
        // slots 1 and 2, and slot 3 is emptied.
        std::move(m_Slots.begin() + slot + 1, m_Slots.begin() + m_Count, m_Slots.begin() + slot);
        m_Slots[static_cast<std::size_t>(--m_Count)].reset();
        return true;
    }
    return false;
}

// A snapshot that runs from the bottom of the stack to its top, followed by the waiting dialogs in
// their order.
QList<clsModalFormContainer::FormPointer> clsModalFormContainer::Forms() const
{
    QList<FormPointer> forms(m_Slots.begin(), m_Slots.begin() + m_Count);
    forms.append(QList<FormPointer>(m_Kept.begin(), m_Kept.end()));
    return forms;
}

clsModalFormContainer::FormPointer clsModalFormContainer::GetTopForm() const
{
    return m_Count == 0 ? nullptr : m_Slots[static_cast<std::size_t>(m_Count - 1)];
}

void clsModalFormContainer::SetFocus()
{
    if (const FormPointer top = GetTopForm()) {
        // Minimised by the user (a window manager draws a minimise box on
        // it), it comes back as well as from behind another window.
        WindowManager::Unminimise(*top);
        top->activateWindow();
        top->setFocus();
    }
}

void clsModalFormContainer::ShowOverMainWindow()
{
    QWidget* main = MainModule::g_MainFrm;
    if (m_Count == 0 || main == nullptr || !main->isVisible()) {
        return;
    }
    main->setEnabled(false);
    // Raised from the bottom up, so that the top dialog ends in front of the others.
    for (int slot = 0; slot < m_Count; ++slot) {
        if (ModalDialog* form = m_Slots[static_cast<std::size_t>(slot)].get(); form->isVisible()) {
            WindowManager::Unminimise(*form);
            form->raise();
        }
    }
    SetFocus();
}

bool clsModalFormContainer::CanDisplayModalForm() const
{
    const FormPointer top = GetTopForm();
    return !top || top->CanBeInterrupted();
}

void clsModalFormContainer::WriteBusy(bool busy)
{
    // Not waited for: the stack must not run the window's events in the middle
    // of a push or pop, and the writes reach the engine in their order.
    m_HomeConnection.PostProperty("Busy", busy);
}
