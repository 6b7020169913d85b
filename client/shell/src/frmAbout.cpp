/*
 * Shows the product's picture, rights text and version, and offers to start the system information
 * tool. The constructor lays out the controls in twips and ends with OnLoad, which applies the
 * colours and asks the engine's root object for the version. The OK button closes the dialog
 * through the shared dialog stack. The other button reaches StartSysInfo by way of the event loop;
 * it finds the tool through the registry and shows a box if nothing could be started.
 */
#include "orvane/shell/frmAbout.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include "zarno/ui/CustomButton.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "platform/registry/Store.h"

using orvane::Px;

namespace {

// The first key and value name the program itself. The second pair names only a folder, to which
// kToolFile is added.
constexpr char kToolKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char kToolValue[] = "PATH";
constexpr char kFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char kFolderValue[] = "MSINFO";
constexpr char kToolFile[] = "MSINFO32.EXE";
// Texts of this many characters or more are refused, so 1023 is the longest accepted.
constexpr int kValueCharacters = 1024;

// All sizes follow the height, so the picture scales with its label. At a height of 240 the title
// is 60 pixels high and centred at 100, because its area loses 40 at the bottom. The line below is
// 20 pixels high and centred at 160, because its area starts at 80.
QPixmap ProductPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(103, 155, 129));
    sky.setColorAt(1.0, QColor(10, 36, 106));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(size.height() / 4);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect().adjusted(0, 0, 0, -size.height() / 6), Qt::AlignCenter, QStringLiteral("Orvane"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(size.height() / 12);
    painter.setFont(line);
    painter.drawText(picture.rect().adjusted(0, size.height() / 3, 0, 0), Qt::AlignCenter,
                     QStringLiteral("Telvorant communication client"));
    return picture;
}

// Takes its place in twips and converts it to pixels. Word wrap must be on, since the constructor
// later asks the rights label for the height its wrapped text needs.
QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& twips)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(Px(twips.x()), Px(twips.y()), Px(twips.width()), Px(twips.height()));
    return label;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : ModalDialog(parent), m_Registry(&platform::registry::Store::Default())
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Velmora Orvane"));
    setFixedSize(Px(6555), Px(5760));

    ctrlPicture = new QLabel(this);
    ctrlPicture->setObjectName(QStringLiteral("ctrlPicture"));
    ctrlPicture->setGeometry(0, 0, Px(6420), Px(4275));
    // Painted once to the label's size, so the geometry has to be set before this.
    ctrlPicture->setPixmap(ProductPicture(ctrlPicture->size()));
    for (const auto& [name, colour, top] : {std::tuple{"Line1_0", QColor(Qt::white), 4365},
                                            std::tuple{"Line1_1", QColor(128, 128, 128), 4380}}) {
        auto* line = new QWidget(this);
        line->setObjectName(QLatin1String(name));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, colour);
        line->setPalette(p);
        // The white line is two pixels high and the grey one a single pixel. The grey one is
        // created second and therefore lies above the white one where they meet.
        line->setGeometry(0, Px(top), Px(6555), colour == Qt::white ? 2 : 1);
    }
    lblDisclaimer = Label(this, "lblDisclaimer",
                          QStringLiteral("Copyright \u00a9 Velmora. All rights reserved. This program is protected "
                                         "by copyright law."),
                          QRect(120, 4440, 3375, 705));
    lblVersion = Label(this, "lblVersion", QStringLiteral("Version "), QRect(120, 5040, 3375, 345));
    // The rights text takes the lines its font needs, and the version stands
    // below it rather than over its last line.
    lblDisclaimer->resize(lblDisclaimer->width(), lblDisclaimer->heightForWidth(lblDisclaimer->width()));
    // bottom() is the last row inside the label, so one more is the first free row. The version
    // moves down only if the rights text reaches past its designed place.
    lblVersion->move(lblVersion->x(), std::max(lblVersion->y(), lblDisclaimer->geometry().bottom() + 1));
    ctrlOKButton = MakeButton(this, "ctrlOKButton", QStringLiteral("OK"), 4560, 4440);
    // One pixel lower than designed: the designed places overlap by a line.
    ctrlSystemInfoButton = MakeButton(this, "ctrlSystemInfoButton", QStringLiteral("System Info..."), 4560, 4935);

    // Both ways of finding the tool start it through this function, whose result tells whether the
    // process could be started.
    m_StartProgram = [](const QString& program) { return QProcess::startDetached(program, QStringList()); };
    connect(ctrlOKButton, &CustomButton::Click, this, [] {
        if (MainModule::g_ModalForms) {
            // This closes whatever dialog is on top of the stack, which is this one while it can
            // be clicked.
            MainModule::g_ModalForms->CloseTopForm();
        }
    });
    // The box that may follow runs a loop of its own: the button's click is
    // over before it does.
    connect(ctrlSystemInfoButton, &CustomButton::Click, this, [this] {
        QTimer::singleShot(0, this, &frmAbout::StartSysInfo);
    });
    // Must follow the creation of the controls, because OnLoad writes to lblVersion.
    OnLoad();
}

void frmAbout::OnLoad()
{
    ApplyDialogColors();
    lblVersion->setText(QStringLiteral("Version ") + MainModule::RootObject().Property<QString>("Version"));
}

// Reads a text value below LocalMachine. KeyVal is cleared first, so it is empty after each
// failure: a missing value, another type than REG_SZ, or a text that is too long. An empty text
// counts as success, which is why StartSysInfo tests for it separately.
bool frmAbout::GetKeyValue(platform::registry::Store& store, const QString& KeyName, const QString& SubKeyRef,
                           QString& KeyVal)
{
    KeyVal.clear();
    const auto value = store.GetValue(platform::registry::Root::LocalMachine, KeyName.toStdString(),
                                      SubKeyRef.toStdString());
    if (!value || value->type != platform::registry::REG_SZ) {
        return false;
    }
    std::string text(value->data.begin(), value->data.end());
    // Registry texts usually carry a closing NUL that is not part of the text, but they need not,
    // so it is removed only if present.
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    // A text holds up to its first NUL.
    text = text.substr(0, text.find('\0'));
    const QString decoded = QString::fromStdString(text);
    if (decoded.size() >= kValueCharacters) {
        return false;
    }
    KeyVal = decoded;
    return true;
}

// Tries the program's own path first and the folder second. The folder is consulted only when the
// first value is missing, unusable or empty; a path that was found but did not start leads
// straight to the box.
void frmAbout::StartSysInfo()
{
    QString program;
    bool started = false;
    if (m_Registry != nullptr) {
        if (GetKeyValue(*m_Registry, QLatin1String(kToolKey), QLatin1String(kToolValue), program) &&
            !program.isEmpty()) {
            started = m_StartProgram(program);
        } else if (GetKeyValue(*m_Registry, QLatin1String(kFolderKey), QLatin1String(kFolderValue), program) &&
                   !program.isEmpty()) {
            const QString file = QDir(program).filePath(QLatin1String(kToolFile));
            // The path is put together here rather than read, so the file is checked before it is
            // started.
            started = QFileInfo(file).isFile() && m_StartProgram(file);
        }
    }
    if (started) {
        return;
    }
    // Without an owner: the dialog may go while the box waits.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvane"), QLatin1String(kUnavailable), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("SystemInfoUnavailable"));
    box.exec();
}
