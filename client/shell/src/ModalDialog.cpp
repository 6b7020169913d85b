/*
 * Gives the shell's dialogs a common load cycle, colouring and button style. Either show method
 * runs OnLoad before the first show; Unload hides the dialog and clears the flag, so the next show
 * loads it again. The object and its child widgets outlive Unload.
 */
#include "orvane/shell/ModalDialog.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>

#include "zarno/ui/CustomButton.h"
#include "zarno/ui/OleColor.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/WindowManager.h"
#include "orvane/shell/Twips.h"

ModalDialog::ModalDialog(QWidget* parent) : QDialog(parent)
{
    // Fixed frame without minimise, maximise, help or close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void ModalDialog::ShowModeless()
{
    if (!m_Loaded) {
        // Set before OnLoad, so a show call made during loading does not load twice.
        m_Loaded = true;
        OnLoad();
    }
    // A dialog the user minimised comes back whole.
    WindowManager::BringBack(*this);
}

void ModalDialog::ShowModal()
{
    if (!m_Loaded) {
        m_Loaded = true;
        OnLoad();
    }
    // Blocks until the dialog is hidden. It stays loaded afterwards, so the opener can read the
    // answer before calling Unload.
    exec();
}

void ModalDialog::Unload()
{
    if (!m_Loaded) {
        return;
    }
    hide();
    destroy();
    // Cleared before the signal, so a slot that shows the dialog again gets a fresh OnLoad.
    m_Loaded = false;
    emit Unloaded();
}

// Reaches only the children that exist now, at any depth, so call it after the controls are built.
void ModalDialog::ApplyDialogColors()
{
    const QColor color = RgbToQColor(MainModule::g_ColorDialog);
    QPalette own = palette();
    own.setColor(QPalette::Window, color);
    setPalette(own);
    setAutoFillBackground(true);
    for (auto* button : findChildren<CustomButton*>()) {
        button->SetBackColor(MainModule::g_ColorDialog);
    }
    for (auto* box : findChildren<RichTextBox*>()) {
        box->SetBackColor(MainModule::g_ColorDialog);
    }
    for (auto* widget : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QLabel*>(widget) != nullptr) {
            QPalette p = widget->palette();
            p.setColor(QPalette::Base, color);
            p.setColor(QPalette::Window, color);
            widget->setPalette(p);
        }
    }
}

void ModalDialog::reject()
{
    // No control box and no cancel button: Escape leaves the dialog open.
}

void ModalDialog::closeEvent(QCloseEvent* event)
{
    // Only the dialog's own buttons close it.
    event->ignore();
}

// Left and top are twips. At 15 twips to the pixel the fixed size of 1815 x 495 is 121 x 33
// pixels. The parent owns the button.
CustomButton* ModalDialog::MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* button = new CustomButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetCaption(caption);
    button->SetStyle(CustomButton::kStyleNoEdge | CustomButton::kStyleNoFocusRect);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    button->SetFont(font);
    button->SetImageOffset(0);
    button->SetBorderOffset(0);
    button->SetHAlign(1);
    button->SetTextLeftOffset(-4);
    button->SetTextTopOffset(-4);
    button->setGeometry(orvane::Px(left), orvane::Px(top), orvane::Px(1815), orvane::Px(495));
    return button;
}
