/*
 * Provides network start-up counting, IPv4 name lookup, the host name and a millisecond clock.
 * StartupNetwork and CleanupNetwork are called in pairs, and the last clean-up clears the socket
 * roster.
 */
#include "ctl/Network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "ctl/SocketRoster.h"

namespace ctl {

namespace {

std::mutex g_usersLock;
int g_users = 0;

}  // namespace

bool StartupNetwork(int /*version*/)
{
    std::lock_guard<std::mutex> lock(g_usersLock);
    ++g_users;
    return true;
}

bool CleanupNetwork()
{
    {
        std::lock_guard<std::mutex> lock(g_usersLock);
        // A clean-up without a matching start-up fails and keeps the count from going below zero.
        if (g_users == 0)
            return false;
        if (--g_users > 0)
            return true;
    }
    // Runs after the inner block has released g_usersLock, so the lock is not held during Clear.
    SocketRoster::Instance().Clear();
    return true;
}

bool ResolveHostAddress(const String& hostName, String& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const bool named = ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text,
                                   sizeof text) != nullptr;
    ::freeaddrinfo(found);
    // The first address found is used; on failure the caller's string is left unchanged.
    if (named)
        address = text;
    return named;
}

std::uint32_t InetAddr(const String& address)
{
    in_addr parsed{};
    if (::inet_aton(address.c_str(), &parsed) == 0)
        return INADDR_NONE;
    return parsed.s_addr;
}

void GetComputerName(String& name)
{
    char text[256] = {};
    if (::gethostname(text, sizeof text - 1) != 0)
        text[0] = '\0';
    name = text;
}

std::uint32_t GetTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned differences survive this: from
    // 4294967290 to 10 is 16 ms.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace ctl
