// One upgrade from start to the client's restart: the form with the real
// libRenewick.so, against vsftpd serving an archive that replaces the client
// program, on a display of its own. The finished window is kept as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ScreenshotSupport.h"
#include "WindowTestSupport.h"
#include "zarno/ui/CustomButton.h"
#include "renewick/window/frmMain.h"
#include "testbed/ftp/ScriptedFtpServer.h"
#include "testbed/ftp/VsftpdServer.h"
#include "testsupport/QtTestEnvironment.h"
#include "testsupport/TempDir.h"
#include "testbed/common/Patience.h"

namespace {

namespace fs = std::filesystem;
using namespace renewick;
using testbed::PatienceMsInt;

// GoogleTest takes ownership of the environment and deletes it, so the bare new needs no matching
// delete. Registration happens during static initialization, before the tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QApplication>("updater_window_e2e_tests", false));

// Reads the whole file as bytes. A file that cannot be opened gives an empty string instead of an
// error, so callers must check the content or size they expect.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Connected after the form's own sink, so it sees what each event left on the
// form: the status once per stage, the bar at each progress report.
class FormWatcher final : public IUpdateEvents {
public:
    // Keeps a reference, so the form has to outlive the watcher's use as a sink.
    explicit FormWatcher(const frmMain& form) : form_(form) {}

    std::vector<QString> statuses;
    std::vector<int> barValues;
    bool completed = false;
    // Called at each progress report.
    std::function<void()> onProgress;

    void OnUpdateStarted() override { Note(); }
    void OnDownloadStarted(const std::string&, std::int32_t) override { Note(); }
    void OnDownloadCompleted() override { Note(); }
    void OnStopProcesses() override { Note(); }
    void OnUnpackStarted() override { Note(); }
    void OnUnpackCompleted() override { Note(); }
    // The last status is noted before the flag is set, so a test that waits for completed finds it
    // at the back of statuses.
    void OnUpdateCompleted(std::int32_t, const std::string&) override
    {
        Note();
        completed = true;
    }
    // Adds no status, so the length of statuses does not depend on how many reports a transfer
    // makes. The value is read from the bar, not from the argument, to check what the form did
    // with it. An empty std::function would throw when called, hence the test.
    void OnDownloadProgress(std::int32_t) override
    {
        barValues.push_back(form_.ctrlProgressBar->value());
        if (onProgress)
            onProgress();
    }
    void OnRegisterComponents() override { Note(); }

private:
    void Note() { statuses.push_back(form_.ctrlStatus->text()); }
    const frmMain& form_;
};

TEST(UpgradeEndToEnd, TheWindowRunsAnUpgradeAndStartsTheInstalledClient)
{
    testbed::VsftpdServer server;
    const std::string archive = Contents(E2E_UPGRADE);
    ASSERT_FALSE(archive.empty());
    // The name carries the installed version without its leading zeros: 1.0.0043.0 asks for
    // Upg_1_0_43_0.cmp.
    server.AddFile("Upg_1_0_43_0.cmp", archive);

    testsupport::TempDir dirs;
    const fs::path programs = dirs / "programs";
    // The word tells the two programs apart: this one writes "old" to the pipe, the one in the
    // archive "new".
    windowtest::WriteOrvaneStub(programs, "old");
    windowtest::WriteSettings({
        {"DownloadPath", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/"},
        {"StagePath", (dirs / "stage").string()},
        {"OrvanePath", programs.string()},
    });
    // Sets the environment variable a started client inherits, so it must exist before OK is
    // pressed.
    windowtest::OrvanePipe pipe(dirs / "started");

    frmMain form(QStringLiteral("1.0.0043.0 1.0.0047.0"));
    FormWatcher watcher(form);
    std::uint32_t cookie = 0;
    ASSERT_EQ(form.m_Update->Advise(&watcher, &cookie), platform::automation::S_OK);
    form.show();
    // Waiting runs the Qt loop, which lets the form's start timer fire and the events arrive. It
    // gives up after the patience time and returns false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.completed; }, PatienceMsInt));

    const QString file = "Downloading file Upg_1_0_43_0.cmp. File size - " + QString::number(archive.size()) +
                         " bytes.\r\nDownloaded: ";
    // The exact list also proves the order and that no event came twice. Seven events are
    // expected; a stop-processes event would add an eighth entry. The second entry still says 0
    // bytes because progress reports are not noted.
    EXPECT_EQ(watcher.statuses,
              (std::vector<QString>{"Connecting to Zarno download server...", file + "0 bytes.",
                                    "Downloading successfully completed!", "Decompressing downloaded files...",
                                    "Decompressing completed...", "Registering downloaded files...",
                                    "Updating Orvane to version 1.0.0047.0 is successfully completed. Please press "
                                    "OK button to continue..."}));
    // Must be fatal: back() on an empty vector is undefined.
    ASSERT_GT(watcher.barValues.size(), 1u);
    EXPECT_EQ(watcher.barValues.back(), static_cast<int>(archive.size()));
    EXPECT_EQ(form.ctrlProgressBar->maximum(), static_cast<int>(archive.size()));
    EXPECT_EQ(form.ctrlProgressBar->text(), "100 %");
    EXPECT_TRUE(form.ctrlOKButton->isVisible());
    EXPECT_FALSE(form.ctrlCancelButton->isVisible());
    EXPECT_EQ(Contents(programs / "OrvaneData.bin").size(), 100000u);

    // Has to come before OK, which leaves m_Update null.
    form.m_Update->Unadvise(cookie);
    const QImage shot = testsupport::SaveScreenshot(form, QStringLiteral("updater_window_finished"));
    EXPECT_EQ(shot.size(), QSize(386, 242));
    // The form's grey ground and the bar's colour both show.
    EXPECT_GT(testsupport::CountPixels(shot, shot.rect(), [](const QColor& c) { return c == QColor(201, 201, 201); }),
              0);
    EXPECT_GT(testsupport::CountPixels(shot, form.ctrlProgressBar->geometry(),
                                       [](const QColor& c) { return c == QColor(103, 155, 129); }),
              0);

    // OK ends the program as its loop runs: the last window has closed.
    QTimer::singleShot(0, &form, [&form] { emit form.ctrlOKButton->Click(); });
    // If closing the window does not end the loop, the guard quits it and sets the flag, so the
    // test fails instead of hanging.
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&stuck] {
        stuck = true;
        QApplication::quit();
    });
    guard.start(PatienceMsInt);
    QApplication::exec();
    EXPECT_FALSE(stuck) << "the program did not end with its window";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.m_Update, nullptr);
    // The client started is the one the upgrade installed.
    EXPECT_EQ(pipe.ReadLine(PatienceMsInt), "new");
}

