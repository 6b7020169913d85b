#include "conferencing/media/testing/SoundServer.h"

#include "conferencing/media/Audio.h"
#include "conferencing/media/Realtime.h"
#include "testbed/common/Patience.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace conferencing::media::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The real-time priority of the players and recorders that stand in for
// sound cards: under the voice threads' and the server's.
constexpr int kInstrumentPriority = 3;

// Waits for the process; true when it ended with exit code 0.
bool Wait(pid_t pid)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last lines of a log, for a message that outlives the folder it is in.
std::string Tail(const std::string& path, std::size_t lines)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return {};
    std::vector<std::string> last;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty())
            last.push_back(line);
        if (last.size() > lines)
            last.erase(last.begin());
        line.clear();
    }
    std::fclose(file);
    std::string text;
    for (const auto& kept : last)
        text += "\n  " + kept;
    return text;
}

}  // namespace

SoundServer::SoundServer(std::string dir) : dir_(std::move(dir)) {}

std::map<std::string, std::string> SoundServer::Environment() const
{
    return {
        {"PULSE_SERVER", "unix:" + dir_ + "/native"},
        {"PULSE_RUNTIME_PATH", dir_ + "/runtime"},
        {"PULSE_STATE_PATH", dir_ + "/state"},
        {"PULSE_CLIENTCONFIG", "/dev/null"},
    };
}

void SoundServer::UseInThisProcess() const
{
    for (const auto& [name, value] : Environment())
        setenv(name.c_str(), value.c_str(), 1);
}

Status SoundServer::Run(const std::vector<std::string>& argv, pid_t& pid, bool realtime) const
{
    // The child gets this process's environment with the server's, and its
    // own process group, so that a shell loop ends with its player.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            variables[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : Environment())
        variables[name] = value;
    variables["HOME"] = dir_;
    variables["XDG_RUNTIME_DIR"] = dir_ + "/runtime";
    variables["XDG_CONFIG_HOME"] = dir_ + "/config";
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables)
        texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    const std::string log = dir_ + "/sound.log";
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded process. The child ends
    // with the thread that started it, so that a test that dies leaves no
    // sound server behind.
    pid = fork();
    if (pid < 0) {
        const int code = errno;
        pid = -1;
        return {MediaError::DeviceFailed, "cannot run " + argv[0] + ": " + std::strerror(code)};
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setpgid(0, 0);
        if (realtime) {
            // As the sound card it stands for, where granted (bounded as the
            // voice threads are); its threads inherit it.
            const rlimit bound{kRealtimeCpuMicroseconds, kRealtimeCpuMicroseconds};
            setrlimit(RLIMIT_RTTIME, &bound);
            sched_param param{};
            param.sched_priority = kInstrumentPriority;
            sched_setscheduler(0, SCHED_RR, &param);
        }
        const int input = open("/dev/null", O_RDONLY);
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (input >= 0)
            dup2(input, 0);
        if (output >= 0) {
            dup2(output, 1);
            dup2(output, 2);
        }
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // The group is also set here, so that a stop right after the start
    // reaches it.
    setpgid(pid, pid);
    return {};
}

Status SoundServer::Control(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = -1;
    if (Status status = Run(argv, pid); !status)
        return status;
    if (!Wait(pid))
        return {MediaError::DeviceFailed, "pactl " + args.front() + " failed (see " + dir_ + "/sound.log)"};
    return {};
}

void SoundServer::Stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    // The whole group: a shell loop and the player it runs.
    kill(-pid, SIGTERM);
    Wait(pid);
    pid = -1;
}

