/*
 * Builds and runs the main window: toolbar, menus, a folder tree at the left and a document area
 * with a property bar, a page form and, for some pages, a detail form below it. The constructor
 * makes the frame; CreateAllForms must then make the page forms, and ends in Load. A chosen node
 * goes through NodeClick to ShowAppropriateForm, which swaps m_TopFrm and m_BottomFrm, sets
 * g_CurrentPage and has ArangeControls share out the height. Screen placement is marked due in
 * m_PlaceDue and done later by PlaceOnScreen. Closing hides or minimises the window until
 * m_Terminate is set; then Unload takes the forms down.
 */
#include "orvane/shell/frmMDIMain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <optional>

#include "zarno/ui/OleColor.h"
#include "orvane/shell/ImageLists.h"
#include "orvane/shell/MDISplit.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/PageLayout.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/WindowManager.h"
#include "orvane/shell/clsControlSize.h"
#include "orvane/shell/frmCurrentUser.h"
#include "orvane/shell/frmDefault.h"
#include "orvane/shell/frmPropertyBar.h"
#include "orvane/shell/frmStatus.h"
#include "orvane/shell/frmSysTray.h"

using namespace MainModule;
using orvane::Px;

namespace {

// Used twice, and both uses must agree: RefreshPanels gives the property bar this height and
// ArangeControls starts the page form at it.
constexpr int kBarHeightTwips = 600;
// In a document area narrower than this the property bar keeps this width and is cut off at the
// right edge instead of shrinking.
constexpr int kLeastBarWidthTwips = 6500;
// The department's ID follows in the form NumberText gives, so ID 12 has the key "Department. 12",
// with a blank after the dot.
constexpr char kDepartmentKey[] = "Department.";
// Both the key and the visible text of the node. RefreshDepartments finds the parent of the
// department nodes by it, so the table below and that lookup share one constant.
constexpr char kPublicAddressBookKey[] = "Public Address Book";

// GroupCheck buttons join m_LineGroup, where checking one clears the other; a Check button toggles
// by itself. Both kinds take their checked state from CommandState.
enum class ButtonKind { Normal, Separator, GroupCheck, Check };

struct ToolbarButton {
    // Names the action, is stored as its data and is what ToolbarClick sends out. Button finds the
    // action by it, so it must be unique among the buttons that are not separators.
    const char* key;
    const char* caption;
    const char* tooltip;
    ButtonKind kind;
    int entry;  // CommandState entry; 0 for a separator
};

// BuildToolbar creates the buttons in this order and RefreshToolbarAndMenu walks the same table to
// update them, so a new row needs no other change in those two.
constexpr ToolbarButton kToolbarButtons[] = {
    {"Exit", " Exit ", "Exit Orvane", ButtonKind::Normal, cmdExit},
    {"LogOut", "Log Out", "Log Out", ButtonKind::Normal, cmdLogOut},
    {"", "", "", ButtonKind::Separator, 0},
    {"Receive", "Receive", "Receive messages", ButtonKind::Normal, cmdReceive},
    {"Refresh", "Refresh", "Refresh company roster", ButtonKind::Normal, cmdRefresh},
    {"", "", "", ButtonKind::Separator, 0},
    {"Line1", "Line 1", "Switch to Line 1", ButtonKind::GroupCheck, cmdLine1},
    {"Line2", "Line 2", "Switch to Line 2", ButtonKind::GroupCheck, cmdLine2},
    {"Voice", "Voice", "Pause/Activate voice", ButtonKind::Check, cmdVoice},
    {"Video", "Video", "Pause/Activate video", ButtonKind::Check, cmdVideo},
    {"", "", "", ButtonKind::Separator, 0},
    {"HangUp", "Hang Up", "Hang up", ButtonKind::Normal, cmdHangUp},
    {"Transfer", "Transfer", "Transfer call", ButtonKind::Normal, cmdTransfer},
    {"HoldOn", "HoldOn", "Put call on hold", ButtonKind::Normal, cmdHoldOn},
    {"Return", "Return", "Return to call", ButtonKind::Normal, cmdReturn},
};

// The fixed nodes of the folder tree, in order: key and text, parent key,
// page id.
struct FixedNode {
    const char* key;
    // Null for a top-level node. A parent must stand before its children in the table, since
    // RefreshBrowser looks it up in the tree it is still filling.
    const char* parent;
    SystemObjType page;
};

constexpr FixedNode kFixedNodes[] = {
    {"Status", nullptr, sotStatus},
    {"Current User", "Status", sotCurrentUser},
    {"Active Conferences", "Status", sotActiveConferences},
    {"Inbox", nullptr, sotInbox},
    {"Missed Calls", "Inbox", sotMissedCalls},
    {"Call History", "Inbox", sotCallHistory},
    {kPublicAddressBookKey, nullptr, sotPublicAddressBook},
};

constexpr int kDepartmentImage = 8;

// Gives an empty icon when there is no enabled picture, so that the button shows its caption
// alone. The disabled picture is asked for only when the enabled one exists.
QIcon ToolbarIcon(int image)
{
    QIcon icon;
    const QPixmap enabled = orvane::ToolbarImage(image, true);
    if (!enabled.isNull()) {
        icon.addPixmap(enabled, QIcon::Normal);
        icon.addPixmap(orvane::ToolbarImage(image, false), QIcon::Disabled);
    }
    return icon;
}

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

QMenu* Menu(QWidget* parent, const char* name, const QString& caption)
{
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// These three pages share one form. ShowAppropriateForm uses this to tell a move within the group,
// which only refills the form, from a move into it, which swaps the forms.
bool IsInboxPage(qint32 page)
{
    return page == sotInbox || page == sotMissedCalls || page == sotCallHistory;
}

// The address book and the single departments share one form in the same way as the inbox pages
// do.
bool IsAddressBookPage(qint32 page)
{
    return page == sotPublicAddressBook || page == sotDepartment;
}

}  // namespace

// No page form exists yet after this; the document area stays empty until CreateAllForms is
// called.
frmMDIMain::frmMDIMain(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent)
    : QMainWindow(parent), m_Corvex(std::move(corvex))
{
    setObjectName(QStringLiteral("frmMDIMain"));
    setWindowTitle(QStringLiteral("Orvane - Telvorant"));
    resize(Px(10380), Px(7860));

    ctrlRefreshTimer = new QTimer(this);
    ctrlRefreshTimer->setObjectName(QStringLiteral("ctrlRefreshTimer"));
    ctrlTimer = new QTimer(this);
    ctrlTimer->setObjectName(QStringLiteral("ctrlTimer"));
    ctrlTimer->setSingleShot(true);
    // The tag says what the next tick of this one-shot timer is for: "0" nothing, "1" unlock the
    // toolbar, "2" bring the stacked dialog to the front. FocusTimerTick reads it and sets it back
    // to "0".
    ctrlTimer->setProperty("Tag", QStringLiteral("0"));
    connect(ctrlTimer, &QTimer::timeout, this, &frmMDIMain::FocusTimerTick);
    // The window manager can draw the frame of a window brought back normal
    // (its borders) after it has said that the window is normal, and after
    // the placement: the window is placed again by the new frame. A placement
    // due waits for its report of where it put the window; a window the user
    // moved stays where it is.
    WindowManager::Watch(*this, [this](WindowManager::Told told) {
        if (told == WindowManager::Told::Frame && isVisible() && IsNormal()) {
            m_PlaceDue = true;
        }
        if (m_PlaceDue) {
            PlaceLater();
        }
    });
    ctrlKillFormTimer = new QTimer(this);
    ctrlKillFormTimer->setObjectName(QStringLiteral("ctrlKillFormTimer"));

    BuildToolbar();
    BuildMenus();
    BuildLeftPane();
    BuildCommands();
}

frmMDIMain::~frmMDIMain()
{
    // The forms that the makers gave go before the document area they sit in.
    m_OwnedDevicePane.reset();
    m_OwnedConferenceDetails.reset();
    m_OwnedInbox.reset();
    m_OwnedAddressBook.reset();
    m_OwnedViewMessage.reset();
    if (m_Splitter != nullptr) {
        m_Splitter->Detach();
    }
}

// Puts a blank where the minus sign would be: 5 gives " 5" and -5 gives "-5". Department keys and
// tags are built with it, and NodeClick counts on that blank when it cuts a tag apart.
QString frmMDIMain::NumberText(qint64 value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

// Reads the number at the start of a text and ignores what follows it: " 12.3" gives 12, "-7x"
// gives -7. Empty text, or text that does not start with a number, gives 0, so a caller cannot
// tell that from a real 0.
qint64 frmMDIMain::NumberOf(const QString& text)
{
    int at = 0;
    while (at < text.size() && (text[at] == QLatin1Char(' ') || text[at] == QLatin1Char('\t'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    qint64 value = 0;
    // No further digit is taken once the value has reached 2^40. One more digit on a value below
    // that stays under 1.1e13, so a long run of digits cannot overflow the 64-bit value.
    for (; at < text.size() && text[at].isDigit() && value < (Q_INT64_C(1) << 40); ++at) {
        value = value * 10 + text[at].digitValue();
    }
    return negative ? -value : value;
}

// Makes one action per table row. The icon is taken from CommandState here and not renewed later;
// RefreshToolbarAndMenu changes just visibility, enabling and the check mark.
void frmMDIMain::BuildToolbar()
{
    ctrlMainToolbar = new QToolBar(this);
    ctrlMainToolbar->setObjectName(QStringLiteral("ctrlMainToolbar"));
    ctrlMainToolbar->setMovable(false);
    ctrlMainToolbar->setFloatable(false);
    ctrlMainToolbar->setIconSize(QSize(orvane::kToolbarImageSize, orvane::kToolbarImageSize));
    ctrlMainToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ctrlMainToolbar->setMinimumHeight(Px(680));
    // Disabling this action keeps the user from hiding the toolbar through the main window's
    // context menu.
    ctrlMainToolbar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ctrlMainToolbar);
    m_LineGroup = new QActionGroup(this);
    // Optional exclusion lets both line buttons be unchecked at once, which plain exclusive groups
    // do not let the user do.
    m_LineGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ToolbarButton& button : kToolbarButtons) {
        if (button.kind == ButtonKind::Separator) {
            ctrlMainToolbar->addSeparator();
            continue;
        }
        QAction* action = ctrlMainToolbar->addAction(ToolbarIcon(CommandState[button.entry].Image),
                                                     QString::fromLatin1(button.caption));
        action->setObjectName(QLatin1String(button.key));
        action->setData(QLatin1String(button.key));
        action->setToolTip(QString::fromLatin1(button.tooltip));
        action->setCheckable(button.kind != ButtonKind::Normal);
        if (button.kind == ButtonKind::GroupCheck) {
            m_LineGroup->addAction(action);
        }
        const QString key = QLatin1String(button.key);
        // Qt emits triggered for a click but not for setChecked, so RefreshToolbarAndMenu can set
        // check marks without sending commands. While m_LockToolbar is set a click is not passed
        // on.
        connect(action, &QAction::triggered, this, [this, key] {
            if (!m_LockToolbar) {
                emit ToolbarClick(key);
            }
        });
    }
}

// Looks the action up by the key in its data. Separators are passed over, and an unknown key gives
// null.
QAction* frmMDIMain::Button(const QString& key) const
{
    for (QAction* action : ctrlMainToolbar->actions()) {
        if (!action->isSeparator() && action->data().toString() == key) {
            return action;
        }
    }
    return nullptr;
}

void frmMDIMain::BuildMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuLogOut = MenuItem(mnuFile, "mnuLogOut", QStringLiteral("Log Out"));
    mnuFile->addSeparator();
    mnuExit = MenuItem(mnuFile, "mnuExit", QStringLiteral("Exit"));

    mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuReceiveMessages = MenuItem(mnuEdit, "mnuReceiveMessages", QStringLiteral("Receive Messages"));
    mnuRefreshCompanyRoster = MenuItem(mnuEdit, "mnuRefreshCompanyRoster", QStringLiteral("Refresh Company Roster"));
    mnuEdit->addSeparator();
    mnuOptions = MenuItem(mnuEdit, "mnuOptions", QStringLiteral("Options"));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuContents = MenuItem(mnuHelp, "mnuContents", QStringLiteral("Contents..."));
    mnuHelp->addSeparator();
    mnuAbout = MenuItem(mnuHelp, "mnuAbout", QStringLiteral("&About Orvane..."));

    // The pop-ups are not in the menu bar: the folder tree and the inbox
    // list open them.
    mnuStatusMenu = Menu(this, "mnuStatusMenu", QStringLiteral("Status Menu"));
    mnuEditUser = MenuItem(mnuStatusMenu, "mnuEditUser", QStringLiteral("Edit User"));
    mnuStatusMenu->addSeparator();
    mnuAvailableForContactCenter =
        MenuItem(mnuStatusMenu, "mnuAvailableForContactCenter", QStringLiteral("Available For Contact Center"));
    mnuAvailableForContactCenter->setCheckable(true);
    mnuAvailableForCommunicationCenter = MenuItem(mnuStatusMenu, "mnuAvailableForCommunicationCenter",
                                                  QStringLiteral("Available For Communication Center"));
    mnuAvailableForCommunicationCenter->setCheckable(true);

    mnuGlobalAddressBookMenu = Menu(this, "mnuGlobalAddressBookMenu", QStringLiteral("Global Address Book Menu"));
    mnuGlobalAddressBookRefresh = MenuItem(mnuGlobalAddressBookMenu, "mnuGlobalAddressBookRefresh", QStringLiteral("Refresh"));

    mnuInboxMenu = Menu(this, "mnuInboxMenu", QStringLiteral("Inbox Menu"));
    mnuInboxReceiveMessages = MenuItem(mnuInboxMenu, "mnuInboxReceiveMessages", QStringLiteral("Receive Messages"));

    mnuInboxFormMenu = Menu(this, "mnuInboxFormMenu", QStringLiteral("Inbox Form Menu"));
    mnuInboxCall = MenuItem(mnuInboxFormMenu, "mnuInboxCall", QStringLiteral("Call"));
    mnuInboxSendMessage = MenuItem(mnuInboxFormMenu, "mnuInboxSendMessage", QStringLiteral("Send Message"));
    mnuInboxFormMenu->addSeparator();
    mnuInboxDelete = MenuItem(mnuInboxFormMenu, "mnuInboxDelete", QStringLiteral("Delete"));
}

// Lays out the window's inside as a row: the folder pane at a fixed width and the document area,
// which takes the rest. Title, tree and splitter strip have no layout of their own;
// LeftPaneResized places them by hand.
void frmMDIMain::BuildLeftPane()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ctrlCentral"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    ctrlLeftPane = new QWidget(central);
    ctrlLeftPane->setObjectName(QStringLiteral("ctrlLeftPane"));
    ctrlLeftPane->setProperty("Align", MDISplit::AlignLeft);
    ctrlLeftPane->setFixedWidth(Px(3705));
    ctrlLeftPane->setAutoFillBackground(true);
    QPalette white = ctrlLeftPane->palette();
    white.setColor(QPalette::Window, Qt::white);
    ctrlLeftPane->setPalette(white);
    // Resizes of the pane reach LeftPaneResized through this filter, and its paint events reach
    // BringDialogForward.
    ctrlLeftPane->installEventFilter(this);

    ctrlSplitter = new QWidget(ctrlLeftPane);
    ctrlSplitter->setObjectName(QStringLiteral("ctrlSplitter"));
    ctrlSplitter->setEnabled(false);
    // The pane itself handles the drag along its edge.
    ctrlSplitter->setAttribute(Qt::WA_TransparentForMouseEvents);
    ctrlSplitter->setAutoFillBackground(true);
    QPalette edge = ctrlSplitter->palette();
    edge.setColor(QPalette::Window, QColor(192, 192, 192));
    ctrlSplitter->setPalette(edge);
    ctrlSplitter->resize(Px(75), ctrlLeftPane->height());

    ctrlTitleBar = new QLabel(QStringLiteral("Folders"), ctrlLeftPane);
    ctrlTitleBar->setObjectName(QStringLiteral("ctrlTitleBar"));
    QFont bold = ctrlTitleBar->font();
    bold.setBold(true);
    ctrlTitleBar->setFont(bold);
    ctrlTitleBar->setAutoFillBackground(true);
    ctrlTitleBar->setContentsMargins(Px(90), 0, 0, 0);
    QPalette title = ctrlTitleBar->palette();
    title.setColor(QPalette::Window, OleColorToQColor(g_ColorSelection, title));
    title.setColor(QPalette::WindowText, Qt::white);
    ctrlTitleBar->setPalette(title);
    ctrlTitleBar->setGeometry(0, 0, ctrlLeftPane->width(), Px(375));

    ctrlMainTree = new QTreeWidget(ctrlLeftPane);
    ctrlMainTree->setObjectName(QStringLiteral("ctrlMainTree"));
    ctrlMainTree->setHeaderHidden(true);
    ctrlMainTree->setColumnCount(1);
    ctrlMainTree->setFrameShape(QFrame::NoFrame);
    ctrlMainTree->setIconSize(QSize(16, 16));
    connect(ctrlMainTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { NodeClick(node); });
    // Moving through the tree with the keyboard chooses the node as a click
    // does. The tree also makes a node current when it gets the focus, and a
    // mouse press does before its click arrives: neither chooses a page.
    ctrlMainTree->installEventFilter(this);
    // The signal's first argument is the node that became current; it is null when the tree is
    // left without one. m_KeyboardMove is true just while a key press in the tree is being
    // handled, so other changes of the current node pass without effect.
    connect(ctrlMainTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node != nullptr && m_KeyboardMove) {
            NodeClick(node);
        }
    });

    // Parent of the property bar and the page forms. It has no layout: ArangeControls,
    // ShowPageForms and RefreshPanels set the geometry of its children.
    ctrlMDIClient = new QWidget(central);
    ctrlMDIClient->setObjectName(QStringLiteral("MDIClient"));
    ctrlMDIClient->setAutoFillBackground(true);
    QPalette document = ctrlMDIClient->palette();
    document.setColor(QPalette::Window, QColor(128, 128, 128));
    ctrlMDIClient->setPalette(document);
    ctrlMDIClient->installEventFilter(this);

    row->addWidget(ctrlLeftPane);
    // The stretch of 1 gives this side all width that the fixed pane does not use, so a drag of
    // the pane's edge resizes the document area as well.
    row->addWidget(ctrlMDIClient, 1);
    setCentralWidget(central);
}

