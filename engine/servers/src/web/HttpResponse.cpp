/*
 * Keeps a web page's text from its first '<' on, with a closing NUL, and tells whether that text
 * holds a complete document.
 */
#include "corvex/servers/web/HttpResponse.h"

#include <cstring>
#include <string>

HttpResponse::HttpResponse(std::string_view body)
{
    size = 0;
    // Anything before the markup is dropped; without a '<' the size stays 0, which IsDocument
    // takes as no document.
    const std::size_t start = body.find('<');
    if (start == std::string_view::npos)
        return;
    // The page is text: it ends at a NUL byte, should one have come along.
    std::string_view text = body.substr(start);
    text = text.substr(0, ::strnlen(text.data(), text.size()));
    Reserve(static_cast<std::uint32_t>(text.size() + 1));
    Append(text.data(), static_cast<std::uint32_t>(text.size()));
    *this << '\0';
}

bool HttpResponse::IsDocument() const
{
    if (size == 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(data), ::strnlen(reinterpret_cast<const char*>(data), size));
    std::string start(Header);
    start += RootOpen;
    // The closing tag is searched for behind the opening one, so an earlier one does not count.
    const std::size_t at = text.find(start);
    return at != std::string_view::npos && text.find(RootClose, at + start.size()) != std::string_view::npos;
}
