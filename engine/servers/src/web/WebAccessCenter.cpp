/*
 * Passes web page requests to a single worker and brings the results back to the shell. The public
 * calls build an escaped query, Request queues it as a job, and the worker reports to Complete,
 * which picks the shell's method by page. Without a registered worker, Request calls Complete
 * itself with a failure. One lock guards the shell, the worker pointer and the timeouts, while two
 * events let Start wait for the worker to register or end and Stop wait for its end.
 */
#include "corvex/servers/web/WebAccessCenter.h"

#include <ctime>
#include <mutex>

#include "ctl/Time.h"
#include "ctl/XMLDocument.h"
#include "corvex/jobs/Job.h"
#include "corvex/servers/web/HttpResponse.h"
#include "corvex/servers/web/WebWorker.h"
#include "corvex/shell/CorvexShell.h"

WebAccessCenter::~WebAccessCenter()
{
    // The worker holds a reference to this object, so its end must be awaited before the members
    // go.
    Stop();
}

bool WebAccessCenter::Start(corvex::CorvexShell* shell)
{
    {
        std::lock_guard guard(lock_);
        // A set shell marks the center as started; a second Start is refused until Stop has
        // cleared it.
        if (shell_)
            return false;
        shell_ = shell;
    }
    // Both events are reset before the worker exists; one left set by an earlier run would end a
    // wait too soon.
    workerRunning_.Reset();
    workerEnded_.Reset();
    auto* worker = new WebWorker(*this);
    if (!worker->HasWorker()) {
        // No thread: the worker object is still ours; deleting it ends it.
        delete worker;
        std::lock_guard guard(lock_);
        shell_ = nullptr;
        return false;
    }
    worker->Queue().Push(new corvex::ConnectJob(0));
    // Released by RegisterWorker or by WorkerEnded, so IsRunning, not the return value, tells
    // whether a worker is registered.
    workerRunning_.Wait();
    return true;
}

void WebAccessCenter::Stop()
{
    {
        std::lock_guard guard(lock_);
        if (!shell_)
            return;
        // A worker that has already deregistered needs no close job; then there is only its end to
        // wait for.
        if (worker_)
            worker_->Queue().Push(&corvex::CloseJob::Instance());
    }
    // Waits without the lock, because the worker takes it in DeregisterWorker and Complete and
    // could otherwise never finish. The shell stays set until then, so answers completed meanwhile
    // still reach it.
    workerEnded_.Wait();
    std::lock_guard guard(lock_);
    shell_ = nullptr;
}

bool WebAccessCenter::IsRunning()
{
    std::lock_guard guard(lock_);
    return worker_ != nullptr;
}

void WebAccessCenter::RegisterWorker(WebWorker* worker)
{
    {
        std::lock_guard guard(lock_);
        worker_ = worker;
    }
    // Set after the pointer, so that Start does not return before the worker can take requests.
    workerRunning_.Set();
}

void WebAccessCenter::DeregisterWorker(WebWorker* worker)
{
    std::lock_guard guard(lock_);
    if (worker_ == worker)
        worker_ = nullptr;
}

void WebAccessCenter::WorkerEnded()
{
    // A worker that never ran lets Start go on as well.
    workerRunning_.Set();
    workerEnded_.Set();
}

void WebAccessCenter::SetTimeouts(const ctl::HttpRequest::Timeouts& timeouts)
{
    std::lock_guard guard(lock_);
    timeouts_ = timeouts;
}

ctl::HttpRequest::Timeouts WebAccessCenter::Timeouts()
{
    std::lock_guard guard(lock_);
    return timeouts_;
}

void WebAccessCenter::Request(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request)
{
    {
        std::lock_guard guard(lock_);
        if (worker_) {
            // Pushed under the lock, so the worker cannot deregister between the check and the
            // push.
            worker_->Queue().Push(new corvex::WebRequestJob(page, query, request));
            return;
        }
    }
    // Answered outside the lock: the shell's answer may start a sign-in.
    Complete(page, false, {}, request);
}

void WebAccessCenter::FindGatekeeper(const ctl::String& site, ctl::XMLDocument* request)
{
    ctl::String name = site;
    EscapeUrl(name);
    Request(SiteLookup, "?Name=" + name, request);
}

void WebAccessCenter::GetPublicAddressBook(std::int32_t siteId, ctl::XMLDocument* request)
{
    ctl::String query;
    query.Format("?SID=%d", siteId);
    Request(PublicAddressBook, query, request);
}

void WebAccessCenter::GetAgents(std::int32_t siteId, ctl::XMLDocument* request)
{
    ctl::String query;
    query.Format("?SID=%d", siteId);
    Request(ContactCenterGroups, query, request);
}

