/*
 * Reads a listening address from a text with a host and an optional port, and chooses the default
 * one from the environment or else the computer's name.
 */
#include "conferencing/endpoint/ListenAddress.h"

#include <cstdlib>

#include "ctl/Network.h"
#include "ctl/String.h"

namespace conferencing::local {

std::optional<ListenAddress> ParseListenAddress(const std::string& text)
{
    ListenAddress parsed;
    const std::size_t colon = text.rfind(':');
    // Without a colon, colon is npos and the whole text becomes the host. "office:1720" gives the
    // host "office" and the port text "1720".
    parsed.host = text.substr(0, colon);
    if (parsed.host.empty())
        return std::nullopt;
    if (colon == std::string::npos)
        return parsed;
    const std::string port = text.substr(colon + 1);
    // At most five digits pass, so stoul cannot throw and 99999 is the most the range test below
    // has to refuse.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    parsed.port = static_cast<std::uint32_t>(std::stoul(port));
    if (parsed.port > 65535)
        return std::nullopt;
    return parsed;
}

std::optional<ListenAddress> DefaultListenAddress()
{
    std::string name;
    if (const char* overridden = std::getenv("ZARNO_CONFERENCING_ADDRESS"); overridden != nullptr && *overridden)
        name = overridden;
    else {
        ctl::String computer;
        ctl::GetComputerName(computer);
        name = computer.c_str();
    }
    std::optional<ListenAddress> address = ParseListenAddress(name);
    if (!address)
        return std::nullopt;
    ctl::String resolved;
    // A text that is not a numeric address gives 0xFFFFFFFF here, and only then is the name
    // resolved.
    if (ctl::InetAddr(ctl::String(address->host)) == 0xFFFFFFFFu) {
        if (!ctl::ResolveHostAddress(ctl::String(address->host), resolved))
            return std::nullopt;
        address->host = resolved.c_str();
    }
    return address;
}

}  // namespace conferencing::local
