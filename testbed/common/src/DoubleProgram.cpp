#include "testbed/common/DoubleProgram.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ctl/NetworkException.h"
#include "ctl/SecurityCodec.h"

namespace testbed {

int ServeUntilStopped(const char* program, const std::function<std::shared_ptr<void>()>& serve,
                      const std::function<void(int signal)>& onSignal)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    if (onSignal) {
        sigaddset(&stop, SIGUSR1);
        sigaddset(&stop, SIGUSR2);
    }
    // Blocked before any thread starts, so only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ctl::SecurityCodec::Initialize(1);
    if (ctl::SecurityCodec::AvailableProviders() == 0) {
        std::fprintf(stderr, "%s: no cryptographic provider\n", program);
        return 1;
    }
    std::shared_ptr<void> served;
    try {
        served = serve();
    } catch (const ctl::NetworkException& error) {
        std::fprintf(stderr, "%s: cannot listen: %s\n", program, error.what());
        return 1;
    }
    std::fflush(stdout);
    int signal = 0;
    while (sigwait(&stop, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        try {
            onSignal(signal);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: signal %d: %s\n", program, signal, error.what());
        }
        std::fflush(stdout);
    }
    return 0;
}

bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    port = static_cast<std::uint16_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
    return true;
}

bool ParseUserOption(const std::string& text, UserOption& user)
{
    std::string* fields[] = {&user.name, &user.password, &user.id, &user.firstName, &user.lastName};
    std::size_t from = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t colon = text.find(':', from);
        if ((colon == std::string::npos) != (i == 4))
            return false;
        *fields[i] = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        from = colon + 1;
    }
    return !user.name.empty() && !user.id.empty();
}

void AddUserOption(OptionParser& options, std::function<void(const UserOption&)> add)
{
    options.Value("--add-user", [add = std::move(add)](const std::string& value) {
        UserOption user;
        if (!ParseUserOption(value, user))
            return false;
        add(user);
        return true;
    });
}

}  // namespace testbed
