#pragma once

#include <QString>
#include <QWidget>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/LowerPane.h"
#include "orvane/shell/clsControlSize.h"

class QLabel;
class RichTextBox;

namespace commpages {
struct InboxItem;
}

// The detail pane under the inbox and address-book pages: a title strip that
// the user drags to move the split between the page and the pane, and a
// rich-text box with the card of a user or of an inbox item. The main window
// titles it (its window title is the strip's caption), sets how high it may
// be dragged and empties it at every page switch. The dragged height is kept
// per page in the main window's page-split table.
class frmViewMessage : public QWidget, public LowerPane {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 20;
    static constexpr int kLeastHeight = 100;
    static constexpr int kFirstMaxHeight = 400;

    explicit frmViewMessage(QWidget* parent = nullptr);
    ~frmViewMessage() override;

    QWidget* Form() override { return this; }
    // MaxHeight: the largest height in pixels the pane may take.
    void SetMaxHeight(int pixels) override;
    void Clear() override;

    // The card of a user (no user: a card without a name or values).
    void ShowUser(const engine::EngineRef<corvexapi::IUserData>& vUser);
    // The card of a message, missed call or call record; an item of another
    // type, or no item, empties the pane.
    void ShowInboxMessage(const engine::EngineRef<corvexapi::IInboxMessage>& vMessage);

    const clsControlSize& SizeLimits() const { return m_ControlSize; }

    QLabel* ctrlImage;
    QLabel* ctrlTitleLabel;
    RichTextBox* ctrlTextBox;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pane takes `pixels` of height with its bottom edge where it is;
    // through the main window's layout when there is one.
    void DragTo(int pixels);

    clsControlSize m_ControlSize;
    bool m_Dragging = false;
    int m_DragStartY = 0;
    int m_DragStartHeight = 0;
};
