/*
 * Offers the company's users, grouped by department, as targets for transferring the active call.
 * FillForTransfer loads both lists and has to run before ShowModal, which only starts the dialog.
 * A click on a group refills the user list, a click on a user records the target, and the Transfer
 * button sends it to the conference manager. Select keeps the recorded selection, the label and
 * the Transfer button in step. LayOut and PanelResized share the geometry: the first follows the
 * window, the second the splitter.
 */
#include "orvane/commdialogs/frmRoster.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeWidget>

#include "DialogFrame.h"
#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/CustomButton.h"
#include "zarno/ui/OleColor.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/ModalDialog.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/clsControlSize.h"

using orvane::Px;

namespace {

constexpr int kSiteCommunicationCenter = 2;
constexpr int kAllUsersImage = 1;
constexpr int kDepartmentImage = 2;

// Changes one role in a copy of the widget's palette, so its other colours stay as they were.
// Without the auto-fill flag a plain child widget would not paint its Window colour.
void Fill(QWidget& widget, QColor colour, QPalette::ColorRole role)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The tree's two images: the whole company and a department.
QIcon TreeImage(int image)
{
    // Any value other than kAllUsersImage gets the department's colour.
    QPixmap pixmap(16, 16);
    pixmap.fill(image == kAllUsersImage ? QColor(0, 0, 128) : QColor(0, 128, 0));
    return QIcon(pixmap);
}

}  // namespace

