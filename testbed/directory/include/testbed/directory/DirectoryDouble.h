#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/common/FaultSwitch.h"
#include "testbed/common/Patience.h"
#include "testbed/directory/DirectoryWorld.h"

namespace testbed {

// How the double answers every request.
enum class DirectoryMode {
    Serve,     // the pages with their documents, 404 for any other path
    NotFound,  // status 404 for every page
    Fail,      // closes the connection without an answer
    Garbage,   // status 200 with an HTML error page (markup, but no document)
    NoMarkup,  // status 200 with a text without any '<'
    Empty,     // status 200 with an empty body
    Slow,      // status 200 and the start of the page, then nothing until the client leaves
};

// The directory web server on loopback: the five pages of the directory
// (FindGatekeeper, GetPublicAddressBook, GetAgents, GetInboxMessages,
// PostMessage) answered from its world as HTTP/1.0, one connection a request.
// It keeps the request line of every request it received, in order.
class DirectoryDouble {
public:
    // A message as PostMessage received it, its values decoded.
    struct PostedMessage {
        std::string to;
        std::string from;
        std::string subject;
        std::string body;
        std::string date;
    };

    explicit DirectoryDouble(DirectoryWorld world = DirectoryWorld::Default());
    ~DirectoryDouble();
    DirectoryDouble(const DirectoryDouble&) = delete;
    DirectoryDouble& operator=(const DirectoryDouble&) = delete;

    // Listens on a free loopback port (or the one given). Throws
    // std::runtime_error when it cannot.
    void Start(std::uint16_t port = 0);
    // Closes every connection and stops serving.
    void Stop();
    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:N", the value of a DirectoryURLn setting.
    std::string BaseUrl() const;

    void SetMode(DirectoryMode mode);
    // Changes the world under the double's lock.
    void Update(const std::function<void(DirectoryWorld&)>& change);
    DirectoryWorld World();

    // The request lines received so far ("GET /FindGatekeeper.asp?Name=x HTTP/1.0").
    std::vector<std::string> RequestLines();
    void ClearRequests();
    // Waits until at least that many request lines have arrived; true when
    // they did within the limit.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = Patience);
    std::vector<PostedMessage> PostedMessages();
    // Waits until every connection has ended and its thread is gone; true
    // when that happened within the limit.
    bool WaitUntilIdle(std::chrono::milliseconds limit = Patience);
    // Called with each request line as it arrives, on the connection's thread.
    void SetRequestObserver(std::function<void(const std::string&)> observer);

    // At most about twice that many request lines, posted messages and
    // inbox messages are kept (0: all), so that a long run stays flat.
    void SetRecordLimit(std::size_t limit);

    // One line of the control language, the fault commands of FaultSwitch:
    // drop, stall N, garble (the next answer is a status 200 whose body is not
    // a page), refuse (the next request is answered with status 500); the
    // reply line.
    std::string Command(const std::string& line);
    FaultSwitch& Faults() { return faults_; }

private:
    struct Connection;

    void AcceptLoop();
    void Serve(int socket);
    // The status and body of a request in the Serve mode.
    void Answer(const std::string& target, int& status, std::string& body);
    void ReapFinished();
    // Shuts down every connection open now; how many.
    std::size_t DropConnections();
    // Waits while the double stalls; false when it stops meanwhile.
    bool WaitOutStall();

    DirectoryWorld world_;
    DirectoryMode mode_ = DirectoryMode::Serve;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd, readable once the double stops
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::string> requests_;
    std::vector<PostedMessage> posted_;
    std::function<void(const std::string&)> observer_;
    FaultSwitch faults_;
    std::size_t recordLimit_ = 0;
};

}  // namespace testbed
