#pragma once

#include <QList>
#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/ModalDialog.h"

// The client's one stack of dialogs. Each dialog is shown without blocking over
// the disabled main window; the dialog on top decides, through its
// CanBeInterrupted, whether another may be stacked over it, and the stack keeps
// the engine's busy flag (IHomeConnection.Busy) equal to the opposite of that,
// written on every push and pop, so that the engine rejects incoming calls by
// itself while a dialog that may not be interrupted is on top.
//
// Openers call CreateModalForm with a type, fill the dialog, then ActivateForm
// with its FormType (or ActivateFormWhenPossible for a dialog that must not be
// lost). All members run on the window thread.
class clsModalFormContainer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 11;
    using FormPointer = std::shared_ptr<ModalDialog>;
    using FormFactory = std::function<ModalDialog*()>;

    // The table of dialog types: each dialog fills the entry of its own type
    // (1 to 11, except 6 and 8, which have no dialog). Returns the entry it
    // replaced; a type without a dialog takes nothing and gives an empty one.
    static FormFactory SetFormFactory(int type, FormFactory factory);

    // `homeConnection` is the engine object whose Busy the stack writes; no
    // object writes nothing.
    explicit clsModalFormContainer(engine::EngineRef<corvexapi::IHomeConnection> homeConnection = {},
                                   QObject* parent = nullptr);
    ~clsModalFormContainer() override;

    // A new dialog of the type, not yet pushed or shown, kept as the type's
    // current instance (replacing the reference, not an open dialog); no
    // object for a type without a dialog. A new message box (type 3) is not
    // truly modal.
    FormPointer CreateModalForm(int vType);
    // Pushes the type's current instance and shows it over the disabled main
    // window. Refused without a word when the top dialog may not be
    // interrupted, when the stack is full, or when the type has no current
    // instance.
    void ActivateForm(int vFormType);
    // As ActivateForm, but while the push would be refused the dialog is kept
    // and pushed, in the order kept, as soon as the stack can take it.
    void ActivateFormWhenPossible(int vFormType);
    // Hides and unloads the top dialog, pops it, and shows the dialog under it
    // or gives the main window back; then pushes kept dialogs that now fit.
    void CloseTopForm();
    FormPointer GetTopForm() const;
    // Closes one dialog wherever it is: on top as CloseTopForm does; under the
    // top it is unloaded and taken out, and the top and the busy flag stay as
    // they are; a dialog kept for later is forgotten. False when the stack
    // neither holds nor keeps it.
    bool CloseForm(const ModalDialog* form);
    // The dialogs on the stack, bottom first, then those kept for later.
    QList<FormPointer> Forms() const;
    void SetFocus();
    // Puts the stack's dialogs back over the main window, bottom first, the
    // top one with the focus, and disables the main window while the stack
    // holds any. Called when the main window shows or comes to the front: a
    // window manager keeps dialogs over it by itself, but without one the
    // window that came to the front last covers the others, and a dialog
    // pushed before the main window was built would stand under it.
    void ShowOverMainWindow();
    bool CanDisplayModalForm() const;

    int Count() const { return m_Count; }
    int KeptCount() const { return static_cast<int>(m_Kept.size()); }

private:
    bool Push(const FormPointer& form);
    void WriteBusy(bool busy);
    void PushKept();

    engine::EngineRef<corvexapi::IHomeConnection> m_HomeConnection;
    std::array<FormPointer, kSlots> m_Slots;
    int m_Count = 0;
    // Current instance per type, index 1..11.
    std::array<FormPointer, kSlots + 1> m_Current;
    std::deque<FormPointer> m_Kept;
};
