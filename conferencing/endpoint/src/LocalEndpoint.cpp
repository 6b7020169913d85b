/*
 * Joins the call stack and the media engine into one endpoint and passes their reports to a single
 * EndpointEvents. The reports may arrive on the threads of either, so Post queues each one to the
 * thread that called Start, where events_, the pictures and the notices are used in the order of
 * posting. Commands go the other way, straight to the stack or the media, and do nothing while the
 * endpoint is stopped.
 */
#include "conferencing/endpoint/LocalEndpoint.h"

#include <QLoggingCategory>
#include <QString>

#include "platform/conferencing/DeviceNotices.h"
#include "platform/conferencing/VideoPictures.h"

Q_LOGGING_CATEGORY(lcLocalEndpoint, "zarno.conferencing.endpoint")

namespace conferencing::local {

namespace {

// The conference of a call carries the call's number.
ChannelInfo InfoOf(const CallStackEvents::Channel& channel, bool open)
{
    ChannelInfo info;
    info.id = channel.id;
    info.kind = channel.video ? MediaKind::Video : MediaKind::Audio;
    info.incoming = channel.incoming;
    // Any state but idle means the channel carries sound.
    constexpr int AudioCarrying = 1;
    // A closed channel is idle whatever its carrying flag says. An open one whose device failed is
    // still reported, but as idle and inactive.
    info.state = open && channel.carrying ? AudioCarrying : asIdle;
    info.active = open && channel.carrying;
    return info;
}

}  // namespace

LocalEndpoint::LocalEndpoint(Settings settings) : settings_(std::move(settings)) {}

LocalEndpoint::~LocalEndpoint()
{
    Stop();
}

std::uint32_t LocalEndpoint::Port() const
{
    return stack_ ? stack_->Port() : 0;
}

// Does nothing when already started; after Stop it may be called again. events must stay valid
// until Stop. context_ is made here, so the reports arrive on the calling thread, which needs a
// running event loop.
void LocalEndpoint::Start(EndpointEvents& events)
{
    if (context_)
        return;
    events_ = &events;
    context_ = std::make_unique<QObject>();
    // The media comes first because the stack takes a pointer to it. The media gets the stack
    // afterwards through Attach, which also starts its threads.
    media_ = std::make_unique<MediaEngine>(settings_.media, static_cast<MediaReports&>(*this));
    stack_ = std::make_unique<CallStack>(static_cast<CallStackEvents&>(*this), media_.get());
    media_->Attach(*stack_);
    // A base of 0 leaves the library's own range of ports. The ports are set before Listen, which
    // lets the first call in.
    if (settings_.rtpPortBase != 0) {
        stack_->rtpPortBase = settings_.rtpPortBase;
        stack_->rtpPortMaximum = settings_.rtpPortMaximum;
    }
    const std::optional<ListenAddress> where = settings_.listen ? settings_.listen : DefaultListenAddress();
    // A failure to listen does not undo the start: it is reported as OnReady(false), and the stack
    // and media stay until Stop.
    const bool listening = where && stack_->Listen(*where);
    Post([listening](EndpointEvents& reported) { reported.OnReady(listening); });
}

void LocalEndpoint::Stop()
{
    // The senders end before the stack they send through; the stack's
    // threads end here, so none posts once the context goes.
    if (media_)
        media_->Stop();
    if (stack_)
        stack_->Close();
    // The stack goes before the media it points to. Reports still queued are dropped when context_
    // is destroyed.
    stack_.reset();
    media_.reset();
    context_.reset();
    events_ = nullptr;
}

void LocalEndpoint::Accept(int call)
{
    if (!stack_)
        return;
    // The conference is reported before the answer goes, so that it exists
    // when the stack tells of the answer's channels (they are posted after).
    const auto answered = stack_->Answer(call, true, [this, call] {
        Post([call](EndpointEvents& reported) {
            reported.OnCallState(call, csAccepted);
            reported.OnConferenceCreated(call);
        });
    });
    // The caller went before the answer: the conference it would have had
    // goes idle at once.
    if (answered == CallStack::Answered::Gone)
        Post([call](EndpointEvents& reported) { reported.OnConferenceState(call, csIdle); });
}

// The rejection is reported as soon as the call is claimed, so a caller who has gone by then needs
// no further report. A call that is no longer ringing reports nothing.
void LocalEndpoint::Reject(int call)
{
    if (!stack_)
        return;
    stack_->Answer(call, false, [this, call] {
        Post([call](EndpointEvents& reported) { reported.OnCallState(call, csRejected); });
    });
}

void LocalEndpoint::SetVolume(int channel, int volume)
{
    if (media_)
        media_->SetVolume(channel, volume);
}

void LocalEndpoint::SetPaused(int channel, bool paused)
{
    if (media_)
        media_->SetPaused(channel, paused);
}

void LocalEndpoint::SetImageQuality(int channel, int quality)
{
    if (media_)
        media_->SetImageQuality(channel, quality);
}

void LocalEndpoint::OnRinging(int call, const std::string& address)
{
    const QString from = QString::fromStdString(address);
    Post([call, from](EndpointEvents& reported) {
        reported.OnCallCreated(call, from);
        reported.OnCallState(call, csRing);
    });
}

void LocalEndpoint::OnEstablished(int call)
{
    Post([call](EndpointEvents& reported) { reported.OnConferenceState(call, csActive); });
}

void LocalEndpoint::OnChannelOpened(int call, const Channel& channel)
{
    const ChannelInfo info = InfoOf(channel, true);
    Post([call, info](EndpointEvents& reported) { reported.OnChannelAdded(call, info); });
}

void LocalEndpoint::OnChannelClosed(int call, const Channel& channel)
{
    const ChannelInfo info = InfoOf(channel, false);
    Post([call, info](EndpointEvents& reported) {
        // A picture that stops is told as inactive; the kit removes only sound.
        if (info.kind == MediaKind::Video)
            reported.OnChannelUpdated(call, info);
        reported.OnChannelRemoved(call, info.id);
    });
}

void LocalEndpoint::OnChannelCarrying(int call, const Channel& channel)
{
    const ChannelInfo info = InfoOf(channel, true);
    Post([call, info](EndpointEvents& reported) { reported.OnChannelUpdated(call, info); });
}

void LocalEndpoint::OnCallEnded(int call, CallEnd how)
{
    Post([call, how](EndpointEvents& reported) {
        switch (how) {
        case CallEnd::Canceled: reported.OnCallState(call, csCanceled); break;
        // Reject has already reported csRejected for this call.
        case CallEnd::Rejected: break;
        case CallEnd::Ended:
            // Only a call that was accepted could leave pictures behind, so the other two ends do
            // not clear them.
            VideoPictures::Instance().Clear();
            reported.OnConferenceState(call, csIdle);
            break;
        }
    });
}

void LocalEndpoint::OnMediaProblem(const std::string& text)
{
    const QString said = QString::fromStdString(text);
    Post([this, said](EndpointEvents&) {
        qCWarning(lcLocalEndpoint).noquote() << said;
        if (settings_.onProblem)
            settings_.onProblem(said.toStdString());
    });
}

void LocalEndpoint::OnMediaNote(const std::string& text)
{
    const QString said = QString::fromStdString(text);
    Post([this, said](EndpointEvents&) {
        qCInfo(lcLocalEndpoint).noquote() << said;
        if (settings_.onNote)
            settings_.onNote(said.toStdString());
    });
}

// An empty problem means that the device works. It is passed on empty, and the test keeps the
// first letter of an empty text from being touched.
void LocalEndpoint::OnDeviceState(LocalDevice device, const std::string& problem)
{
    QString notice = QString::fromStdString(problem);
    if (!notice.isEmpty())
        notice[0] = notice[0].toUpper();
    Post([device, notice](EndpointEvents&) { DeviceNotices::Instance().Set(device, notice); });
}

// The picture is converted on the calling thread, so that only a finished image is queued.
void LocalEndpoint::OnPicture(bool remote, const media::VideoFrame& picture)
{
    const std::vector<std::uint32_t> pixels = media::ToRgb32(picture);
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // Copied row by row through scanLine, which gives each row's place in the image. In pixels the
    // rows follow one another without gaps: at a width of 352, row 2 starts at index 704.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(pixels.data() + static_cast<std::size_t>(y) * picture.width, picture.width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    Post([this, remote, image](EndpointEvents&) {
        VideoPictures::Instance().Show(remote, image);
        if (settings_.onPicture)
            settings_.onPicture(remote, image);
    });
}

// Queued even when called on the context's own thread, so that no report overtakes an earlier one.
// context_ must exist here, which is why Stop ends the threads that post before it resets it.
// events_ is tested when the report runs, not when it is posted.
void LocalEndpoint::Post(std::function<void(EndpointEvents&)> report)
{
    QMetaObject::invokeMethod(
        context_.get(),
        [this, report = std::move(report)] {
            if (events_)
                report(*events_);
        },
        Qt::QueuedConnection);
}

}  // namespace conferencing::local