frmRoster::frmRoster(QWidget* parent) : QDialog(parent), m_Corvex(MainModule::RootObject())
{
    setObjectName(QStringLiteral("frmRoster"));
    setWindowTitle(QStringLiteral("Wait For Answer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(Px(6975 - 90), Px(6990 - 405));
    const QColor dialog = RgbToQColor(MainModule::g_ColorDialog);
    Fill(*this, dialog, QPalette::Window);

    ctrlTargetDisplay = new QLabel(QStringLiteral("Selected Target: None"), this);
    ctrlTargetDisplay->setObjectName(QStringLiteral("ctrlTargetDisplay"));
    ctrlTargetDisplay->setGeometry(Px(75), Px(75), Px(6615), Px(375));
    ctrlTargetDisplay->setFont(commdialogs::TextBox::TimesNewRoman(12, true, false));

    ctrlGroupsPanel = new QWidget(this);
    ctrlGroupsPanel->setObjectName(QStringLiteral("ctrlGroupsPanel"));
    ctrlGroupsPanel->setGeometry(0, Px(480), Px(2775), Px(3975));
    Fill(*ctrlGroupsPanel, Qt::white, QPalette::Window);
    ctrlGroups = new QTreeWidget(ctrlGroupsPanel);
    ctrlGroups->setObjectName(QStringLiteral("ctrlGroups"));
    ctrlGroups->setHeaderHidden(true);
    ctrlGroups->setRootIsDecorated(false);
    Fill(*ctrlGroups, dialog, QPalette::Base);

    ctrlSplitter = new QWidget(this);
    ctrlSplitter->setObjectName(QStringLiteral("ctrlSplitter"));
    ctrlSplitter->setCursor(Qt::SplitHCursor);
    ctrlSplitter->setGeometry(ctrlGroupsPanel->width(), ctrlGroupsPanel->y(), Px(75), ctrlGroupsPanel->height());

    ctrlUsers = new QTreeWidget(this);
    ctrlUsers->setObjectName(QStringLiteral("ctrlUsers"));
    ctrlUsers->setRootIsDecorated(false);
    ctrlUsers->setColumnCount(2);
    ctrlUsers->setHeaderLabels({QStringLiteral("First Name"), QStringLiteral("Last Name")});
    ctrlUsers->headerItem()->setData(0, kKeyRole, QStringLiteral("FirstName"));
    ctrlUsers->headerItem()->setData(1, kKeyRole, QStringLiteral("LastName"));
    Fill(*ctrlUsers, dialog, QPalette::Base);

    ctrlPanel = new QLabel(this);
    ctrlPanel->setObjectName(QStringLiteral("ctrlPanel"));

    // Both buttons are created at the origin because LayOut, called at the end of the constructor,
    // gives them their real place.
    ctrlTransferButton = ModalDialog::MakeButton(this, "ctrlTransferButton", QStringLiteral("Transfer"), 0, 0);
    ctrlCancelButton = ModalDialog::MakeButton(this, "ctrlCancelButton", QStringLiteral("Cancel"), 0, 0);
    for (auto* button : {ctrlTransferButton, ctrlCancelButton}) {
        button->SetBackColor(MainModule::g_ColorDialog);
    }
    // No user is selected yet. Select turns the button on when the target is a user and off again
    // for a group.
    ctrlTransferButton->SetEnabled(false);
    connect(ctrlTransferButton, &CustomButton::Click, this, &frmRoster::TransferClick);
    // Hiding is what ends the exec() loop in ShowModal. The usual reject() cannot be used here,
    // since this class overrides it to do nothing.
    connect(ctrlCancelButton, &CustomButton::Click, this, &QWidget::hide);
    connect(ctrlGroups, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { GroupClick(node); });
    connect(ctrlUsers, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { UserClick(item); });
    ctrlSplitter->installEventFilter(this);
    // Watching the panel itself means that a change of its size reaches PanelResized whether it
    // came from LayOut or from a splitter drag.
    ctrlGroupsPanel->installEventFilter(this);

    m_WindowSize = std::make_unique<clsControlSize>();
    m_WindowSize->Attach(this);
    // Without a screen to ask, 1024 by 768 serves as the upper limit of the window size.
    const QSize screen = this->screen() != nullptr ? this->screen()->size() : QSize(1024, 768);
    m_WindowSize->SetMaxWidth(screen.width());
    m_WindowSize->SetMinWidth(300);
    m_WindowSize->SetMaxHeight(screen.height());
    m_WindowSize->SetMinHeight(300);
    m_PanelSize = std::make_unique<clsControlSize>();
    m_PanelSize->Attach(ctrlGroupsPanel);
    m_PanelSize->SetMaxWidth(230);
    m_PanelSize->SetMinWidth(100);
    m_PanelSize->SetMaxHeight(10000);
    m_PanelSize->SetMinHeight(0);
    // Qt holds back resize events while a widget is hidden, so neither the filter nor resizeEvent
    // has arranged anything yet. Both steps are therefore run by hand once.
    PanelResized();
    LayOut();
}

frmRoster::~frmRoster()
{
    // Both size objects are attached to widgets, so they go while the window and the panel still
    // exist, in the reverse order of their creation.
    m_PanelSize.reset();
    m_WindowSize.reset();
}

// Call it once per dialog: the groups are appended to the tree, which is not cleared here. If
// there is no active line, or its conference is of another site type, it returns early and leaves
// the title and both lists as they were.
void frmRoster::FillForTransfer()
{
    const auto manager = m_Corvex.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
    const int line = manager.Property<int>("ActiveLine");
    if (line <= 0) {
        return;
    }
    const auto data =
        manager.Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData, line);
    if (!data || data.Property<int>("SiteType") != kSiteCommunicationCenter) {
        return;
    }
    setWindowTitle(QStringLiteral("Select user or department for transfer"));
    auto* all = new QTreeWidgetItem(ctrlGroups, QStringList{QStringLiteral("All Users")});
    all->setData(0, kKeyRole, QStringLiteral("All Users"));
    // Tag 0 stands for the whole company; GroupClick reads any other tag as a department's
    // position.
    all->setData(0, kTagRole, 0);
    all->setIcon(0, TreeImage(kAllUsersImage));
    const auto departments = m_Corvex.Object<corvexapi::IDepartments>(&corvexapi::ICorvex::Departments);
    PageDocument::ForEachPosition(departments.Property<int>("Count"), [&](int position) {
        const auto department =
            departments.Object<corvexapi::IDepartment>(&corvexapi::IDepartments::GetDepartment, position);
        if (!department) {
            return false;
        }
        auto* node = new QTreeWidgetItem(ctrlGroups, QStringList{department.Property<QString>("Caption")});
        // The key carries the department's id and the tag its position in the collection. A
        // department with id 7 at position 3 gets the key "Department.7" and the tag 3, and the
        // tag is what FillDepartment looks up.
        node->setData(0, kKeyRole,
                      QStringLiteral("Department.") + QString::number(department.Property<int>("DepartmentID")));
        node->setData(0, kTagRole, position);
        node->setIcon(0, TreeImage(kDepartmentImage));
        return true;
    });
    FillAllUsers();
}

void frmRoster::ShowModal()
{
    // Blocks until the window is hidden, which TransferClick and the Cancel button do.
    exec();
}

// Serves the address book and a department alike, as both have a Count and a getter by position;
// the caller passes the getter. The old rows go first, so a null collection leaves an empty list.
// Updates are off meanwhile to avoid repainting for each row.
template <class Collection, class Member>
void frmRoster::FillUsers(const Collection& collection, Member getUser)
{
    ctrlUsers->setUpdatesEnabled(false);
    ctrlUsers->clear();
    if (collection) {
        PageDocument::ForEachPosition(collection.template Property<int>("Count"), [&](int position) {
            const engine::EngineRef<corvexapi::IUserData> user =
                collection.template Object<corvexapi::IUserData>(getUser, position);
            if (!user) {
                return false;
            }
            auto* item = new QTreeWidgetItem(
                ctrlUsers, QStringList{user.Property<QString>("FirstName"), user.Property<QString>("LastName")});
            item->setData(0, kKeyRole, user.Property<QString>("UserID"));
            item->setData(0, kTagRole, position);
            return true;
        });
    }
    ctrlUsers->setUpdatesEnabled(true);
}

void frmRoster::FillAllUsers()
{
    FillUsers(m_Corvex.Object<corvexapi::IPublicAddressBook>(&corvexapi::ICorvex::PublicAddressBook),
              &corvexapi::IPublicAddressBook::GetUser);
}

void frmRoster::FillDepartment(int position)
{
    // The collection is fetched again on each click, so the position from the tree must still mean
    // the same department.
    const auto departments = m_Corvex.Object<corvexapi::IDepartments>(&corvexapi::ICorvex::Departments);
    FillUsers(departments.Object<corvexapi::IDepartment>(&corvexapi::IDepartments::GetDepartment, position),
              &corvexapi::IDepartment::GetUser);
}

void frmRoster::Select(int kind, int value, const QString& target)
{
    m_SelectedKind = kind;
    m_SelectedValue = value;
    ctrlTargetDisplay->setText(QStringLiteral("Selected Target: ") + target);
    // A department can be selected and shown as the target, but only a user can be transferred to.
    ctrlTransferButton->SetEnabled(kind == kUser);
}

void frmRoster::GroupClick(QTreeWidgetItem* node)
{
    if (node == nullptr) {
        return;
    }
    const int tag = node->data(0, kTagRole).toInt();
    // Changing the group drops the chosen user, whose row is about to be cleared from the list.
    m_SelectedUserID.clear();
    if (tag == 0) {
        Select(kNone, 0, QStringLiteral("None"));
        FillAllUsers();
    } else {
        Select(kDepartment, tag, node->text(0));
        FillDepartment(tag);
    }
}

void frmRoster::UserClick(QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return;
    }
    m_SelectedUserID = item->data(0, kKeyRole).toString();
    // A row with "Ada" and "Lovelace" shows as "Selected Target: Ada Lovelace". The transfer
    // itself uses the id stored above, not this text or the position.
    Select(kUser, item->data(0, kTagRole).toInt(), item->text(0) + QLatin1Char(' ') + item->text(1));
}