namespace {

// A date no query can carry is sent as the earliest one the page can read, so
// the page answers everything rather than nothing.
ctl::String QueryDate(double utcDate)
{
    ctl::String text;
    if (!WebAccessCenter::FormatQueryDate(utcDate, text))
        WebAccessCenter::FormatQueryDate(0.0, text);
    return text;
}

ctl::String EscapedId(const ctl::GlobalUniqueId& id)
{
    ctl::String text;
    text = id;
    WebAccessCenter::EscapeUrl(text);
    return text;
}

}  // namespace

void WebAccessCenter::GetInboxMessages(const ctl::GlobalUniqueId& user, double lastRefresh,
                                       ctl::XMLDocument* request)
{
    const double utc = LocalToUtc(lastRefresh, CurrentBiasMinutes());
    Request(InboxMessages, "?ID=" + EscapedId(user) + "&DATE=" + QueryDate(utc), request);
}

void WebAccessCenter::PostMessage(const ctl::GlobalUniqueId& recipient, const ctl::GlobalUniqueId& sender,
                                  const ctl::String& subject, const ctl::String& body, ctl::XMLDocument* request)
{
    ctl::String escapedSubject = subject;
    ctl::String escapedBody = body;
    EscapeUrl(escapedSubject);
    EscapeUrl(escapedBody);
    ctl::SYSTEMTIME now;
    // This clock already gives UTC, so the date needs no LocalToUtc, unlike the one in
    // GetInboxMessages.
    ctl::GetSystemTime(now);
    double date = 0;
    ctl::SystemTimeToVariantTime(now, date);
    Request(PostMessagePage,
            "?ID=" + EscapedId(recipient) + "&FROM=" + EscapedId(sender) + "&SUBJECT=" + escapedSubject +
                "&BODY=" + escapedBody + "&DATE=" + QueryDate(date),
            request);
}

void WebAccessCenter::EscapeUrl(ctl::String& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    ctl::String out;
    out.reserve(text.size());
    for (const char c : text) {
        // As a signed char, a byte above 0x7F would be negative and index outside Hex. A space
        // becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    text = std::move(out);
}

bool WebAccessCenter::FormatQueryDate(double utcDate, ctl::String& text)
{
    ctl::SYSTEMTIME time;
    if (!ctl::VariantTimeToSystemTime(utcDate, time))
        return false;
    // The slashes and the space are written already escaped, so this text must not pass through
    // EscapeUrl again. 5 March 2024, 09:07:00 gives "3%2F5%2F2024%209:7:0".
    text.Format("%d%%2F%d%%2F%d%%20%d:%d:%d", time.wMonth, time.wDay, time.wYear, time.wHour, time.wMinute,
                time.wSecond);
    return true;
}

double WebAccessCenter::LocalToUtc(double localDate, std::int32_t biasMinutes)
{
    // Dates count in days of 1440 minutes. With a bias of 300, noon (.5) moves by .2083 to .7083,
    // which is 17:00.
    return localDate + biasMinutes / 1440.0;
}

std::int32_t WebAccessCenter::CurrentBiasMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return 0;
    // tm_gmtoff counts seconds east of UTC while the bias counts minutes west, hence the sign:
    // -18000 gives 300, and 3600 gives -60.
    return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

void WebAccessCenter::Complete(std::int32_t page, bool succeeded, const ctl::String& body,
                               ctl::XMLDocument* request)
{
    corvex::CorvexShell* shell = nullptr;
    {
        std::lock_guard guard(lock_);
        // The pointer is copied so that the shell is called without the lock; its methods may come
        // back into Request, which takes it.
        shell = shell_;
    }
    if (!shell) {
        // Stopped: nobody is left to answer.
        delete request;
        return;
    }
    // Lives only for this call, so the shell must copy what it wants to keep. The request
    // document, in contrast, is handed over to the shell or deleted here.
    const HttpResponse response(body);
    // A page that is no document is no answer, whatever its status said.
    const bool found = succeeded && response.IsDocument();
    switch (page) {
    case SiteLookup:
        shell->OnSiteData(found, &response, request);
        break;
    case PublicAddressBook:
        shell->OnPublicAddressBook(found, &response, request);
        break;
    case InboxMessages:
        shell->OnInboxMessages(found, &response, request);
        break;
    case ContactCenterGroups:
        shell->OnContactCenterGroups(found, &response, request);
        break;
    case PostMessagePage:
        shell->OnMessagePosted(found, request);
        break;
    default:
        delete request;
        break;
    }
}