// Makes the forms as hidden children of the document area, except the property bar, which stays
// above whichever page is shown. A form whose maker is not registered is left out, and InboxForm,
// AddressBookForm and DevicePaneForm then give m_DefaultFrm in its place. Load comes last because
// it makes m_DefaultFrm the first top form.
void frmMDIMain::CreateAllForms()
{
    PageFormMakers& makers = RegisteredPageForms();
    m_PropertyBarFrm = new frmPropertyBar(ctrlMDIClient);
    m_DefaultFrm = new frmDefault(ctrlMDIClient);
    m_DefaultFrm->hide();
    m_StatusFrm = new frmStatus(m_Corvex, ctrlMDIClient);
    m_StatusFrm->hide();
    m_CurrentUserFrm = new frmCurrentUser(ctrlMDIClient);
    m_CurrentUserFrm->hide();
    if (makers.ViewMessage) {
        // The owning pointer keeps the form alive; m_ViewMessageFrm is a plain pointer to the same
        // object for daily use. Both must be dropped together, as Unload does. The other made
        // forms follow the same pattern.
        m_OwnedViewMessage = makers.ViewMessage(ctrlMDIClient);
        m_ViewMessageFrm = m_OwnedViewMessage.get();
    }
    if (makers.AddressBook) {
        m_OwnedAddressBook = makers.AddressBook(ctrlMDIClient);
        m_AddressBookFrm = m_OwnedAddressBook.get();
    }
    if (makers.Inbox) {
        m_OwnedInbox = makers.Inbox(ctrlMDIClient);
        m_InboxFrm = m_OwnedInbox.get();
    }
    if (makers.ConferenceDetails) {
        m_OwnedConferenceDetails = makers.ConferenceDetails(ctrlMDIClient);
        m_ConferenceDetailsFrm = m_OwnedConferenceDetails.get();
    }
    for (LowerPane* detail : {m_ViewMessageFrm, m_ConferenceDetailsFrm}) {
        if (detail != nullptr && detail->Form() != nullptr) {
            detail->Form()->hide();
        }
    }
    for (QWidget* page : {m_AddressBookFrm ? m_AddressBookFrm->Form() : nullptr, m_InboxFrm ? m_InboxFrm->Form() : nullptr}) {
        if (page != nullptr) {
            page->hide();
        }
    }

    const auto options = m_Corvex.Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
    const int device = options.Property<int>("ConferencingDevice");
    // Devices other than 1 and 2 get no pane. The Active Conferences page then shows the default
    // form, and ShowAppropriateForm gives it no detail form either.
    if ((device == 1 || device == 2) && makers.DevicePane) {
        m_OwnedDevicePane = makers.DevicePane(device, ctrlMDIClient);
        m_ActiveConferencesFrm = m_OwnedDevicePane.get();
    }
    // The default form is left alone here: it only stands in for a pane that was not made, and is
    // hidden already.
    if (QWidget* pane = DevicePaneForm(); pane != m_DefaultFrm) {
        pane->setAutoFillBackground(true);
        QPalette colours = pane->palette();
        colours.setColor(QPalette::Window, OleColorToQColor(g_ColorWindow, colours));
        pane->setPalette(colours);
        pane->hide();
    }
    if (m_ActiveConferencesFrm != nullptr && device == 1) {
        m_ActiveConferencesFrm->RefreshContent();
    }
    Load();
}

