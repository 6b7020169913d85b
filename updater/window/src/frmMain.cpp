/*
 * Builds the borderless updater window and turns the events of one Update object into status text,
 * bar positions and a change of buttons. The constructor makes the widgets and ends in Form_Load,
 * which gets the object, connects the sink, passes the versions and starts a short timer; its
 * timeout starts the update. Events then reach the handlers through EventSink, and the last one
 * stores the result that the OK button checks. Closing, destruction and a refused sink all go
 * through Form_Unload, which leaves m_Update null, so code that runs later tests the pointer
 * first.
 */
#include "renewick/window/frmMain.h"

#include <QCloseEvent>
#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "renewick/window/CommandLine.h"
#include "renewick/window/MessageQueuePump.h"
#include "zarno/ui/CustomButton.h"
#include "ctl/InitializationFile.h"

using namespace renewick;

namespace {

// The form's layout is kept in twips, 15 to a pixel.
constexpr int Px(int twips)
{
    // Whole division: 5790 twips give 386 pixels, and a value that is no multiple of 15 loses its
    // remainder.
    return twips / 15;
}

// The same grey as kBackColor, in the integer form the buttons take. Change both together, or the
// buttons stand out from the form.
constexpr quint32 kFormColor = 0x00C9C9C9;  // RGB(201, 201, 201) as 0x00BBGGRR
const QColor kBackColor(201, 201, 201);
const QColor kBarColor(103, 155, 129);
const QString kNewLine = QStringLiteral("\r\n");
// Starts with a blank because it is appended straight after a finished sentence.
const QString kExit = QStringLiteral(" Press OK button to exit Orvane Renewick...");

QFont BoldSansSerif()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // The size is fractional, so it needs the F variant; setPointSize takes whole points only.
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                  int height)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(Px(left), Px(top), Px(width), Px(height));
    // File names and versions come from outside: they are shown as they are,
    // never read as markup.
    label->setTextFormat(Qt::PlainText);
    // The default for the form's labels; the title label replaces it with a vertically centred one
    // after this call.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Both buttons get the same rectangle, so just one of them may be visible at a time: Form_Load
// hides OK, and m_Update_OnUpdateCompleted swaps the two.
CustomButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new CustomButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption(caption);
    button->setGeometry(Px(1920), Px(3000), Px(1815), Px(495));
    button->SetBackColor(kFormColor);
    button->SetHAlign(1);
    return button;
}

// The strip across the top that carries the title and moves the window.
QPixmap TitleStrip(int width, int height)
{
    // A new pixmap has undefined content; the fill below covers its whole area.
    QPixmap strip(width, height);
    QPainter painter(&strip);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(38, 76, 61));
    gradient.setColorAt(1, kBarColor);
    painter.fillRect(strip.rect(), gradient);
    return strip;
}

QString SettingOf(const char* key)
{
    // Zeroed first, so that a read which writes nothing yields an empty string instead of stray
    // bytes.
    char value[400] = {};
    ctl::InitializationFile settings("Zarno.INI");
    settings.ReadString("Corvex", key, value, sizeof value);
    return QString::fromLocal8Bit(value);
}

// For display only. A command line without a blank gives two empty versions: the note then says
// "Unknown" twice, while the Update object still receives the empty strings.
QString DisplayVersion(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

}  // namespace

// Hands the object's events to the form's handlers.
class frmMain::EventSink final : public IUpdateEvents {
public:
    explicit EventSink(frmMain& form) : form_(form) {}

