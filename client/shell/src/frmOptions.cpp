/*
 * Shows the engine's options and the user's personal data on pages chosen in a tree, and writes
 * them back only when Apply is clicked. The constructor builds the pages, fills them from the
 * engine and then connects the device and tone handlers. Stored values are kept beside the lists,
 * so that one without a matching item is not overwritten by whatever the list happens to show.
 * Personal data is written only if an edit was noted on a page already shown. Positions inside a
 * page are in twips and the outer panels in pixels.
 */
#include "orvane/shell/frmOptions.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>

#include "zarno/ui/CustomButton.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/RegionLists.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"

namespace {

Q_LOGGING_CATEGORY(lcOptions, "orvane.options")

using orvane::Px;

// Places inside a page, twips.
constexpr int kTextLeft = 120;
constexpr int kFrameTop = 0;
constexpr int kHeadingTop = 60;
constexpr int kRuleTop = 420;
constexpr int kIntroTop = 540;
// At this full height the introduction would reach 540 + 900 = 1440 twips, past the top of the
// device list at 1320, which is why BuildPages and ArrangePage cut it down to the height of its
// text.
constexpr int kIntroHeight = 900;
constexpr int kTreeWidth = 2700;
// The connection-speed row with and without the IP-address row above it.
constexpr int kSpeedLabelTopHardware = 3960;
constexpr int kSpeedListTopHardware = 3840;
// Both software positions are 360 twips higher than the hardware ones, 3600 against 3960 and 3480
// against 3840. They are also where the IP-address row stands, so the two rows would overlap if a
// hardware device did not move the speed row down.
constexpr int kSpeedLabelTopSoftware = 3600;
constexpr int kSpeedListTopSoftware = 3480;
constexpr int kValueLeft = 2400;

// The texts of one page. The entry at index n belongs to category n + 1, the number that the tree
// nodes carry as their tag and that SwitchCategory takes.
struct Category {
    const char* node;
    const char* heading;
    const char* intro;
};

// The order is tied to BuildPages, which puts the device controls on index 1, the ring tones on 3,
// the personal data on 4 and the answer messages on 5. Moving an entry without moving its page
// would put a heading over the wrong controls.
const std::array<Category, frmOptions::kCategories> kCategoryTable = {{
    {"All Options", "All Orvane Options",
     "   Use this dialog to change any Orvane option. Click with mouse on item in left pane to display selected "
     "category of options. You can also select any option category by clicking on the link below."},
    {"Conferencing Device", "Conferencing Device",
     "  Select your prefered conferencing device. List below offers H.323 or SIP compatible devices supported by "
     "Orvane."},
    {"Refresh", "Refresh",
     "  Here you can adjust how often your application will automatically retrieve information (such as Inbox, "
     "Public Address Book, ...) from your service provider."},
    {"Ring Tone", "Ringing Tone",
     "  When new call arrives, Orvane can play ringing tone just like your telephone. Here you can select ringing "
     "tone or disable ringing option. Please select ringing tone:"},
    {"Edit Personal Data", "Edit Personal Data", "  Here you can change your personal data."},
    {"Answer Messages", "Answer Messages",
     "  When somebody calls you and you are not available, Zarno will display a message with reason why you can "
     "not answer the call. Here you can customize these messages."},
}};

// The links of page 0 and the categories they open.
constexpr std::array<std::pair<const char*, int>, 4> kLinks = {{
    {"1. Edit Personal Data", 5},
    {"2. Conferencing Device", 2},
    {"3. Refresh", 3},
    {"4. Ring Tone", 4},
}};

// The connection-speed items: key, caption and EConnectionSpeed code.
struct Speed {
    const char* key;
    const char* caption;
    // Kept with the item under kIdRole and written to the engine as it is. The codes skip 1, so an
    // item's position cannot stand in for its code: "ISDN or DSL" is at position 2 but has code 3.
    int code;
};
constexpr std::array<Speed, 4> kSpeeds = {{
    {"Unknown", "Unknown", 0},
    {"DialUp", "Dial Up (not recommended)", 2},
    {"ISDNOrDSL", "ISDN or DSL", 3},
    {"LocalNetwork", "Local network speed", 4},
}};

QFont SansSerif(double points, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // The point size is set as a fraction because sizes such as 8.25 and 9.75 would be lost in a
    // whole number.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Takes its place and size in twips and converts each to pixels by itself; the parent owns the
// label.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height = 255)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return label;
}

QLabel* MakeBoldLabel(QWidget* parent, const QString& text, int left, int top, int width)
{
    QLabel* label = MakeLabel(parent, text, left, top, width);
    label->setFont(SansSerif(8.25, true));
    return label;
}

// The length is only a starting value, which ArrangePage replaces on the pages that have a rule
// end. The thickness is 2 pixels, not twips.
QFrame* MakeRule(QWidget* parent, int top)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(Px(kTextLeft), Px(top), Px(4000), 2);
    return rule;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(Px(left), Px(top), Px(width), Px(315));
    // Long enough for any text the engine's record can hold.
    box->setMaxLength(INT_MAX);
    return box;
}

QComboBox* MakeList(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(Px(left), Px(top), Px(width), Px(315));
    list->setMaxVisibleItems(16);
    return list;
}

// addItem stores the key under Qt::UserRole, and SelectKey and SelectedKey look for it under
// kKeyRole, so the two must stay the same role. Captions are read as UTF-8, keys as Latin-1.
void AppendItems(QComboBox* list, std::span<const RegionLists::Item> items)
{
    for (const auto& item : items) {
        list->addItem(QString::fromUtf8(item.Caption), QString::fromLatin1(item.Key));
    }
}

