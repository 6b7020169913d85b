#pragma once

#include "corvex/servers/zqk/ZQKChannel.h"

// The queue-server channel of a caller from outside the centres: it opens the
// session, keeps the connection alive and passes conference events on, and
// never signs in. Request documents are deleted unread. Its session start
// ends with result 0 when the server's InitSessionResponse arrives: the owner
// waits for one result, whatever the role.
class Client : public ZQKChannel {
public:
    explicit Client(ZQKChannelOwner* owner) : ZQKChannel(owner) {}

    void OnXmlRequest(ctl::XMLDocument* request) override;
    void OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse> message) override;
};
