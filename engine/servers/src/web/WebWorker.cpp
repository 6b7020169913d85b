/*
 * Fetches directory pages for the center from the servers listed in the settings file. The worker
 * registers when connected, deregisters when stopped and reports its end from the destructor,
 * which is what the center's Start and Stop wait for. For each request it tries the numbered
 * servers in turn until one answers, then hands the outcome, good or bad, to the center's Complete
 * together with the request document.
 */
#include "corvex/servers/web/WebWorker.h"

#include "ctl/InitializationFile.h"
#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/servers/web/WebAccessCenter.h"

namespace {

// The longest directory address read from the settings file.
constexpr std::uint32_t MaxUrlLength = 400;
constexpr std::int32_t WebServerDataLog = 6035;

}  // namespace

WebWorker::WebWorker(WebAccessCenter& center) : center_(center) {}

WebWorker::~WebWorker()
{
    // Must stay the last use of the center: once this is reported, Stop can return and the center
    // may be destroyed.
    center_.WorkerEnded();
}

void WebWorker::OnConnected(std::int32_t)
{
    center_.RegisterWorker(this);
}

void WebWorker::OnStop()
{
    center_.DeregisterWorker(this);
}

void WebWorker::OnXmlRequest(ctl::XMLDocument* request)
{
    // Plain XML requests are not served here, but the document is owned by now and has to be
    // freed.
    delete request;
}

const char* WebWorker::PagePath(std::int32_t page)
{
    switch (page) {
    case WebAccessCenter::SiteLookup:
        return "/FindGatekeeper.asp";
    case WebAccessCenter::PublicAddressBook:
        return "/GetPublicAddressBook.asp";
    case WebAccessCenter::InboxMessages:
        return "/GetInboxMessages.asp";
    case WebAccessCenter::ContactCenterGroups:
        return "/GetAgents.asp";
    case WebAccessCenter::PostMessagePage:
        return "/PostMessage.asp";
    default:
        // The empty path tells OnWebRequest that the page is unknown; it then tries no server and
        // completes the request as failed.
        return "";
    }
}

void WebWorker::OnWebRequest(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request)
{
    const ctl::String pagePath = PagePath(page);
    const ctl::String path = pagePath + query;
    bool succeeded = false;
    ctl::String body;
    ctl::InitializationFile settings("Zarno.INI");
    http_.SetTimeouts(center_.Timeouts());
    // Every request walks the list from the first server again.
    for (int n = 1; !pagePath.empty(); ++n) {
        ctl::String key;
        key.Format("DirectoryURL%d", n);
        char base[MaxUrlLength + 1] = {};
        settings.ReadString("Corvex", key.c_str(), base, sizeof base);
        // The first number without an address ends the list: with DirectoryURL1 and DirectoryURL3
        // set but no DirectoryURL2, the third is never tried.
        if (base[0] == '\0')
            break;
        // Cleared before each try, so nothing left by a failed server gets into the next one's
        // page.
        body.clear();
        if (http_.Get((ctl::String(base) + path).c_str(), body, 80) != ctl::HttpRequest::Succeeded)
            continue;
        succeeded = true;
        // For a site lookup the log names the server that answered, not the whole address with its
        // query.
        if (page == WebAccessCenter::SiteLookup && corvex::IsLogEnabled(WebServerDataLog)) {
            ctl::String text;
            text.Format(corvex::name_of(WebServerDataLog), base);
            ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, WebServerDataLog, text));
        }
        break;
    }
    // The last failed try may have left text behind; a failure is passed on without any.
    if (!succeeded)
        body.clear();
    center_.Complete(page, succeeded, body, request);
}
