/*
 * Collects a description and places a call to one user through the conference manager. SetCallee
 * supplies the target before the user presses Call. CallClick then copies what it needs, closes
 * the dialog, and either shows an error when the callee is the signed-in user or raises the wait
 * dialog and sends the request. New dialogs are created and activated on the shared stack in
 * MainModule::g_ModalForms.
 */
#include "orvane/commdialogs/frmCallUser.h"

#include "DialogFrame.h"
#include "orvane/commdialogs/TextBox.h"
#include "orvane/commdialogs/frmWaitForAnswer.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmMessageBox.h"

using commdialogs::TextBox;

frmCallUser::frmCallUser(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmCallUser"));
    setWindowTitle(QStringLiteral("Message"));
    commdialogs::SetDesignSize(*this, 6150, 3000);
    ctrlUser = new TextBox(this, "ctrlUser", QRect(120, 0, 8295, 375), TextBox::TimesNewRoman(14.25, true, true), false);
    commdialogs::MakeLabel(this, "Label4", QStringLiteral("Description:"), 120, 480);
    ctrlBody = new TextBox(this, "ctrlBody", QRect(120, 720, 5655, 1245), TextBox::TimesNewRoman(12, false, true), true);
    ctrlBody->SetMaxLength(1023);
    ctrlCall = MakeButton(this, "ctrlCall", QStringLiteral("Call"), 120, 2040);
    ctrlCancel = MakeButton(this, "ctrlCancel", QStringLiteral("Cancel"), 2040, 2040);
    connect(ctrlCall, &CustomButton::Click, this, &frmCallUser::CallClick);
    connect(ctrlCancel, &CustomButton::Click, this, [this] { commdialogs::CloseThroughStack(this); });
    commdialogs::ApplyFrameColors(*this);
    ctrlBody->setFocus();
}

void frmCallUser::SetCallee(const QString& vUserID, const QString& vName)
{
    // The id is what CallClick compares and sends to the engine; the name serves only for display,
    // here and in the wait dialog.
    m_UserID = vUserID;
    m_UserName = vName;
    ctrlUser->SetText(vName);
}

void frmCallUser::CallClick()
{
    const QString description = commdialogs::TrimBlanks(ctrlBody->Text());
    // The dialog may be gone once the engine has been asked anything: what
    // the call needs is taken first.
    const QString userId = m_UserID;
    const QString userName = m_UserName;
    // The call dialog goes before anything else is shown.
    commdialogs::CloseThroughStack(this);
    // The pointer is tested after the close, so a stack that is gone by then ends the handler here
    // and no call is placed.
    auto& stack = MainModule::g_ModalForms;
    if (!stack) {
        return;
    }
    const auto status = PageDocument::StatusOf(MainModule::RootObject());
    const auto user = status.Object<corvexapi::IUserData>(&corvexapi::IStatus::User);
    // Calling oneself is refused: with "ada" signed in and "ada" as callee, the error box is
    // raised and CallUser is not invoked.
    if (user.Property<QString>("UserID") == userId) {
        const auto form = stack->CreateModalForm(frmMessageBox::kFormType);
        // The cast gives null for a missing form or one of another type. The message is then
        // skipped, but the call is still refused.
        if (auto* box = qobject_cast<frmMessageBox*>(form.get())) {
            box->SetCanBeInterrupted(true);
            box->ShowError(QStringLiteral("Call user failed. "));
            stack->ActivateForm(frmMessageBox::kFormType);
        }
        return;
    }
    const auto form = stack->CreateModalForm(kWaitForAnswerFormType);
    if (auto* wait = qobject_cast<frmWaitForAnswer*>(form.get())) {
        wait->ShowMessage(QStringLiteral("Progress Monitor"),
                          QStringLiteral("Calling ") + userName + QStringLiteral(". Please wait...."));
        stack->ActivateForm(kWaitForAnswerFormType);
    }
    // Placed whether or not the wait dialog could be shown.
    commdialogs::ConferenceManager().Invoke(&corvexapi::IConferenceManager::CallUser, userId, description);
}