// Puts the window into its starting state once the forms exist: splitter attached, locks open,
// toolbar in step with CommandState, default form on top with no detail form.
void frmMDIMain::Load()
{
    m_Splitter = new MDISplit(this);
    m_Splitter->Attach(ctrlLeftPane);
    m_Splitter->SetMinSize(128);
    m_Splitter->SetMaxSize(300);
    m_LogOutTimer = 0;
    m_LockSize = false;
    m_LockToolbar = false;
    RefreshToolbarAndMenu();

    QPalette treeColours = ctrlMainTree->palette();
    treeColours.setColor(QPalette::Base, OleColorToQColor(g_ColorWindow, treeColours));
    ctrlMainTree->setPalette(treeColours);

    m_BottomFrm = nullptr;
    m_ControlSize = std::make_unique<clsControlSize>();
    m_ControlSize->Attach(this);
    // A window can be without a screen, in which case no upper limits are set.
    if (const QScreen* screen = this->screen()) {
        // The screen's size as the layouts measure it (twips).
        m_ControlSize->SetMaxWidth(orvane::PixelsToTwips(screen->size().width()));
        m_ControlSize->SetMaxHeight(orvane::PixelsToTwips(screen->size().height()));
    }
    m_ControlSize->SetMinWidth(640);
    m_ControlSize->SetMinHeight(480);

    m_TopFrm = m_DefaultFrm;
    m_Terminate = false;
    LoadCommands();
    // Arms the one-time move of the window's top that PlaceOnScreen makes at its first placement
    // in the normal state.
    m_BackToNormal = true;
}

