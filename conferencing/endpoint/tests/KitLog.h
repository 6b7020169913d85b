/*
 * Turns the endpoint's reports into lines of text that a test can wait for, count and compare in
 * order. A report comes in through an override, is worded there and appended by Add; a ringing
 * call is also answered from inside its report. WaitFor runs the Qt event loop, and nothing here
 * locks, so the reports and the test are meant to share a thread.
 */
#pragma once

#include <QString>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/conferencing/Endpoint.h"
#include "testbed/common/Patience.h"

namespace conferencing::local::testing {

inline constexpr int kWaitMs = testbed::PatienceMsInt;

// The reports the endpoint gives, one line each, in order; a ringing call is
// answered as the test says.
class KitLog final : public conferencing::EndpointEvents {
public:
    enum class Answer { Accept, Reject, None };

    // Holds a reference to the caller's pointer, not a copy: it is read when a call rings, so the
    // variable must outlive the log and be set by then.
    KitLog(Answer answer, conferencing::Endpoint*& endpoint) : answer_(answer), endpoint_(endpoint) {}

    void OnReady(bool success) override { Add(std::string("ready ") + (success ? "yes" : "no")); }
    void OnCallCreated(int call, const QString& address) override
    {
        Add("call " + std::to_string(call) + " from " + address.toStdString());
    }
    void OnCallState(int call, int state) override
    {
        // Logged before answering, so that reports the answer itself brings about come after the
        // ringing line.
        Add("call " + std::to_string(call) + " state " + std::to_string(state));
        if (state == csRing && answer_ == Answer::Accept)
            endpoint_->Accept(call);
        if (state == csRing && answer_ == Answer::Reject)
            endpoint_->Reject(call);
    }
    void OnConferenceCreated(int conference) override { Add("conference " + std::to_string(conference)); }
    void OnConferenceState(int conference, int state) override
    {
        Add("conference " + std::to_string(conference) + " state " + std::to_string(state));
    }
    void OnChannelAdded(int, const ChannelInfo& channel) override
    {
        Add("added " + Describe(channel));
        channels[std::string(channel.kind == MediaKind::Video ? "video" : "voice") + (channel.incoming ? " in" : " out")] =
            channel.id;
    }
    void OnChannelUpdated(int, const ChannelInfo& channel) override { Add("updated " + Describe(channel)); }
    // The ids are dropped, so removals can be counted but not told apart.
    void OnChannelRemoved(int, int) override { Add("removed"); }
    void OnAudioInformation(int, int) override {}

    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool WaitFor(const std::string& line)
    {
        return QTest::qWaitFor([&] { return Has(line); }, kWaitMs);
    }
    std::size_t IndexOf(const std::string& line) const
    {
        // A missing line gives lines.size(), which sorts after the lines that are there, so make
        // sure with Has or WaitFor that the line exists.
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    std::size_t CountStarting(const std::string& start) const
    {
        // Matches at position 0 only: "conference" counts both "conference 1" and "conference 1
        // state 3".
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }

    std::vector<std::string> lines;
    // The latest channel of each kind and direction: "voice in", "video out" ...
    std::map<std::string, int> channels;

private:
    // Video is judged by `active`, voice by its state: an incoming voice channel in asIdle reads
    // "voice in idle".
    static std::string Describe(const ChannelInfo& channel)
    {
        return std::string(channel.kind == MediaKind::Video ? "video" : "voice") +
               (channel.incoming ? " in" : " out") +
               (channel.kind == MediaKind::Video ? (channel.active ? " active" : " inactive")
                                                 : (channel.state != asIdle ? " carrying" : " idle"));
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }

    Answer answer_;
    conferencing::Endpoint*& endpoint_;
};

}  // namespace conferencing::local::testing
