#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/PageForms.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class MDISplit;
class clsControlSize;
class frmCurrentUser;
class frmDefault;
class frmMessageBox;
class frmPropertyBar;
class frmStatus;
class frmSysTray;
class PowerWatcher;

// The client's main window, built once per sign-in: the toolbar across the
// top, the folder tree in a pane on the left with a draggable edge, and the
// document area ("MDIClient") that stacks the property bar, the current page
// form and, for some pages, a detail form under it. Choosing a node of the
// tree shows its page.
//
// The close box only hides the window; it is unloaded for good only once
// m_Terminate is set (the sign-out). Until then the window lives on.
class frmMDIMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMDIMain(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent = nullptr);
    ~frmMDIMain() override;

    // Creates the child forms and then loads the window.
    void CreateAllForms();
    // Rebuilds the whole folder tree.
    void RefreshBrowser();
    // Rebuilds the department nodes under "Public Address Book".
    void RefreshDepartments();
    // Widths of the property bar (never below 6500 twips) and the page forms.
    void RefreshPanels();
    // The vertical split between the page form and its detail form; called
    // with true by a detail form that stored its new height.
    void ArangeControls(bool vIsFromBottomFrm);
    // Shows a page; vID is the department's position for page 5, else 0.
    void ShowAppropriateForm(qint32 sotSystemObjType, qint32 vID);
    // Selects the first node of the page and handles it as a click on it;
    // nothing when the page is the current one.
    void ActivateObject(qint32 vSystemObject);
    void LayoutAll();
    void ShowPageForms();
    // Applies CommandState to the toolbar and the menus.
    void RefreshToolbarAndMenu();
    // A click on a node of the folder tree.
    void NodeClick(QTreeWidgetItem* node);
    // The dialogs of a call and a message to a user, through the dialog stack,
    // and the transfer-target window, modal over this window (frmMDIMainCalls.cpp).
    void CallUser(const QString& vUserID, const QString& vName);
    void SendMessageToUser(const QString& vUserID, const QString& vName);
    void ShowTransferRoster();
    // Closes the window for good when m_Terminate is set; otherwise only hides
    // it. Answers whether it unloaded.
    bool Unload();

    // Item data of the tree's nodes: the node's key and its tag.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kTagRole = Qt::UserRole + 1;
    // A number as the tree's keys and tags write it: a blank in place of the
    // sign of a number that is not negative.
    static QString NumberText(qint64 value);
    // The leading number of a text, after blanks; 0 when there is none.
    static qint64 NumberOf(const QString& text);

    // The page and detail forms; none for a form the program did not provide.
    frmStatus* m_StatusFrm = nullptr;
    frmCurrentUser* m_CurrentUserFrm = nullptr;
    LowerPane* m_ViewMessageFrm = nullptr;
    AddressBookPage* m_AddressBookFrm = nullptr;
    InboxPage* m_InboxFrm = nullptr;
    LowerPane* m_ConferenceDetailsFrm = nullptr;
    ConferencingDevicePane* m_ActiveConferencesFrm = nullptr;
    frmPropertyBar* m_PropertyBarFrm = nullptr;
    frmDefault* m_DefaultFrm = nullptr;
    // The forms under the property bar now.
    QWidget* m_TopFrm = nullptr;
    LowerPane* m_BottomFrm = nullptr;
    MDISplit* m_Splitter = nullptr;
    std::unique_ptr<clsControlSize> m_ControlSize;
    bool m_Terminate = false;
    bool m_LockSize = false;
    bool m_LockToolbar = false;
    bool m_BackToNormal = false;
    int m_LogOutTimer = 0;

    // Made by the constructor; null until then, since Qt may deliver events
    // (a resize of a pane) to the window while it is still being built.
    QToolBar* ctrlMainToolbar = nullptr;
    QWidget* ctrlLeftPane = nullptr;
    QWidget* ctrlSplitter = nullptr;
    QLabel* ctrlTitleBar = nullptr;
    QTreeWidget* ctrlMainTree = nullptr;
    QWidget* ctrlMDIClient = nullptr;
    QTimer* ctrlRefreshTimer = nullptr;
    QTimer* ctrlTimer = nullptr;
    QTimer* ctrlKillFormTimer = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuLogOut = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuReceiveMessages = nullptr;
    QAction* mnuRefreshCompanyRoster = nullptr;
    QAction* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuContents = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* mnuStatusMenu = nullptr;
    QAction* mnuEditUser = nullptr;
    QAction* mnuAvailableForContactCenter = nullptr;
    QAction* mnuAvailableForCommunicationCenter = nullptr;
    QMenu* mnuGlobalAddressBookMenu = nullptr;
    QAction* mnuGlobalAddressBookRefresh = nullptr;
    QMenu* mnuInboxMenu = nullptr;
    QAction* mnuInboxReceiveMessages = nullptr;
    QMenu* mnuInboxFormMenu = nullptr;
    QAction* mnuInboxCall = nullptr;
    QAction* mnuInboxSendMessage = nullptr;
    QAction* mnuInboxDelete = nullptr;

    // The toolbar button of a key ("Exit", "LogOut", "Line1", ...).
    QAction* Button(const QString& key) const;

    // Commands. The member of the communication centre refreshes the public
    // address book, the member of the contact centre the groups.
    void RefreshCompanyRoster();
    // A toolbar button's command (nothing while m_LockToolbar is set).
    void ToolbarButtonClick(const QString& key);
    void mnuLogOut_Click();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuOptions_Click();
    // The inbox list's pop-up: a call or a message to the sender of the
    // current item, and the deletion of the selected items after asking
    // (also the inbox list's Delete key).
    void mnuInboxCall_Click();
    void mnuInboxSendMessage_Click();
    void mnuInboxDelete_Click();
    void mnuReceiveMessages_Click();
    void mnuAvailableForCommunicationCenter_Click();
    void mnuAvailableForContactCenter_Click();
    // The right button on the folder tree at a point of its viewport: the
    // node's pop-up menu.
    void TreeRightClick(const QPoint& position);
    // The system is about to sleep or shut down: hangs up a conference, then
    // signs out and exits.
    void ShutDown();
    // Ends the signed-in state: the engine's sign-out, then the bounded wait
    // for it (ctrlKillFormTimer); g_ExitApplication says what follows. Runs
    // once per window.
    void SignOut(bool vExitApplication);
    // One tick of the sign-out wait.
    void KillFormTimerTick();
    // One pass of the refresh check.
    void RefreshTimerTick();
    // The tray menu's choice.
    void SysTrayMenuClick(int vIndex, const QString& vKey, bool vChecked, qint64 vItemData);

    // The time now as an automation date (days since 30 December 1899, local
    // time); tests set their own clock before the window loads.
    std::function<double()> m_Now;
    frmSysTray* m_SysTrayFrm = nullptr;
    // The line of an accepted call whose conference did not start in time:
    // Hang Up ends it (none: 0).
    int m_UnstartedLine = 0;
    void OfferHangUpOfUnstartedCall(int vLine);
    PowerWatcher* m_PowerWatcher = nullptr;