    void OnUpdateStarted() override { form_.m_Update_OnUpdateStarted(); }
    void OnDownloadStarted(const std::string& fileName, std::int32_t fileSize) override
    {
        // The bytes are decoded in the system's local encoding, with the length passed along
        // instead of being searched for.
        form_.m_Update_OnDownloadStarted(QString::fromLocal8Bit(fileName.data(), qsizetype(fileName.size())),
                                         fileSize);
    }
    void OnDownloadCompleted() override { form_.m_Update_OnDownloadCompleted(); }
    // Nothing changes on the window here; the status of the previous event stays.
    void OnStopProcesses() override {}
    void OnUnpackStarted() override { form_.m_Update_OnUnpackStarted(); }
    void OnUnpackCompleted() override { form_.m_Update_OnUnpackCompleted(); }
    // The text argument is left aside: CompletedStatus builds the message from the code.
    void OnUpdateCompleted(std::int32_t errorCode, const std::string&) override
    {
        form_.m_Update_OnUpdateCompleted(errorCode);
    }
    void OnDownloadProgress(std::int32_t currentPosition) override
    {
        form_.m_Update_OnDownloadProgress(currentPosition);
    }
    void OnRegisterComponents() override { form_.m_Update_OnRegisterComponents(); }

private:
    // The form owns this sink through m_Sink, so the reference stays valid for the sink's whole
    // life.
    frmMain& form_;
};

IUpdate* frmMain::CreateUpdate()
{
    IUpdate* update = nullptr;
    // Every result other than S_OK counts as no object, which Form_Load turns into an exception.
    if (DllGetClassObject(kClassId, &update) != platform::automation::S_OK)
        return nullptr;
    return update;
}

frmMain::frmMain(const QString& commandLine, const UpdateFactory& createUpdate, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velmora Renewick"));
    setFixedSize(Px(5790), Px(3630));

    ctrlImage = new QLabel(this);
    ctrlImage->setObjectName(QStringLiteral("ctrlImage"));
    ctrlImage->setGeometry(0, 0, Px(5895), Px(300));
    ctrlImage->setPixmap(TitleStrip(Px(5895), Px(300)));
    ctrlTitleLabel = MakeLabel(this, "ctrlTitleLabel", QStringLiteral("Velmora Renewick"), 120, 0, 4815, 255);
    ctrlTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette titlePalette = ctrlTitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    ctrlTitleLabel->setPalette(titlePalette);
    // Without a frame there is no title bar to drag, so these two labels stand in for it. Both
    // need the filter: the title lies over the strip, and a press on it would not reach the strip,
    // which is a sibling and not its parent.
    for (QLabel* handle : {ctrlImage, ctrlTitleLabel}) {
        handle->setCursor(Qt::SizeAllCursor);
        handle->installEventFilter(this);
    }

    ctrlNote = MakeLabel(this, "ctrlNote", QStringLiteral("Current Orvane Version:"), 120, 360, 5535, 855);
    ctrlNote->setFont(BoldSansSerif());
    ctrlNote->setWordWrap(true);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Update Status:"), 120, 1200, 2295, 255);
    Label1->setFont(BoldSansSerif());
    ctrlStatus = MakeLabel(this, "ctrlStatus", QStringLiteral("Update Status:"), 600, 1440, 5055, 975);
    ctrlStatus->setWordWrap(true);

    ctrlProgressBar = new QProgressBar(this);
    ctrlProgressBar->setObjectName(QStringLiteral("ctrlProgressBar"));
    ctrlProgressBar->setGeometry(Px(120), Px(2520), Px(5535), Px(375));
    // A placeholder range; m_Update_OnDownloadStarted replaces it with one taken from the
    // archive's size.
    ctrlProgressBar->setRange(0, 1000);
    ctrlProgressBar->setValue(0);
    ctrlProgressBar->setTextVisible(true);
    ctrlProgressBar->setAlignment(Qt::AlignCenter);
    QFont barFont(QStringLiteral("MS Sans Serif"));
    barFont.setPointSizeF(8.25);
    ctrlProgressBar->setFont(barFont);

    ctrlCancelButton = MakeButton(this, "ctrlCancelButton", QStringLiteral("Cancel"));
    ctrlOKButton = MakeButton(this, "ctrlOKButton", QStringLiteral("OK"));
    connect(ctrlCancelButton, &CustomButton::Click, this, [this] { ctrlCancelButton_Click(); });
    connect(ctrlOKButton, &CustomButton::Click, this, [this] { ctrlOKButton_Click(); });

    ctrlStartTimer = new QTimer(this);
    ctrlStartTimer->setObjectName(QStringLiteral("ctrlStartTimer"));
    ctrlStartTimer->setInterval(100);
    // One shot, and started only in Form_Load, so the form asks for the update once.
    ctrlStartTimer->setSingleShot(true);
    connect(ctrlStartTimer, &QTimer::timeout, this, [this] { ctrlStartTimer_Timer(); });

    // Comes last because it uses the bar, the OK button and the timer made above.
    Form_Load(commandLine, createUpdate);
}

