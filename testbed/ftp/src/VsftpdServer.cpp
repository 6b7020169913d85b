/*
 * Runs a real vsftpd as a child process on a loopback port, serving anonymous read-only downloads
 * from a temporary folder. The constructor makes the folder and calls Start until one try
 * succeeds; a try picks a port with FreePort, writes the configuration, forks and waits in Greets
 * for the server's 220 line. A successful Start leaves port_ and pid_ describing the child, and
 * the destructor needs pid_ and folder_ to end it and clear up.
 */
#include "testbed/ftp/VsftpdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "testbed/common/Patience.h"

namespace testbed {

namespace {

namespace fs = std::filesystem;

sockaddr_in Loopback(unsigned port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Socket addresses hold port and address in network byte order, hence the conversions here and
    // ntohs in FreePort. Port 0 stays 0, which lets bind choose a free port.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port that was free a moment ago.
unsigned FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(errno, std::generic_category(), "no free port");
    }
    ::close(fd);
    // getsockname has replaced the 0 in the address with the port the kernel chose. The socket is
    // closed by now, so another process can take the port before vsftpd binds it.
    return ntohs(address.sin_port);
}

// Waits until the server greets on the port; false once the process is gone
// or at the deadline.
bool Greets(unsigned port, pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    // Milliseconds left, rounded up so that 0.3 ms counts as 1 and not as expired. The floor of 0
    // matters because poll takes a negative timeout as no limit.
    const auto left = [&] {
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
    };
    while (left() > 0) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs and its pid only once it has ended,
        // so a dead server ends the wait early.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The first accepted connection decides: a wrong or late greeting returns false
            // without another try. Only three bytes are read into the zeroed four, so the text
            // stays terminated.
            pollfd watch{fd, POLLIN, 0};
            char greeting[4] = {};
            bool greeted = ::poll(&watch, 1, left()) == 1 && ::read(fd, greeting, 3) == 3 &&
                           std::string(greeting) == "220";
            ::close(fd);
            return greeted;
        }
        ::close(fd);
        // Nothing to wait on before vsftpd listens: poll the port gently.
        ::poll(nullptr, 0, 50);
    }
    return false;
}

}  // namespace

VsftpdServer::VsftpdServer()
{
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the string holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "vsftpd-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "no temporary folder");
    folder_ = pattern;
    root_ = folder_ / "root";
    fs::create_directories(root_);
    fs::create_directories(folder_ / "empty");
    // mkdtemp makes the folder for its owner alone. Both folders are opened to mode 755 so that a
    // server process under another account can reach the files.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // Another port is tried when vsftpd ended at once (its port was taken
    // meanwhile); all the tries together take at most the tests' patience.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (int attempt = 0; attempt < 5 && std::chrono::steady_clock::now() < deadline; ++attempt)
        if (Start(deadline))
            return;
    // A constructor that throws does not run its own destructor, so the folder has to be removed
    // here.
    fs::remove_all(folder_);
    throw std::runtime_error("vsftpd did not start");
}

bool VsftpdServer::Start(std::chrono::steady_clock::time_point deadline)
{
    port_ = FreePort();
    fs::path config = folder_ / "vsftpd.conf";
    // The temporary stream is closed at the end of the statement, so the configuration is complete
    // before the fork. background=NO keeps vsftpd in the forked process, which makes pid_ the
    // right process to signal and wait for.
    std::ofstream(config) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_
                          << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=NO\n"
                             "no_anon_password=YES\nanon_root="
                          << root_.string() << "\nsecure_chroot_dir=" << (folder_ / "empty").string()
                          << "\nseccomp_sandbox=NO\nxferlog_enable=NO\nsyslog_enable=NO\n"
                             "connect_from_port_20=NO\npasv_enable=YES\n";
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    // execl returns only when it fails. The child then leaves by _exit, which skips the exit
    // handlers and stream buffers inherited from the parent, and Greets sees it as ended.
    if (pid_ == 0) {
        std::string file = config.string();
        ::execl("/usr/sbin/vsftpd", "vsftpd", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (Greets(port_, pid_, deadline))
        return true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // No child is left. The destructor tests for a positive pid_, since kill with -1 would signal
    // every process it may.
    pid_ = -1;
    return false;
}

VsftpdServer::~VsftpdServer()
{
    // The child is waited for before the folder goes, so it no longer uses the files and leaves no
    // zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void VsftpdServer::AddFile(const std::string& name, const std::string& content) const
{
    fs::path path = root_ / name;
    // The stream is closed at the end of the statement, so the content is on file before the mode
    // is set. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

}  // namespace testbed
