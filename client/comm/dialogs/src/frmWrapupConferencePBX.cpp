/*
 * Takes a note about one conference line and reports it as the wrap-up. SetWrapup supplies the
 * line and the text on display; both buttons run Finish, which sends the report with a flag
 * telling Send from Cancel and then closes the dialog.
 */
#include "orvane/commdialogs/frmWrapupConferencePBX.h"

#include "DialogFrame.h"
#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/CustomButton.h"

using commdialogs::TextBox;

frmWrapupConferencePBX::frmWrapupConferencePBX(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmWrapupConferencePBX"));
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    commdialogs::SetDesignSize(*this, 8805, 3345);
    ctrlText = new TextBox(this, "ctrlText", QRect(120, 0, 8295, 375), TextBox::TimesNewRoman(12, false, true), false);
    commdialogs::BuildMessageFields(*this, 600, QStringLiteral("Note:"), ctrlSubject, ctrlBody);
    ctrlSend = MakeButton(this, "ctrlSend", QStringLiteral("Send"), 960, 2400);
    ctrlCancel = MakeButton(this, "ctrlCancel", QStringLiteral("Cancel"), 2880, 2400);
    connect(ctrlSend, &CustomButton::Click, this, [this] { Finish(true); });
    connect(ctrlCancel, &CustomButton::Click, this, [this] { Finish(false); });
    commdialogs::ApplyFrameColors(*this);
}

void frmWrapupConferencePBX::SetWrapup(int vLine, const QString& vText)
{
    ctrlText->SetText(vText);
    // The line is fixed here and not asked for in Finish, so the report keeps to it even if
    // another line has become active since.
    m_ActiveLine = vLine;
}

void frmWrapupConferencePBX::Finish(bool vSend)
{
    // A line whose conference is gone fails the report in the engine; the
    // dialog closes all the same.
    commdialogs::ConferenceManager().Invoke(&corvexapi::IConferenceManager::SendConferenceWrapup, m_ActiveLine, vSend,
                                            0, ctrlSubject->Text(), ctrlBody->Text());
    // The close comes last because the report above reads the line and both fields straight from
    // the dialog.
    commdialogs::CloseThroughStack(this);
}
