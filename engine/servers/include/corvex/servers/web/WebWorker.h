#pragma once

#include <cstdint>

#include "ctl/HttpRequest.h"
#include "corvex/jobs/NetworkConnection.h"

class WebAccessCenter;

// The worker thread of the web access: a connection without a socket that
// fetches one directory page per job, trying DirectoryURL1, DirectoryURL2, ...
// of the settings file in turn until one answers.
class WebWorker : public corvex::NetworkConnection {
public:
    explicit WebWorker(WebAccessCenter& center);
    ~WebWorker() override;

    void OnConnected(std::int32_t error) override;
    void OnStop() override;
    void OnWebRequest(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request) override;
    void OnXmlRequest(ctl::XMLDocument* request) override;
    void OnReceive() override {}
    void OnDisconnected() override {}
    void OnSignal() override {}
    void OnDeleteConnection(corvex::ShellConnection*) override {}
    void OnEstablishConnection(const ctl::String&, std::uint16_t, std::uint16_t) override {}

    // The path of a page on a directory server; empty for an unknown page.
    static const char* PagePath(std::int32_t page);

private:
    WebAccessCenter& center_;
    // One session for all fetches: it keeps its caches between pages.
    ctl::HttpRequest http_;
};
