#pragma once

// What the media side's tests share: the conference they run, readers of
// documents, the home connection's side of a media centre as a recorder, and
// a log device that keeps the lines.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ctl/ReportDevice.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "log/LogInfo.h"
#include "media/MediaCenter.h"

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
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
            return results.size() >= resultCount && answers.size() >= answerCount;
        });
    }

    std::vector<std::pair<bool, ctl::GlobalUniqueId>> results;
    std::vector<std::unique_ptr<ctl::XMLDocument>> answers;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

// Keeps the log lines that reach the report centre, and tells when one came.
class LogLines : public ctl::ReportDevice {
public:
    // Leaves the report centre before the lines go: a connection deleted on
    // its worker thread may still log while the test ends, and the base class
    // would unregister only after these members are destroyed.
    ~LogLines() override { Detach(); }

    void Write(const ctl::Report& report) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto* info = dynamic_cast<const corvex::LogInfo*>(&report))
            lines_.push_back(std::to_string(info->code) + " " + info->text.c_str());
        changed_.notify_all();
    }
    bool WaitFor(const std::string& line)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return Count(line) > 0; });
    }
    std::size_t CountOf(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return Count(line);
    }

private:
    std::size_t Count(const std::string& line)
    {
        std::size_t count = 0;
        for (const auto& kept : lines_)
            count += kept.rfind(line, 0) == 0 ? 1 : 0;
        return count;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace mediatest
