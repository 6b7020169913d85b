#include "servers/zqk/Client.h"

#include "ctl/XMLDocument.h"
#include "servers/zqk/SessionMessages.h"

void Client::OnXmlRequest(ctl::XMLDocument* request)
{
    delete request;
}

void Client::OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse>)
{
    FinishSignIn(-1);
}
