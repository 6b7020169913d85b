/*
 * Shared building blocks for the call and message dialogs: sizing and labels in twips, short paths
 * to the engine's objects, and closing through the stack. A dialog's constructor sizes the window,
 * adds its labels and boxes and applies the colours last, as frmAcceptCall does. The engine
 * helpers fetch from the root object on each call and keep nothing.
 */
#include "DialogFrame.h"

#include <algorithm>

#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/OleColor.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"

namespace commdialogs {

namespace {

// The fixed frame around a designed window: its two side borders and its
// caption with the top and bottom borders.
constexpr int kFrameWidthTwips = 90;
constexpr int kFrameHeightTwips = 405;

}  // namespace

void SetDesignSize(QWidget& window, int widthTwips, int heightTwips)
{
    // For the 6135 by 3720 twips of frmAcceptCall this leaves 6045 by 3315 for the inside, which
    // are then turned into pixels.
    window.setFixedSize(orvane::Px(widthTwips - kFrameWidthTwips), orvane::Px(heightTwips - kFrameHeightTwips));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(orvane::Px(left), orvane::Px(top));
    label->adjustSize();
    return label;
}

engine::EngineRef<corvexapi::IConferenceManager> ConferenceManager()
{
    return MainModule::RootObject().Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
}

engine::EngineRef<corvexapi::IInbox> Inbox()
{
    return MainModule::RootObject().Object<corvexapi::IInbox>(&corvexapi::ICorvex::Inbox);
}

engine::EngineRef<corvexapi::IOptions> Options()
{
    return MainModule::RootObject().Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
}

engine::EngineRef<corvexapi::IConferenceData> ConferenceOfLine(int vLine)
{
    if (vLine != 1 && vLine != 2) {
        return {};
    }
    return ConferenceManager().Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData,
                                                                  vLine);
}

void BuildMessageFields(ModalDialog& form, int top, const QString& bodyLabel, TextBox*& subject, TextBox*& body)
{
    const QLabel* subjectLabel = MakeLabel(&form, "Label3", QStringLiteral("Subject:"), 120, top);
    subject = new TextBox(&form, "ctrlSubject", QRect(960, top, 7575, 405), TextBox::TimesNewRoman(12, true, true), true);
    subject->SetMaxLength(255);
    const QLabel* bodyCaption = MakeLabel(&form, "Label4", bodyLabel, 120, top + 480);
    body = new TextBox(&form, "ctrlBody", QRect(960, top + 480, 7575, 1245), TextBox::TimesNewRoman(12, false, true),
                       true);
    body->SetMaxLength(1023);
    // The boxes start after the longer caption where the font makes it wider
    // than its place; their right edge stays.
    const int left = std::max(subject->x(), std::max(subjectLabel->geometry().right(), bodyCaption->geometry().right()) + 4);
    // right() is the last pixel inside the box, hence the + 1: a box at x 64 and 505 wide ends at
    // 568; moved to 80 it gets 568 + 1 - 80 = 489 and still ends at 568.
    for (TextBox* box : {subject, body}) {
        box->setGeometry(left, box->y(), box->geometry().right() + 1 - left, box->height());
    }
}

void ApplyFrameColors(ModalDialog& form)
{
    form.ApplyDialogColors();
    const QColor colour = RgbToQColor(MainModule::g_ColorDialog);
    // Only boxes that already exist are found, so this must run after the dialog has built its
    // fields.
    for (auto* box : form.findChildren<TextBox*>()) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, colour);
        box->setPalette(palette);
    }
}

void CloseThroughStack(const ModalDialog* form)
{
    if (MainModule::g_ModalForms) {
        MainModule::g_ModalForms->CloseForm(form);
    }
}

}  // namespace commdialogs
