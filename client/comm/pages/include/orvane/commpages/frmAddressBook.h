#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/PageForms.h"

class QMenu;
class QTableWidget;
class frmMDIMain;
class frmViewMessage;

// The address-book page: the users of the public address book (page 3) or of
// one department (page 5) in a list with their online status, first and last
// name, business phone and e-mail. The current row's user shows in the detail
// pane; the list's pop-up calls the user, sends a message or an e-mail. A row
// leads back to its user only through its hidden Index cell, the user's
// position in the collection of the current page when the list was filled.
class frmAddressBook : public QWidget, public AddressBookPage {
    Q_OBJECT
public:
    // The columns, from 1.
    enum Column { colType = 1, colFirstName, colLastName, colBusinessPhone, colEmail, colUserID, colIndex };

    // `pane` is the detail pane that shows the user cards (none: no cards).
    explicit frmAddressBook(frmViewMessage* pane, QWidget* parent = nullptr);
    ~frmAddressBook() override;

    QWidget* Form() override { return this; }
    // The public address book of the root object.
    void FillForPublicAddressBook(const engine::EngineRef<corvexapi::ICorvex>& corvex) override;
    void FillForPublicAddressBook(const engine::EngineRef<corvexapi::IPublicAddressBook>& vAddressBook);
    // Keeps the department (also none) for the later look-ups of page 5.
    void FillForDepartment(const engine::EngineRef<corvexapi::IDepartment>& vDepartment) override;
    void UpdateOnlineStatus(bool vSingleUser, const QString& vUserID) override;

    // The user of the current row, or of row vRow (from 1); none when the row
    // or its user is gone.
    engine::EngineRef<corvexapi::IUserData> GetSelectedUser();
    engine::EngineRef<corvexapi::IUserData> GetUser(qint32 vRow);
    // Opens the call dialog for the current row's user.
    void CallUser();

    QTableWidget* ctrlView;
    // The list's pop-up ("MainAddressBookMenu"): Call, Send Message, a
    // separator and Send e-mail; each item's data is its key.
    QMenu* m_PopupMenu;
    bool m_LostFocus = true;
    qint32 m_CurRow = 0;
    engine::EngineRef<corvexapi::IDepartment> m_Department;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct UserRow;

    template <class Collection>
    void Fill(const engine::EngineRef<Collection>& collection);
    // The users at the positions first..last of the collection; a position
    // the engine does not deliver gives an empty row, which holds the call's
    // error when the call failed or timed out.
    template <class Collection>
    static std::vector<UserRow> ReadUsers(const engine::EngineRef<Collection>& collection, int first, int last);
    void WriteRows(const std::vector<UserRow>& rows);
    void RowChanged(int row);
    void ShowMenu(const QPoint& at);
    void MenuClick(const QString& key);
    void SendUserMessage();
    // Opens a dialog of the main window for the current row's user.
    void OpenForSelectedUser(void (frmMDIMain::*open)(const QString&, const QString&));
    void SendUserEMail();
    // The collection of the current page's position `index`.
    engine::EngineRef<corvexapi::IUserData> UserAt(qint32 index);

    QPointer<frmViewMessage> m_ViewMessage;
};
