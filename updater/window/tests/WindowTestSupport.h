#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/places/Places.h"

namespace windowtest {

// Writes section Corvex of Zarno.INI with these keys.
inline void WriteSettings(const std::map<std::string, std::string>& keys)
{
    std::string text = "[Corvex]\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + value + "\n";
    std::ofstream(platform::places::WindowsDirectory() / "Zarno.INI", std::ios::binary) << text;
}

// A client program that writes the word to the pipe named by
// RENEWICK_ORVANE_PIPE, as the client of an upgrade does.
inline void WriteOrvaneStub(const std::filesystem::path& folder, const std::string& word)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "Orvane";
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\necho " << word << " > \"$RENEWICK_ORVANE_PIPE\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The pipe a started stub writes to: made and named for the stubs.
class OrvanePipe {
public:
    explicit OrvanePipe(const std::filesystem::path& path) : path_(path)
    {
        ::mkfifo(path.c_str(), 0600);
        ::setenv("RENEWICK_ORVANE_PIPE", path.c_str(), 1);
        // Open for writing as well, so that the pipe never reads as closed
        // before a stub has written.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~OrvanePipe()
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::filesystem::remove(path_);
    }
    OrvanePipe(const OrvanePipe&) = delete;
    OrvanePipe& operator=(const OrvanePipe&) = delete;

    // The first line a stub wrote; empty when none writes within the time.
    std::string ReadLine(int timeoutMs) const
    {
        std::string line;
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, timeoutMs) == 1) {
            char c = 0;
            while (::read(fd_, &c, 1) == 1) {
                if (c == '\n')
                    return line;
                line += c;
            }
        }
        return line;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace windowtest