// Selects the first item keyed `key` (exact, case-sensitive); none leaves the
// selection as it is.
void SelectKey(QComboBox* list, const QString& key)
{
    const int index = list->findData(key, frmOptions::kKeyRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        list->setCurrentIndex(index);
    }
}

// A list with nothing selected answers with the placeholder key, so callers need to handle only
// one form of "no choice".
QString SelectedKey(const QComboBox* list)
{
    return list->currentIndex() < 0 ? QString::fromLatin1(RegionLists::kPlaceholderKey)
                                    : list->currentData(frmOptions::kKeyRole).toString();
}

// A list of names, or "None" when no flag holds.
QString Names(std::initializer_list<std::pair<bool, const char*>> flags)
{
    // Joins the names in the order given: with H.323 and SIP set and T.120 not, the result is
    // "H.323, SIP".
    QStringList names;
    for (const auto& [set, name] : flags) {
        if (set) {
            names.append(QLatin1String(name));
        }
    }
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

}  // namespace

namespace OptionsLayout {

// Works in pixels and touches no widget. For an inside of 500 by 400, a tree 180 wide and two
// buttons of 80 by 25, the tree is 400 - 25 - 20 = 355 high and the page begins at 183 and is 317
// wide.
Panels LayoutPanels(int innerWidth, int innerHeight, int treeWidth, int applyWidth, int cancelWidth, int buttonHeight)
{
    Panels panels;
    const int treeHeight = innerHeight - buttonHeight - 20;
    panels.Tree = QRect(0, 0, treeWidth, treeHeight);
    const int pageLeft = treeWidth + 3;
    panels.Page = QRect(pageLeft, 0, innerWidth - pageLeft, treeHeight);
    // Of the 20 pixels kept free beside the button height, 15 lie above the buttons and 5 below:
    // in the example the buttons run from 370 to 395 of 400.
    const int buttonsTop = treeHeight + 15;
    // Centres the two buttons and the gap of 10 between them as one block: (500 - 170) / 2 = 165
    // for Apply, and 165 + 80 + 10 = 255 for Cancel.
    const int applyLeft = (innerWidth - (applyWidth + cancelWidth + 10)) / 2;
    panels.Apply = QRect(applyLeft, buttonsTop, applyWidth, buttonHeight);
    panels.Cancel = QRect(applyLeft + applyWidth + 10, buttonsTop, cancelWidth, buttonHeight);
    return panels;
}

// Works in twips. RuleEnd is the right edge of a rule, not its length. For a page 5600 wide with
// text at 120, pages 0 and 1 get a text width of 5280 and rules ending at 5400; on page 2 the
// rules end at 5280. Other pages keep the defaults of Page for both.
Page ArrangePage(int n, int pageWidth, int pageHeight, int frameTop, int textLeft)
{
    Page page;
    page.FrameWidth = pageWidth - 40;
    page.FrameHeight = pageHeight - frameTop;
    switch (n) {
        case 0:
        case 1:
            page.TextWidth = pageWidth - textLeft - 200;
            page.RuleEnd = pageWidth - 200;
            break;
        case 2:
            page.TextWidth = pageWidth - textLeft - 200;
            page.RuleEnd = pageWidth - 320;
            break;
        default:
            break;
    }
    return page;
}

}  // namespace OptionsLayout

// An empty engine reference is replaced by MainModule::RootObject(), so a caller may leave the
// choice to the dialog. The order below matters: controls must exist before they are filled, and
// m_Options must be fetched before the device and tone lists are read from it.
frmOptions::frmOptions(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent)
    : ModalDialog(parent), m_Corvex(corvex ? std::move(corvex) : MainModule::RootObject())
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Orvane Options"));
    setFixedSize(Px(8460), Px(6990));

    ctrlOptions = new QTreeWidget(this);
    ctrlOptions->setObjectName(QStringLiteral("ctrlOptions"));
    ctrlOptions->setHeaderHidden(true);
    ctrlOptions->setGeometry(0, 0, Px(kTreeWidth), Px(6000));
    ctrlApplyChangesButton = MakeButton(this, "ctrlApplyChangesButton", QStringLiteral("Apply"), 0, 0);
    ctrlCancelButton = MakeButton(this, "ctrlCancelButton", QStringLiteral("Cancel"), 0, 0);
    ctrlTimer = new QTimer(this);
    ctrlTimer->setObjectName(QStringLiteral("ctrlTimer"));
    BuildPages();

    // Load: every category is not yet shown, so that filling the controls,
    // which raises their change events, counts as no edit.
    m_UserDataChanged = false;
    m_CurrentCategory = 1;
    m_NotYetShown.fill(true);
    for (QWidget* panel : ctrlPanel) {
        panel->setVisible(panel == ctrlPanel[0]);
    }
    ApplyDialogColors();
    ctrlOptions->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; border: none; }")
                                   .arg(palette().color(QPalette::Window).name()));
    // The tree needs only the category table, so it can be filled before m_Options is there.
    FillOptions();
    m_Options = m_Corvex.Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
    FillDevicesAndTones();
    FillPersonalData();

    connect(ctrlOptions, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { SwitchCategory(node->data(0, kTagRole).toInt()); });
    // Connected after the filling, so the handlers answer only to later changes;
    // FillDevicesAndTones has already brought the device details and the preview buttons up to
    // date itself.
    connect(ctrlConfDevices, &QComboBox::currentIndexChanged, this, &frmOptions::ConfDevicesClick);
    connect(ctrlRingTones, &QComboBox::currentIndexChanged, this, &frmOptions::RingTonesClick);
    connect(ctrlPlay, &CustomButton::Click, this, &frmOptions::PlayClick);
    connect(ctrlStop, &CustomButton::Click, this, &frmOptions::StopClick);
    connect(ctrlTimer, &QTimer::timeout, this, &frmOptions::TimerTick);
    connect(ctrlApplyChangesButton, &CustomButton::Click, this, &frmOptions::ApplyChangesClick);
    connect(ctrlCancelButton, &CustomButton::Click, this, &frmOptions::CancelClick);
    // Neither Apply nor Cancel stops a tone that is being previewed; this connection does it when
    // the dialog is unloaded.
    connect(this, &ModalDialog::Unloaded, this, &frmOptions::StopPreview);
    // Places the tree, the first page and the buttons. The page's contents follow from the resize
    // event of its panel, which eventFilter passes to ArrangePage.
    LayoutPanels();
}

