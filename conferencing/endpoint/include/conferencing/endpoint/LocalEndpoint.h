#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "conferencing/endpoint/CallStack.h"
#include "conferencing/endpoint/ListenAddress.h"
#include "conferencing/endpoint/MediaEngine.h"
#include "platform/conferencing/Endpoint.h"

namespace conferencing::local {

// The suite's own conferencing application behind the kit's object model: an
// H.323 endpoint on the project's call stack that the engine calls when a
// conference starts. A call rings through the object model until the client
// accepts or rejects it; an accepted call is a conference whose channels are
// reported as the stack opens and closes them, and carry the voice and video
// of the local devices; a device it cannot use is named in the kit's device
// notices. The stack's news is posted to the thread that started the
// endpoint.
struct LocalEndpointSettings {
    // Where to listen; DefaultListenAddress() when not set.
    std::optional<ListenAddress> listen;
    // UDP ports of the RTP sessions (the stack's defaults when 0).
    std::uint32_t rtpPortBase = 0;
    std::uint32_t rtpPortMaximum = 0;
    MediaSettings media;
    // Told on the starting thread: a media problem's text, and each picture
    // (the local one as sent, the peer's as decoded) besides the windows'.
    std::function<void(const std::string& text)> onProblem;
    std::function<void(bool remote, const QImage& picture)> onPicture;
    // Told on the starting thread: what the received voice met, as its
    // channel closes (see MediaReports::OnMediaNote).
    std::function<void(const std::string& text)> onNote;
};

class LocalEndpoint : public Endpoint, private CallStackEvents, private MediaReports {
public:
    using Settings = LocalEndpointSettings;

    LocalEndpoint() : LocalEndpoint(Settings{}) {}
    explicit LocalEndpoint(Settings settings);
    ~LocalEndpoint() override;
    LocalEndpoint(const LocalEndpoint&) = delete;
    LocalEndpoint& operator=(const LocalEndpoint&) = delete;

    // The port listened on once started; 0 when not listening.
    std::uint32_t Port() const;

    void Start(EndpointEvents& events) override;
    void Stop() override;
    void Accept(int call) override;
    void Reject(int call) override;
    void SetVolume(int channel, int volume) override;
    void SetPaused(int channel, bool paused) override;
    void SetImageQuality(int channel, int quality) override;

private:
    void OnRinging(int call, const std::string& address) override;
    void OnEstablished(int call) override;
    void OnChannelOpened(int call, const Channel& channel) override;
    void OnChannelClosed(int call, const Channel& channel) override;
    void OnCallEnded(int call, CallEnd how) override;
    void OnMediaProblem(const std::string& text) override;
    void OnMediaNote(const std::string& text) override;
    void OnPicture(bool remote, const media::VideoFrame& picture) override;
    void OnDeviceState(LocalDevice device, const std::string& problem) override;
    void OnChannelCarrying(int call, const Channel& channel) override;

    // Runs the report on the starting thread, unless the endpoint stopped first.
    void Post(std::function<void(EndpointEvents&)> report);

    Settings settings_;
    EndpointEvents* events_ = nullptr;
    // Lives on the starting thread; reports queued to it are dropped with it.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<MediaEngine> media_;
    std::unique_ptr<CallStack> stack_;
};

}  // namespace conferencing::local
