#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/PageForms.h"

class QTableWidget;
class frmViewMessage;

// The inbox page: one list of the user's inbox items for three pages of the
// folder tree, Inbox (1, every item), Missed Calls (6) and Call History (7),
// which differ only in the rows shown. The current row's item shows its card
// in the detail pane and is marked read; Shift or Ctrl extends the selection
// without cards; the Delete key and the main window's pop-up act on the
// selected rows. A row leads back to its item through its hidden Index cell,
// the item's position in the engine's inbox when the rows were built.
class frmInbox : public QWidget, public InboxPage {
    Q_OBJECT
public:
    enum Column { colType = 1, colFrom, colSubject, colReceived, colMessageID, colUserID, colIndex };

    explicit frmInbox(frmViewMessage* pane, QWidget* parent = nullptr);
    ~frmInbox() override;

    QWidget* Form() override { return this; }
    // The root object's inbox.
    void FillForInbox(const engine::EngineRef<corvexapi::ICorvex>& corvex) override;
    // Brings the rows up to date with the inbox and shows those of the
    // current page. The rows are built again when the number of items or any
    // item at a row's position changed; else only their visibility changes.
    void FillForInbox(const engine::EngineRef<corvexapi::IInbox>& vInbox);
    void DeleteItems() override;
    bool GetSelectedUser(QString& vUserID, QString& vName) override;

    // Whether an item of `itemType` shows on `page` (1, 6 or 7).
    static bool ShownOnPage(qint32 itemType, qint32 page);

    QTableWidget* ctrlView;
    bool m_LostFocus = true;
    qint32 m_CurRow = 0;
    bool m_IsShiftDown = false;
    // The sort criterion: none (-1) until the first fill sets Received,
    // newest first; a click on a header changes it.
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::DescendingOrder;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item;

    void BuildInboxRows(const std::vector<Item>& items);
    void ApplyVisibility();
    void Sort();
    void RowChanged(int row);
    engine::EngineRef<corvexapi::IInbox> RootInbox() const;

    QPointer<frmViewMessage> m_ViewMessage;
};