// Covers a dialog destroyed while a tone is still repeating. If the unloading has already stopped
// the preview, the timer is idle and nothing more is done.
frmOptions::~frmOptions()
{
    if (ctrlTimer->isActive()) {
        StopPreview();
    }
}

// Makes a panel, a frame, a heading, a rule and an introduction for each category, and then adds
// the controls of the pages that have any. The arrays filled here are indexed from 0, while
// m_CurrentCategory counts from 1.
void frmOptions::BuildPages()
{
    for (int n = 0; n < kCategories; ++n) {
        const Category& category = kCategoryTable[static_cast<std::size_t>(n)];
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("ctrlPanel%1").arg(n));
        // The dialog watches its panels because a plain QWidget has no resize signal; their resize
        // events are what sets off ArrangePage.
        panel->installEventFilter(this);
        auto* frame = new QFrame(panel);
        frame->setObjectName(QStringLiteral("ctrlFrame%1").arg(n));
        frame->setFrameShape(QFrame::NoFrame);
        frame->move(0, Px(kFrameTop));
        lblHeading[static_cast<std::size_t>(n)] =
            MakeLabel(frame, QLatin1String(category.heading), kTextLeft, kHeadingTop, 5000, 330);
        lblHeading[static_cast<std::size_t>(n)]->setFont(SansSerif(9.75, true));
        MakeRule(frame, kRuleTop)->setObjectName(QStringLiteral("lblRule%1").arg(n));
        QLabel* intro = MakeLabel(frame, QLatin1String(category.intro), kTextLeft, kIntroTop, 5000, kIntroHeight);
        intro->setObjectName(QStringLiteral("lblIntro%1").arg(n));
        intro->setWordWrap(true);
        intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // It ends where its text ends (at most its designed height), not over
        // the page's first control.
        intro->resize(intro->width(), std::min(intro->height(), intro->heightForWidth(intro->width())));
        lblIntro[static_cast<std::size_t>(n)] = intro;
        ctrlPanel[static_cast<std::size_t>(n)] = panel;
        ctrlFrame[static_cast<std::size_t>(n)] = frame;
    }
    for (std::size_t i = 0; i < kLinks.size(); ++i) {
        // Links are 360 twips apart from 1560 down, so the fourth stands at 1560 + 3 * 360 = 2640.
        QLabel* link = MakeLabel(ctrlFrame[0], QLatin1String(kLinks[i].first), 360, 1560 + static_cast<int>(i) * 360,
                                 3000);
        link->setObjectName(QStringLiteral("lblLink%1").arg(i + 1));
        QFont font = SansSerif(8.25, false);
        font.setUnderline(true);
        link->setFont(font);
        link->setStyleSheet(QStringLiteral("color: blue;"));
        link->setCursor(Qt::PointingHandCursor);
        // QLabel has no click signal, so the dialog catches the mouse release in eventFilter and
        // finds the link by its index in lblLinks, the same index as in kLinks.
        link->installEventFilter(this);
        lblLinks[i] = link;
    }
    // These calls need the frames from the loop above, and the answer page also reads the finished
    // size of its introduction, so they cannot move ahead of it.
    BuildDevicePage(ctrlFrame[1]);
    BuildRingTonePage(ctrlFrame[3]);
    BuildPersonalDataPage(ctrlFrame[4]);
    BuildAnswerMessagePage(ctrlFrame[5]);
}

