#pragma once

#include <functional>
#include <map>
#include <string>
#include <thread>

namespace testbed {

// What the scripted server answers and where it breaks off.
struct FtpScript {
    enum Fault {
        None,
        StallAtGreeting,     // accepts and says nothing
        StallAfterLogin,     // logs in, then leaves the next command unanswered
        DropDuringListing,   // sends half the listing and closes everything
        DropDuringFile,      // announces the full size, sends half and closes
        ShortFile,           // announces the full size, sends half, reports success
    };

    std::string greeting = "220 Scripted server ready";
    std::string passwordReply = "230 Login successful";
    // Empty: a well-formed 227 with the data port.
    std::string passiveReply;
    // The files of the login directory: name and content.
    std::map<std::string, std::string> files;
    // Sizes the listing gives instead of the contents' own.
    std::map<std::string, std::size_t> listedSizes;
    Fault fault = None;
    // Called on the server's thread once the first half of a file is sent,
    // before the rest: a test holds a transfer there until it is ready.
    std::function<void()> midFile;
};

// An in-process FTP server double on a free loopback port that plays one
// script for every control connection, one connection at a time. EPSV is
// refused, so clients fall back to PASV. Stalls last until the client gives
// up or the server is destroyed.
class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(FtpScript script);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    unsigned Port() const { return port_; }

private:
    void Serve();
    void Session(int control);

    FtpScript script_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    unsigned port_ = 0;
    std::thread thread_;
};

}  // namespace testbed
