#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "platform/conferencing/Call.h"
#include "platform/conferencing/Conference.h"
#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// The kit's conference manager: it starts its endpoint and turns the
// endpoint's reports into the objects and events the client works with. Calls
// and conferences it reported stay usable while anyone holds them; the manager
// itself forgets a call once it ended and a conference once it went idle, so
// late reports about them change nothing.
class ConferenceManager : public QObject, private EndpointEvents {
    Q_OBJECT
public:
    static constexpr int kDefaultInitializeTimeout = 10000;

    explicit ConferenceManager(std::shared_ptr<Endpoint> endpoint, QObject* parent = nullptr);
    ~ConferenceManager() override;

    // Starts the endpoint. With async false it returns when the endpoint is
    // ready, has failed, or has not become ready within the time-out; true
    // when it is ready (with async true: when it started or is starting).
    bool Initialize(bool async);
    bool IsReady() const { return ready_; }
    int InitializeTimeout() const { return initializeTimeout_; }
    void SetInitializeTimeout(int milliseconds) { initializeTimeout_ = milliseconds; }

signals:
    void ConferenceCreated(std::shared_ptr<conferencing::Conference> NewConference);
    void CallCreated(std::shared_ptr<conferencing::Call> NewCall);
    // The endpoint became ready (true) or failed to start (false).
    void Ready(bool success);

private:
    void OnReady(bool success) override;
    void OnCallCreated(int call, const QString& address) override;
    void OnCallState(int call, int state) override;
    void OnConferenceCreated(int conference) override;
    void OnConferenceState(int conference, int state) override;
    void OnChannelAdded(int conference, const ChannelInfo& channel) override;
    void OnChannelUpdated(int conference, const ChannelInfo& channel) override;
    void OnChannelRemoved(int conference, int channel) override;
    void OnAudioInformation(int conference, int channel) override;

    Conference* Find(int conference) const;

    std::shared_ptr<Endpoint> endpoint_;
    bool started_ = false;
    bool ready_ = false;
    bool failed_ = false;
    int initializeTimeout_ = kDefaultInitializeTimeout;
    std::map<int, std::shared_ptr<Call>> calls_;
    std::map<int, std::shared_ptr<Conference>> conferences_;
};

}  // namespace conferencing