void frmOptions::BuildDevicePage(QFrame* frame)
{
    ctrlConfDevices = MakeList(frame, "ctrlConfDevices", 360, 1320, 3600);
    QLabel* heading = MakeLabel(frame, QStringLiteral("Conferencing Device Information"), kTextLeft, 1740, 5000, 300);
    heading->setFont(SansSerif(8.25, true));
    // Its text stands at the top of its place, clear of the rule below.
    heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MakeRule(frame, 1980)->setObjectName(QStringLiteral("lblRule1b"));
    // Builds a caption and a bold value beside it and returns only the value label, as the caption
    // is not changed again. The value texts given here stand until ShowDeviceDetails replaces them
    // with those of a device.
    const auto row = [&](const char* caption, const char* value, int top) {
        MakeLabel(frame, QLatin1String(caption), 360, top, 2000);
        QLabel* label = MakeLabel(frame, QLatin1String(value), kValueLeft, top, 3600);
        label->setFont(SansSerif(8.25, true));
        return label;
    };
    lblManufacturer = row("Manufacturer:", "Manufacturer", 2160);
    lblDeviceType = row("Device Type:", "Software or Hardware", 2400);
    lblStandards = row("Standards Supported:", "Standards Supported", 2640);
    lblAudioCodecs = row("Audio Codecs:", "Audio Codecs Supported", 2880);
    lblVideoCodecs = row("Video Codecs:", "Video Codecs Supported", 3120);
    // Until a hardware device is shown, the speed row stands in the place of
    // the address row.
    lblIPAddress = MakeLabel(frame, QStringLiteral("IP Address:"), 360, kSpeedLabelTopSoftware, 1800);
    lblIPAddress->setObjectName(QStringLiteral("lblIPAddress"));
    lblIPAddress->hide();
    // It stands in the same place as the speed list, which is possible only while it is hidden.
    // ShowDeviceDetails shows it and moves the speed list down in one go.
    ctrlDeviceIPAddress = MakeTextBox(frame, "ctrlDeviceIPAddress", kValueLeft, kSpeedListTopSoftware, 2400);
    ctrlDeviceIPAddress->hide();
    lblConnectionSpeed = MakeLabel(frame, QStringLiteral("ConnectionSpeed:"), 360, kSpeedLabelTopSoftware, 1800);
    lblConnectionSpeed->setObjectName(QStringLiteral("lblConnectionSpeed"));
    ctrlConnectionSpeed = MakeList(frame, "ctrlConnectionSpeed", kValueLeft, kSpeedListTopSoftware, 2400);
}

void frmOptions::BuildRingTonePage(QFrame* frame)
{
    ctrlRingTones = MakeList(frame, "ctrlRingTones", 360, 1560, 3600);
    ctrlPlay = MakeButton(frame, "ctrlPlay", QStringLiteral("Play"), 360, 2040);
    ctrlStop = MakeButton(frame, "ctrlStop", QStringLiteral("Stop"), 2280, 2040);
}

void frmOptions::BuildPersonalDataPage(QFrame* frame)
{
    constexpr int kFirstRow = 1140;
    constexpr int kRowStep = 390;
    constexpr int kFieldLeft = 1800;
    int row = 0;
    // Draws the caption of the next row and returns the top for its field, so each call moves on
    // one row and the order of the calls is the order on the page. City is the fourth call: its
    // field is at 1140 + 3 * 390 = 2310 and its caption 45 twips lower, at 2355.
    const auto label = [&](const char* caption) {
        MakeBoldLabel(frame, QLatin1String(caption), kTextLeft, kFirstRow + row * kRowStep + 45, 1650);
        return kFirstRow + row++ * kRowStep;
    };
    ctrlFirstName = MakeTextBox(frame, "ctrlFirstName", kFieldLeft, label("First Name:"), 2700);
    ctrlLastName = MakeTextBox(frame, "ctrlLastName", kFieldLeft, label("Last Name:"), 2700);
    ctrlAddress = MakeTextBox(frame, "ctrlAddress", kFieldLeft, label("Address:"), 3780);
    ctrlCity = MakeTextBox(frame, "ctrlCity", kFieldLeft, label("City:"), 2700);
    ctrlState = MakeList(frame, "ctrlState", kFieldLeft, label("State:"), 2700);
    ctrlZip = MakeTextBox(frame, "ctrlZip", kFieldLeft, label("ZIP:"), 1400);
    ctrlCountry = MakeList(frame, "ctrlCountry", kFieldLeft, label("Country:"), 3780);
    ctrlTimeZone = MakeList(frame, "ctrlTimeZone", kFieldLeft, label("Time Zone:"), 3780);
    ctrlHomePhone = MakeTextBox(frame, "ctrlHomePhone", kFieldLeft, label("Home Phone:"), 2700);
    ctrlBusinessPhone = MakeTextBox(frame, "ctrlBusinessPhone", kFieldLeft, label("Business Phone:"), 2700);
    ctrlCellPhone = MakeTextBox(frame, "ctrlCellPhone", kFieldLeft, label("Cell Phone:"), 2700);
    ctrlEMail = MakeTextBox(frame, "ctrlEMail", kFieldLeft, label("E-mail Address:"), 3780);
    for (QLineEdit* box : {ctrlFirstName, ctrlLastName, ctrlAddress, ctrlCity, ctrlZip, ctrlHomePhone,
                           ctrlBusinessPhone, ctrlCellPhone, ctrlEMail}) {
        // Connected already while building, so FillPersonalData sets off UserDataEdited too; that
        // does no harm, because category 1 is then current and still marked as not yet shown.
        connect(box, &QLineEdit::textChanged, this, &frmOptions::UserDataEdited);
    }
    for (QComboBox* list : {ctrlState, ctrlCountry, ctrlTimeZone}) {
        connect(list, &QComboBox::currentIndexChanged, this, &frmOptions::UserDataEdited);
    }
}

void frmOptions::BuildAnswerMessagePage(QFrame* frame)
{
    // The page starts below its introduction, which takes more lines in some
    // fonts than the design left it.
    constexpr int kFirstTop = 1260;
    // Counts in pixels how far the controls must move down to clear the introduction, and is 0
    // when it ends early enough. With its bottom at pixel 90 and the planned top at pixel 84, the
    // shift is 90 + 4 - 84 = 10, and both message boxes move by the same amount.
    const int shift = std::max(0, lblIntro[5]->geometry().bottom() + 4 - Px(kFirstTop));
    const auto message = [&](const char* caption, const char* name, int top) {
        MakeBoldLabel(frame, QLatin1String(caption), kTextLeft, top, 3000)->move(Px(kTextLeft), Px(top) + shift);
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(Px(kTextLeft), Px(top + 270) + shift, Px(5400), Px(1500));
        connect(box, &QPlainTextEdit::textChanged, this, &frmOptions::UserDataEdited);
        return box;
    };
    ctrlNoAnswerMsg = message("No Answer Message:", "ctrlNoAnswerMsg", kFirstTop);
    ctrlBusySignalMsg = message("Busy Signal Message:", "ctrlBusySignalMsg", 3180);
}