std::unique_ptr<SoundServer> SoundServer::Start(const std::string& dir, Status& status)
{
    std::error_code error;
    for (const char* sub : {"", "/runtime", "/state", "/config"})
        std::filesystem::create_directories(dir + sub, error);
    std::unique_ptr<SoundServer> server(new SoundServer(dir));
    const std::string socket = dir + "/native";
    if (socket.size() >= 100) {
        status = {MediaError::DeviceFailed, "the sound server's folder name is too long for its socket: " + dir};
        return nullptr;
    }
    // Its sinks' threads ask for real-time scheduling and its main thread for
    // a raised nice level, as a desktop's sound server does (refused, it runs
    // as it is); the main thread is put at real time once the server answers.
    status = server->Run({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                          "--disable-shm=yes", "--realtime=yes", "--high-priority=yes", "--log-target=stderr",
                          "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                         server->daemon_);
    if (!status)
        return nullptr;
    // The daemon is ready once it answers on its socket.
    const auto deadline = Clock::now() + testbed::Patience;
    while (!(status = server->Control({"info"}))) {
        int exited = 0;
        if (waitpid(server->daemon_, &exited, WNOHANG) == server->daemon_) {
            server->daemon_ = -1;
            status = {MediaError::DeviceFailed, "the sound server ended at start (see " + dir + "/sound.log)"};
            return nullptr;
        }
        if (Clock::now() > deadline) {
            status = {MediaError::Timeout, "the sound server did not answer (see " + dir + "/sound.log)"};
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The main thread carries every client's sound to the sinks. At a plain
    // priority, even the raised nice level (a busy computer's other sessions
    // share the processors by session, not by nice level), it was starved for
    // up to 1.8 s, every stream of the server silent at once while its
    // players wrote in time. It runs at the real-time priority of the players
    // it serves, under the bound on real-time work the server sets itself
    // (200 ms, as the players'); refused, it runs as it is.
    sched_param param{};
    param.sched_priority = kInstrumentPriority;
    sched_setscheduler(server->daemon_, SCHED_RR, &param);
    return server;
}

std::string SoundServer::Fate() const
{
    if (daemon_ <= 0)
        return {};
    siginfo_t info{};
    // Looked at, not reaped: the destructor's stop still waits for it.
    if (waitid(P_PID, static_cast<id_t>(daemon_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != daemon_)
        return {};
    if (info.si_code == CLD_EXITED)
        return " (the sound server had ended with status " + std::to_string(info.si_status) + ")";
    return " (the sound server had ended by signal " + std::to_string(info.si_status) + ")";
}

SoundServer::~SoundServer()
{
    // A server that ended under its clients is said, with its log, before the
    // folder that holds the log goes.
    if (const std::string fate = Fate(); !fate.empty())
        std::fprintf(stderr, "%s; its log ends:%s\n", fate.c_str() + 1, Tail(dir_ + "/sound.log", 20).c_str());
    for (auto& [user, pid] : recorders_) {
        if (pid > 0) {
            kill(pid, SIGINT);
            Wait(pid);
        }
    }
    for (auto& [user, pid] : feeders_)
        Stop(pid);
    for (pid_t& pid : keepers_)
        Stop(pid);
    Stop(daemon_);
}

Status SoundServer::AddUser(const std::string& user, Devices& devices)
{
    for (const char* role : {"_speaker", "_microphone"}) {
        Status status = Control({"load-module", "module-null-sink", "sink_name=" + user + role, "format=s16le",
                                 "rate=8000", "channels=1"});
        if (!status)
            return status;
    }
    // A null sink that no stream asks for low latency renders two seconds
    // ahead of the clock, and the first stream then waits that long. Each
    // sink keeps a low-latency reader on its monitor for good, and is played
    // through once, so that it runs close to the clock from now on.
    for (const char* role : {"_speaker", "_microphone"}) {
        const std::string sink = user + role;
        const int before = Streams("source-outputs");
        pid_t keeper = -1;
        Status status = Run({"parecord", "-d", sink + ".monitor", "--rate=8000", "--channels=1", "--format=s16le",
                             "--file-format=wav", "--latency-msec=10", "/dev/null"},
                            keeper, true);
        if (!status)
            return status;
        keepers_.push_back(keeper);
        if (!(status = WaitForStreams("source-outputs", before, sink + "'s keeper")))
            return status;
        AudioPlayback warmUp;
        if (!(status = warmUp.Open("pulse:" + sink)))
            return status;
        const AudioFrame silence{};
        for (int frame = 0; frame < 4; ++frame)
            if (!(status = warmUp.Write(silence)))
                return status;
        warmUp.Drain();
    }
    devices.capture = "pulse:" + user + "_microphone.monitor";
    devices.playback = "pulse:" + user + "_speaker";
    return {};
}

Status SoundServer::SuspendSpeaker(const std::string& user, bool suspend) const
{
    return Control({"suspend-sink", user + "_speaker", suspend ? "1" : "0"});
}

Status SoundServer::FeedMicrophone(const std::string& user, const std::string& wav, bool loop)
{
    StopMicrophone(user);
    const std::string sink = user + "_microphone";
    std::vector<std::string> argv;
    if (loop)
        argv = {"/bin/sh", "-c", "while paplay -d \"$0\" \"$1\"; do :; done", sink, wav};
    else
        argv = {"paplay", "-d", sink, wav};
    return Run(argv, feeders_[user], true);
}

void SoundServer::StopMicrophone(const std::string& user)
{
    auto found = feeders_.find(user);
    if (found != feeders_.end()) {
        Stop(found->second);
        feeders_.erase(found);
    }
}

int SoundServer::Streams(const char* kind) const
{
    std::string command;
    for (const auto& [name, value] : Environment())
        command += name + "='" + value + "' ";
    command += std::string("pactl list short ") + kind + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        lines += c == '\n';
    return pclose(pipe) == 0 ? lines : -1;
}

Status SoundServer::RecordSpeaker(const std::string& user, const std::string& wav)
{
    StopRecording(user);
    const int before = Streams("source-outputs");
    Status status = Run({"parecord", "-d", user + "_speaker.monitor", "--rate=8000", "--channels=1", "--format=s16le",
                         "--file-format=wav", "--latency-msec=10", wav},
                        recorders_[user], true);
    if (!status)
        return status;
    // Recording has begun once the recorder's stream shows on the server.
    return WaitForStreams("source-outputs", before, "the recorder of " + user);
}

Status SoundServer::WaitForStreams(const char* kind, int before, const std::string& what) const
{
    const auto deadline = Clock::now() + testbed::Patience;
    while (Streams(kind) <= before) {
        if (Clock::now() > deadline)
            return {MediaError::Timeout, what + " did not connect" + Fate() + "; the sound server's log ends:" +
                                             Tail(dir_ + "/sound.log", 20)};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

void SoundServer::StopRecording(const std::string& user)
{
    auto found = recorders_.find(user);
    if (found == recorders_.end())
        return;
    // The recorder writes the file's header when it is told to quit.
    if (found->second > 0) {
        kill(found->second, SIGINT);
        Wait(found->second);
    }
    recorders_.erase(found);
}

}  // namespace conferencing::media::testsupport
