#pragma once

#include <mutex>

#include "ctl/String.h"

namespace ctl {

// An internet session and the URL splitter shared by the request classes. The
// session is one libcurl handle; it keeps its connection and name caches
// between requests and is closed with the object.
class Internet {
public:
    // How the session reaches the network: through the system's configured
    // proxy (the proxy environment variables) or always directly.
    enum AccessType { Preconfigured = 0, Direct = 1 };

    // The name the session announces when a request carries no agent of its own.
    static constexpr const char* AgentName = "Velmora Internet Agent";
    // Passed with every connection and request of the session.
    static constexpr unsigned long ContextValue = 1;

    explicit Internet(AccessType access);
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;

    // Splits a URL into its host (with a port written after a colon) and its
    // path (at least "/"). The scheme and the host are lower-cased; the path
    // keeps its case. True when anything follows the scheme prefix.
    virtual bool CrackUrl(const char* url, String& host, String& path);
    virtual ~Internet();

protected:
    // True for a URL of the https scheme, written in any case.
    static bool IsSecureUrl(const char* url);
    // The session, or nothing when opening it failed.
    void* session() const { return session_; }
    AccessType access() const { return access_; }
    // One request at a time runs on a session.
    std::mutex& sessionLock() { return lock_; }

private:
    void* session_ = nullptr;
    AccessType access_;
    std::mutex lock_;
};

}  // namespace ctl
