#include "corvex/shell/ShellWorker.h"

#include "ctl/XMLDocument.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/ShellConnection.h"

namespace corvex {

void ShellWorker::OnConnected(std::int32_t)
{
    shell_.RegisterWorker(this);
}

void ShellWorker::OnStop()
{
    shell_.DeregisterWorker(this);
}

ShellWorker::~ShellWorker()
{
    shell_.WorkerEnded();
}

void ShellWorker::OnDeleteConnection(ShellConnection* connection)
{
    shell_.EndConnection(connection);
}

void ShellWorker::OnXmlRequest(ctl::XMLDocument* request)
{
    delete request;
}

// The shell worker fetches nothing; a document that reaches it is only freed.
void ShellWorker::OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request)
{
    delete request;
}

}  // namespace corvex
