#pragma once

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;

namespace glimra {

// An Xvfb server of one test or benchmark, with one screen of the given size
// and depth; it points DISPLAY at itself. Servers that start at the same
// moment can pick the same display on their own, so it picks a random one and
// tries another when that one is taken.
class XvfbServer {
public:
    // `extra` is added to the server's arguments (such as "-extension",
    // "MIT-SHM" for a server without shared memory). A server that has not
    // come up within the tests' patience, all tries together, leaves no
    // connection.
    XvfbServer(int width, int height, int depth, const std::vector<std::string>& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Whether the machine has Xvfb at all.
    static bool Installed();
    // The caller's connection to the server, or none when it did not come up.
    _XDisplay* Connection() const { return display_; }
    // Its display name, such as ":1234".
    const std::string& Name() const { return name_; }
    // Ends the server while its clients still use it, as a crash of it would:
    // their connections break. The caller's connection is closed first.
    void Stop();

private:
    bool Launch(int number, const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline);
    void Terminate();

    int pid_ = -1;
    _XDisplay* display_ = nullptr;
    std::string name_;
};

}  // namespace glimra
