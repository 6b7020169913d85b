#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace conferencing::local {

// Where the local conferencing application takes calls: the address and port
// the engine calls when a conference starts.
struct ListenAddress {
    std::string host;
    std::uint32_t port = 1720;
    bool operator==(const ListenAddress&) const = default;
};

// Reads "host" or "host:port" (port 0 to 65535, 0 for any free one); nothing
// for an empty host or a port that is not a number of that range.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// The engine calls the computer by its name, on port 1720 unless the name
// carries a port of its own ("127.0.0.1:N", as the testbed names each user's
// computer). ZARNO_CONFERENCING_ADDRESS ("host:port"), when set, takes the
// place of the computer's name. A host that is a name is resolved to the IPv4
// address the engine's call reaches; one that does not resolve gives nothing.
std::optional<ListenAddress> DefaultListenAddress();

}  // namespace conferencing::local
