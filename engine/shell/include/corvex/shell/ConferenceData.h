#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "corvex/interfaces/IConferenceData_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"
#include "corvex/shell/ConferenceParticipant.h"

namespace corvex {

// The conference on one line of a conference manager: what the notification
// that opened the line said of it, its status and roster as the handlers set
// them, and its streams and traffic as the stream statistics answer them at
// each call. A client may hold it after its line was closed or opened again:
// it keeps its last values, and its stream values fall to false and 0 once the
// statistics no longer know the conference.
class ConferenceData final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IConferenceData_adaptor> {
public:
    // The conference statuses (EConferenceStatus).
    enum Status : std::int32_t {
        CSNone = 0,
        CSEstablishing = 1,
        CSStarted = 2,
        CSInProgress = 3,
        CSOnHold = 4,
        CSInTransfer = 5,
        CSOnWait = 6,
        CSClosed = 7,
    };
    // The media streams as the statistics number them.
    enum Stream : std::int32_t { VoiceIn = 1, VoiceOut = 2, VideoIn = 3, VideoOut = 4, Data = 5 };

    // A new conference on the line, establishing.
    ConferenceData(platform::automation::Server& server, std::int32_t line, const ctl::GlobalUniqueId& conference,
                   std::int32_t siteType, std::int32_t type, std::int32_t role);
    ~ConferenceData() override;

    // Engine side.
    const ctl::GlobalUniqueId& ConferenceId() const { return conference_; }
    std::int32_t CurrentStatus() const { return status_; }
    void SetStatus(std::int32_t status) { status_ = status; }
    void AddParticipant(const ParticipantRecord& record) { participants_.push_back(record); }
    void ClearParticipants() { participants_.clear(); }

private:
    using Traffic = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
    using Query = std::int32_t (*)(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received);

    void CheckCaller();
    // The six streams' values in the interface's order (algorithm of the
    // traffic queries: voice, video and data, each in and out).
    Traffic AskTraffic(Query query) const;
    bool Connected(std::int32_t stream) const;
    bool Secured(std::int32_t stream) const;

    // IUnknown
    void Release() override;
    // IConferenceData
    int32_t Line() override { return line_; }
    int32_t Type() override { return type_; }
    int32_t Role() override { return role_; }
    int32_t Status() override { return status_; }
    int32_t ParticipantCount() override { return static_cast<int32_t>(participants_.size()); }
    sdbus::ObjectPath GetParticipant(const int32_t& vIndex) override;
    int32_t SiteType() override { return siteType_; }
    bool VoiceActive() override { return Connected(VoiceIn) || Connected(VoiceOut); }
    bool VideoActive() override { return Connected(VideoIn) || Connected(VideoOut); }
    bool DataActive() override { return Connected(Data); }
    bool VoiceSecured() override { return Secured(VoiceIn) || Secured(VoiceOut); }
    bool VideoSecured() override { return Secured(VideoIn) || Secured(VideoOut); }
    bool DataSecured() override { return Secured(Data); }
    Traffic GetTrafficTotal() override;
    Traffic GetTrafficDifferential() override;
    double StartTime() override;

    const std::int32_t line_;
    const std::int32_t type_;
    const std::int32_t role_;
    std::int32_t status_ = CSEstablishing;
    const std::int32_t siteType_;
    const ctl::GlobalUniqueId conference_;
    // In the order of the last roster.
    std::vector<ParticipantRecord> participants_;
};

}  // namespace corvex
