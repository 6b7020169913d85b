#pragma once

#include <cstdint>

#include "ctl/Internet.h"
#include "ctl/XMLDocument.h"

namespace ctl {

// The updater's anonymous FTP client on the session's libcurl handle: lists the
// upgrade archives (*.cmp) of the login directory and downloads one file in
// blocks of at most 16384 bytes, with a progress hook and a stop hook. Data
// connections are passive. Nothing is thrown; every outcome is a Result.
class FtpSession : public Internet {
public:
    enum Result {
        Success = 1,
        NoSession = 2,
        BadUrl = 3,
        ConnectFailed = 4,  // anything up to and including the login
        RemoteFailed = 5,   // listing, opening or reading the remote file
        LocalFailed = 10,   // creating or writing the local file
        Stopped = 11,
    };

    static constexpr long DefaultConnectTimeoutMs = 10000;
    static constexpr long DefaultIdleTimeoutSeconds = 30;

    FtpSession();
    ~FtpSession() override = default;

    // Lists the login directory whatever path the URL has. A port written in
    // the URL wins over the port given. Each entry is "FN.<i>" (ftp://host/name)
    // and "FS.<i>" (its size) in the listing.
    int List(const char* url, unsigned port);
    // True with both outputs set for an index below the entry count.
    bool GetEntry(std::uint32_t index, String& url, std::uint32_t& size) const;
    std::uint32_t GetEntryCount() const { return entryCount_; }
    const XMLDocument& GetListing() const { return listing_; }
    // Copies the remote file (its path keeps its case) to the local path. The
    // local file is created only once the remote one answers, under a new name
    // beside the path, and takes the path's name when the transfer ends: what
    // stood there (a link too) is replaced, never written through. A partial
    // local file stays after a failure or a stop for the caller to delete.
    int Download(const char* url, const char* localPath, unsigned port);

    // Connecting and logging in must end within the first; the control and
    // data connections may stay silent for at most the second.
    void SetTimeouts(long connectMs, long idleSeconds)
    {
        connectTimeoutMs_ = connectMs;
        idleTimeoutSeconds_ = idleSeconds;
    }

protected:
    // After each block written, with the total written so far.
    virtual void OnProgress(std::uint32_t total);
    // Asked after each block and once after the last; true stops with 11.
    virtual bool ShouldStop();

private:
    struct Transfer;
    void AddEntry(const String& host, const char* name, std::int64_t size);
    // Sets the options every request shares on the handle; false without one.
    bool Prepare(const String& url, Transfer& transfer);
    // "ftp://host:port" of the URL's host, or empty when the URL is no URL.
    String ServerUrl(const char* url, unsigned port, String& host, String& path);

    XMLDocument listing_;
    std::uint32_t entryCount_ = 0;
    long connectTimeoutMs_ = DefaultConnectTimeoutMs;
    long idleTimeoutSeconds_ = DefaultIdleTimeoutSeconds;
};

}  // namespace ctl