// Covers a form that is destroyed without being closed. After a close, m_Update is already null
// and the second unload does nothing more than stop the timer.
frmMain::~frmMain()
{
    Form_Unload();
}

void frmMain::Form_Load(const QString& commandLine, const UpdateFactory& createUpdate)
{
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, kBackColor);
    setPalette(formPalette);
    setAutoFillBackground(true);
    ctrlProgressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: 1px solid gray; }"
                                                  "QProgressBar::chunk { background-color: %2; }")
                                       .arg(kBackColor.name(), kBarColor.name()));
    // Plain text without Qt's %p placeholder: the percentage is written by
    // m_Update_OnDownloadProgress, which works from the unshifted byte counts.
    ctrlProgressBar->setFormat(QStringLiteral("0 %"));
    ctrlOKButton->setVisible(false);

    m_Result = ECSucceeded;
    // The object's events come through this thread's message queue.
    new MessageQueuePump(this);
    // The factory's one reference now belongs to the form, and Form_Unload gives it back. If the
    // pointer is null there is nothing to release before throwing.
    m_Update = createUpdate();
    if (!m_Update)
        throw std::runtime_error("the updater library gives no Update object");
    m_Sink = std::make_unique<EventSink>(*this);
    // An exception leaving the constructor means that the destructor never runs, so the object has
    // to be released here before the throw.
    if (m_Update->Advise(m_Sink.get(), &m_SinkCookie) != platform::automation::S_OK) {
        Form_Unload();
        throw std::runtime_error("the Update object takes no event sink");
    }

    const VersionPair versions = SplitVersions(commandLine);
    // The converted bytes are a temporary, so the pointer is good only until the call returns.
    // Both versions are set before the timer that leads to Start.
    m_Update->put_AvailableVersion(versions.available.toLocal8Bit().constData());
    m_Update->put_CurrentVersion(versions.current.toLocal8Bit().constData());
    ctrlNote->setText(QStringLiteral("Downloading and upgrading Orvane from version ") +
                      DisplayVersion(versions.current) + QStringLiteral(" to version ") +
                      DisplayVersion(versions.available) + QStringLiteral(".") + kNewLine + kNewLine +
                      QStringLiteral("Please wait..."));
    // Start waits for the event loop, so the constructor finishes first and the caller can show
    // the window.
    ctrlStartTimer->start();
}

// May be called repeatedly: the first call that finds an object releases it, later ones return at
// the null test. The timer is stopped first so that no start can follow the unload.
void frmMain::Form_Unload()
{
    ctrlStartTimer->stop();
    if (!m_Update)
        return;
    // Off the screen first: releasing waits for a running update to end.
    if (isVisible())
        hide();
    // The member is cleared before the calls below, so anything that runs during them sees an
    // unloaded form and cannot release a second time. Unadvise comes before Release because the
    // object was given a plain pointer to the sink; the sink itself lives on until the form is
    // destroyed.
    IUpdate* update = m_Update;
    m_Update = nullptr;
    update->Unadvise(m_SinkCookie);
    update->Release();
}

