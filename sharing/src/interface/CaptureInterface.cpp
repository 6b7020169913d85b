/*
 * Runs the sharing side on two threads, a sharer and a sender, and connects them with the engine.
 * Received bytes go from ProcessMessage into the ReadingBuffer channel of their handle, and a
 * posted message then notifies the sharer; outgoing bytes pass through the JobQueue. Registering a
 * connection is a handshake: the handle is posted to the sharer and counts once
 * OnCaptureConnectionRegistered has acknowledged it. Connections, acknowledgements and bandwidth
 * sit in one process-wide module under one lock, which is released before messages or jobs are
 * posted.
 */
#include "glimra/interface/CaptureInterface.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "TopLevelWindows.h"
#include "glimra/interface/CaptureConnection.h"
#include "glimra/interface/ReadingBuffer.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/threads/CaptureWorkingThread.h"
#include "glimra/threads/Job.h"
#include "glimra/threads/JobQueue.h"
#include "glimra/threads/RemoteControl.h"
#include "glimra/threads/SenderClock.h"
#include "glimra/threads/ServerWrapper.h"
#include "glimra/threads/ThreadMessages.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

constexpr const char* kDefaultName = "Velmora Application Sharing Window";
// The desktop's own background window, which is never offered for sharing.
constexpr const char* kDesktopWindowTitle = "Program Manager";

// The capture lock and what it guards, for the whole process.
struct CaptureModule {
    std::mutex lock;
    std::condition_variable acknowledgedChanged;
    std::map<unsigned long, std::unique_ptr<CaptureConnection>> connections;
    // Handles that the sharer thread has taken and whose registration has not
    // yet returned. One entry per handle, so that registrations from several
    // threads do not take each other's acknowledgement.
    std::set<unsigned long> acknowledged;
    // In bits per second. SetMaxBandwidth and SetApprovedBandwidth write the same field, so the
    // later call wins.
    unsigned long bandwidth = 0;
};

CaptureModule& Module()
{
    static CaptureModule module;
    return module;
}

// The format must hold exactly one %lu; text beyond 95 characters is cut off.
void LogHandle(const char* format, unsigned long handle)
{
    char text[96];
    std::snprintf(text, sizeof text, format, handle);
    PostLog(LogCode::kCaptureConnection, text);
}

}  // namespace

CaptureInterface::CaptureInterface() : senderEnded_(true, true)
{
    SetName(kDefaultName);
}

// The base constructor records the copy like any new object, so copying throws CriticalException
// while another interface object is recorded.
CaptureInterface::CaptureInterface(const CaptureInterface& other) : InterfaceCore(other), senderEnded_(true, true)
{
    *this = other;
}

// Takes over the window list, the name and the control setting; the thread state stays this
// object's own.
CaptureInterface& CaptureInterface::operator=(const CaptureInterface& other)
{
    if (this == &other) return *this;
    windows_ = other.windows_;
    std::memcpy(name_, other.name_, sizeof name_);
    controlAllowed_ = other.controlAllowed_.load();
    return *this;
}

CaptureInterface::~CaptureInterface()
{
    // The sharer and sender threads hold this object: they end before it
    // goes, without calling the engine, whose part of the object is gone.
    DetachEngine();
    Stop();
    ClearWindowInfo();
    auto& module = Module();
    std::lock_guard guard(module.lock);
    // The module is process-wide, so every connection ends here, and RemoveChannel wakes readers
    // still asleep on one. The module lock is taken before the buffer's lock, as in the
    // registration methods; keep that order.
    for (auto& [handle, connection] : module.connections) ReadingBuffer::Instance().RemoveChannel(handle);
    module.connections.clear();
    module.acknowledged.clear();
}

long CaptureInterface::Receive(unsigned long handle, void* buffer, unsigned long length, bool wait)
{
    return ReadingBuffer::Instance().Receive(handle, buffer, length, wait);
}

unsigned long CaptureInterface::NumOfBytesToReceive(unsigned long handle)
{
    return ReadingBuffer::Instance().NumOfBytesToReceive(handle);
}

// Returns the full length as soon as the job is queued, so the result says nothing about delivery.
long CaptureInterface::Send(unsigned long handle, const void* data, unsigned long length)
{
    JobQueue::Instance().Push(new SendMessageJob(handle, data, length));
    return static_cast<long>(length);
}