// Copies CommandState to the toolbar and the menus. Call it after a change to CommandState, since
// the buttons do not follow the table by themselves.
void frmMDIMain::RefreshToolbarAndMenu()
{
    // Makes DocumentResized return at once if showing or hiding buttons resizes the document area
    // before all of them are updated.
    m_LockSize = true;
    for (const ToolbarButton& button : kToolbarButtons) {
        // Exit has no state to follow and stays as it was built, so the user can leave at any time
        // the window accepts input.
        if (button.kind == ButtonKind::Separator || button.entry == cmdExit) {
            continue;
        }
        // Not checked for null, since BuildToolbar made an action for each row of this same table
        // that is not a separator.
        QAction* action = Button(QLatin1String(button.key));
        const CommandFlags& flags = CommandState[button.entry];
        action->setVisible(flags.Visible);
        action->setEnabled(flags.Enabled);
        if (button.kind != ButtonKind::Normal) {
            action->setChecked(flags.Checked);
        }
    }
    mnuLogOut->setEnabled(CommandState[cmdLogOut].Enabled);
    mnuReceiveMessages->setVisible(CommandState[cmdReceive].Visible);
    mnuRefreshCompanyRoster->setVisible(CommandState[cmdRefresh].Visible);
    mnuOptions->setEnabled(CommandState[cmdOptions].Enabled);
    mnuOptions->setVisible(CommandState[cmdOptions].Visible);
    m_LockSize = false;
}

// Stores two texts in the node beside its caption: the key, by which NodeByKey finds it, and the
// tag, from which NodeClick reads the page to open. A null parent makes a top-level node. The tree
// owns the node from then on.
QTreeWidgetItem* frmMDIMain::AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int image,
                                     const QString& tag)
{
    auto* node = new QTreeWidgetItem(QStringList(text));
    node->setData(0, kKeyRole, key);
    node->setData(0, kTagRole, tag);
    node->setIcon(0, QIcon(orvane::PageImage(image, 16)));
    if (parent != nullptr) {
        parent->addChild(node);
    } else {
        ctrlMainTree->addTopLevelItem(node);
    }
    return node;
}

// Walks the whole tree and gives the first node with that key, or null. Keys have to be unique for
// the result to be definite.
QTreeWidgetItem* frmMDIMain::NodeByKey(const QString& key) const
{
    for (QTreeWidgetItemIterator it(ctrlMainTree); *it != nullptr; ++it) {
        if ((*it)->data(0, kKeyRole).toString() == key) {
            return *it;
        }
    }
    return nullptr;
}