// The event is accepted only after the unload has returned, so a running update delays the close
// but does not refuse it.
void frmMain::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for a mouse event.
    if ((watched == ctrlImage || watched == ctrlTitleLabel) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A widget has no window handle until its native window exists. From here on the window
        // system moves the window, so no mouse moves are tracked.
        if (QWindow* window = windowHandle())
            window->startSystemMove();
        // The press is consumed; other events of the two labels pass on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::ctrlStartTimer_Timer()
{
    ctrlStartTimer->stop();
    if (!m_Update)
        return;
    bool started = false;
    m_Update->Start(&started);
}

// Only passes on the request. The buttons and the stored result stay as they are until
// m_Update_OnUpdateCompleted runs.
void frmMain::ctrlCancelButton_Click()
{
    if (m_Update)
        m_Update->Stop();
}

void frmMain::ctrlOKButton_Click()
{
    // m_Result starts as ECSucceeded, but this button is hidden until m_Update_OnUpdateCompleted
    // has stored the real code. The client must be started before close(), which unloads the form
    // and clears m_Update.
    if (m_Result == ECSucceeded && m_Update) {
        bool started = false;
        m_Update->StartOrvane(&started);
    }
    close();
}

void frmMain::m_Update_OnUpdateStarted()
{
    ctrlStatus->setText(QStringLiteral("Connecting to Zarno download server..."));
}

void frmMain::m_Update_OnDownloadStarted(const QString& vFileName, std::int32_t vFileSize)
{
    m_FileName = vFileName;
    // A size above 2147483647 arrives negative: -1294967296 is read as 3000000000.
    m_FileSize = static_cast<std::uint32_t>(vFileSize);
    m_BarShift = 0;
    // Finds the smallest shift that fits the size into the bar's int. 3000000000 needs one bit and
    // becomes 1500000000; since the size has 32 bits, the shift is 0 or 1.
    while ((m_FileSize >> m_BarShift) > static_cast<std::uint32_t>(INT_MAX))
        ++m_BarShift;
    // Reads m_FileName and m_FileSize, so both must be set by now.
    ShowDownloadStatus(0);
    // An empty archive keeps a range: a bar whose maximum is 0 only shows that
    // it is busy.
    ctrlProgressBar->setRange(0, std::max(1, static_cast<int>(m_FileSize >> m_BarShift)));
    // setRange keeps a value that still fits the new range, so the bar is put back to the start
    // explicitly.
    ctrlProgressBar->setValue(0);
}

void frmMain::m_Update_OnDownloadProgress(std::int32_t vCurrentPosition)
{
    const auto position = static_cast<std::uint32_t>(vCurrentPosition);
    ShowDownloadStatus(position);
    // The bar holds no value beyond its maximum, and shows no more than 100 %.
    const std::uint32_t shown = std::min(position, m_FileSize);
    // Must use the same shift as the maximum: 1500000000 of 3000000000 bytes sets 750000000 of
    // 1500000000.
    ctrlProgressBar->setValue(static_cast<int>(shown >> m_BarShift));
    // Multiplying by 100.0 makes this a floating-point calculation, which cannot overflow 32 bits.
    // Halves round up, so 995 of 1000 bytes already shows 100 %. A size of 0 gives 0 and avoids
    // the division.
    const long percentage = m_FileSize == 0 ? 0 : std::lround(100.0 * shown / m_FileSize);
    ctrlProgressBar->setFormat(QString::number(percentage) + QStringLiteral(" %"));
}

// Prints the position as it was reported, not limited to the file size as the bar is.
void frmMain::ShowDownloadStatus(std::uint32_t position)
{
    ctrlStatus->setText(QStringLiteral("Downloading file ") + m_FileName + QStringLiteral(". File size - ") +
                        QString::number(m_FileSize) + QStringLiteral(" bytes.") + kNewLine +
                        QStringLiteral("Downloaded: ") + QString::number(position) + QStringLiteral(" bytes."));
}

void frmMain::m_Update_OnDownloadCompleted()
{
    ctrlStatus->setText(QStringLiteral("Downloading successfully completed!"));
}

void frmMain::m_Update_OnUnpackStarted()
{
    ctrlStatus->setText(QStringLiteral("Decompressing downloaded files..."));
}

void frmMain::m_Update_OnUnpackCompleted()
{
    ctrlStatus->setText(QStringLiteral("Decompressing completed..."));
}

void frmMain::m_Update_OnRegisterComponents()
{
    ctrlStatus->setText(QStringLiteral("Registering downloaded files..."));
}

void frmMain::m_Update_OnUpdateCompleted(std::int32_t vErrorCode)
{
    // Kept for ctrlOKButton_Click, which starts the client only after a success.
    m_Result = vErrorCode;
    std::string available;
    // Once the form is unloaded the pointer is null, and the version stays empty.
    if (m_Update)
        m_Update->get_AvailableVersion(&available);
    // The settings are read for this one code because no other message mentions the download page.
    const QString downloadPage = vErrorCode == ECCanNotOpenInternetConnection ? SettingOf("DownloadPage") : QString();
    ctrlStatus->setText(CompletedStatus(vErrorCode, QString::fromLocal8Bit(available.data(), qsizetype(available.size())),
                                        downloadPage));
    // The buttons share one place, so OK appears exactly where Cancel was.
    ctrlCancelButton->setVisible(false);
    ctrlOKButton->setVisible(true);
}

// Each case supplies only the end of the sentence, beginning with a blank; the last line puts the
// common start and the version before it. ECFailed with "1.0.0047.0" gives "Updating Orvane to
// version 1.0.0047.0 failed. Press OK button to exit Orvane Renewick...". It depends on its
// arguments alone, so it can be called without a form.
QString frmMain::CompletedStatus(std::int32_t vErrorCode, const QString& availableVersion,
                                 const QString& downloadPage)
{
    QString text;
    switch (vErrorCode) {
    case ECSucceeded:
        // The one ending without kExit, because OK starts the client here before the window
        // closes.
        text = QStringLiteral(" is successfully completed. Please press OK button to continue...");
        break;
    case ECFailed:
        text = QStringLiteral(" failed.") + kExit;
        break;
    case ECCanNotOpenInternetConnection:
        text = QStringLiteral(" failed. Internet is not available. Please check your internet connection.");
        // Without a page the advice to download by hand is left out, since it would point nowhere.
        if (!downloadPage.isEmpty()) {
            text += QStringLiteral(" If problem is still there, go to ") + downloadPage +
                    QStringLiteral(" and download and install the latest Orvane version manualy.");
        }
        text += kExit;
        break;
    case ECInvalidURL:
        text = QStringLiteral(" failed. The address of the download server is not valid. Please check the "
                              "settings of Orvane.") + kExit;
        break;
    case ECFailedToFindFiles:
        text = QStringLiteral(" failed. No upgrade archive was found on the download server.") + kExit;
        break;
    case ECStoppedByUser:
        text = QStringLiteral(" not completed. User requested to stop update.") + kExit;
        break;
    case ECFailedToCreateStageDir:
        text = QStringLiteral(" failed. Setup can not create folder. Please check if you have sufficient privileges "
                              "to access and modify hard drive content on your local computer.") + kExit;
        break;
    case ECFailedToDecompress:
        text = QStringLiteral(" failed. Setup can not decompress downloaded files.") + kExit;
        break;
    case ECInvalidArchive:
        text = QStringLiteral(" failed. The downloaded archive is not valid.") + kExit;
        break;
    case ECFailedToCopyFiles:
        text = QStringLiteral(" failed. Setup can not copy new files. Please check if Orvane is running or if you "
                              "have sufficient privileges to install applications on your local computer.") + kExit;
        break;
    case ECFailedToRegisterModule:
        text = QStringLiteral(" failed. Setup can not register new files. Please check if you have sufficient "
                              "privileges to install applications on your local computer.") + kExit;
        break;
    // A code without its own case is still reported as a failure, with its number in the text.
    default:
        text = QStringLiteral(" failed. Error code ") + QString::number(vErrorCode) + QStringLiteral(".") + kExit;
        break;
    }
    return QStringLiteral("Updating Orvane to version ") + availableVersion + text;
}