void CaptureInterface::OnCaptureConnectionRegistered(unsigned long handle)
{
    LogHandle("CaptureInterface::OnCaptureConnectionRegistered(). Handle = %lu", handle);
    auto& module = Module();
    std::lock_guard guard(module.lock);
    // The registration may have timed out and withdrawn the handle by now; an acknowledgement
    // recorded then would have nobody waiting for it.
    if (!module.connections.contains(handle)) return;
    module.acknowledged.insert(handle);
    // Registrations of different handles wait on this one condition variable, so all must wake and
    // look for their own handle.
    module.acknowledgedChanged.notify_all();
}

void CaptureInterface::SetName(const char* name)
{
    // Zeroing first leaves a NUL after the at most kNameSize - 1 copied characters, and turns a
    // null name into an empty one.
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr) std::strncpy(name_, name, kNameSize - 1);
}

bool CaptureInterface::PostToSharer(std::uint32_t message, std::intptr_t lParam)
{
    // An id of 0 means there is no sharer thread to post to; the caller gets false and nothing is
    // queued.
    const std::uint32_t sharer = sharer_.Id();
    return sharer != 0 && platform::msgloop::PostThreadMessage(sharer, message, 0, lParam);
}

void CaptureInterface::AllowContrl(bool allow)
{
    // Stored even when no sharer runs, whereas the switches below change only if the message could
    // be posted.
    controlAllowed_ = allow;
    // The switches change at once as well: bytes that arrive after this call
    // may be read by the sharer thread before it takes the message.
    if (PostToSharer(WM_ALLOW_CONTROL, allow ? 1 : 0)) RemoteControl::Allow(allow);
}

void CaptureInterface::SetMaxBandwidth(unsigned long bitsPerSecond)
{
    {
        std::lock_guard guard(Module().lock);
        Module().bandwidth = bitsPerSecond;
    }
    JobQueue::Instance().Push(new ThreadJob(ThreadJob::kMaxBandwidth, bitsPerSecond));
}

void CaptureInterface::SetApprovedBandwidth(unsigned long bitsPerSecond)
{
    {
        std::lock_guard guard(Module().lock);
        Module().bandwidth = bitsPerSecond;
    }
    // Called after the lock is released: an engine that answers by calling Bandwidth() would
    // otherwise block on the same non-recursive mutex.
    if (EngineAttached()) OnBandwidthApproved(bitsPerSecond);
}

unsigned long CaptureInterface::Bandwidth() const
{
    std::lock_guard guard(Module().lock);
    return Module().bandwidth;
}

bool CaptureInterface::RefreshSharableWindows()
{
    // The list is rebuilt from scratch, so an index used with GetWindow before this call may mean
    // another window afterwards.
    ClearWindowInfo();
    return EnumerateTopLevelWindows([this](const TopLevelWindow& window) {
        if (!window.visible || window.title.empty() || windows_.size() >= kMaxWindows) return;
        WindowInfo info;
        // The title is read into 127 characters with the NUL, as the table
        // has always held it.
        std::strncpy(info.title, window.title.c_str(), WindowInfo::kTitleSize - 2);
        // The whole title must match: a window whose title merely starts with these words stays in
        // the list.
        if (std::strcmp(info.title, kDesktopWindowTitle) == 0) return;
        info.window = window.window;
        info.smallIcon = window.smallIcon;
        info.largeIcon = window.largeIcon;
        windows_.push_back(info);
    });
}

bool CaptureInterface::GetWindow(unsigned long index, WindowInfo& info) const
{
    // Past the end, info is left untouched.
    if (index >= windows_.size()) return false;
    info = windows_[index];
    return true;
}

bool CaptureInterface::GetShareInfo(HWND, ShareInfo& info) const
{
    // Only the whole desktop is ever shared: no window has a share record.
    info = ShareInfo{};
    return false;
}

bool CaptureInterface::Start()
{
    if (!sharer_.BeginStart()) return true;
    // Reset before either thread exists, so that StopSender waits for this run's sender and not
    // for the end of an earlier one.
    senderEnded_.Reset();
    JobQueue& queue = JobQueue::Instance();
    queue.Expect();

    auto* sharer = new ServerWrapper(*this, name_);
    if (sharer->Start() == 0) {
        delete sharer;
        queue.Close();
        // No sender was started, so its end is reported here; otherwise a later StopSender would
        // wait for a thread that never ran. The sharer's end is reported next for the same reason.
        WorkerThreadIsDead();
        sharer_.Ended();
        return true;
    }
    auto* sender = new CaptureWorkingThread(*this, queue, SenderClock::Current());
    if (sender->Start() == 0) {
        delete sender;
        queue.Close();
        // Only the sender failed: the sharer keeps running, and Stop can still pass its wait for
        // the sender.
        WorkerThreadIsDead();
    }
    return true;
}