// An upgrade served by the scripted server, which holds the transfer halfway
// until the test opens the gate.
class HeldUpgrade : public ::testing::Test {
public:
    // Members are built in this order and destroyed in reverse: programs needs dirs, gate needs
    // opened, and the server goes first while the folders and the gate still exist.
    testsupport::TempDir dirs;
    fs::path programs = dirs / "programs";
    std::promise<void> opened;
    // A promise hands out its future once. Sharing it lets the server's callback hold a copy and
    // wait on it, even for more than one transfer.
    std::shared_future<void> gate = opened.get_future().share();
    std::unique_ptr<testbed::ScriptedFtpServer> server;

    void SetUp() override
    {
        testbed::FtpScript script;
        script.files["Upg_1_0_43_0.cmp"] = Contents(E2E_UPGRADE);
        script.midFile = [gate = gate] { gate.wait(); };
        server = std::make_unique<testbed::ScriptedFtpServer>(script);
        windowtest::WriteOrvaneStub(programs, "old");
        windowtest::WriteSettings({
            {"DownloadPath", "ftp://127.0.0.1:" + std::to_string(server->Port()) + "/"},
            {"StagePath", (dirs / "stage").string()},
            {"OrvanePath", programs.string()},
        });
    }

    // Runs even when a fatal assertion ended the test early, so a transfer still waiting at the
    // gate is let go before the server is destroyed.
    void TearDown() override { Open(); }

    // May be called repeatedly: a test opens the gate and TearDown calls again. A second set_value
    // would throw, so the flag lets one through.
    void Open()
    {
        if (!isOpen_) {
            isOpen_ = true;
            opened.set_value();
        }
    }

private:
    bool isOpen_ = false;
};

TEST_F(HeldUpgrade, CancelStopsTheRunAndOkThenEndsWithoutTheClient)
{
    frmMain form(QStringLiteral("1.0.0043.0 1.0.0047.0"));
    FormWatcher watcher(form);
    std::uint32_t cookie = 0;
    ASSERT_EQ(form.m_Update->Advise(&watcher, &cookie), platform::automation::S_OK);
    form.show();
    // A first progress report shows that the transfer is under way, so the cancel below hits a
    // running download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.barValues.empty(); }, PatienceMsInt));
    // The stop is asked while the server holds the rest of the file.
    emit form.ctrlCancelButton->Click();
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.completed; }, PatienceMsInt));
    EXPECT_EQ(watcher.statuses.back(),
              "Updating Orvane to version 1.0.0047.0 not completed. User requested to stop update. Press OK button "
              "to exit Orvane Renewick...");
    // The program in place is still the stub written by SetUp, so the stopped run copied nothing
    // over it.
    EXPECT_NE(Contents(programs / "Orvane").find("echo old"), std::string::npos);
    form.m_Update->Unadvise(cookie);
    emit form.ctrlOKButton->Click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.m_Update, nullptr);
}

TEST_F(HeldUpgrade, ClosingTheWindowDuringARunWaitsForTheRunToEnd)
{
    frmMain form(QStringLiteral("1.0.0043.0 1.0.0047.0"));
    FormWatcher watcher(form);
    std::uint32_t cookie = 0;
    ASSERT_EQ(form.m_Update->Advise(&watcher, &cookie), platform::automation::S_OK);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.barValues.empty(); }, PatienceMsInt));
    form.m_Update->Unadvise(cookie);
    // The gate must open before close(), which blocks this thread until the run ends; opened
    // afterwards, the server would hold the file and neither would go on.
    Open();
    form.close();
    // Closing returned only after the worker had gone; the form saw no end.
    EXPECT_EQ(DllCanUnloadNow(), platform::automation::S_OK);
    EXPECT_EQ(form.m_Update, nullptr);
    EXPECT_FALSE(form.isVisible());
    // A completion handled by the form would have left a text with this beginning.
    EXPECT_FALSE(form.ctrlStatus->text().startsWith(QStringLiteral("Updating Orvane")));
    // isHidden() reads the button's own state. isVisible() would be false here anyway, because the
    // window is closed.
    EXPECT_TRUE(form.ctrlOKButton->isHidden());
}

}  // namespace
