#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/CallDialogs.h"

class CustomButton;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class clsControlSize;

// Picks the target of a call transfer during a communication-center
// conference: the tree holds "All Users" and the departments, the list the
// users of the node chosen. Transfer hands the active line's call to the user
// selected and closes; it stays disabled while no user is selected (the
// engine transfers to users only). Shown modally by its opener, outside the
// dialog stack; Cancel hides it.
class frmRoster : public QDialog, public TransferRoster {
    Q_OBJECT
public:
    // What is selected: nothing, a department (value: its 1-based position
    // among the departments) or a user (value: the 1-based position in the
    // list shown when it was picked).
    enum SelectionKind { kNone = 0, kDepartment = 1, kUser = 2 };

    explicit frmRoster(QWidget* parent = nullptr);
    ~frmRoster() override;

    void FillForTransfer() override;
    void ShowModal() override;

    int SelectedKind() const { return m_SelectedKind; }
    int SelectedValue() const { return m_SelectedValue; }

    // Item data of the tree's nodes and the list's items.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kTagRole = Qt::UserRole + 1;

    QLabel* ctrlTargetDisplay;
    QWidget* ctrlGroupsPanel;
    QTreeWidget* ctrlGroups;
    QWidget* ctrlSplitter;
    QTreeWidget* ctrlUsers;
    QLabel* ctrlPanel;
    CustomButton* ctrlTransferButton;
    CustomButton* ctrlCancelButton;

    // A node or an item clicked (what the tree and the list do on a click).
    void GroupClick(QTreeWidgetItem* node);
    void UserClick(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void FillAllUsers();
    void FillDepartment(int position);
    template <class Collection, class Member>
    void FillUsers(const Collection& collection, Member getUser);
    void LayOut();
    void PanelResized();
    void TransferClick();
    void Select(int kind, int value, const QString& target);

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;
    int m_SelectedKind = kNone;
    int m_SelectedValue = 0;
    QString m_SelectedUserID;
    std::unique_ptr<clsControlSize> m_WindowSize;
    std::unique_ptr<clsControlSize> m_PanelSize;
    bool m_Dragging = false;
};
