// One user of the two-user end-to-end run at the Orvane client: the client
// program's own parts on the display and session bus of its environment,
// against that bus's engine. It signs in, answers the call dialogs by itself
// (a call it is offered is accepted, a call form is placed), and takes
// screenshots of its conference window during the call and after the hang-up,
// checking them by pixels, and the elapsed time the window shows against the
// call's own.
//
//   orvane-user USER PASSWORD SITE NAME [--call USERID] [--share | --view]
//
// NAME names the screenshots (conference-NAME-during.png and -after.png, in
// $ZARNO_TEST_OUTPUT). With --call it calls that user once signed in; SIGUSR1
// has it hang up. It prints a line at each step: "signed in", "conference
// started", "during ok" or "during failed: ...", "conference closed", "after
// ok" or "after failed: ...", and "failed: ..." when it cannot go on; then it
// exits (0 when both screenshots passed). Between them, "line N status S at
// MS" for each change of a line's conference state. With --share it shares
// its desktop from the conference window's sharing row once the call runs;
// with --view it waits until it shows another user's sharing; either way it
// then prints "sharing row: " and the row's text (or "sharing failed: ...").
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ConferenceGrid.h"
#include "testsupport/ScreenshotSupport.h"
#include "testsupport/Until.h"
#include "orvane/commdialogs/frmAcceptCall.h"
#include "orvane/commdialogs/frmCallUser.h"
#include "orvane/conference/frmConferenceDetails.h"
#include "orvane/engine/EngineConnection.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/controls/ScrollGraph.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/program/ProgramParts.h"
#include "testbed/common/Patience.h"

namespace {

volatile std::sig_atomic_t hangUpAsked = 0;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// How long a step waits for the client: half the tests' patience, so that
// this user's own line on a step that fails reaches the run before the run's
// wait for the step (the patience) runs out. What the run itself is to do
// (the hang-up it asks for) is waited for the whole patience.
constexpr std::chrono::milliseconds kStepWait = testbed::Patience / 2;

bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kStepWait)
{
    return testsupport::Until(condition, limit);
}

