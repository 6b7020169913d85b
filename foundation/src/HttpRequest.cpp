#include "ctl/HttpRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace ctl {

namespace {

constexpr std::uint16_t DefaultHttpPort = 80;
constexpr std::uint16_t DefaultHttpsPort = 443;
constexpr long ReadPieceSize = 4096;

// The request head asked of every page fetch. The User-Agent line here is the
// one sent; the session's agent name only fills in for requests without one.
constexpr const char* RequestHeaders[] = {
    "Accept: text/*",
    "User-Agent: Test_Internet_Agent",
    "Pragma: no-cache",
};

struct Endpoint {
    std::string name;  // host name or address, IPv6 in brackets
    std::uint16_t port = 0;
};

bool ParsePort(std::string_view text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool IsHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// Splits "host", "host:port", "[v6]" or "[v6]:port". Anything that is not a
// plain host name or address (user information, blanks, a second colon, a
// port out of range) is refused, so it never reaches the request line.
bool SplitHost(std::string_view host, std::uint16_t defaultPort, Endpoint& out)
{
    std::string_view name = host;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos || close < 2)
            return false;
        name = host.substr(0, close + 1);
        for (char c : name.substr(1, name.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return false;
        std::string_view after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            port = after.substr(1);
            if (port.empty())
                return false;
        }
    } else {
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty())
                return false;
        }
        if (name.empty())
            return false;
        for (char c : name)
            if (!IsHostNameChar(c))
                return false;
    }
    out.name.assign(name);
    out.port = defaultPort;
    return port.empty() || ParsePort(port, out.port);
}

// The path goes on the request line as written, except that bytes which may
// not stand there raw (blanks, controls, bytes above 127, the fragment mark)
// are percent-encoded.
std::string RequestPath(std::string_view path)
{
    static constexpr std::string_view Raw = "-._~!$&'()*+,;=:@/?%";
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            Raw.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

std::atomic<std::size_t> s_defaultBodyLimit{HttpRequest::DefaultBodyLimit};

// What the callbacks learn while one request runs.
struct Exchange {
    CURL* curl = nullptr;
    String* body = nullptr;
    std::size_t bodyLimit = 0;
    std::size_t bodyTaken = 0;  // bytes as they arrived, NULs counted
    bool tooLarge = false;
    bool connected = false;
    bool headComplete = false;
    long status = 0;
};

int OnConnected(void* context, char*, char*, int, int)
{
    static_cast<Exchange*>(context)->connected = true;
    return CURL_PREREQFUNC_OK;
}

std::size_t OnHeadLine(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n")
        return length;
    long status = 0;
    curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200)
        return length;  // an interim answer; the real head follows
    exchange.headComplete = true;
    exchange.status = status;
    // Only a 200 answer has its body read; stop here for any other status.
    return status == 200 ? length : 0;
}

std::size_t OnBodyPiece(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    if (length > exchange.bodyLimit - exchange.bodyTaken) {
        exchange.tooLarge = true;
        return 0;  // ends the transfer
    }
    exchange.bodyTaken += length;
    // The pages are text: NUL bytes are dropped so that no text around them is
    // lost, whatever the network's piece boundaries.
    const char* piece = data;
    const char* end = data + length;
    while (piece < end) {
        const void* nul = std::memchr(piece, '\0', static_cast<std::size_t>(end - piece));
        const char* stop = nul ? static_cast<const char*>(nul) : end;
        exchange.body->append(piece, static_cast<std::size_t>(stop - piece));
        piece = stop + (nul ? 1 : 0);
    }
    return length;
}

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

}  // namespace

HttpRequest::HttpRequest() : Internet(Preconfigured), bodyLimit_(s_defaultBodyLimit.load()) {}

void HttpRequest::SetDefaultBodyLimit(std::size_t bytes)
{
    s_defaultBodyLimit = bytes;
}

int HttpRequest::Get(const char* url, String& body, std::uint16_t port)
{
    std::lock_guard<std::mutex> lock(sessionLock());
    CURL* const curl = static_cast<CURL*>(session());
    if (!curl)
        return NoSession;

    String host;
    String path;
    if (!CrackUrl(url, host, path))
        return BadUrl;
    const bool secure = IsSecureUrl(url);
    std::uint16_t defaultPort = port != 0 ? port : DefaultHttpPort;
    if (secure)
        defaultPort = DefaultHttpsPort;
    Endpoint endpoint;
    if (!SplitHost(host, defaultPort, endpoint))
        return BadUrl;
    const std::string target = std::string(secure ? "https://" : "http://") + endpoint.name + ":" +
                               std::to_string(endpoint.port) + RequestPath(path);

    Exchange exchange;
    exchange.curl = curl;
    exchange.body = &body;
    exchange.bodyLimit = bodyLimit_;
    const std::size_t bodyBefore = body.size();

    curl_easy_reset(curl);
    bool opened = curl_easy_setopt(curl, CURLOPT_URL, target.c_str()) == CURLE_OK;
    const auto option = [&](CURLoption what, auto value) {
        opened = opened && curl_easy_setopt(curl, what, value) == CURLE_OK;
    };
    option(CURLOPT_PROTOCOLS_STR, "http,https");
    option(CURLOPT_HTTPGET, 1L);
    option(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    option(CURLOPT_FOLLOWLOCATION, 0L);
    option(CURLOPT_PATH_AS_IS, 1L);
    option(CURLOPT_USERAGENT, AgentName);
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs);
    option(CURLOPT_TIMEOUT_MS, timeouts_.totalMs);
    option(CURLOPT_BUFFERSIZE, ReadPieceSize);
    option(CURLOPT_PREREQFUNCTION, &OnConnected);
    option(CURLOPT_PREREQDATA, static_cast<void*>(&exchange));
    option(CURLOPT_HEADERFUNCTION, &OnHeadLine);
    option(CURLOPT_HEADERDATA, static_cast<void*>(&exchange));
    option(CURLOPT_WRITEFUNCTION, &OnBodyPiece);
    option(CURLOPT_WRITEDATA, static_cast<void*>(&exchange));
    // A body announced as longer than the limit is refused before it is read.
    option(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit_));
    if (access() == Direct)
        option(CURLOPT_PROXY, "");
    if (!opened)
        return OpenRequestFailed;

    HeaderList headers;
    for (const char* line : RequestHeaders) {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown)
            return AddHeadersFailed;
        headers.release();
        headers.reset(grown);
    }
    if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK)
        return AddHeadersFailed;

    const CURLcode outcome = curl_easy_perform(curl);
    // The handle must not keep pointers into this call's frame.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    if (outcome == CURLE_FILESIZE_EXCEEDED && !exchange.headComplete) {
        // Refused for its announced length, before the end of its head.
        exchange.headComplete = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
        exchange.tooLarge = true;
    }
    if (exchange.headComplete) {
        if (exchange.status != 200)
            return StatusNotOk;
        if (exchange.tooLarge) {
            body.resize(bodyBefore);
            return BodyTooLarge;
        }
        return outcome == CURLE_OK ? Succeeded : ReadFailed;
    }
    if (!exchange.connected)
        return ConnectFailed;
    if (outcome == CURLE_OK || outcome == CURLE_WEIRD_SERVER_REPLY || outcome == CURLE_UNSUPPORTED_PROTOCOL)
        return QueryStatusFailed;
    return SendFailed;
}

}  // namespace ctl
