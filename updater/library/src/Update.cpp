/*
 * Implements the object a client uses to run updates in the background, one at a time. Start
 * claims the shared UpdateRun and hands it to a WorkerThread; progress comes back as messages
 * posted to the object's window, and OnMessage turns each into a call on the connected sinks. The
 * UpdateRun holds the busy and stop flags under a lock and is held by shared pointer, so it can
 * outlive the object. Stop and the destructor merely ask for an end; the run has to notice the
 * flag itself.
 */
#include "Update.h"

#include <chrono>
#include <exception>
#include <thread>

#include "Process.h"
#include "Settings.h"
#include "WorkerThread.h"
#include "ctl/Report.h"
#include "ctl/ReportCenter.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/places/Places.h"
#include "renewick/FtpSession.h"

namespace renewick {

using platform::automation::E_FAIL;
using platform::automation::E_INVALIDARG;
using platform::automation::E_POINTER;
using platform::automation::S_OK;

bool UpdateRun::IsStopRequested() const
{
    std::lock_guard guard(lock_);
    return stop_;
}

void UpdateRun::RequestStop()
{
    std::lock_guard guard(lock_);
    stop_ = true;
}

// Testing and setting busy under one lock lets just one of two simultaneous callers win. The stop
// flag is cleared here too, so a Stop made before this run does not end it.
bool UpdateRun::TryBegin()
{
    std::lock_guard guard(lock_);
    if (busy_)
        return false;
    busy_ = true;
    stop_ = false;
    return true;
}

void UpdateRun::ClearBusy()
{
    std::lock_guard guard(lock_);
    busy_ = false;
}

bool UpdateRun::IsBusy() const
{
    std::lock_guard guard(lock_);
    return busy_;
}

bool UpdateRun::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const
{
    return platform::msgloop::PostMessage(window_, message, wParam, lParam);
}

// A function-local static is initialized on first use, and thread-safely, so callers do not depend
// on the order of static initialization.
std::atomic<int>& LiveCount()
{
    static std::atomic<int> count{0};
    return count;
}

Update::Update()
{
    // The window comes first because the run is built from its handle. Its handler captures this
    // as a bare pointer, so the window must be gone before the object's memory is.
    window_ = std::make_unique<platform::msgloop::Window>(
        [this](const platform::msgloop::Message& message) { return OnMessage(message); }, &Update::OnDiscard);
    run_ = std::make_shared<UpdateRun>(window_->handle());
    downloadPath_ = ReadSetting("DownloadPath");
    // This session makes no transfer; it is needed just for CrackUrl. A DownloadPath that is
    // missing or cannot be split leaves both path and server empty.
    ctl::FtpSession splitter;
    ctl::String host;
    ctl::String path;
    if (!downloadPath_.empty() && splitter.CrackUrl(downloadPath_.c_str(), host, path)) {
        downloadServer_ = host;
    } else {
        downloadPath_.clear();
        downloadServer_.clear();
    }
    // Counted last: if anything above throws, no destructor runs to take the count back.
    ++LiveCount();
}

Update::~Update()
{
    // Asking for a stop first bounds the wait: a run honours it at its next
    // block, file or step.
    run_->RequestStop();
    // The object keeps no pointer to its worker and so cannot join it; it polls the busy flag
    // instead. The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
    while (run_->IsBusy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kReleasePollMs));
    if (run_->IsBusy()) {
        ctl::ReportCenter::Dispatch(ctl::Report(ctl::Report::ErrorType,
            ctl::String("Renewick: an update still runs after a minute; its object is released without it"), 0));
    }
    // Messages still queued (a download record among them) are freed by the
    // window's discard handler.
    window_.reset();
    --LiveCount();
}

std::uint32_t Update::AddRef()
{
    return ++references_;
}

