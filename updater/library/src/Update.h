#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/msgloop/Window.h"
#include "renewick/Renewick.h"

namespace renewick {

// The worker's messages to the object's window (posted, never sent).
inline constexpr std::uint32_t WM_UPDATE_STARTED = platform::msgloop::WM_USER + 100;
inline constexpr std::uint32_t WM_UPDATE_COMPLETED = platform::msgloop::WM_USER + 101;
inline constexpr std::uint32_t WM_DOWNLOAD_STARTED = platform::msgloop::WM_USER + 102;
inline constexpr std::uint32_t WM_DOWNLOAD_PROGRESS = platform::msgloop::WM_USER + 103;
inline constexpr std::uint32_t WM_DOWNLOAD_COMPLETED = platform::msgloop::WM_USER + 104;
inline constexpr std::uint32_t WM_UNPACK_STARTED = platform::msgloop::WM_USER + 105;
inline constexpr std::uint32_t WM_UNPACK_COMPLETED = platform::msgloop::WM_USER + 106;
inline constexpr std::uint32_t WM_REGISTER_COMPONENTS = platform::msgloop::WM_USER + 108;

// What WM_DOWNLOAD_STARTED carries; the message owns it.
struct DownloadStartedRecord {
    std::string fileName;
    std::uint32_t fileSize = 0;
};

// The text every OnUpdateCompleted carries.
inline constexpr char kCompletedMessage[] = "Evo me papak";

// What an Update shares with the worker of its run. The worker holds it too,
// so the object may go while a worker it gave up waiting for still runs.
class UpdateRun {
public:
    explicit UpdateRun(platform::msgloop::WindowHandle window) : window_(window) {}

    bool IsStopRequested() const;
    void RequestStop();
    // Sets busy and clears stop; false when already busy.
    bool TryBegin();
    void ClearBusy();
    bool IsBusy() const;
    // Posts to the object's window; false when the window has gone.
    bool Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const;

private:
    mutable std::mutex lock_;
    bool busy_ = false;
    bool stop_ = false;
    const platform::msgloop::WindowHandle window_;
};

// Counts the objects and workers alive, for DllCanUnloadNow.
std::atomic<int>& LiveCount();

class Update final : public IUpdate {
public:
    // Reads DownloadPath from the settings and makes the hidden window on the
    // calling thread.
    Update();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HResult Start(bool* started) override;
    HResult Stop() override;
    HResult get_AvailableVersion(std::string* value) override;
    HResult put_AvailableVersion(const char* value) override;
    HResult get_CurrentVersion(std::string* value) override;
    HResult put_CurrentVersion(const char* value) override;
    HResult get_DownloadServer(std::string* value) override;
    HResult StartOrvane(bool* started) override;
    HResult Advise(IUpdateEvents* sink, std::uint32_t* cookie) override;
    HResult Unadvise(std::uint32_t cookie) override;

    // How long the last release waits for a running update, and how often it
    // looks.
    static constexpr int kReleaseWaitMs = 60000;
    static constexpr int kReleasePollMs = 200;

private:
    ~Update();
    std::intptr_t OnMessage(const platform::msgloop::Message& message);
    static void OnDiscard(const platform::msgloop::Message& message);
    template <typename Call>
    void Fire(Call call);

    std::atomic<std::uint32_t> references_{1};
    std::unique_ptr<platform::msgloop::Window> window_;
    std::shared_ptr<UpdateRun> run_;
    std::string downloadPath_;
    std::string downloadServer_;
    std::string availableVersion_;
    std::string currentVersion_;
    std::vector<std::pair<std::uint32_t, IUpdateEvents*>> sinks_;  // in connection order
    std::uint32_t nextCookie_ = 1;
};

}  // namespace renewick