// Rebuilds the tree from the fixed table and then adds the departments. The selection is lost, but
// g_CurrentPage and the page on show stay as they are.
void frmMDIMain::RefreshBrowser()
{
    // Keeps clear() and the new nodes from emitting currentItemChanged, so that a rebuild cannot
    // choose a page.
    const QSignalBlocker quiet(ctrlMainTree);
    ctrlMainTree->clear();
    for (const FixedNode& fixed : kFixedNodes) {
        const QString key = QLatin1String(fixed.key);
        QTreeWidgetItem* parent = fixed.parent != nullptr ? NodeByKey(QLatin1String(fixed.parent)) : nullptr;
        // The tag is the bare page number without a leading blank. ActivateObject compares with
        // exactly that form, so NumberText would not do here.
        QTreeWidgetItem* node = AddNode(parent, key, key, g_PageImages[fixed.page], QString::number(fixed.page));
        // Expansion takes effect only on a node that is already in a tree, so this has to follow
        // AddNode.
        node->setExpanded(true);
        if (parent != nullptr) {
            parent->setExpanded(true);
        }
    }
    RefreshDepartments();
}

// Replaces the department nodes under the public address book and leaves the fixed nodes alone.
// When the engine gives no departments object, the old nodes are still removed and none take their
// place.
void frmMDIMain::RefreshDepartments()
{
    // The engine is asked first and the tree changed in one go after its last
    // answer; a second refresh asked for meanwhile runs after this one.
    struct DepartmentNode {
        QString key;
        QString caption;
        int position;
    };
    QList<DepartmentNode> read;
    // Events can be handled while the engine is being asked, so the window may be gone or unloaded
    // when the answers are in. The check after the loop relies on this pointer and touches no
    // member before it has tested it.
    const QPointer<frmMDIMain> self(this);
    const auto departments = m_Corvex.Object<corvexapi::IDepartments>(&corvexapi::ICorvex::Departments);
    if (departments) {
        PageDocument::ForEachPosition(departments.Property<int>("Count"), [&](int position) {
            const auto department = departments.Object<corvexapi::IDepartment>(
                &corvexapi::IDepartments::GetDepartment, position);
            if (!department) {
                return false;
            }
            // Two numbers are kept per department: its ID goes into the node's key, its position
            // into the tag. ShowAppropriateForm fetches the department by position, so the tag is
            // right for the order that was read here.
            read.append({QLatin1String(kDepartmentKey) + NumberText(department.Property<int>("DepartmentID")),
                         department.Property<QString>("Caption"), position});
            return true;
        });
    }
    if (!self || m_Unloaded) {
        return;
    }

    const QSignalBlocker quiet(ctrlMainTree);
    // With D as the department page's number this is " D.", and the department at position 3 gets
    // the tag " D. 3". Tags of fixed nodes have no dot, so the search below cannot hit them.
    const QString departmentTag = NumberText(sotDepartment) + QLatin1Char('.');
    // The nodes are gathered first and deleted afterwards, so that the iterator never stands on a
    // node being deleted. A deleted item takes itself out of its parent.
    QList<QTreeWidgetItem*> gone;
    for (QTreeWidgetItemIterator it(ctrlMainTree); *it != nullptr; ++it) {
        if ((*it)->data(0, kTagRole).toString().contains(departmentTag)) {
            gone.append(*it);
        }
    }
    qDeleteAll(gone);

    QTreeWidgetItem* book = NodeByKey(QLatin1String(kPublicAddressBookKey));
    if (book == nullptr || !departments) {
        return;
    }
    for (const DepartmentNode& node : read) {
        AddNode(book, node.key, node.caption, kDepartmentImage, departmentTag + NumberText(node.position));
    }
    book->setExpanded(true);
}

// Splits the node's tag into page and id, sets the property bar's text and picture and shows the
// page. Needs the forms from CreateAllForms, since the property bar is used unchecked.
void frmMDIMain::NodeClick(QTreeWidgetItem* node)
{
    if (node == nullptr) {
        return;
    }
    const QString tag = node->data(0, kTagRole).toString();
    const int dot = tag.indexOf(QLatin1Char('.'));
    qint64 page = 0;
    qint64 id = 0;
    if (dot < 0) {
        page = NumberOf(tag);
    } else {
        page = NumberOf(tag.left(dot));
        // Skips the dot and the blank that NumberText put after it. For a one-digit page D the tag
        // " D. 12" has 6 characters with the dot at 2, so the last 6 - 2 - 2 = 2 give "12". The
        // lower bound of 0 matters because QString::right returns the whole text for a negative
        // count, which would make the page number the id.
        id = NumberOf(tag.right(std::max(0, static_cast<int>(tag.size()) - dot - 2)));
    }
    // A click on the page already shown does nothing. Departments are let through because they all
    // share one page number and differ in the id alone.
    if (page == g_CurrentPage && page != sotDepartment) {
        return;
    }
    m_PropertyBarFrm->lblSelection->setText(node->text(0));
    // Guards the table index: a tag that gave 0 or a number past the table leaves the old picture
    // standing.
    if (page >= 1 && page <= g_PageImages.kSize) {
        m_PropertyBarFrm->imgSelection->setPixmap(orvane::PageImage(g_PageImages[static_cast<int>(page)], 32));
    }
    ShowAppropriateForm(static_cast<qint32>(page), static_cast<qint32>(id));
}

// Opens a page from code as if its node had been clicked, and moves the tree's selection along.
// Only fixed nodes can be reached: department tags hold a blank and a dot and never equal a bare
// number. A page without a node is ignored.
void frmMDIMain::ActivateObject(qint32 vSystemObject)
{
    if (vSystemObject == g_CurrentPage) {
        return;
    }
    const QString tag = QString::number(vSystemObject);
    for (QTreeWidgetItemIterator it(ctrlMainTree); *it != nullptr; ++it) {
        if ((*it)->data(0, kTagRole).toString() == tag) {
            {
                // With the signal blocked, setCurrentItem cannot reach NodeClick through
                // currentItemChanged, so the page is opened once, by the call below.
                const QSignalBlocker quiet(ctrlMainTree);
                ctrlMainTree->setCurrentItem(*it);
            }
            NodeClick(*it);
            return;
        }
    }
}

// Never gives a null form while m_DefaultFrm exists, so a page without a form of its own still has
// something to show.
QWidget* frmMDIMain::InboxForm() const
{
    return m_InboxFrm != nullptr && m_InboxFrm->Form() != nullptr ? m_InboxFrm->Form() : m_DefaultFrm;
}

QWidget* frmMDIMain::AddressBookForm() const
{
    return m_AddressBookFrm != nullptr && m_AddressBookFrm->Form() != nullptr ? m_AddressBookFrm->Form()
                                                                             : m_DefaultFrm;
}