void frmRoster::TransferClick()
{
    if (m_SelectedKind != kUser) {
        return;
    }
    const auto manager = m_Corvex.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
    // The line is asked for again because the call may have ended, or the active line changed,
    // while the dialog was open.
    const int line = manager.Property<int>("ActiveLine");
    // With no active line left there is no call to hand over.
    if (line > 0) {
        manager.Invoke(&corvexapi::IConferenceManager::TransferToUser, line, m_SelectedUserID);
    }
    // Closes the dialog even when no transfer was sent.
    hide();
}

// QDialog routes the Escape key and a close request through reject(), so the empty body keeps the
// dialog open for both.
void frmRoster::reject()
{
    // No control box: only the buttons close the window.
}

void frmRoster::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void frmRoster::LayOut()
{
    const int width = this->width();
    const int height = this->height();
    ctrlTargetDisplay->resize(width, ctrlTargetDisplay->height());
    // The 20 pixels are the spacing around the button row. With a window 400 high and label and
    // buttons 25 each, the panel gets 330, the buttons start at 330 + 25 + 15 = 370 and end 5
    // above the bottom edge. A very low window gives 0, not a negative height.
    const int panelHeight = std::max(0, height - ctrlTargetDisplay->height() - ctrlCancelButton->height() - 20);
    ctrlGroupsPanel->resize(ctrlGroupsPanel->width(), panelHeight);
    ctrlSplitter->resize(ctrlSplitter->width(), ctrlGroupsPanel->height());
    // The list starts on the splitter's last pixel: a splitter at 185 that is 5 wide puts it at
    // 189. PanelResized uses the same formula, and the two must agree.
    const int listLeft = ctrlSplitter->x() + ctrlSplitter->width() - 1;
    ctrlUsers->setGeometry(listLeft, ctrlGroupsPanel->y(), std::max(0, width - listLeft), ctrlGroupsPanel->height());
    const int panelBottom = ctrlGroupsPanel->y() + ctrlGroupsPanel->height();
    ctrlPanel->setGeometry(0, panelBottom, width, std::max(0, height - panelBottom));
    const int buttonTop = ctrlGroupsPanel->height() + ctrlTargetDisplay->height() + 15;
    // Centres the pair with a gap of 10: in a width of 460 with buttons of 100, the first goes to
    // (460 - 210) / 2 = 125 and the second to 235.
    const int left = (width - (ctrlTransferButton->width() + ctrlCancelButton->width() + 10)) / 2;
    ctrlTransferButton->move(left, buttonTop);
    ctrlCancelButton->move(left + ctrlTransferButton->width() + 10, buttonTop);
}

