#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace testbed {

// vsftpd in the foreground on a free loopback port, serving anonymous logins
// from a temporary folder that the ftp user cannot write. Started by the
// constructor (which throws std::runtime_error when vsftpd does not come up
// within the tests' patience), stopped and removed with the object.
class VsftpdServer {
public:
    VsftpdServer();
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    unsigned Port() const { return port_; }
    // The login directory.
    const std::filesystem::path& Root() const { return root_; }
    // Puts a world-readable file into the login directory (or a folder of it).
    void AddFile(const std::string& name, const std::string& content) const;

private:
    bool Start(std::chrono::steady_clock::time_point deadline);

    std::filesystem::path folder_;
    std::filesystem::path root_;
    unsigned port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testbed