signals:
    // A toolbar button was clicked (not while m_LockToolbar is set).
    void ToolbarClick(const QString& key);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommands();
    void LoadCommands();
    void UnloadCommands();
    // A plain Yes/No box over the main window; false for No, and also when
    // the window went or began its sign-out while the box was open.
    bool AskYesNo(const QString& vTitle, const QString& vMessage);
    // A box on the dialog stack.
    void ShowStackedInfo(const QString& vMessage);
    void ShowFromTray();
    // The conference window's sharing line, rewritten when it has one.
    void DisplaySharingStatus();
    void BuildToolbar();
    void BuildMenus();
    void BuildLeftPane();
    void Load();
    void DocumentResized();
    void LeftPaneResized();
    // Neither minimised (nor on its way there), maximised nor full screen.
    bool IsNormal() const;
    // PlaceOnScreen once the window's state changes that arrived with this
    // one have all been taken in.
    void PlaceLater();
    // A window brought back normal, once the window manager has placed it:
    // its top to 2000 twips on its first return to normal, and its frame
    // whole inside the screen's work area.
    void PlaceOnScreen();
    void FocusTimerTick();
    void BringDialogForward();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int image,
                             const QString& tag);
    QTreeWidgetItem* NodeByKey(const QString& key) const;
    // The page forms or, where the program gave none, the empty pane.
    QWidget* InboxForm() const;
    QWidget* AddressBookForm() const;
    QWidget* DevicePaneForm() const;
    void HidePageForms();
    void SetDetailForm(LowerPane* form, const QString& heading);

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;
    // What the makers returned; deleted before the window's own children.
    std::unique_ptr<LowerPane> m_OwnedViewMessage;
    std::unique_ptr<AddressBookPage> m_OwnedAddressBook;
    std::unique_ptr<InboxPage> m_OwnedInbox;
    std::unique_ptr<LowerPane> m_OwnedConferenceDetails;
    std::unique_ptr<ConferencingDevicePane> m_OwnedDevicePane;
    QActionGroup* m_LineGroup = nullptr;
    bool m_Unloaded = false;
    // True while the tree handles a key press.
    bool m_KeyboardMove = false;
    bool m_PlacePending = false;
    // Set when the window came back normal, until PlaceOnScreen has placed it.
    bool m_PlaceDue = false;
    // The plain box open now, closed when the window goes.
    QPointer<frmMessageBox> m_PlainBox;
};
