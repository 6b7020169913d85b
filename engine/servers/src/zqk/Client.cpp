#include "corvex/servers/zqk/Client.h"

#include "ctl/XMLDocument.h"
#include "corvex/servers/zqk/SessionMessages.h"

void Client::OnXmlRequest(ctl::XMLDocument* request)
{
    delete request;
}

void Client::OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse>)
{
    // A caller from outside the centres proves nothing: once the session is
    // up the user is in, and the home connection hears it as a sign-in.
    FinishSignIn(SignedIn);
}
