#pragma once

#include <QLabel>
#include <QString>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/ModalDialog.h"

namespace commdialogs {

class TextBox;

// The outer size of a dialog window as designed (twips), as the size of its
// inside: the fixed frame's borders and caption are taken off.
void SetDesignSize(QWidget& window, int widthTwips, int heightTwips);

// A label of the dialogs at a place in twips, in the dialogs' label font.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);

// The root object's conference manager, inbox and options, or none.
engine::EngineRef<corvexapi::IConferenceManager> ConferenceManager();
engine::EngineRef<corvexapi::IInbox> Inbox();
engine::EngineRef<corvexapi::IOptions> Options();
// The conference of a line, or none.
engine::EngineRef<corvexapi::IConferenceData> ConferenceOfLine(int vLine);

// The subject and body fields of the message and wrap-up dialogs, with their
// labels ("Subject:" and `bodyLabel`), from `top` (twips) down.
void BuildMessageFields(ModalDialog& form, int top, const QString& bodyLabel, TextBox*& subject, TextBox*& body);

// The dialog frame's colours, the dialog's text boxes included.
void ApplyFrameColors(ModalDialog& form);

// Closes the dialog through the stack wherever it stands: a dialog whose
// button is pressed while another is on top of it closes itself, not that one.
void CloseThroughStack(const ModalDialog* form);

}  // namespace commdialogs
