/*
 * Shows a notice while a call is being set up and lets the user cancel it. ShowMessage replaces
 * the text, and CancelClick closes the dialog and then hangs up the line that LineOfOwnCall picks.
 */
#include "orvane/commdialogs/frmWaitForAnswer.h"

#include "DialogFrame.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/Twips.h"

namespace {

constexpr int kCRCaller = 4;
constexpr int kCSNone = 0;
constexpr int kCSClosed = 7;

}  // namespace

frmWaitForAnswer::frmWaitForAnswer(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmWaitForAnswer"));
    setWindowTitle(QStringLiteral("Wait For Answer"));
    commdialogs::SetDesignSize(*this, 4320, 3630);
    ctrlTextBox = new RichTextBox(this);
    ctrlTextBox->setObjectName(QStringLiteral("ctrlTextBox"));
    ctrlTextBox->setGeometry(0, 0, orvane::Px(4215), orvane::Px(2295));
    ctrlTextBox->setFrameShape(QFrame::NoFrame);
    ctrlCancelButton = MakeButton(this, "ctrlCancelButton", QStringLiteral("Cancel"), 1200, 2520);
    connect(ctrlCancelButton, &CustomButton::Click, this, &frmWaitForAnswer::CancelClick);
    commdialogs::ApplyFrameColors(*this);
}

void frmWaitForAnswer::ShowMessage(const QString& vTitle, const QString& vMessage)
{
    // The heading and the text are escaped: a name cannot change the document.
    ctrlTextBox->SetTextRTF(QString());
    ctrlTextBox->SetTextRTF(NoticeDocument::Titled(vTitle, vMessage));
}

int frmWaitForAnswer::LineOfOwnCall()
{
    int empty = 0;
    for (const int line : {1, 2}) {
        const auto data = commdialogs::ConferenceOfLine(line);
        // A line without conference data counts as free, like one with status kCSNone.
        const int status = data ? data.Property<int>("Status") : kCSNone;
        const bool open = status != kCSNone && status != kCSClosed;
        if (open && data.Property<int>("Role") == kCRCaller) {
            return line;
        }
        // A closed conference stays readable until its line is used again.
        if (!open && empty == 0) {
            empty = line;
        }
    }
    return empty;
}

void frmWaitForAnswer::CancelClick()
{
    // LineOfOwnCall reads no member, so it can still run after this close.
    commdialogs::CloseThroughStack(this);
    // Never another conference's line.
    const int line = LineOfOwnCall();
    if (line > 0) {
        commdialogs::ConferenceManager().Invoke(&corvexapi::IConferenceManager::HangUp, line);
    }
}