// Follows a new panel width by moving the splitter and the list's left edge. The heights of those
// two are left alone, since LayOut sets them.
void frmRoster::PanelResized()
{
    ctrlGroups->setGeometry(0, 0, ctrlGroupsPanel->width(), ctrlGroupsPanel->height());
    ctrlSplitter->move(ctrlGroupsPanel->width(), ctrlGroupsPanel->y());
    const int listLeft = ctrlSplitter->x() + ctrlSplitter->width() - 1;
    ctrlUsers->setGeometry(listLeft, ctrlUsers->y(), std::max(0, width() - listLeft), ctrlUsers->height());
}

bool frmRoster::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ctrlGroupsPanel && event->type() == QEvent::Resize) {
        PanelResized();
    } else if (watched == ctrlSplitter) {
        // Dragging the splitter moves the panel's right edge; the panel's
        // limits keep it between 100 and 230 pixels wide.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                m_Dragging = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
                return true;
            case QEvent::MouseMove:
                if (m_Dragging) {
                    // The splitter moves under the mouse during a drag, so the position is
                    // converted to window coordinates, which stay put.
                    const int x = ctrlSplitter->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).x();
                    // This resize comes back through the filter as the panel's Resize event, and
                    // PanelResized then moves the splitter and the list.
                    ctrlGroupsPanel->resize(x - ctrlGroupsPanel->x(), ctrlGroupsPanel->height());
                }
                return true;
            case QEvent::MouseButtonRelease:
                m_Dragging = false;
                return true;
            default:
                break;
        }
    }
    // The panel's Resize event also ends up here and is not swallowed, so the panel still handles
    // it itself.
    return QDialog::eventFilter(watched, event);
}
