#pragma once

#include <QString>
#include <QWidget>

#include "orvane/engine/EngineConnection.h"

class RichTextBox;

// The Status page: who is signed in, where, and the user's standing in the
// contact center and the communication center, as one generated document in
// a rich-text box that fills the page.
class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent = nullptr);

    // Reads the engine afresh, builds the status document and shows it.
    void RefreshContent();
    // The last status document.
    QString PageRTF() const { return m_PageRTF; }

    RichTextBox* ctrlTextBox;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitTextBox();

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;
    QString m_PageRTF;
};