// Builds the tree from category numbers. The tag of a node, not its place in the tree, decides
// which page it opens, so nodes can be rearranged freely as long as their tags stay.
void frmOptions::FillOptions()
{
    const auto node = [this](QTreeWidgetItem* parent, int tag) {
        const QString text = QLatin1String(kCategoryTable[static_cast<std::size_t>(tag - 1)].node);
        auto* item = parent == nullptr ? new QTreeWidgetItem(ctrlOptions) : new QTreeWidgetItem(parent);
        item->setText(0, text);
        item->setData(0, kTagRole, tag);
        return item;
    };
    QTreeWidgetItem* root = node(nullptr, 1);
    // Category 6, the answer messages, hangs under the personal data rather than under the root.
    QTreeWidgetItem* personal = node(root, 5);
    node(personal, 6);
    node(root, 2);
    node(root, 3);
    node(root, 4);
    ctrlOptions->setCurrentItem(root);
    root->setExpanded(true);
}

void frmOptions::FillDevicesAndTones()
{
    {
        // Signals are blocked for the filling, since adding the first item and setting the
        // selection both change the current index.
        const QSignalBlocker blocker(ctrlConfDevices);
        // The device and address as first read are kept for ApplyChangesClick, which compares with
        // them to tell whether either has changed.
        m_StoredDevice = m_Options.Property<int>("ConferencingDevice");
        m_StoredIPAddress = m_Options.Property<QString>("ConferencingDeviceIPAddress");
        for (int n = 1; n <= 2; ++n) {
            const auto device = m_Options.Object<corvexapi::IConferencingDevice>(
                &corvexapi::IOptions::GetConferencingDevice, n);
            if (!device) {
                // A device the engine cannot describe cannot be chosen.
                qCWarning(lcOptions) << "the engine gave no conferencing device" << n;
                continue;
            }
            const QString name = device.Property<QString>("Name");
            // An empty combo box selects the first item added to it by itself. The search after
            // the loop puts this right: if the stored device has no item, findData returns -1 and
            // clears the selection.
            ctrlConfDevices->addItem(name, name);
            // The device's number is stored with the item because its position may differ: if
            // device 1 is skipped, device 2 stands at position 0.
            ctrlConfDevices->setItemData(ctrlConfDevices->count() - 1, n, kIdRole);
            if (m_StoredDevice == n) {
                ctrlConfDevices->setCurrentIndex(ctrlConfDevices->count() - 1);
                ShowDeviceDetails(device, m_StoredIPAddress);
            }
        }
        // A stored device without an item stays unselected, and stored.
        ctrlConfDevices->setCurrentIndex(ctrlConfDevices->findData(m_StoredDevice, kIdRole));
    }
    {
        const QSignalBlocker blocker(ctrlConnectionSpeed);
        const int speed = m_Options.Property<int>("ConnectionSpeed");
        for (const Speed& item : kSpeeds) {
            ctrlConnectionSpeed->addItem(QLatin1String(item.caption), QLatin1String(item.key));
            ctrlConnectionSpeed->setItemData(ctrlConnectionSpeed->count() - 1, item.code, kIdRole);
        }
        // A stored code outside the table, such as 1, is not found and leaves the list without a
        // selection. Apply then skips the speed, so the stored code survives.
        ctrlConnectionSpeed->setCurrentIndex(ctrlConnectionSpeed->findData(speed, kIdRole));
    }
    {
        const QSignalBlocker blocker(ctrlRingTones);
        const int stored = m_Options.Property<int>("RingTone");
        ctrlRingTones->addItem(QStringLiteral("Ringing Disabled"), QStringLiteral("Disabled"));
        // The entry for no ringing has id 0 and must stay at position 0, because RingTonesClick
        // offers a preview only for positions above it.
        ctrlRingTones->setItemData(0, 0, kIdRole);
        // Tones are asked for by id; ids the engine does not deliver are left
        // out, and a count far past the tones delivered is cut short.
        PageDocument::ForEachPosition(m_Options.Property<int>("RingToneCount"), [&](int id) {
            const auto tone = m_Options.Object<corvexapi::IRingToneData>(&corvexapi::IOptions::GetRingTone, id);
            if (!tone) {
                // Tells ForEachPosition that this id gave no tone.
                return false;
            }
            // The file name serves as the item's key, and the preview plays the tone by it. An
            // empty name leaves the tone selectable but without a preview.
            ctrlRingTones->addItem(tone.Property<QString>("Description"), tone.Property<QString>("FileName"));
            const int last = ctrlRingTones->count() - 1;
            // The id the tone itself reports is stored, not its position, since ids that were not
            // delivered leave gaps. Apply writes this number back.
            ctrlRingTones->setItemData(last, tone.Property<int>("ID"), kIdRole);
            ctrlRingTones->setItemData(last, tone.Property<int>("ReplayInterval"), kReplayRole);
            return true;
        });
        // The item that carries the stored id; none when the engine did not
        // deliver that tone, which then stays stored.
        ctrlRingTones->setCurrentIndex(ctrlRingTones->findData(stored, kIdRole));
    }
    // The blocked list reported no change, so the handler is called by hand to set Play and Stop
    // for the selected tone.
    RingTonesClick();
}

