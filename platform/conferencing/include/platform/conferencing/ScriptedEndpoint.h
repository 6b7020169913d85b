#pragma once

#include <QString>
#include <QVariant>

#include <vector>

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// An endpoint that a test plays: it rings from a given address, reports
// conferences, channels and states when told, and records every call the
// manager's objects make on it. Window thread only.
class ScriptedEndpoint : public Endpoint {
public:
    enum class StartMode {
        Ready,   // reports ready while starting
        Fail,    // reports failure while starting
        Silent,  // never reports
    };

    // One call the manager made: "Accept", "Reject" (target = the call),
    // "Volume", "Paused", "ImageQuality" (target = the channel).
    struct Write {
        QString what;
        int target = 0;
        QVariant value;
        bool operator==(const Write&) const = default;
    };

    void SetStartMode(StartMode mode) { startMode_ = mode; }
    bool IsStarted() const { return events_ != nullptr; }
    // Reports readiness now, for an endpoint started Silent.
    void ReportReady(bool success);

    // A new call from `address` that rings; its number.
    int Ring(const QString& address);
    // A new call that does not ring yet; its number.
    int OfferCall(const QString& address);
    void SetCallState(int call, int state);

    // Numbers are the test's choice, so that it can also report out of order.
    void CreateConference(int conference);
    void SetConferenceState(int conference, int state);
    void AddChannel(int conference, const ChannelInfo& channel);
    void UpdateChannel(int conference, const ChannelInfo& channel);
    void RemoveChannel(int conference, int channel);
    void AudioInformation(int conference, int channel);

    const std::vector<Write>& Writes() const { return writes_; }
    // The writes of one kind, in order.
    std::vector<Write> WritesOf(const QString& what) const;
    void ClearWrites() { writes_.clear(); }

    void Start(EndpointEvents& events) override;
    void Stop() override { events_ = nullptr; }
    void Accept(int call) override { writes_.push_back({QStringLiteral("Accept"), call, {}}); }
    void Reject(int call) override { writes_.push_back({QStringLiteral("Reject"), call, {}}); }
    void SetVolume(int channel, int volume) override { writes_.push_back({QStringLiteral("Volume"), channel, volume}); }
    void SetPaused(int channel, bool paused) override { writes_.push_back({QStringLiteral("Paused"), channel, paused}); }
    void SetImageQuality(int channel, int quality) override
    {
        writes_.push_back({QStringLiteral("ImageQuality"), channel, quality});
    }

private:
    StartMode startMode_ = StartMode::Ready;
    EndpointEvents* events_ = nullptr;
    int nextCall_ = 1;
    std::vector<Write> writes_;
};

}  // namespace conferencing
