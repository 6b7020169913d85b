#include "renewick/FtpSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "ctl/File.h"
#include "ctl/FileException.h"
#include "ctl/XMLException.h"

namespace ctl {

namespace {

constexpr long BlockSize = 16384;

// Percent-encodes what a URL path cannot carry as it is; '/' stays.
std::string EscapePath(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += digits[c >> 4];
            escaped += digits[c & 15];
        }
    }
    return escaped;
}

}  // namespace

// What the callbacks of one request share with it.
struct FtpSession::Transfer {
    FtpSession* session = nullptr;
    bool loggedIn = false;
    // Listing
    String host;
    // Download
    const char* localPath = nullptr;
    File local;
    std::string temporary;  // the local file's name until the transfer ends
    std::uint32_t total = 0;
    bool localFailed = false;
    bool stopped = false;

    // Server replies: a 230 (or 202, no login needed) ends the login.
    static size_t OnReply(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        std::string_view line(data, size * count);
        if (line.starts_with("230") || line.starts_with("202"))
            transfer->loggedIn = true;
        return size * count;
    }

    // Each name the wildcard matches is recorded and its transfer skipped.
    static long OnEntry(const void* info, void* self, int)
    {
        auto* transfer = static_cast<Transfer*>(self);
        auto* file = static_cast<const curl_fileinfo*>(info);
        if (file->filetype == CURLFILETYPE_FILE && file->filename)
            transfer->session->AddEntry(transfer->host, file->filename, file->size);
        return CURL_CHUNK_BGN_FUNC_SKIP;
    }

    static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

    // The local file is written under a new name beside the local path, made
    // with O_EXCL and opened without following a link, and takes the local
    // path's name by rename when the transfer ends: whatever stands at that
    // name (a link to elsewhere included) is replaced, never written through.
    void OpenLocal()
    {
        std::string name = std::string(localPath) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw FileException::Make(FileException::CannotOpen, localPath, errno);
        ::close(fd);
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        try {
            local.OpenBeneath(folder.c_str(), name.c_str() + (slash == std::string::npos ? 0 : slash + 1),
                              File::WriteAccess | File::Create | File::ShareNone);
        } catch (const FileException&) {
            ::unlink(name.c_str());
            throw;
        }
        temporary = name;
    }

    // Closes the local file and gives it the local path's name; false when
    // either fails (the temporary is then removed).
    bool FinishLocal()
    {
        bool closed = true;
        try {
            local.Close();
        } catch (const FileException&) {
            closed = false;
        }
        if (temporary.empty())
            return closed;
        if (closed && ::rename(temporary.c_str(), localPath) == 0)
            return true;
        ::unlink(temporary.c_str());
        return false;
    }

    static size_t OnData(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        auto length = static_cast<std::uint32_t>(size * count);
        try {
            if (!transfer->local.IsOpen())
                transfer->OpenLocal();
            transfer->local.Write(data, length);
        } catch (const FileException&) {
            transfer->localFailed = true;
            return 0;
        }
        transfer->total += length;
        transfer->session->OnProgress(transfer->total);
        if (transfer->session->ShouldStop()) {
            transfer->stopped = true;
            return 0;
        }
        return length;
    }
};

FtpSession::FtpSession() : Internet(Direct) {}

void FtpSession::OnProgress(std::uint32_t) {}

bool FtpSession::ShouldStop()
{
    return false;
}

void FtpSession::AddEntry(const String& host, const char* name, std::int64_t size)
{
    String key;
    String url;
    url.Format("ftp://%s/%s", host.c_str(), name);
    key.Format("FN.%u", entryCount_);
    listing_.SetValue(key, url);
    key.Format("FS.%u", entryCount_);
    listing_.SetValue(key, static_cast<std::uint32_t>(size));
    ++entryCount_;
}

String FtpSession::ServerUrl(const char* url, unsigned port, String& host, String& path)
{
    if (!CrackUrl(url, host, path) || host.empty() || host.find('@') != String::npos)
        return String();
    String server = "ftp://" + host;
    if (host.find(':') == String::npos)
        server += ":" + std::to_string(port);
    return server;
}

bool FtpSession::Prepare(const String& url, Transfer& transfer)
{
    CURL* curl = static_cast<CURL*>(session());
    curl_easy_reset(curl);
    transfer.session = this;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Every request logs in anew, which also tells failures before the login
    // (4) from later ones (5) by the 230 reply.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, AgentName);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleTimeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleTimeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, BlockSize);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    return true;
}

int FtpSession::List(const char* url, unsigned port)
{
    entryCount_ = 0;
    listing_ = XMLDocument();
    if (!session())
        return NoSession;
    String host;
    String path;
    String server = ServerUrl(url, port, host, path);
    if (server.empty())
        return BadUrl;
    std::lock_guard lock(sessionLock());
    Transfer transfer;
    transfer.host = host;
    Prepare(server + "/*.cmp", transfer);
    CURL* curl = static_cast<CURL*>(session());
    curl_easy_setopt(curl, CURLOPT_WILDCARDMATCH, 1L);
    curl_easy_setopt(curl, CURLOPT_CHUNK_BGN_FUNCTION, &Transfer::OnEntry);
    curl_easy_setopt(curl, CURLOPT_CHUNK_DATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::Discard);
    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK || (code == CURLE_REMOTE_FILE_NOT_FOUND && transfer.loggedIn))
        return Success;
    return transfer.loggedIn ? RemoteFailed : ConnectFailed;
}

bool FtpSession::GetEntry(std::uint32_t index, String& url, std::uint32_t& size) const
{
    if (index >= entryCount_)
        return false;
    String key;
    String name;
    std::uint32_t bytes = 0;
    try {
        key.Format("FN.%u", index);
        listing_.GetValue(key, name);
        key.Format("FS.%u", index);
        listing_.GetValue(key, bytes);
    } catch (const XMLException&) {
        return false;
    }
    url = name;
    size = bytes;
    return true;
}

int FtpSession::Download(const char* url, const char* localPath, unsigned port)
{
    if (!session())
        return NoSession;
    String host;
    String path;
    String server = ServerUrl(url, port, host, path);
    if (server.empty())
        return BadUrl;
    // A path naming a directory would fetch its listing in place of a file.
    if (path.back() == '/')
        return RemoteFailed;
    std::lock_guard lock(sessionLock());
    Transfer transfer;
    transfer.localPath = localPath;
    Prepare(server + EscapePath(path), transfer);
    CURL* curl = static_cast<CURL*>(session());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl_easy_perform(curl);
    int result = Success;
    if (transfer.stopped)
        result = Stopped;
    else if (transfer.localFailed)
        result = LocalFailed;
    else if (code != CURLE_OK)
        result = transfer.loggedIn ? RemoteFailed : ConnectFailed;
    // An empty remote file still gives an (empty) local one.
    if (result == Success && !transfer.local.IsOpen()) {
        try {
            transfer.OpenLocal();
        } catch (const FileException&) {
            result = LocalFailed;
        }
    }
    if (!transfer.FinishLocal() && (result == Success || result == Stopped))
        result = LocalFailed;
    // The stop hook is asked once more after the last block, as after every one.
    if (result == Success && ShouldStop())
        result = Stopped;
    return result;
}

}  // namespace ctl
