#pragma once

#include <QString>
#include <QWidget>

#include "orvane/engine/EngineConnection.h"

class RichTextBox;

// The Current User page: the address card of a user in a rich-text box that
// fills the page.
class frmCurrentUser : public QWidget {
    Q_OBJECT
public:
    explicit frmCurrentUser(QWidget* parent = nullptr);

    // Builds the card of `vUser` and shows it; no user shows a card without
    // a name or values.
    void ShowUser(const engine::EngineRef<corvexapi::IUserData>& vUser);
    QString PageRTF() const { return m_PageRTF; }

    RichTextBox* ctrlTextBox;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_PageRTF;
};