// Fills the region lists first, so that the user's stored keys have items to be found among.
// Without a user record the lists stay on their first items and no stored choices are noted.
void frmOptions::FillPersonalData()
{
    AppendItems(ctrlState, RegionLists::States());
    ctrlState->setCurrentIndex(0);
    AppendItems(ctrlCountry, RegionLists::Countries());
    ctrlCountry->setCurrentIndex(0);
    AppendItems(ctrlTimeZone, RegionLists::TimeZones());
    ctrlTimeZone->setCurrentIndex(0);

    const auto user =
        PageDocument::StatusOf(m_Corvex).Object<corvexapi::IUserData>(&corvexapi::IStatus::User);
    if (!user) {
        return;
    }
    ctrlFirstName->setText(user.Property<QString>("FirstName"));
    ctrlLastName->setText(user.Property<QString>("LastName"));
    ctrlAddress->setText(user.Property<QString>("Address"));
    ctrlCity->setText(user.Property<QString>("City"));
    const QString state = user.Property<QString>("State");
    // SelectKey leaves the selection alone when the key is unknown, so the index noted next may
    // belong to a different item than the stored value. The pair is kept for just that case: a
    // state "XX" without an item gives index 0 and "XX", and Apply can return "XX" if the user
    // does not touch the list.
    SelectKey(ctrlState, state);
    m_StoredState = {ctrlState->currentIndex(), state};
    ctrlZip->setText(user.Property<QString>("Zip"));
    const QString country = user.Property<QString>("Country");
    SelectKey(ctrlCountry, country);
    m_StoredCountry = {ctrlCountry->currentIndex(), country};
    const int timeZone = user.Property<int>("TimeZone");
    // The engine keeps the zone as a number and the list uses keys, hence the conversion. The
    // number itself is stored, so that an untouched zone goes back exactly as it came.
    SelectKey(ctrlTimeZone, RegionLists::TimeZoneKey(timeZone));
    m_StoredTimeZone = {ctrlTimeZone->currentIndex(), timeZone};
    ctrlHomePhone->setText(user.Property<QString>("HomePhone"));
    ctrlBusinessPhone->setText(user.Property<QString>("BusinessPhone"));
    ctrlCellPhone->setText(user.Property<QString>("CellPhone"));
    ctrlEMail->setText(user.Property<QString>("EMail1"));
    ctrlNoAnswerMsg->setPlainText(user.Property<QString>("NoAnswerMessage"));
    ctrlBusySignalMsg->setPlainText(user.Property<QString>("BusySignalMessage"));
}

// Notes a change only when the current page has been shown through SwitchCategory. All fields
// share one flag, so a single edit makes Apply write the whole user record.
void frmOptions::UserDataEdited()
{
    if (!m_NotYetShown[static_cast<std::size_t>(m_CurrentCategory)]) {
        m_UserDataChanged = true;
    }
}

// Category numbers run from 1 to kCategories; anything else is ignored, including the 0 that a
// node without a tag would give.
void frmOptions::SwitchCategory(int c)
{
    if (c < 1 || c > kCategories) {
        return;
    }
    ctrlPanel[static_cast<std::size_t>(m_CurrentCategory - 1)]->hide();
    m_CurrentCategory = c;
    ctrlPanel[static_cast<std::size_t>(c - 1)]->show();
    // From here on changes made while this page is current count as the user's edits. The mark is
    // not set again, so returning to a page keeps them counting.
    m_NotYetShown[static_cast<std::size_t>(c)] = false;
    // Needed at each switch, because only the current page's panel is placed and the one just
    // shown may still have an older size.
    LayoutPanels();
}

// Fills the device page from one device and rearranges its lower rows. FillDevicesAndTones calls
// it for the stored device and ConfDevicesClick for a newly chosen one.
void frmOptions::ShowDeviceDetails(const engine::EngineRef<corvexapi::IConferencingDevice>& vConfDevice,
                                   const QString& vIPAddress)
{
    const auto flag = [&](const char* name) { return vConfDevice.Property<bool>(name); };
    lblManufacturer->setText(vConfDevice.Property<QString>("Manufacturer"));
    const bool hardware = flag("Hardware");
    lblDeviceType->setText(hardware ? QStringLiteral("Hardware") : QStringLiteral("Software"));
    lblStandards->setText(Names({{flag("H323"), "H.323"}, {flag("SIP"), "SIP"}, {flag("T120"), "T.120"}}));
    lblAudioCodecs->setText(Names({{flag("G711"), "G.711"}, {flag("G723"), "G.723"}}));
    lblVideoCodecs->setText(Names({{flag("H261"), "H.261"}, {flag("H263"), "H.263"}}));
    lblIPAddress->setVisible(hardware);
    ctrlDeviceIPAddress->setVisible(hardware);
    const int labelTop = hardware ? kSpeedLabelTopHardware : kSpeedLabelTopSoftware;
    const int listTop = hardware ? kSpeedListTopHardware : kSpeedListTopSoftware;
    // For a software device the address box is hidden and keeps its old text; Apply looks at
    // whether the box is hidden, so that text is not written.
    if (hardware) {
        ctrlDeviceIPAddress->setText(vIPAddress);
    }
    lblConnectionSpeed->move(lblConnectionSpeed->x(), Px(labelTop));
    ctrlConnectionSpeed->move(ctrlConnectionSpeed->x(), Px(listTop));
}