QWidget* frmMDIMain::DevicePaneForm() const
{
    return m_ActiveConferencesFrm != nullptr && m_ActiveConferencesFrm->Form() != nullptr
               ? m_ActiveConferencesFrm->Form()
               : m_DefaultFrm;
}

// Hides what is on show and forgets the detail form, so a page that sets none has none. m_TopFrm
// still points to the hidden form until the caller replaces it.
void frmMDIMain::HidePageForms()
{
    if (m_TopFrm != nullptr) {
        m_TopFrm->hide();
    }
    if (m_BottomFrm != nullptr && m_BottomFrm->Form() != nullptr) {
        m_BottomFrm->Form()->hide();
    }
    m_BottomFrm = nullptr;
}

// Makes the form the current detail form without showing it; null means the page has none. An
// empty heading keeps the title the form has.
void frmMDIMain::SetDetailForm(LowerPane* form, const QString& heading)
{
    m_BottomFrm = form;
    if (form != nullptr && form->Form() != nullptr && !heading.isEmpty()) {
        form->Form()->setWindowTitle(heading);
    }
}

// Swaps the forms in a fixed order: hide the old ones, set the new ones and g_CurrentPage, show
// and arrange, then fill with data. vID counts for the department page alone, where it is the
// department's position and not its ID. A page number outside the three groups changes nothing.
void frmMDIMain::ShowAppropriateForm(qint32 sotSystemObjType, qint32 vID)
{
    if (IsInboxPage(sotSystemObjType)) {
        // Has to be worked out before g_CurrentPage is overwritten, as it compares the old page
        // with the new one.
        const bool change = m_TopFrm != nullptr && !IsInboxPage(g_CurrentPage);
        if (change) {
            HidePageForms();
        }
        m_TopFrm = InboxForm();
        // Set before ArangeControls runs, because that takes the stored height of the detail form
        // from the entry for g_CurrentPage.
        g_CurrentPage = sotSystemObjType;
        SetDetailForm(m_ViewMessageFrm, QStringLiteral("Message Details"));
        if (change) {
            ShowPageForms();
            ArangeControls(false);
        }
        if (m_InboxFrm != nullptr) {
            m_InboxFrm->FillForInbox(m_Corvex);
        }
    } else if (IsAddressBookPage(sotSystemObjType)) {
        const bool change = m_TopFrm != nullptr && !IsAddressBookPage(g_CurrentPage);
        if (change) {
            HidePageForms();
        }
        m_TopFrm = AddressBookForm();
        g_CurrentPage = sotSystemObjType;
        // Between two address book pages the heading passed is empty, so the detail form keeps the
        // title it already shows.
        SetDetailForm(m_ViewMessageFrm, change ? QStringLiteral("User Details") : QString());
        if (change) {
            ShowPageForms();
            ArangeControls(false);
        }
        if (m_AddressBookFrm != nullptr) {
            if (sotSystemObjType == sotPublicAddressBook) {
                m_AddressBookFrm->FillForPublicAddressBook(m_Corvex);
            } else {
                const auto departments = m_Corvex.Object<corvexapi::IDepartments>(&corvexapi::ICorvex::Departments);
                m_AddressBookFrm->FillForDepartment(
                    departments.Object<corvexapi::IDepartment>(&corvexapi::IDepartments::GetDepartment, vID));
            }
        }
    } else if (sotSystemObjType == sotStatus || sotSystemObjType == sotCurrentUser ||
               sotSystemObjType == sotActiveConferences) {
        // These pages have different top forms, so the swap is made each time. It also drops the
        // detail form, which is how Status and Current User come to have none.
        HidePageForms();
        g_CurrentPage = sotSystemObjType;
        if (sotSystemObjType == sotStatus) {
            m_TopFrm = m_StatusFrm;
        } else if (sotSystemObjType == sotCurrentUser) {
            m_TopFrm = m_CurrentUserFrm;
        } else {
            m_TopFrm = DevicePaneForm();
            // The conference window belongs under a device pane only.
            SetDetailForm(m_ActiveConferencesFrm != nullptr ? m_ConferenceDetailsFrm : nullptr,
                          QStringLiteral("Conference Details"));
        }
        ShowPageForms();
        ArangeControls(false);
        if (sotSystemObjType == sotStatus) {
            m_StatusFrm->RefreshContent();
        } else if (sotSystemObjType == sotCurrentUser) {
            const auto status = PageDocument::StatusOf(m_Corvex);
            m_CurrentUserFrm->ShowUser(status.Object<corvexapi::IUserData>(&corvexapi::IStatus::User));
        } else if (m_ActiveConferencesFrm != nullptr) {
            m_ActiveConferencesFrm->RefreshContent();
        }
    } else {
        return;
    }
    // The detail form may still show an item from the page or department left behind. It is
    // emptied after a move within a group too, where it stays on the screen.
    if (m_BottomFrm != nullptr) {
        m_BottomFrm->Clear();
    }
}

// Sets just the width of the forms; their heights and positions are old until ArangeControls runs,
// so callers call that right after.
void frmMDIMain::ShowPageForms()
{
    const int width = ctrlMDIClient->width();
    if (m_TopFrm != nullptr) {
        m_TopFrm->resize(width, m_TopFrm->height());
        m_TopFrm->show();
    }
    if (m_BottomFrm != nullptr && m_BottomFrm->Form() != nullptr) {
        QWidget* bottom = m_BottomFrm->Form();
        if (bottom->width() != width) {
            bottom->resize(width, bottom->height());
        }
        bottom->show();
    }
}

// Fits the widths to the document area and sets the bar's height. ArangeControls measures that
// bar, so DocumentResized calls this one first. The null checks let it run when the forms are
// gone, as after Unload.
void frmMDIMain::RefreshPanels()
{
    const int width = ctrlMDIClient->width();
    if (m_PropertyBarFrm != nullptr) {
        m_PropertyBarFrm->resize(std::max(width, Px(kLeastBarWidthTwips)), Px(kBarHeightTwips));
    }
    if (m_TopFrm != nullptr) {
        m_TopFrm->resize(width, m_TopFrm->height());
        m_TopFrm->update();
    }
    if (m_BottomFrm != nullptr && m_BottomFrm->Form() != nullptr) {
        m_BottomFrm->Form()->resize(width, m_BottomFrm->Form()->height());
    }
}

