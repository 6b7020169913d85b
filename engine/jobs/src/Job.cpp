#include "corvex/jobs/Job.h"

#include "ctl/XMLDocument.h"
#include "corvex/jobs/NetworkConnection.h"
#include "corvex/jobs/ProcessJob.h"

namespace corvex {

void ConnectJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnConnected(error_);
}

void DeleteConnectionJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnDeleteConnection(connection_);
}

// The singletons live for the whole process, never deleted: workers may still
// hold them in their queues while the process ends.
CloseJob& CloseJob::Instance()
{
    static CloseJob* const instance = new CloseJob;
    return *instance;
}

void CloseJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnStop();
    worker.Stop();
    worker.DropQueued();
}

DisconnectJob& DisconnectJob::Instance()
{
    static DisconnectJob* const instance = new DisconnectJob;
    return *instance;
}

void DisconnectJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnDisconnected();
}

ReceiveJob& ReceiveJob::Instance()
{
    static ReceiveJob* const instance = new ReceiveJob;
    return *instance;
}

void ReceiveJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnReceive();
}

void EstablishConnectionJob::Execute(ProcessJob& worker)
{
    worker.Connection().OnEstablishConnection(host_, port_, secondPort_);
}

WebRequestJob::WebRequestJob(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request)
    : page_(page), query_(query), request_(request)
{
}

// A job dropped by a close never ran: the document it still holds is freed.
WebRequestJob::~WebRequestJob()
{
    delete request_;
}

void WebRequestJob::Execute(ProcessJob& worker)
{
    ctl::XMLDocument* request = request_;
    request_ = nullptr;
    worker.Connection().OnWebRequest(page_, query_, request);
}

XMLJob::~XMLJob()
{
    delete request_;
}

void XMLJob::Execute(ProcessJob& worker)
{
    ctl::XMLDocument* request = request_;
    request_ = nullptr;
    worker.Connection().OnXmlRequest(request);
}

}  // namespace corvex