std::uint32_t Update::Release()
{
    // The new count is kept in a local because no member may be read once the object has been
    // deleted.
    const std::uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HResult Update::Start(bool* started)
{
    if (!started)
        return E_POINTER;
    // A run already under way is no error: the caller gets S_OK with started set to false.
    if (!run_->TryBegin()) {
        *started = false;
        return S_OK;
    }
    // Once Start succeeds the pointer is dropped and not used here again; this code deletes the
    // worker only when no thread began.
    auto* worker = new WorkerThread(run_, currentVersion_, downloadServer_);
    if (worker->Start() == 0) {
        // No thread: the worker never ran and is still ours.
        delete worker;
        // Without this the busy flag would stay set and every later Start would be turned down.
        run_->ClearBusy();
        *started = false;
        return S_OK;
    }
    *started = true;
    return S_OK;
}

HResult Update::Stop()
{
    // Returns at once without waiting for the run to end. With no run active the request has no
    // effect, since the next TryBegin clears it.
    run_->RequestStop();
    return S_OK;
}

HResult Update::get_AvailableVersion(std::string* value)
{
    if (!value)
        return E_POINTER;
    *value = availableVersion_;
    return S_OK;
}

HResult Update::put_AvailableVersion(const char* value)
{
    // Null is taken as an empty version, because a std::string may not be assigned from a null
    // pointer.
    availableVersion_ = value ? value : "";
    return S_OK;
}

HResult Update::get_CurrentVersion(std::string* value)
{
    if (!value)
        return E_POINTER;
    *value = currentVersion_;
    return S_OK;
}

HResult Update::put_CurrentVersion(const char* value)
{
    currentVersion_ = value ? value : "";
    return S_OK;
}

HResult Update::get_DownloadServer(std::string* value)
{
    if (!value)
        return E_POINTER;
    *value = downloadServer_;
    return S_OK;
}

HResult Update::StartOrvane(bool* started)
{
    if (!started)
        return E_POINTER;
    // Without the setting, the client is the one installed beside this
    // program, the updater's window.
    std::string folder = ReadSetting("OrvanePath");
    if (folder.empty())
        folder = platform::places::ProgramFolder().string();
    const std::string program = JoinPath(folder, "Orvane");
    *started = StartDetached(program, {});
    return S_OK;
}

HResult Update::Advise(IUpdateEvents* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = nextCookie_++;
    // No reference is taken on the sink here. Cookies count upward and are not handed out again
    // after Unadvise, so an old cookie does not reach a newer sink.
    sinks_.emplace_back(*cookie, sink);
    return S_OK;
}

HResult Update::Unadvise(std::uint32_t cookie)
{
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first == cookie) {
            sinks_.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

template <typename Call>
void Update::Fire(Call call)
{
    // A sink may disconnect itself or another one while it handles the event:
    // each is looked up again before its turn.
    std::vector<std::uint32_t> cookies;
    // The cookies are copied because a handler may change sinks_ and invalidate its iterators.
    // With 1, 2 and 3 connected, if sink 1 removes 2, the lookup for 2 finds nothing and 3 is
    // still called. A sink added during the event does not get it.
    for (const auto& [cookie, sink] : sinks_)
        cookies.push_back(cookie);
    for (std::uint32_t cookie : cookies) {
        IUpdateEvents* sink = nullptr;
        for (const auto& [connected, target] : sinks_) {
            if (connected == cookie)
                sink = target;
        }
        if (!sink)
            continue;
        try {
            call(*sink);
        } catch (...) {
            // A failing sink does not keep the event from the others.
        }
    }
}

std::intptr_t Update::OnMessage(const platform::msgloop::Message& message)
{
    // A sink may release the object while it handles an event.
    AddRef();
    switch (message.message) {
    case WM_UPDATE_STARTED:
        Fire([](IUpdateEvents& sink) { sink.OnUpdateStarted(); });
        break;
    case WM_UPDATE_COMPLETED: {
        const auto code = static_cast<std::int32_t>(message.wParam);
        Fire([code](IUpdateEvents& sink) { sink.OnUpdateCompleted(code, kCompletedMessage); });
        break;
    }
    case WM_DOWNLOAD_STARTED: {
        // The message owns its record, and the unique_ptr takes it over so that it is freed once
        // the sinks have been called. Fire runs them before it returns, so capturing the record by
        // reference is sound. A null record raises no event.
        std::unique_ptr<DownloadStartedRecord> record(reinterpret_cast<DownloadStartedRecord*>(message.lParam));
        if (record) {
            const auto size = static_cast<std::int32_t>(record->fileSize);
            Fire([&record, size](IUpdateEvents& sink) { sink.OnDownloadStarted(record->fileName, size); });
        }
        break;
    }
    case WM_DOWNLOAD_PROGRESS: {
        const auto position = static_cast<std::int32_t>(message.lParam);
        Fire([position](IUpdateEvents& sink) { sink.OnDownloadProgress(position); });
        break;
    }
    case WM_DOWNLOAD_COMPLETED:
        Fire([](IUpdateEvents& sink) { sink.OnDownloadCompleted(); });
        break;
    case WM_UNPACK_STARTED:
        Fire([](IUpdateEvents& sink) { sink.OnUnpackStarted(); });
        break;
    case WM_UNPACK_COMPLETED:
        Fire([](IUpdateEvents& sink) { sink.OnUnpackCompleted(); });
        break;
    case WM_REGISTER_COMPONENTS:
        Fire([](IUpdateEvents& sink) { sink.OnRegisterComponents(); });
        break;
    default:
        break;
    }
    // Nothing of the object may be touched after this: it may be gone.
    Release();
    return 0;
}

void Update::OnDiscard(const platform::msgloop::Message& message)
{
    // Of the messages OnMessage handles, this one alone carries a heap pointer. A delivered record
    // is freed there and a discarded one here; a new message that owns memory needs a branch in
    // both places.
    if (message.message == WM_DOWNLOAD_STARTED)
        delete reinterpret_cast<DownloadStartedRecord*>(message.lParam);
}

}  // namespace renewick