// Places the page form below the property bar and the detail form, if there is one, below that.
// The sizes go to ArrangePage in twips and its results are turned back into pixels, apart from the
// detail form's upper limit, which comes in pixels.
void frmMDIMain::ArangeControls(bool vIsFromBottomFrm)
{
    if (m_TopFrm == nullptr) {
        return;
    }
    QWidget* detail = m_BottomFrm != nullptr ? m_BottomFrm->Form() : nullptr;
    // PageSplitTable is indexed from 1. For a page outside it, such as before the first choice of
    // a page, the layout gets -1 as the stored height and nothing is written back.
    const bool knownPage = g_CurrentPage >= 1 && g_CurrentPage <= PageSplitTable.kSize;
    orvane::PageLayoutInput input;
    input.clientHeight = orvane::PixelsToTwips(ctrlMDIClient->height());
    input.barHeight = m_PropertyBarFrm != nullptr ? orvane::PixelsToTwips(m_PropertyBarFrm->height()) : 0;
    input.twipsPerPixel = orvane::kTwipsPerPixel;
    input.hasDetail = detail != nullptr;
    input.storedHeight = knownPage ? PageSplitTable[g_CurrentPage].BottomHeight : -1;
    // The layout after a drag of the detail form and after a page change
    // agree: both give the detail form its page's stored height.
    Q_UNUSED(vIsFromBottomFrm);
    const orvane::PageLayoutResult layout = orvane::ArrangePage(input);
    const int width = ctrlMDIClient->width();
    m_TopFrm->setGeometry(0, Px(kBarHeightTwips), width, orvane::TwipsToPixels(layout.pageHeight));
    if (detail == nullptr) {
        return;
    }
    if (knownPage) {
        // Kept per page, so each page comes back with its own division of the height. The value
        // written is the one the layout settled on, which the next layout takes as its input.
        PageSplitTable[g_CurrentPage].BottomHeight = layout.storedHeight;
    }
    m_BottomFrm->SetMaxHeight(layout.maxDetailPixels);
    // A stored height below 0 (a document area lower than 100 pixels) leaves
    // no room for the detail form.
    detail->setGeometry(0, orvane::TwipsToPixels(layout.detailTop), width,
                        std::max(0, orvane::TwipsToPixels(layout.detailHeight)));
}

void frmMDIMain::LayoutAll()
{
    ArangeControls(false);
}

// Lays the document area out anew after a resize. Nothing is done while minimised; changeEvent
// calls this again once the window is back.
void frmMDIMain::DocumentResized()
{
    if (m_Terminate || m_LockSize) {
        return;
    }
    // Stops a second pass from starting inside this one if the layout itself leads to another
    // resize.
    m_LockSize = true;
    if (!isMinimized()) {
        // The first time it is normal, the window's top goes to 2000 twips.
        if (m_BackToNormal && IsNormal()) {
            m_PlaceDue = true;
        }
        if (m_PlaceDue) {
            PlaceLater();
        }
        RefreshPanels();
        LayoutAll();
    }
    m_LockSize = false;
}

// Says nothing about visibility: a hidden window can be in the normal state too, which is why
// PlaceOnScreen tests isVisible as well.
bool frmMDIMain::IsNormal() const
{
    return !isMinimized() && !isMaximized() && !isFullScreen() && !WindowManager::Minimising(*this);
}

void frmMDIMain::PlaceLater()
{
    // A move or resize of the window makes the platform write its state as
    // normal. A change of state is told to the window while the platform may
    // already hold the window manager's next word on the window (one that
    // says it is maximised or minimised again, as during its restore), which
    // such a write would undo. Once the window has taken in every word the
    // platform holds, its state is that of the platform.
    if (m_PlacePending) {
        return;
    }
    m_PlacePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the placement, so that a move event caused by it can queue a further
            // one.
            m_PlacePending = false;
            PlaceOnScreen();
        },
        Qt::QueuedConnection);
}

// Does the placement that is due, or leaves it due when the window manager has not reported yet; a
// later move or frame report then brings it back here through PlaceLater.
void frmMDIMain::PlaceOnScreen()
{
    if (m_Terminate || !m_PlaceDue) {
        return;
    }
    if (!isVisible() || !IsNormal()) {
        // A hidden, minimised or maximised window is not placed. The request is dropped, since the
        // next show or change to the normal state makes a new one.
        m_PlaceDue = false;
        return;
    }
    // Where the window manager put the window and its frame, once it has
    // said so; the placement stays due until then.
    const std::optional<WindowManager::Place> place = WindowManager::PlaceOf(*this);
    const QRect area = screen()->availableGeometry();
    // Still where it was maximised, in the frame it had there: the window
    // manager's word on its normal place and frame is still to come.
    if (!place || place->frame == area || frameGeometry() == area) {
        return;
    }
    m_PlaceDue = false;
    // Widths of the frame's borders. With the frame's left and top at 100 and 50 and the window's
    // at 104 and 74, the left margin is 4 and the top margin 24. They are needed because the check
    // is made on the whole frame while setGeometry takes the window without it.
    const QMargins margins(place->window.left() - place->frame.left(), place->window.top() - place->frame.top(),
                           place->frame.right() - place->window.right(),
                           place->frame.bottom() - place->window.bottom());
    QRect placed = place->frame;
    if (m_BackToNormal) {
        m_BackToNormal = false;
        placed.moveTop(Px(2000));
    }
    // Kept as it is where it is whole on the screen (after the move of the
    // first return to normal where that fits); otherwise moved inside, and
    // made smaller only where it is larger than the work area (the window
    // manager may give a window the maximised size as its normal one).
    placed = WindowManager::WholeInside(placed, area);
    // Without a change no geometry is set, which leaves a window that already fits untouched.
    if (placed != place->frame) {
        setGeometry(placed.marginsRemoved(margins));
    }
}

// Puts the splitter strip along the right edge and gives title and tree the width left of it: in a
// pane 240 pixels wide with a strip of 5, the strip starts at 235 and the others are 235 wide.
// RefreshPanels follows so the forms take the document area's width.
void frmMDIMain::LeftPaneResized()
{
    if (m_Terminate || isMinimized()) {
        return;
    }
    const int titleHeight = ctrlTitleBar->height();
    ctrlSplitter->setGeometry(ctrlLeftPane->width() - ctrlSplitter->width(), 0, ctrlSplitter->width(),
                              ctrlLeftPane->height());
    ctrlTitleBar->resize(ctrlLeftPane->width() - ctrlSplitter->width(), titleHeight);
    ctrlMainTree->setGeometry(0, titleHeight, ctrlLeftPane->width() - ctrlSplitter->width(),
                              ctrlLeftPane->height() - titleHeight);
    RefreshPanels();
}

