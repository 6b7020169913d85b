#pragma once

// What the media side's tests share: the conference they run, readers of
// documents, the home connection's side of a media centre as a recorder, and
// a log device that keeps the lines.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvex/media/testing/LogLines.h"
#include "corvex/media/testing/PatientAnswers.h"
#include "ctl/ReportDevice.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/jobs/ProcessJob.h"
#include "corvex/log/LogInfo.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/DataStream.h"
#include "corvex/media/MediaCenter.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "testbed/media/MediaServerDouble.h"

namespace mediatest {

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-000000000042";

inline ctl::GlobalUniqueId Conference()
{
    ctl::GlobalUniqueId id;
    id.FromString(ConferenceText);
    return id;
}

inline std::string Text(const ctl::XMLDocument& document, const char* key)
{
    ctl::String value;
    try {
        document.GetValue(key, value);
    } catch (const ctl::XMLException&) {
        return "(none)";
    }
    return value;
}

// A received message's text as a document, to read its elements.
inline std::unique_ptr<ctl::XMLDocument> Parse(const std::string& text)
{
    auto document = std::make_unique<ctl::XMLDocument>();
    document->size = 0;
    document->Append(text.data(), static_cast<std::uint32_t>(text.size()));
    return document;
}

// The home connection's side of the media centre, as a recorder.
class Home : public MediaCenter::Owner {
public:
    void OnMediaResult(bool failed, const ctl::GlobalUniqueId& conferenceId) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        results.emplace_back(failed, conferenceId);
        changed_.notify_all();
    }
    void OnGlimraAnswer(ctl::XMLDocument* answer) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        answers.emplace_back(answer);
        changed_.notify_all();
    }
    bool WaitFor(std::size_t resultCount, std::size_t answerCount)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, testbed::Patience, [&] {
            return results.size() >= resultCount && answers.size() >= answerCount;
        });
    }

    std::vector<std::pair<bool, ctl::GlobalUniqueId>> results;
    std::vector<std::unique_ptr<ctl::XMLDocument>> answers;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

using media_testing::LogLines;

// The conference's data stream as the glue sees it.
class FakeDataStream : public cxa::DataStream {
public:
    void SendPacket(const std::uint8_t* bytes, std::uint32_t length) override
    {
        std::lock_guard guard(lock_);
        sent_.emplace_back(reinterpret_cast<const char*>(bytes), length);
        changed_.notify_all();
    }
    bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, testbed::Patience, [&] { return done(sent_); });
    }
    bool WaitFor(const std::string& payload)
    {
        return WaitUntil([&](const auto& sent) { return std::find(sent.begin(), sent.end(), payload) != sent.end(); });
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard guard(lock_);
        return sent_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> sent_;
};

inline void Deliver(const std::string& payload)
{
    cxa::ApplicationSharing::Instance().ProcessMessage(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                                  static_cast<std::uint32_t>(payload.size()));
}

// A media centre in session with the media server double, its call up: its
// media control is the sharing glue's requesting control.
// Declared first among a test's objects, so that it goes last: waits for the
// workers of the connections the test made, which end on their own threads
// after their owners let go and must not outlive what they use.
struct WorkersJoined {
    ~WorkersJoined()
    {
        EXPECT_TRUE(corvex::ProcessJob::JoinAll(testbed::PatienceMs)) << "connection workers still run";
    }
};

class SessionWithDouble {
public:
    explicit SessionWithDouble(MediaCenter::Owner& home, testbed::MediaServerScenario scenario = {})
        : server(std::move(scenario)), center(home, &exchange)
    {
    }
    ~SessionWithDouble()
    {
        center.Disconnect(Conference(), false);
        exchange.OnCallFinished();
    }

    bool Open()
    {
        server.Start();
        MediaCenter::MediaServer where;
        where.conferenceId = Conference();
        where.host = "127.0.0.1";
        where.controlPort = server.Port();
        center.Connect(where, "", false, true, true, true);
        if (!RecordingEndPoint::Of(exchange)->WaitUntil([](const auto& calls) { return calls.size() == 3; }))
            return false;
        exchange.OnCallEstablished();
        return cxa::ApplicationSharing::Instance().RequestingControl() == &center.Control();
    }
    void SendRequest(std::int32_t rid)
    {
        auto* request = new ctl::XMLDocument;
        request->SetValue("RID", rid);
        center.Control().SendRequest(request);
    }
    bool WaitForCount(const std::string& name, std::size_t count)
    {
        return server.WaitUntil([&](testbed::MediaServerDouble& s) { return s.Count(name) == count; });
    }

    WorkersJoined joined;
    media_testing::PatientAnswers patience;
    testbed::MediaServerDouble server;
    MediaExchange exchange{std::make_unique<RecordingEndPoint>(true)};
    MediaCenter center;
};

}  // namespace mediatest