void CaptureInterface::StopSender()
{
    JobQueue::Instance().Stop();
    senderEnded_.Wait();
}

// Ends the sender completely before the sharer is asked to stop, and returns only when both have
// ended. Without a running sharer it does nothing.
void CaptureInterface::Stop()
{
    if (!sharer_.Running()) return;
    StopSender();
    sharer_.RequestStop();
    sharer_.WaitEnded();
}

// Blocks until the sharer acknowledges the new handle, posting the request again every
// kRegistrationRepeatMs. Returns 0, with the connection withdrawn, when the sharer is not running
// or kRegistrationTimeoutMs has passed.
unsigned long CaptureInterface::RegisterCaptureConnection()
{
    auto connection = std::make_unique<CaptureConnection>();
    const unsigned long handle = connection->GetHandle();
    auto& module = Module();
    std::unique_lock guard(module.lock);
    if (!module.connections.contains(handle)) {
        module.acknowledged.erase(handle);
        module.connections.emplace(handle, std::move(connection));
        // The channel exists before the sharer hears of the handle, so bytes that arrive during
        // the handshake are kept.
        ReadingBuffer::Instance().AddChannel(handle);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRegistrationTimeoutMs);
    // The acknowledgement is tested before the deadline, so one that arrives just in time still
    // counts even if the deadline has passed on waking.
    while (!module.acknowledged.contains(handle)) {
        // Without a sharer thread nobody would ever take the connection.
        if (!sharer_.Running() || std::chrono::steady_clock::now() >= deadline) {
            // UnregisterCaptureConnection takes the same mutex, which is not recursive.
            guard.unlock();
            UnregisterCaptureConnection(handle);
            return 0;
        }
        // Released while posting, so that the sharer can acknowledge at once. An answer that comes
        // before the lock is taken again is not lost, because wait_for checks the set before it
        // sleeps.
        guard.unlock();
        if (PostToSharer(WM_REGISTER_CAPTURE_CONNECTION, static_cast<std::intptr_t>(handle)))
            LogHandle("WM_REGISTER_CAPTURE_CONNECTION sent. Handle = %lu", handle);
        guard.lock();
        module.acknowledgedChanged.wait_for(guard, std::chrono::milliseconds(kRegistrationRepeatMs),
                                            [&] { return module.acknowledged.contains(handle); });
    }
    module.acknowledged.erase(handle);
    return handle;
}

void CaptureInterface::UnregisterCaptureConnection(unsigned long handle)
{
    auto& module = Module();
    {
        std::lock_guard guard(module.lock);
        auto found = module.connections.find(handle);
        // An unknown or already removed handle ends here, so the sharer gets no second notice from
        // a repeated call.
        if (found == module.connections.end()) return;
        module.connections.erase(found);
        module.acknowledged.erase(handle);
        ReadingBuffer::Instance().RemoveChannel(handle);
    }
    PostToSharer(WM_UNREGISTER_CAPTURE_CONNECTION, static_cast<std::intptr_t>(handle));
}

void CaptureInterface::ProcessMessage(unsigned long handle, void* data, unsigned long length)
{
    PostTrafficLog(LogCode::kBytesReceived, length);
    // Overflow closes the channel, and later appends to it report NoChannel, so the drop is
    // requested once per channel.
    if (ReadingBuffer::Instance().Append(handle, data, length) == ReadingBuffer::Appended::Overflow)
        DropConnection(handle);
    PostToSharer(WM_CONNECTION_DATA, static_cast<std::intptr_t>(handle));
}

// Only asks the sharer to let go of the handle; the entry in the module stays until
// UnregisterCaptureConnection or the destructor removes it.
void CaptureInterface::DropConnection(unsigned long handle)
{
    PostToSharer(WM_UNREGISTER_CAPTURE_CONNECTION, static_cast<std::intptr_t>(handle));
}

void CaptureInterface::SetWrapperThreadID(unsigned long id)
{
    sharer_.Started(static_cast<std::uint32_t>(id));
}

void CaptureInterface::WrapperThreadIsDead()
{
    sharer_.Ended();
}

// Releases StopSender, which waits on this event.
void CaptureInterface::WorkerThreadIsDead()
{
    senderEnded_.Set();
}

void CaptureInterface::OnCaptureConnectionDropped(unsigned long /*handle*/) {}

}  // namespace glimra