void frmOptions::ConfDevicesClick()
{
    // With nothing selected the data is an invalid QVariant, which converts to 0. Devices are
    // numbered from 1, so 0 can mean "none".
    const int n = ctrlConfDevices->currentData(kIdRole).toInt();
    if (n == 0) {
        return;
    }
    const auto device = m_Options.Object<corvexapi::IConferencingDevice>(&corvexapi::IOptions::GetConferencingDevice, n);
    if (device) {
        // The address is read from the engine at each choice, so text typed into the box but not
        // applied gives way to the stored address.
        ShowDeviceDetails(device, m_Options.Property<QString>("ConferencingDeviceIPAddress"));
    }
}

void frmOptions::RingTonesClick()
{
    // A disabled Play button may mean that a tone is being previewed. That preview is stopped
    // before the buttons are set for the new selection, or the old tone would go on repeating with
    // Stop disabled.
    if (!ctrlPlay->Enabled()) {
        UpdateRingTonePreview(false, false);
    }
    // A tone without a file has nothing to preview.
    ctrlPlay->SetEnabled(ctrlRingTones->currentIndex() > 0 &&
                         !ctrlRingTones->currentData(kKeyRole).toString().isEmpty());
    ctrlStop->SetEnabled(false);
}

void frmOptions::PlayClick()
{
    UpdateRingTonePreview(true, false);
}

void frmOptions::StopClick()
{
    UpdateRingTonePreview(false, false);
}

void frmOptions::TimerTick()
{
    UpdateRingTonePreview(true, true);
}

// The Play button doubles as the state: while a preview runs, Play is disabled and Stop enabled.
// Play calls with (true, false) and starts one, the timer with (true, true) plays the tone again
// although Play is disabled, and Stop with (false, false) ends it. A stop with Play enabled does
// nothing.
void frmOptions::UpdateRingTonePreview(bool vStart, bool vReplay)
{
    if ((ctrlPlay->Enabled() && vStart) || vReplay) {
        ctrlPlay->SetEnabled(false);
        ctrlStop->SetEnabled(true);
        MainModule::PlayRingTone(ctrlRingTones->currentData(kKeyRole).toString());
        // On a replay the timer is already running and repeats by itself, so it is started only
        // for the first playing.
        if (!ctrlTimer->isActive()) {
            // A tone without a replay interval of at least a second plays once.
            const qint64 seconds = ctrlRingTones->currentData(kReplayRole).toLongLong();
            if (seconds >= 1) {
                // The product is formed in 64 bits and then cut to what the timer can take: 5
                // seconds give 5000 ms, while 3000000 seconds would give 3000000000 and become
                // INT_MAX, 2147483647.
                ctrlTimer->start(static_cast<int>(std::min<qint64>(seconds * 1000, INT_MAX)));
            }
        }
    } else if (!ctrlPlay->Enabled() && !vStart) {
        MainModule::StopRingTone();
        ctrlPlay->SetEnabled(true);
        ctrlStop->SetEnabled(false);
        ctrlTimer->stop();
        ctrlTimer->setInterval(0);
    }
}

// Stops the tone and the timer whatever the buttons say, and leaves the buttons as they are,
// because it serves the closing of the dialog.
void frmOptions::StopPreview()
{
    ctrlTimer->stop();
    ctrlTimer->setInterval(0);
    MainModule::StopRingTone();
}

// Writes the changed controls into the engine's objects first and then calls ApplyChanges on the
// options once. Lists without a selection are skipped, which keeps a stored value that has no
// item.
void frmOptions::ApplyChangesClick()
{
    // Override cursors are stacked in Qt, so this call needs the matching restore at the end; a
    // return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int device = ctrlConfDevices->currentData(kIdRole).toInt();
    // The address goes with a change of device, and whenever it was edited.
    const bool deviceChanged = device != 0 && device != m_StoredDevice;
    // A hidden box means a software device, whose address is not to be written. isHidden asks
    // about the box's own state, so the answer holds even when another page is in front.
    if (device != 0 && !ctrlDeviceIPAddress->isHidden() &&
        (deviceChanged || ctrlDeviceIPAddress->text() != m_StoredIPAddress)) {
        m_Options.SetProperty("ConferencingDeviceIPAddress", ctrlDeviceIPAddress->text());
    }
    if (deviceChanged) {
        m_Options.SetProperty("ConferencingDevice", device);
    }
    // Position 0, ringing disabled, is a real choice and is written as id 0; only -1, a stored
    // tone the engine did not deliver, is left alone.
    if (ctrlRingTones->currentIndex() >= 0) {
        m_Options.SetProperty("RingTone", ctrlRingTones->currentData(kIdRole).toInt());
    }
    if (ctrlConnectionSpeed->currentIndex() >= 0) {
        m_Options.SetProperty("ConnectionSpeed", ctrlConnectionSpeed->currentData(kIdRole).toInt());
    }
    if (m_UserDataChanged) {
        // Cleared before the writing, so a later Apply without new edits does not write the record
        // again.
        m_UserDataChanged = false;
        const auto user =
            PageDocument::StatusOf(m_Corvex).Object<corvexapi::IUserData>(&corvexapi::IStatus::User);
        if (user) {
            // The placeholder entry is for the list only; the engine gets an empty text in its
            // place.
            const auto keyOrEmpty = [](const QComboBox* list) {
                const QString key = SelectedKey(list);
                return key == QLatin1String(RegionLists::kPlaceholderKey) ? QString() : key;
            };
            // Returns the stored value as long as the list still stands where the filling left it,
            // and the selected one otherwise. With "XX" noted at index 0, index 0 writes "XX"
            // back, while moving to index 5 writes the key of item 5. If nothing was noted, the
            // selection is used.
            const auto chosen = [](const QComboBox* list, const StoredChoice& stored, const QVariant& selected) {
                return stored.value.isValid() && list->currentIndex() == stored.index ? stored.value : selected;
            };
            user.SetProperty("FirstName", ctrlFirstName->text());
            user.SetProperty("LastName", ctrlLastName->text());
            user.SetProperty("Address", ctrlAddress->text());
            user.SetProperty("City", ctrlCity->text());
            user.SetProperty("State", chosen(ctrlState, m_StoredState, keyOrEmpty(ctrlState)));
            user.SetProperty("Zip", ctrlZip->text());
            user.SetProperty("Country", chosen(ctrlCountry, m_StoredCountry, keyOrEmpty(ctrlCountry)));
            // The key is turned back into minutes, and a key without a zone, such as the
            // placeholder, gives -480. This matters only if the list was moved or no stored zone
            // was noted.
            user.SetProperty("TimeZone", chosen(ctrlTimeZone, m_StoredTimeZone,
                                                RegionLists::TimeZoneMinutes(SelectedKey(ctrlTimeZone)).value_or(-480)));
            user.SetProperty("HomePhone", ctrlHomePhone->text());
            user.SetProperty("BusinessPhone", ctrlBusinessPhone->text());
            user.SetProperty("CellPhone", ctrlCellPhone->text());
            user.SetProperty("EMail1", ctrlEMail->text());
            user.SetProperty("BusySignalMessage", ctrlBusySignalMsg->toPlainText());
            user.SetProperty("NoAnswerMessage", ctrlNoAnswerMsg->toPlainText());
        }
    }
    // Its answer is not examined: the engine reports the user data's fate
    // through its own event.
    m_Options.TryCall(&corvexapi::IOptions::ApplyChanges);
    if (MainModule::g_ModalForms) {
        MainModule::g_ModalForms->CloseTopForm();
    }
    QApplication::restoreOverrideCursor();
}

