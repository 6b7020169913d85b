#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"
#include "testbed/common/Patience.h"
#include "testsupport/Mutex.h"

// A channel for the socket tests: it records every event in order, keeps what
// it receives, and runs the test's own handler for an event when one is set.
class ProbeChannel : public ctl::NetworkChannel {
public:
    struct Record {
        char event;  // C connect, A accept, R receive, W send, X close
        std::int32_t error;
    };
    using Handler = std::function<void(ProbeChannel&, std::int32_t error)>;

    // Closed first, so that no handler runs on a half-destroyed channel.
    ~ProbeChannel() override { Close(); }

    void OnConnect(std::int32_t error) override { Note('C', error, onConnect); }
    void OnAccept(std::int32_t error) override { Note('A', error, onAccept); }
    void OnReceive(std::int32_t error) override { Note('R', error, onReceive); }
    void OnSend(std::int32_t error) override { Note('W', error, onSend); }
    void OnClose(std::int32_t error) override { Note('X', error, onClose); }

    // Receives what is waiting, at most `piece` bytes a call, into `received`.
    std::int32_t Take(std::uint32_t piece = 65536, bool once = false)
    {
        std::vector<char> area(piece);
        std::int32_t total = 0;
        for (;;) {
            const std::int32_t got = Receive(area.data(), piece, &io);
            if (got <= 0)
                break;
            total += got;
            Append(area.data(), got);
            if (once)
                break;
        }
        return total;
    }
    // Sends every byte, whatever the socket takes per call.
    void SendAll(const std::string& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();)
            sent += static_cast<std::size_t>(Send(bytes.data() + sent, static_cast<std::uint32_t>(bytes.size() - sent), &io));
    }

    // Waits (the tests' patience at most) until the condition holds; checked
    // after every event.
    bool WaitUntil(const std::function<bool(ProbeChannel&)>& condition)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, testbed::Patience, [&] { return condition(*this); });
    }
    // For conditions, called with the probe's lock held.
    std::size_t CountLocked(char event) const
    {
        std::size_t count = 0;
        for (const auto& record : records_)
            count += record.event == event ? 1 : 0;
        return count;
    }
    const std::string& ReceivedLocked() const { return received_; }

    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return records_;
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return received_;
    }

    Handler onConnect, onAccept, onReceive, onSend, onClose;
    ctl::Event io{false, true};

private:
    // Recorded once the test's handler is done, so a test that waits for the
    // event also sees what its handler did.
    void Note(char event, std::int32_t error, const Handler& handler)
    {
        if (handler)
            handler(*this, error);
        {
            std::lock_guard<std::mutex> lock(lock_);
            records_.push_back({event, error});
        }
        changed_.notify_all();
    }
    void Append(const char* bytes, std::int32_t length)
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            received_.append(bytes, static_cast<std::size_t>(length));
        }
        changed_.notify_all();
    }

    testsupport::Mutex lock_;
    std::condition_variable changed_;
    std::vector<Record> records_;
    std::string received_;
};
