/*
 * Finds RTP ports by walking fixed regions upwards: a region is first claimed against other
 * processes through its lock file, then its ports are tried by binding them briefly. A mutex and a
 * static position shared by all calls keep threads of this process from getting the same region.
 */
#include "testbed/h323peer/RtpPorts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace testbed {

namespace {

// 11000 ports in steps of 8 give 1375 regions, the last one starting at 31992.
constexpr std::uint16_t FirstRegion = 21000;
constexpr std::uint16_t EndOfRegions = 32000;
constexpr std::uint16_t RegionSize = 8;

// Takes the region's lock file and keeps it open: the lock goes with the
// process.
bool Reserve(std::uint16_t base)
{
    const std::string path = "/tmp/zarno-test-rtp-ports-" + std::to_string(base) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

bool Bindable(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

bool RtpPairFree(std::uint16_t dataPort)
{
    return Bindable(dataPort) && Bindable(static_cast<std::uint16_t>(dataPort + 1));
}

std::uint16_t ReserveRtpPorts()
{
    static std::mutex lock;
    static std::uint16_t next = FirstRegion;
    std::lock_guard guard(lock);
    for (std::uint16_t base = next; base < EndOfRegions; base += RegionSize) {
        if (!Reserve(base))
            continue;
        // Moved on before the ports are tried, so a region with a busy port is not tried again: if
        // 21003 is taken, region 21000 stays locked and the search goes on at 21008.
        next = static_cast<std::uint16_t>(base + RegionSize);
        bool free = true;
        for (std::uint16_t pair = 0; pair < RegionSize && free; pair += 2)
            free = RtpPairFree(static_cast<std::uint16_t>(base + pair));
        if (free)
            return base;
    }
    return 0;
}

}  // namespace testbed
