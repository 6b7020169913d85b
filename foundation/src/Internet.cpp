/*
 * Splits URLs into host and path, tests for the https scheme, and owns one libcurl easy handle per
 * object. The global libcurl set-up runs when the first object is built, and no handle is made if
 * it failed. The URL functions work on their text alone and use neither the handle nor the access
 * type.
 */
#include "ctl/Internet.h"

#include <curl/curl.h>

#include <string_view>

namespace ctl {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        // Only the text is lowered, so the prefix must be given in lower case.
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != prefix[i])
            return false;
    }
    return true;
}

// The scheme only decides how much of the URL is skipped.
constexpr std::string_view SchemePrefixes[] = {"http://", "https://", "ftp://"};

}  // namespace

Internet::Internet(AccessType access) : access_(access)
{
    // libcurl wants its global set-up once per process, before any handle.
    static const CURLcode globalState = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalState == CURLE_OK)
        session_ = curl_easy_init();
}

Internet::~Internet()
{
    if (session_)
        curl_easy_cleanup(static_cast<CURL*>(session_));
}

bool Internet::CrackUrl(const char* url, String& host, String& path)
{
    host.clear();
    path.clear();
    if (!url)
        return false;
    std::string_view rest(url);
    for (std::string_view prefix : SchemePrefixes) {
        if (StartsWithNoCase(rest, prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    const std::size_t slash = rest.find('/');
    host.assign(rest.substr(0, slash));
    host.ToLower();
    if (slash == std::string_view::npos)
        path = "/";
    else
        path.assign(rest.substr(slash));
    return !rest.empty();
}

bool Internet::IsSecureUrl(const char* url)
{
    return url && StartsWithNoCase(url, "https://");
}

}  // namespace ctl
