/*
 * Checks the updater form without running an update: a FakeUpdate takes the place of the library's
 * object. Load hands the fake to a new form, which registers its sink and passes on the versions;
 * the tests then fire events through that sink or emit button clicks, and compare the form's
 * texts, bar and buttons and the calls the fake noted. Tests that loop over cases share one fake
 * and one form pointer, so each pass starts with a fresh fake and ends by destroying the form. The
 * last test leaves the form aside and checks that the Qt loop delivers messages posted by another
 * thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "renewick/window/CommandLine.h"
#include "FakeUpdate.h"
#include "renewick/window/MessageQueuePump.h"
#include "WindowTestSupport.h"
#include "zarno/ui/CustomButton.h"
#include "renewick/window/frmMain.h"
#include "platform/msgloop/MessageLoop.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/TempDir.h"
#include "testbed/common/Patience.h"

namespace {

using namespace renewick;
using windowtest::FakeUpdate;

// Widgets cannot be built without a QApplication, so the environment is registered before the
// tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QApplication>("updater_window_tests"));

class frmMainTest : public ::testing::Test {
public:
    // Declared before form, so it is destroyed after it and the form can still call it while going
    // away.
    FakeUpdate fake;
    std::unique_ptr<frmMain> form;

    // The factory adds the reference the form will own, as a real object's creator would; the
    // form's Release brings the count back to 0. The new form is built before an old one is
    // dropped, so loops reset form first: otherwise calls from the old form's end would land on
    // the fake the new one uses.
    frmMain& Load(const QString& commandLine = QStringLiteral("1.0.0043.0 1.0.0047.0"))
    {
        form = std::make_unique<frmMain>(commandLine, [this] {
            fake.AddRef();
            return &fake;
        });
        return *form;
    }

    QString Status() const { return form->ctrlStatus->text(); }
};

TEST_F(frmMainTest, TheCommandLineGivesTheVersionsAndTheNote)
{
    struct Case {
        QStringList arguments;
        std::string current;
        std::string available;
        QString shownCurrent;
        QString shownAvailable;
    };
    // The first space divides the versions: "one two three" gives "one" and "two three". A single
    // version without a space gives neither. A leading empty argument leaves the current version
    // empty, while empty ones further on have no effect.
    const std::vector<Case> cases = {
        // The engine passes the two versions as two arguments.
        {{"1.0.0043.0", "1.0.0047.0"}, "1.0.0043.0", "1.0.0047.0", "1.0.0043.0", "1.0.0047.0"},
        {{"1.0.0043.0 1.0.0047.0"}, "1.0.0043.0", "1.0.0047.0", "1.0.0043.0", "1.0.0047.0"},
        {{"1.0.0043.0"}, "", "", "Unknown", "Unknown"},
        {{}, "", "", "Unknown", "Unknown"},
        {{"one", "two", "three"}, "one", "two three", "one", "two three"},
        {{"", "1.0.0047.0"}, "", "1.0.0047.0", "Unknown", "1.0.0047.0"},
        {{"1.0.0043.0", "", "1.0.0047.0", ""}, "1.0.0043.0", "1.0.0047.0", "1.0.0043.0", "1.0.0047.0"},
    };
    for (const Case& c : cases) {
        // The bar between arguments keeps empty ones visible in a failure message.
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        fake = FakeUpdate();
        frmMain& window = Load(JoinArguments(c.arguments));
        EXPECT_EQ(fake.currentVersion, c.current);
        EXPECT_EQ(fake.availableVersion, c.available);
        // No Start appears, because the start timer cannot fire while no event loop runs. The sink
        // is registered before the versions are set.
        EXPECT_EQ(fake.calls,
                  (std::vector<std::string>{"Advise", "put_AvailableVersion", "put_CurrentVersion"}));
        EXPECT_EQ(window.ctrlNote->text(), "Downloading and upgrading Orvane from version " + c.shownCurrent +
                                               " to version " + c.shownAvailable + ".\r\n\r\nPlease wait...");
        form.reset();
    }
}

TEST_F(frmMainTest, TheFormLoadsWithItsControlsInPlace)
{
    frmMain& window = Load();
    EXPECT_EQ(window.size(), QSize(386, 242));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.ctrlProgressBar->geometry(), QRect(8, 168, 369, 25));
    // Both buttons share one place, so one of them has to be hidden at a time.
    EXPECT_EQ(window.ctrlCancelButton->geometry(), window.ctrlOKButton->geometry());
    // 0xC9 is 201, so this is the grey (201, 201, 201) of the form's ground.
    EXPECT_EQ(window.ctrlCancelButton->BackColor(), 0x00C9C9C9u);
    EXPECT_EQ(window.ctrlProgressBar->text(), "0 %");
    EXPECT_EQ(window.ctrlStatus->text(), "Update Status:");
    // The form has not been shown, so isVisible() would be false for both buttons; isHidden()
    // tells them apart.
    EXPECT_TRUE(window.ctrlOKButton->isHidden());
    EXPECT_FALSE(window.ctrlCancelButton->isHidden());
    EXPECT_TRUE(window.ctrlStartTimer->isActive());
    EXPECT_EQ(window.ctrlStartTimer->interval(), 100);
    // findChild searches by object name below the form, so this fails for a control that has lost
    // its name or its parent.
    for (const char* name : {"ctrlImage", "ctrlTitleLabel", "ctrlNote", "Label1", "ctrlStatus", "ctrlProgressBar",
                             "ctrlCancelButton", "ctrlOKButton", "ctrlStartTimer"})
        EXPECT_NE(window.findChild<QObject*>(name), nullptr) << name;
}

TEST_F(frmMainTest, EveryCompletionCodeHasItsStatusAndShowsOk)
{
    const QString exit = " Press OK button to exit Orvane Renewick...";
    const QString offline = " failed. Internet is not available. Please check your internet connection.";
    struct Case {
        std::int32_t code;
        QString downloadPage;
        QString text;
    };
    // Codes 0, 12 and -1 have no text of their own and show their number. Code 3 depends on the
    // settings: with a download page it gains a sentence naming it, with an empty one that
    // sentence is left out. Success is the one text without the exit sentence.
    const std::vector<Case> cases = {
        {0, "", " failed. Error code 0." + exit},
        {1, "", " is successfully completed. Please press OK button to continue..."},
        {2, "", " failed." + exit},
        {3, "http://download.example/orvane",
         offline + " If problem is still there, go to http://download.example/orvane and download and install "
                   "the latest Orvane version manualy." + exit},
        {3, "", offline + exit},
        {4, "", " failed. The address of the download server is not valid. Please check the settings of Orvane." +
                    exit},
        {5, "", " failed. No upgrade archive was found on the download server." + exit},
        {6, "", " not completed. User requested to stop update." + exit},
        {7, "", " failed. Setup can not create folder. Please check if you have sufficient privileges to access and "
                "modify hard drive content on your local computer." + exit},
        {8, "", " failed. Setup can not decompress downloaded files." + exit},
        {9, "", " failed. The downloaded archive is not valid." + exit},
        {10, "", " failed. Setup can not copy new files. Please check if Orvane is running or if you have sufficient "
                 "privileges to install applications on your local computer." + exit},
        {11, "", " failed. Setup can not register new files. Please check if you have sufficient privileges to "
                 "install applications on your local computer." + exit},
        {12, "", " failed. Error code 12." + exit},
        {-1, "", " failed. Error code -1." + exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Written before the form is loaded, and in each pass, so that no case sees the page of
        // the one before.
        windowtest::WriteSettings({{"DownloadPage", c.downloadPage.toStdString()}});
        fake = FakeUpdate();
        frmMain& window = Load();
        // The buttons' isVisible() below can be true only in a window that is shown.
        window.show();
        // The last stage's text never stays on screen.
        fake.sink->OnUnpackStarted();
        // The message passed along must not reach the screen: the exact comparison below has no
        // room for it.
        fake.sink->OnUpdateCompleted(c.code, "Evo me papak");
        EXPECT_EQ(Status(), "Updating Orvane to version 1.0.0047.0" + c.text);
        EXPECT_FALSE(window.ctrlCancelButton->isVisible());
        EXPECT_TRUE(window.ctrlOKButton->isVisible());
        form.reset();
    }
}

TEST_F(frmMainTest, DownloadEventsShowTheFileTheBytesAndThePercentage)
{
    struct Step {
        bool start;            // OnDownloadStarted with the size, else OnDownloadProgress
        std::int32_t number;   // size or position as the library hands it over
        QString status;
        int maximum;
        int value;
        QString barText;
    };
    const QString file = "Downloading file Upg_1_0_43_0.cmp. File size - ";
    // Each run is one download, and its steps build on each other. 16384 of 40000 is 40.96, shown
    // rounded as 41 %. In the second run -2 stands for 4294967294, halved to 2147483647, which is
    // INT_MAX; INT_MIN stands for 2147483648, halved to 1 << 30, or 50 %. A size of 0 gives a
    // maximum of 1, so the bar's range is not empty.
    const std::vector<std::vector<Step>> runs = {
        {
            {true, 40000, file + "40000 bytes.\r\nDownloaded: 0 bytes.", 40000, 0, "0 %"},
            {false, 16384, file + "40000 bytes.\r\nDownloaded: 16384 bytes.", 40000, 16384, "41 %"},
            {false, 40000, file + "40000 bytes.\r\nDownloaded: 40000 bytes.", 40000, 40000, "100 %"},
            // More than listed: the text says so, the bar stays full.
            {false, 40001, file + "40000 bytes.\r\nDownloaded: 40001 bytes.", 40000, 40000, "100 %"},
        },
        {
            // Above 2^31 - 1 the counts arrive as negative 32-bit integers;
            // the bar holds them halved.
            {true, -2, file + "4294967294 bytes.\r\nDownloaded: 0 bytes.", INT_MAX, 0, "0 %"},
            {false, INT_MIN, file + "4294967294 bytes.\r\nDownloaded: 2147483648 bytes.", INT_MAX, 1 << 30, "50 %"},
        },
        {
            {true, 0, file + "0 bytes.\r\nDownloaded: 0 bytes.", 1, 0, "0 %"},
        },
    };
    // The form is kept for a whole run, since a progress event carries just a position; file name
    // and size come from the start event.
    for (const std::vector<Step>& run : runs) {
        fake = FakeUpdate();
        frmMain& window = Load();
        for (const Step& step : run) {
            SCOPED_TRACE(step.status.toStdString());
            if (step.start)
                fake.sink->OnDownloadStarted("Upg_1_0_43_0.cmp", step.number);
            else
                fake.sink->OnDownloadProgress(step.number);
            EXPECT_EQ(Status(), step.status);
            EXPECT_EQ(window.ctrlProgressBar->maximum(), step.maximum);
            EXPECT_EQ(window.ctrlProgressBar->value(), step.value);
            EXPECT_EQ(window.ctrlProgressBar->text(), step.barText);
        }
        form.reset();
    }
}

TEST_F(frmMainTest, EachStageShowsItsStatus)
{
    Load();
    using Fire = void (*)(IUpdateEvents&);
    // The order matters for the last entry: its event changes nothing, so it expects the text left
    // by the entry before it.
    const std::vector<std::pair<Fire, QString>> stages = {
        {[](IUpdateEvents& e) { e.OnUpdateStarted(); }, "Connecting to Zarno download server..."},
        {[](IUpdateEvents& e) { e.OnDownloadCompleted(); }, "Downloading successfully completed!"},
        {[](IUpdateEvents& e) { e.OnUnpackStarted(); }, "Decompressing downloaded files..."},
        {[](IUpdateEvents& e) { e.OnUnpackCompleted(); }, "Decompressing completed..."},
        {[](IUpdateEvents& e) { e.OnRegisterComponents(); }, "Registering downloaded files..."},
        // Declared, never fired by the library, and without a handler.
        {[](IUpdateEvents& e) { e.OnStopProcesses(); }, "Registering downloaded files..."},
    };
    for (const auto& [fire, status] : stages) {
        fire(*fake.sink);
        EXPECT_EQ(Status(), status);
    }
}

TEST_F(frmMainTest, TheTimerStartsTheUpdateAndCancelBeforeItChangesNothing)
{
    frmMain& window = Load();
    // Emits the button's signal directly, so the window need not be shown.
    emit window.ctrlCancelButton->Click();
    EXPECT_TRUE(fake.stopRequested);
    // Runs the Qt loop until the 100 ms timer has fired and stopped. The handler runs within the
    // loop, so Start is noted by the time this returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.ctrlStartTimer->isActive(); }, testbed::PatienceMsInt));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"Advise", "put_AvailableVersion", "put_CurrentVersion", "Stop",
                                                    "Start"}));
    // Start cleared the stop that came before it; the run goes on.
    EXPECT_FALSE(fake.stopRequested);
    // The same click after Start does reach the run: nothing clears the flag again.
    emit window.ctrlCancelButton->Click();
    EXPECT_TRUE(fake.stopRequested);
    EXPECT_EQ(fake.calls.back(), "Stop");
}

TEST_F(frmMainTest, OkStartsTheClientOnlyAfterSuccessAndReleasesTheObject)
{
    testsupport::TempDir dirs;
    // The fake passes StartOrvane to a real Update, so this program is really run from the folder
    // named in the settings.
    windowtest::WriteOrvaneStub(dirs / "programs", "started");
    windowtest::WriteSettings({{"OrvanePath", (dirs / "programs").string()}});
    for (std::int32_t code : {ECSucceeded, ECFailed, ECStoppedByUser, ECFailedToCopyFiles}) {
        SCOPED_TRACE(code);
        // Made anew in each pass: its destructor removes the pipe file, which frees the path for
        // the next one.
        windowtest::OrvanePipe pipe(dirs / "started");
        fake = FakeUpdate();
        frmMain& window = Load();
        window.show();
        fake.sink->OnUpdateCompleted(code, "Evo me papak");
        emit window.ctrlOKButton->Click();
        EXPECT_FALSE(window.isVisible());
        // The reference added by Load's factory has been given back by the click itself, before
        // the form is destroyed.
        EXPECT_EQ(fake.references, 0);
        std::vector<std::string> expected = {"Advise", "put_AvailableVersion", "put_CurrentVersion"};
        if (code == ECSucceeded) {
            expected.push_back("StartOrvane");
            // Read just for the success code, where the word must arrive. For the others the
            // missing StartOrvane in the call list is the proof, which saves waiting out the time.
            EXPECT_EQ(pipe.ReadLine(testbed::PatienceMsInt), "started");
        }
        // The client is started while the object is still held; then the sink is withdrawn, and
        // the reference is given up last. That makes six calls after success and five otherwise.
        expected.insert(expected.end(), {"Unadvise", "Release"});
        // The timer had not fired: the form was closed before it.
        EXPECT_EQ(fake.calls, expected);
        form.reset();
        // Destroying a form that OK has closed must not withdraw the sink or release the object a
        // second time.
        EXPECT_EQ(fake.calls.size(), expected.size());
    }
}

// A message posted from another thread to a window of the GUI thread is
// dispatched by the Qt loop, as the library's events are.
TEST(MessageQueuePumpTest, TheQtLoopDispatchesTheThreadsMessages)
{
    // Nothing here calls the pump; it has to stay alive while the Qt loop runs for the messages to
    // be dispatched.
    MessageQueuePump pump;
    std::vector<std::intptr_t> received;
    // The window belongs to this thread and its handler runs here, inside the wait below, so
    // received needs no lock.
    platform::msgloop::Window window([&](const platform::msgloop::Message& message) {
        received.push_back(message.lParam);
        return std::intptr_t{0};
    });
    // The handle is copied into the thread, which does not touch the window object itself.
    std::thread poster([handle = window.handle()] {
        for (std::intptr_t i = 1; i <= 3; ++i)
            platform::msgloop::PostMessage(handle, platform::msgloop::WM_USER + 1, 0, i);
    });
    // All three messages are posted before the loop runs, so the test also covers messages already
    // waiting in the queue.
    poster.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, testbed::PatienceMsInt));
    // The values 1, 2, 3 must arrive in the order they were posted, not just in the right number.
    EXPECT_EQ(received, (std::vector<std::intptr_t>{1, 2, 3}));
}

}  // namespace
