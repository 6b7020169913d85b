#include "orvane/commdialogs/frmAcceptCall.h"

#include <QLoggingCategory>

#include <limits>

#include "DialogFrame.h"
#include "orvane/commdialogs/FormTimer.h"
#include "orvane/commdialogs/TextBox.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmMDIMain.h"

using commdialogs::TextBox;

namespace {

Q_LOGGING_CATEGORY(lcRing, "zarno.client.ring")

constexpr int kFirstRingMs = 100;
// A conference that has been accepted and is still being set up.
constexpr int kCSEstablishing = 1;

// The replay period in milliseconds; a negative period plays once, and one
// beyond the timer's range plays at the longest period it has.
int ReplayPeriod(int seconds)
{
    if (seconds <= 0) {
        return 0;
    }
    const qint64 ms = static_cast<qint64>(seconds) * 1000;
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

// Once the join time of an accepted call has passed, a conference that is
// still being established gets Hang Up, so that the user is not left with a
// call that blocks Log Out and Exit and that nothing can end.
class JoinWatch : public QObject {
public:
    JoinWatch(frmMDIMain& main, int line) : QObject(&main), m_Line(line), m_Timer(commdialogs::FormTimer::Make(this))
    {
        connect(m_Timer.get(), &commdialogs::FormTimer::Timer, this, &JoinWatch::Tick);
        m_Timer->SetInterval(frmAcceptCall::kJoinLimitMs);
        m_Timer->SetEnabled(true);
    }

private:
    void Tick()
    {
        m_Timer->SetEnabled(false);
        const auto data = commdialogs::ConferenceOfLine(m_Line);
        frmMDIMain* main = MainModule::MainWindow();
        if (main != nullptr && data && data.Property<int>("Status") == kCSEstablishing) {
            qCWarning(lcRing) << "the conference of the call accepted on line" << m_Line
                              << "has not started within the join time; Hang Up may end it";
            main->OfferHangUpOfUnstartedCall(m_Line);
        }
        deleteLater();
    }

    int m_Line;
    std::unique_ptr<commdialogs::FormTimer> m_Timer;
};

}  // namespace

frmAcceptCall::frmAcceptCall(QWidget* parent) : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmAcceptCall"));
    setWindowTitle(QStringLiteral("New Call"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    commdialogs::SetDesignSize(*this, 6135, 3720);
    ctrlTimer = commdialogs::FormTimer::Make(this);
    ctrlTimer->setObjectName(QStringLiteral("ctrlTimer"));
    connect(ctrlTimer.get(), &commdialogs::FormTimer::Timer, this, &frmAcceptCall::TimerTick);
    ctrlUser = new TextBox(this, "ctrlUser", QRect(120, 0, 8295, 375), TextBox::TimesNewRoman(14.25, true, true), false);
    ctrlCallInfo =
        new TextBox(this, "ctrlCallInfo", QRect(120, 480, 8295, 615), TextBox::TimesNewRoman(12, false, true), false);
    ctrlCallInfo->setReadOnly(true);
    commdialogs::MakeLabel(this, "Label4", QStringLiteral("Description:"), 120, 1200);
    ctrlDescription = new TextBox(this, "ctrlDescription", QRect(120, 1440, 5655, 1245),
                                  TextBox::TimesNewRoman(12, false, true), true);
    ctrlDescription->SetMaxLength(1023);
    ctrlAccept = MakeButton(this, "ctrlAccept", QStringLiteral("Accept"), 120, 2760);
    ctrlReject = MakeButton(this, "ctrlReject", QStringLiteral("Reject"), 2040, 2760);
    connect(ctrlAccept, &CustomButton::Click, this, [this] { Answer(true); });
    connect(ctrlReject, &CustomButton::Click, this, [this] { Answer(false); });
    // Closed by anything else, the dialog stops its schedule; a tone already
    // playing runs to its end.
    connect(this, &ModalDialog::Unloaded, this, &frmAcceptCall::StopRinging);
    commdialogs::ApplyFrameColors(*this);
}

frmAcceptCall::~frmAcceptCall() = default;

void frmAcceptCall::SetCall(int vLine, const QString& vUserID, const QString& vName, const QString& vCallInfo,
                            const QString& vDescription)
{
    m_UserID = vUserID;
    m_Line = vLine;
    ctrlUser->SetText(vName);
    ctrlCallInfo->SetText(vCallInfo);
    ctrlDescription->SetText(vDescription);
}

void frmAcceptCall::showEvent(QShowEvent* event)
{
    ModalDialog::showEvent(event);
    // A call dialog that was never shown does not ring.
    if (!m_RingingStarted) {
        m_RingingStarted = true;
        StartRinging();
    }
}

void frmAcceptCall::StartRinging()
{
    const auto options = commdialogs::Options();
    const int selected = options.Property<int>("RingTone");
    if (selected <= 0) {
        return;
    }
    m_RingTone = options.Object<corvexapi::IRingToneData>(&corvexapi::IOptions::GetRingTone, selected);
    if (!m_RingTone) {
        qCInfo(lcRing) << "ring tone" << selected << "has no record; the call rings silently";
        return;
    }
    m_RingFile = m_RingTone.Property<QString>("FileName");
    m_ReplayInterval = m_RingTone.Property<int>("ReplayInterval");
    if (m_RingFile.isEmpty()) {
        qCInfo(lcRing) << "ring tone" << selected << "names no file; the call rings silently";
        m_RingTone.Reset();
        return;
    }
    ctrlTimer->SetEnabled(true);
    ctrlTimer->Tag = QStringLiteral("1");
    ctrlTimer->SetInterval(kFirstRingMs);
}

void frmAcceptCall::TimerTick()
{
    if (ctrlTimer->Tag == QLatin1String("1")) {
        ctrlTimer->Tag = QStringLiteral("0");
        ctrlTimer->SetInterval(ReplayPeriod(m_ReplayInterval));
    }
    MainModule::PlayRingTone(m_RingFile);
}

void frmAcceptCall::StopRinging()
{
    ctrlTimer->SetInterval(0);
    ctrlTimer->SetEnabled(false);
    m_RingTone.Reset();
}

void frmAcceptCall::Answer(bool vAccept)
{
    // The dialog may be gone once the engine has been asked anything.
    const int line = m_Line;
    StopRinging();
    MainModule::StopRingTone();
    commdialogs::CloseThroughStack(this);
    const bool accepted = commdialogs::ConferenceManager().Invoke(&corvexapi::IConferenceManager::Accept, line, vAccept);
    if (accepted && vAccept) {
        WatchJoin(line);
    }
}

void frmAcceptCall::WatchJoin(int vLine)
{
    // The watch belongs to the main window (this dialog is gone by now) and
    // ends with it.
    if (frmMDIMain* main = MainModule::MainWindow()) {
        new JoinWatch(*main, vLine);
    }
}