// Accepts an offered call, places a call whose form opens, and answers a
// plain message box with OK or Yes.
class Answerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        CustomButton* button = nullptr;
        if (auto* offer = qobject_cast<frmAcceptCall*>(watched))
            button = offer->ctrlAccept;
        else if (auto* call = qobject_cast<frmCallUser*>(watched))
            button = call->ctrlCall;
        else if (auto* box = qobject_cast<frmMessageBox*>(watched); box != nullptr && box->m_IsTrulyModal)
            button = box->ctrlYesButton->isHidden() ? box->ctrlOKButton : box->ctrlYesButton;
        if (button != nullptr) {
            std::string what = watched->metaObject()->className();
            if (auto* box = qobject_cast<frmMessageBox*>(watched))
                what += ": " + box->ctrlTextBox->TextRTF().left(300).toStdString();
            Say("answered " + what);
            QMetaObject::invokeMethod(button, [button] { emit button->Click(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool IsBlue(const QColor& c)
{
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

class ConferenceShots {
public:
    ConferenceShots(frmConferenceDetails& window, std::string name) : m_Window(window), m_Name(std::move(name)) {}

    QImage Shot(const char* step)
    {
        const QImage shot = m_Window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const char* folder = std::getenv("ZARNO_TEST_OUTPUT");
        const std::filesystem::path path =
            std::filesystem::path(folder != nullptr && *folder != '\0' ? folder : ".") /
            ("conference-" + m_Name + "-" + step + ".png");
        std::filesystem::create_directories(path.parent_path());
        shot.save(QString::fromStdString(path.string()));
        return shot;
    }

    QRect AreaOf(const QWidget& graph) const { return QRect(graph.mapTo(&m_Window, QPoint(0, 0)), graph.size()); }

    // Both lines (incoming red, outgoing blue) drawn on the graph, across
    // eight pixels at least.
    bool HasLines(const QImage& shot, const QWidget& graph) const
    {
        return testsupport::BoundsOf(shot, AreaOf(graph), IsRed).width() >= 8 &&
               testsupport::BoundsOf(shot, AreaOf(graph), IsBlue).width() >= 8;
    }
    bool HasNoLine(const QImage& shot, const QWidget& graph) const
    {
        return testsupport::BoundsOf(shot, AreaOf(graph), IsRed).isEmpty() &&
               testsupport::BoundsOf(shot, AreaOf(graph), IsBlue).isEmpty();
    }
    bool Differs(const QImage& one, const QImage& other, const QWidget& graph) const
    {
        const QRect area = AreaOf(graph);
        return one.copy(area) != other.copy(area);
    }

    // The six media images: whether each of the shown set is shown and each
    // of the other set hidden; what is not, otherwise.
    std::string Images(bool activeAndSecured) const
    {
        const QList<QLabel*> on = {m_Window.ctrlVideoActiveStatus, m_Window.ctrlVoiceActiveStatus,
                                   m_Window.ctrlDataActiveStatus,  m_Window.ctrlVideoSecured,
                                   m_Window.ctrlVoiceSecured,      m_Window.ctrlDataSecured};
        const QList<QLabel*> off = {m_Window.ctrlVideoNotActiveStatus, m_Window.ctrlVoiceNotActiveStatus,
                                    m_Window.ctrlDataNotActiveStatus,  m_Window.ctrlVideoNotSecured,
                                    m_Window.ctrlVoiceNotSecured,      m_Window.ctrlDataNotSecured};
        std::string wrong;
        for (QLabel* image : activeAndSecured ? on : off)
            if (!image->isVisibleTo(&m_Window))
                wrong += image->objectName().toStdString() + " hidden; ";
        for (QLabel* image : activeAndSecured ? off : on)
            if (image->isVisibleTo(&m_Window))
                wrong += image->objectName().toStdString() + " shown; ";
        return wrong;
    }

    QList<ScrollGraph*> MediaGraphs() const { return {m_Window.ctrlVoiceGraph, m_Window.ctrlVideoGraph}; }
    QList<ScrollGraph*> Graphs() const { return {m_Window.ctrlVoiceGraph, m_Window.ctrlVideoGraph, m_Window.ctrlDataGraph}; }

private:
    frmConferenceDetails& m_Window;
    std::string m_Name;
};

int Fail(const std::string& why)
{
    Say("failed: " + why);
    return 1;
}

enum class Sharing { None, Share, View };

// The sharing status the engine has for the conference.
int SharingStatus()
{
    const auto root = MainModule::RootObject();
    if (!root)
        return -1;
    const auto manager = root.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
    const auto sharing = manager.Object<corvexapi::IApplicationSharing>(&corvexapi::IConferenceManager::Glimra);
    return sharing ? sharing.Property<int>("Status") : -1;
}

// Shares the desktop through the conference window's sharing row, as a user
// ticks it, or waits until the window shows another user's sharing; then
// tells the row's text.
void TakePartInSharing(frmConferenceDetails& window, Sharing sharing)
{
    window.SelectTab(QStringLiteral("ApplicationSharing"));
    if (window.ctrlApplications->rowCount() == 0) {
        Say("sharing failed: the sharing row is missing");
        return;
    }
    const QString body = QStringLiteral("body");
    bool reached = false;
    if (sharing == Sharing::Share) {
        if (!window.ctrlApplications->EditCell(0, QStringLiteral("Sharing"), 1)) {
            Say("sharing failed: the sharing cell refused the tick");
            return;
        }
        reached = Until([] { return SharingStatus() == frmConferenceDetails::ASCapturing; });
    } else {
        // The row names the sharer once the parameters of the sharing came;
        // the engine may tell the sharing's status before the window has
        // shown it in the row.
        reached = Until([&] {
            const int status = SharingStatus();
            const QString row = window.ctrlApplications->CellValue(0, body).toString();
            return (status == frmConferenceDetails::ASDisplaying ||
                    status == frmConferenceDetails::ASDisplayingAllowControl) &&
                   row.contains(QStringLiteral("is sharing")) && !row.startsWith(QStringLiteral("is sharing"));
        });
    }
    const std::string text = window.ctrlApplications->CellValue(0, body).toString().toStdString();
    Say(reached ? "sharing row: " + text
                : "sharing failed: status " + std::to_string(SharingStatus()) + ", row: " + text);
}

int Run(const QString& user, const QString& password, const QString& site, const std::string& name,
        const QString& callee, Sharing sharing)
{
    MainModule::Main();
    if (MainModule::g_LoginFrm.isNull())
        return Fail("no sign-in window");
    frmLogin& login = *MainModule::g_LoginFrm;
    login.ctrlSiteName->setText(site);
    login.ctrlUserName->setText(user);
    login.ctrlPassword->setText(password);
    emit login.ctrlLogIn->Click();
    if (!Until([] { return MainModule::MainWindow() != nullptr; }))
        return Fail("not signed in: " + login.MessageText().toStdString());
    frmMDIMain* main = MainModule::MainWindow();
    Say("signed in");
    // The call comes after this; the conference starts within it.
    QElapsedTimer sinceSignIn;
    sinceSignIn.start();

    // Each change of the lines' states as the engine has them, for the log.
    QTimer lines;
    int known[3] = {-2, -2, -2};
    QObject::connect(&lines, &QTimer::timeout, [&] {
        const auto root = MainModule::RootObject();
        if (!root)
            return;
        const auto manager = root.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
        for (int line : {1, 2}) {
            const auto data = manager.Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData, line);
            const int status = data ? data.Property<int>("Status") : -1;
            if (status != known[line]) {
                known[line] = status;
                Say("line " + std::to_string(line) + " status " + std::to_string(status) + " at " +
                    std::to_string(sinceSignIn.elapsed()));
            }
        }
    });
    lines.start(200);
    if (!callee.isEmpty())
        main->CallUser(callee, QStringLiteral("Callee"));
    frmConferenceDetails* window = frmConferenceDetails::OfMainWindow();
    if (window == nullptr)
        return Fail("no conference window");
    // The status monitor runs while the window follows a started conference.
    if (!Until([&] { return window->ctrlStatusMonitorTimer->Interval() > 0; }))
        return Fail("the conference did not start");
    // The whole window on the display's screen (1024x768), so that the
    // conference window shows all three graphs and the media images.
    main->move(0, 0);
    main->resize(1024, 768);
    // The conference window as tall as a user would pull it: all three graphs,
    // the media images and the conference time.
    MainModule::PageSplitTable[MainModule::sotActiveConferences].BottomHeight = orvane::PixelsToTwips(440);
    main->ArangeControls(false);
    Say("conference started");
    QElapsedTimer sinceStarted;
    sinceStarted.start();
    window->ShowTabStrip();
    window->SelectTab(QStringLiteral("Statistic"));
    ConferenceShots shots(*window, name);

    // The graphs draw both lines of voice and video over some polls (a pixel
    // a poll), and a poll later they have moved.
    QImage first;
    bool drawn = Until([&] {
        first = shots.Shot("during");
        for (const ScrollGraph* graph : shots.MediaGraphs())
            if (!shots.HasLines(first, *graph))
                return false;
        return true;
    });
    QImage during = first;
    std::string problem;
    const bool moved = drawn && Until([&] {
        during = shots.Shot("during");
        if (window->ctrlStatusMonitorTimer->Interval() == 0)
            return true;
        for (const ScrollGraph* graph : shots.MediaGraphs())
            if (!shots.Differs(first, during, *graph))
                return false;
        return true;
    });
    if (window->ctrlStatusMonitorTimer->Interval() == 0)
        problem += "the conference window closed during the call (" + std::to_string(sinceStarted.elapsed()) +
                   " ms after it started); ";
    if (!drawn)
        problem += "the voice and video graphs did not draw both lines; ";
    else if (!moved)
        problem += "the voice and video graphs did not move; ";
    problem += shots.Images(true);
    // The elapsed time counts from the engine's start time: within the call,
    // and no later than the client saw the conference start. The start time
    // keeps whole seconds (up to one early) and the text rounds to the nearest
    // second (up to half a second more), so the text may run up to two
    // seconds ahead of the time since the sign-in, cut to whole seconds.
    const QTime elapsed = QTime::fromString(window->ctrlElapsedTime->text(), QStringLiteral("hh:mm:ss"));
    const qint64 seconds = elapsed.isValid() ? elapsed.msecsSinceStartOfDay() / 1000 : -1;
    if (seconds < sinceStarted.elapsed() / 1000 - 1 || seconds > sinceSignIn.elapsed() / 1000 + 2)
        problem += "the elapsed time " + window->ctrlElapsedTime->text().toStdString() + " is not within the call (" +
                   std::to_string(sinceStarted.elapsed()) + " ms since the client saw it start, " +
                   std::to_string(sinceSignIn.elapsed()) + " ms since the sign-in); ";
    Say(problem.empty() ? "during ok" : "during failed: " + problem);
    Say("conference time " + window->ctrlElapsedTime->text().toStdString() + ", window " +
        std::to_string(window->width()) + "x" + std::to_string(window->height()));
    const bool duringOk = problem.empty();
    if (sharing != Sharing::None)
        TakePartInSharing(*window, sharing);

    if (!callee.isEmpty()) {
        if (!Until([] { return hangUpAsked != 0; }, testbed::Patience))
            return Fail("no hang-up asked");
        main->ToolbarButtonClick(QStringLiteral("HangUp"));
    }
    if (!Until([&] { return window->ctrlStatusMonitorTimer->Interval() == 0; }))
        return Fail("the conference did not close");
    Say("conference closed");
    QCoreApplication::processEvents();
    const QImage after = shots.Shot("after");
    problem.clear();
    for (const ScrollGraph* graph : shots.Graphs())
        if (!shots.HasNoLine(after, *graph))
            problem += graph->objectName().toStdString() + " still shows a line; ";
    problem += shots.Images(false);
    if (window->ctrlElapsedTime->text() != QStringLiteral("00:00:00"))
        problem += "the elapsed time reads " + window->ctrlElapsedTime->text().toStdString();
    Say(problem.empty() ? "after ok" : "after failed: " + problem);
    return duringOk && problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Orvane"));
    application.setQuitOnLastWindowClosed(false);
    QString callee;
    Sharing sharing = Sharing::None;
    bool usage = argc < 5;
    for (int i = 5; i < argc && !usage; ++i) {
        const std::string option = argv[i];
        if (option == "--call" && i + 1 < argc)
            callee = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--share" && sharing == Sharing::None)
            sharing = Sharing::Share;
        else if (option == "--view" && sharing == Sharing::None)
            sharing = Sharing::View;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: orvane-user USER PASSWORD SITE NAME [--call USERID] [--share | --view]\n");
        return 2;
    }
    std::signal(SIGUSR1, [](int) { hangUpAsked = 1; });
    orvane::RegisterProgramParts();
    // The client's calls wait for the engine as long as a loaded machine needs:
    // there the bus's start of the engine alone can take longer than the
    // client's five seconds.
    MainModule::g_Engine = std::make_unique<engine::EngineConnection>();
    MainModule::g_Engine->SetCallTimeout(static_cast<int>(testbed::PatienceMs));
    RegisteredStartUpServices().EndProgram = [] { Say("failed: the client ended the program"); };
    Answerer answerer;
    application.installEventFilter(&answerer);
    const int result = Run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                           QString::fromLocal8Bit(argv[3]), argv[4], callee, sharing);
    application.removeEventFilter(&answerer);
    orvane::CloseClient();
    return result;
}
