#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

// One plain TCP connection of a sharing test host, standing in for the other
// end of a session's data stream: bytes written before the connection is made
// are held (at most the limit given; past it they are dropped and the
// connection gets nothing more), bytes read from it are handed on as they come.
// A thread of its own accepts or connects and reads; Write may be called from
// any thread.
class StreamBridge {
public:
    using Bytes = std::vector<std::uint8_t>;
    // `received` gets every read; `ended` once when the connection ends (not
    // when the bridge is destroyed); `report` a line for each thing that went
    // wrong. None of them is called after the destructor began.
    StreamBridge(std::size_t holdLimit, std::function<void(Bytes)> received, std::function<void()> ended,
                 std::function<void(const std::string&)> report);
    ~StreamBridge();
    StreamBridge(const StreamBridge&) = delete;
    StreamBridge& operator=(const StreamBridge&) = delete;

    // Listens on a free loopback port for one connection; the port, 0 when it
    // cannot listen.
    std::uint16_t Listen();
    // Connects to the loopback port, once; false when it cannot.
    bool Connect(std::uint16_t port);
    void Write(const std::uint8_t* bytes, std::size_t length);

private:
    void Serve(int listener);
    void Attach(int fd);
    void ReadFrom(int fd);

    const std::size_t holdLimit_;
    std::function<void(Bytes)> received_;
    std::function<void()> ended_;
    std::function<void(const std::string&)> report_;
    std::mutex lock_;
    int fd_ = -1;
    bool started_ = false;
    bool overflowed_ = false;
    Bytes held_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace testbed
