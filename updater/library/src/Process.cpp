/*
 * Starts other programs in two ways: detached through a double fork, or as a direct child that is
 * awaited up to a deadline. Both build argv in the parent and give the program an empty signal
 * mask, so signals blocked in the calling thread do not stay blocked in it. No shell and no PATH
 * search is involved; the program's path is used as given.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace renewick {

namespace {

// argv for exec: pointers into the strings, ended by a null pointer. Built
// before any fork, since the child may not allocate.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    // The vector borrows the strings' memory, so program and arguments must outlive it. The cast
    // is there because exec takes non-const pointers, though it does not change the text.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A signal can interrupt waitpid before the child ends; without the retry the child would stay
// unreaped.
pid_t WaitFor(pid_t pid, int& status)
{
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = ArgumentVector(program, arguments);
    // The grandchild reports a failed exec through the pipe; a successful exec
    // closes its end unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);

    const pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here on.
        close(report[0]);
        // The second fork lets the middle process exit at once. The program then loses its parent
        // and is adopted by init or a subreaper, which reaps it later.
        const pid_t program_pid = fork();
        if (program_pid < 0) {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            // _exit skips the exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            _exit(1);
        }
        if (program_pid == 0) {
            setsid();
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(argv[0], argv.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(0);
    }
    // The parent's own write end must be closed first, or the read below would never reach end of
    // file.
    close(report[1]);
    int status = 0;
    WaitFor(middle, status);
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // End of file with nothing read means the exec succeeded. For a missing program the grandchild
    // writes ENOENT, got is 4 and the result is false.
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs)
{
    std::vector<char*> argv = ArgumentVector(program, arguments);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;

    int status = 0;
    // A pidfd becomes readable when the process ends, which lets poll wait for it with a timeout.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int polled;
        for (;;) {
            // The time left is worked out anew after each interruption: with 1000 ms allowed and a
            // signal after 400, the next poll gets 600. Negative values become 0 because poll
            // takes them as no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            polled = poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            if (polled >= 0 || errno != EINTR)
                break;
        }
        close(pidfd);
        // Both a timeout (0) and a failed poll (-1) end here; the child is reaped after the kill
        // so that no zombie remains.
        if (polled <= 0) {
            kill(pid, SIGKILL);
            WaitFor(pid, status);
            return false;
        }
    }
    // Without a pidfd (an old kernel) the wait is unbounded.
    if (WaitFor(pid, status) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace renewick
