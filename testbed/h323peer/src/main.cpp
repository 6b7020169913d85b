// The H.323 peer double as a program, the conferencing application of the demo
// and of the relay's end-to-end runs:
//
//   h323-peer [--port N] [--deny] [--never] [--no-tunnelling] [--no-fast-start]
//
// It listens on the loopback address (port 0 picks a free one), prints "port N"
// on a line of its own and answers calls until it is sent SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "testbed/h323peer/H323Peer.h"

namespace {

volatile std::sig_atomic_t stopped = 0;

void OnSignal(int)
{
    stopped = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    testbed::H323PeerScenario scenario;
    std::uint32_t port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--deny") == 0)
            scenario.answer = testbed::H323PeerScenario::Answer::Deny;
        else if (std::strcmp(argv[i], "--never") == 0)
            scenario.answer = testbed::H323PeerScenario::Answer::Never;
        else if (std::strcmp(argv[i], "--no-tunnelling") == 0)
            scenario.tunnelling = false;
        else if (std::strcmp(argv[i], "--no-fast-start") == 0)
            scenario.fastStart = false;
        else {
            std::fprintf(stderr, "usage: h323-peer [--port N] [--deny] [--never] [--no-tunnelling] "
                                 "[--no-fast-start]\n");
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    testbed::H323Peer peer(scenario, port);
    if (peer.Port() == 0) {
        std::fprintf(stderr, "h323-peer: cannot listen\n");
        return 1;
    }
    std::printf("port %u\n", peer.Port());
    std::fflush(stdout);
    while (!stopped)
        pause();
    return 0;
}
