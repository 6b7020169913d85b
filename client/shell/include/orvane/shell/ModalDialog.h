#pragma once

#include <QDialog>

class CustomButton;

// Base of the client's stackable dialogs and of the dialogs that share their
// frame. A stackable dialog tells the dialog stack its type (`FormType`) and
// whether another dialog may be stacked over it (`CanBeInterrupted`); the stack
// reads both by name.
//
// Unloading destroys the dialog's window, not the object: a button handler
// that closes its dialog through the stack may still read the dialog's own
// members afterwards, and the object goes with its last reference. The frame
// has no control box: neither Escape nor the window manager closes it.
class ModalDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int FormType READ FormType)
    Q_PROPERTY(bool CanBeInterrupted READ CanBeInterrupted)
public:
    explicit ModalDialog(QWidget* parent = nullptr);

    virtual int FormType() const = 0;
    virtual bool CanBeInterrupted() const = 0;

    bool IsLoaded() const { return m_Loaded; }
    // Shows the dialog without blocking and brings it to the front, loading it
    // again when it was unloaded.
    void ShowModeless();
    // The forms runtime's modal show: returns when the dialog hides.
    void ShowModal();
    // Hides the dialog and destroys its window.
    void Unload();

    // The dialog frame's colour: the window, its buttons, rich-text boxes,
    // text boxes and labels take the client's dialog colour.
    void ApplyDialogColors();

    // A button of the dialog frame (1815 x 495 twips at left, top in twips),
    // "MS Sans Serif" 9.75 bold.
    static CustomButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top);

signals:
    void Unloaded();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Called when the dialog loads again after an unload.
    virtual void OnLoad() {}

private:
    bool m_Loaded = true;
};