// Closes without writing anything. What was typed lives only in the controls, so the engine's
// values need no undoing.
void frmOptions::CancelClick()
{
    if (MainModule::g_ModalForms) {
        MainModule::g_ModalForms->CloseTopForm();
    }
}

// Places the tree, the buttons and the current page only; other pages are placed when
// SwitchCategory shows them. Setting a panel's geometry to a new size leads on to ArrangePage.
void frmOptions::LayoutPanels()
{
    if (m_CurrentCategory <= 0) {
        return;
    }
    const auto panels = OptionsLayout::LayoutPanels(width(), height(), ctrlOptions->width(),
                                                    ctrlApplyChangesButton->width(), ctrlCancelButton->width(),
                                                    ctrlCancelButton->height());
    ctrlOptions->setGeometry(panels.Tree);
    ctrlPanel[static_cast<std::size_t>(m_CurrentCategory - 1)]->setGeometry(panels.Page);
    ctrlApplyChangesButton->setGeometry(panels.Apply);
    ctrlCancelButton->setGeometry(panels.Cancel);
}

// Sizes the contents of one page from its panel. The panel is measured in pixels, converted to
// twips for the calculation and converted back, because the margins are given in twips.
void frmOptions::ArrangePage(int n)
{
    if (n < 0 || n >= kCategories) {
        return;
    }
    QWidget* panel = ctrlPanel[static_cast<std::size_t>(n)];
    QFrame* frame = ctrlFrame[static_cast<std::size_t>(n)];
    const auto page = OptionsLayout::ArrangePage(n, orvane::PixelsToTwips(panel->width()),
                                                 orvane::PixelsToTwips(panel->height()),
                                                 orvane::PixelsToTwips(frame->y()), kTextLeft);
    frame->setGeometry(0, frame->y(), Px(page.FrameWidth), Px(page.FrameHeight));
    // Pages without a text width of their own get only a new frame size; their introduction and
    // rules keep the sizes given when they were built.
    if (page.TextWidth <= 0) {
        return;
    }
    // The introduction takes the lines its text needs at that width (at most
    // its designed height), so that it ends where its text ends.
    QLabel* intro = lblIntro[static_cast<std::size_t>(n)];
    intro->resize(Px(page.TextWidth), std::min(Px(kIntroHeight), intro->heightForWidth(Px(page.TextWidth))));
    // QLabel derives from QFrame, so the search also returns the frame's labels; the test for the
    // line shape picks out the rules.
    for (auto* rule : frame->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (rule->frameShape() == QFrame::HLine) {
            // RuleEnd is a right edge, so the rule's own left is taken off: an end at 5400 and a
            // left at 120 twips leave a length of about 5280.
            rule->resize(Px(page.RuleEnd) - rule->x(), rule->height());
        }
    }
}

void frmOptions::resizeEvent(QResizeEvent* event)
{
    ModalDialog::resizeEvent(event);
    LayoutPanels();
}

// Serves both the panels' resizes and the clicks on the links. A resize is passed on after the
// page is arranged, while a left release on a link is used up here.
bool frmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (int n = 0; n < kCategories; ++n) {
            if (watched == ctrlPanel[static_cast<std::size_t>(n)]) {
                ArrangePage(n);
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (std::size_t i = 0; i < lblLinks.size(); ++i) {
            if (watched == lblLinks[i]) {
                // The link's index gives the category to open, a number counted from 1 like the
                // tree's tags: the first link opens category 5.
                SwitchCategory(kLinks[i].second);
                return true;
            }
        }
    }
    return ModalDialog::eventFilter(watched, event);
}