// Looks at events and never swallows one itself; each goes on to the base class and then to the
// widget it was meant for.
bool frmMDIMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ctrlMDIClient && event->type() == QEvent::Resize) {
        DocumentResized();
    } else if (watched == ctrlLeftPane && event->type() == QEvent::Resize) {
        LeftPaneResized();
    } else if (watched == ctrlLeftPane && event->type() == QEvent::Paint) {
        BringDialogForward();
    } else if (watched == ctrlMainTree && event->type() == QEvent::KeyPress) {
        // The tree handles the key right after this filter.
        m_KeyboardMove = true;
        // A timer of 0 fires once control is back in the event loop, which is after the tree has
        // handled the key and changed its current node.
        QTimer::singleShot(0, this, [this] { m_KeyboardMove = false; });
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmMDIMain::event(QEvent* event)
{
    // The window manager's word on the place of a window brought back normal.
    if (event->type() == QEvent::Move && m_PlaceDue) {
        PlaceLater();
    }
    // Shown again normal (from the tray): whole on the screen once the window
    // manager has placed it.
    if (event->type() == QEvent::Show && IsNormal()) {
        m_PlaceDue = true;
        PlaceLater();
    }
    const bool handled = QMainWindow::event(event);
    // Shown or brought to the front: the stack's dialogs come back over the
    // window once it is there (a window is put on the screen after its show
    // event).
    if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) {
        // g_ModalForms is tested when the call runs and not when it is queued, as Unload may have
        // cleared it in between.
        QMetaObject::invokeMethod(
            this,
            [] {
                if (g_ModalForms) {
                    g_ModalForms->ShowOverMainWindow();
                }
            },
            Qt::QueuedConnection);
    }
    return handled;
}

// Handles two changes: a switch of activation may have to bring a stacked dialog forward, and a
// change to any state but minimised needs a new layout.
void frmMDIMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        BringDialogForward();
    } else if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        // Sizes that came while the window was minimised were not laid out
        // (a window manager may resize it then, or restore it without a
        // resize of its own): the panes take the size it has now. Restored
        // by the window manager (its task switcher), a window that the close
        // box minimised is maximised again when it was.
        WindowManager::RestoredByTheWindowManager(*this);
        // Brought back normal, the window is whole on the screen.
        if (IsNormal()) {
            m_PlaceDue = true;
            PlaceLater();
        }
        // The pane comes first because it places its own children and fits the form widths;
        // DocumentResized then divides the height.
        LeftPaneResized();
        DocumentResized();
    }
}

void frmMDIMain::BringDialogForward()
{
    // A click on the main window while a stacked dialog has disabled it:
    // the dialog comes back to the front, once the click is done with. The
    // toolbar's lock after the About menu is not overtaken by it.
    if (!isEnabled() && isActiveWindow() &&
        !(ctrlTimer->isActive() && ctrlTimer->property("Tag").toString() == QLatin1String("1"))) {
        ctrlTimer->setProperty("Tag", QStringLiteral("2"));
        ctrlTimer->start(1);
    }
}

// Does the one job named by the tag. The tag is reset last, so a BringDialogForward that runs
// inside SetFocus leaves a tick that finds "0" and does nothing.
void frmMDIMain::FocusTimerTick()
{
    const QString tag = ctrlTimer->property("Tag").toString();
    if (tag == QLatin1String("1")) {
        m_LockToolbar = false;
    } else if (tag == QLatin1String("2")) {
        if (g_ModalForms) {
            g_ModalForms->SetFocus();
        }
        update();
    }
    ctrlTimer->setInterval(0);
    ctrlTimer->setProperty("Tag", QStringLiteral("0"));
}

// Refuses to close until m_Terminate is set, and from then on accepts and unloads. Code that wants
// the window really gone must set that flag first.
void frmMDIMain::closeEvent(QCloseEvent* event)
{
    if (!m_Terminate) {
        // The window lives on until the sign-out: in the tray, or minimised
        // where the desktop has no tray to bring it back from.
        event->ignore();
        if (m_SysTrayFrm != nullptr && m_SysTrayFrm->HasIcon()) {
            hide();
        } else {
            WindowManager::Minimise(*this);
        }
        return;
    }
    event->accept();
    Unload();
}

// Takes the window down and returns true, or just hides it and returns false while m_Terminate is
// not set. A second call after the work is done returns true at once, so it may be called directly
// and again through closeEvent.
bool frmMDIMain::Unload()
{
    if (!m_Terminate) {
        hide();
        return false;
    }
    if (m_Unloaded) {
        return true;
    }
    // Set before anything is taken down, so a nested call returns early and a RefreshDepartments
    // still waiting for the engine gives up when it resumes.
    m_Unloaded = true;
    hide();
    if (m_Splitter != nullptr) {
        m_Splitter->Detach();
    }
    // The plain pointers go first, since they point to forms deleted below. Layout code that runs
    // during the deletions finds null and returns or skips the form.
    m_TopFrm = nullptr;
    m_BottomFrm = nullptr;
    m_ViewMessageFrm = nullptr;
    m_AddressBookFrm = nullptr;
    m_InboxFrm = nullptr;
    m_ConferenceDetailsFrm = nullptr;
    m_ActiveConferencesFrm = nullptr;
    m_OwnedDevicePane.reset();
    // The conference window may be inside one of its own handlers (one that
    // runs a modal box): it goes once the handler has returned.
    if (LowerPane* conference = m_OwnedConferenceDetails.release()) {
        // A cast across to QObject, found at run time because LowerPane is held by its own type.
        // deleteLater waits for the event loop; a form that is no QObject cannot wait and is
        // deleted here.
        if (auto* object = dynamic_cast<QObject*>(conference)) {
            object->deleteLater();
        } else {
            delete conference;
        }
    }
    m_OwnedInbox.reset();
    m_OwnedAddressBook.reset();
    m_OwnedViewMessage.reset();
    // Children of the document area, deleted early by hand. A QObject takes itself off its parent
    // when deleted, so the area does not delete them again, and the nulls keep later null checks
    // true.
    delete m_DefaultFrm;
    m_DefaultFrm = nullptr;
    delete m_PropertyBarFrm;
    m_PropertyBarFrm = nullptr;
    delete m_StatusFrm;
    m_StatusFrm = nullptr;
    delete m_CurrentUserFrm;
    m_CurrentUserFrm = nullptr;
    if (m_ControlSize) {
        m_ControlSize->Detach();
        m_ControlSize.reset();
    }
    UnloadCommands();
    // No tick may come after this, as FocusTimerTick works with g_ModalForms, which is cleared
    // next.
    ctrlTimer->stop();
    g_ModalForms.reset();
    return true;
}
