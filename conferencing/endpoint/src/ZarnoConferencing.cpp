// zarno-conferencing: the local conferencing application without windows. It
// runs the same layer as the client (the kit's conference manager over the
// local H.323 endpoint) and answers as the client does: a call from this
// computer is accepted, any other is refused.
//
//   zarno-conferencing [--listen HOST:PORT] [--rtp-ports BASE]
//       [--microphone DEVICE] [--speaker DEVICE] [--camera PATH]
//       [--picture FILE]
//
// It listens where the engine calls the conferencing application (the
// computer's name and port 1720, or what --listen says; port 0 picks a free
// one), prints "port N" once it listens, then a line for each thing that
// happens: "ringing from A", "refused a call from A", "call accepted",
// "call established", "channel open <voice|video> <transmit|receive>"
// (with " idle" when it has no device to carry it), "channel closed
// <voice|video> <transmit|receive>", "call cleared", "problem TEXT" for a
// device, codec or peer that failed (and for a speaker that takes voice
// again after it stopped), "picture" for the peer's first picture of a
// call, and "voice received: ..." as a voice receive channel closes: the
// seconds played, the gaps filled, the frames left out or waited for to
// follow the jitter, the late packets, the delay, how often the decoder was
// started anew, how often the speaker ran dry and how often it stopped
// taking voice, with the voice not played meanwhile. The devices are ALSA names ("default" when not given:
// "pulse", "plughw:1,0", ...) and a V4L2 node (the first camera when not
// given; the test pattern without one). With --picture the peer's latest
// picture is kept in FILE (a binary PPM). It ends on SIGINT or SIGTERM; it
// exits with 1 when it cannot listen.

#include <QCoreApplication>
#include <QImage>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSocketNotifier>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conferencing/endpoint/ListenAddress.h"
#include "conferencing/endpoint/LocalEndpoint.h"
#include "platform/conferencing/ConferenceManager.h"

namespace {

using conferencing::local::ListenAddress;
using conferencing::local::LocalEndpoint;

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: zarno-conferencing [--listen HOST:PORT] [--rtp-ports BASE] [--microphone DEVICE]\n"
                 "         [--speaker DEVICE] [--camera PATH] [--picture FILE]\n");
    return 2;
}

bool IsLocalAddress(const QString& text)
{
    const QHostAddress address(text);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    for (const QHostAddress& mine : QNetworkInterface::allAddresses())
        if (mine.isEqual(address))
            return true;
    return false;
}

std::string ChannelText(bool video, bool incoming)
{
    return std::string(video ? "video" : "voice") + (incoming ? " receive" : " transmit");
}

// Keeps the picture as a binary PPM, written whole under another name first.
void KeepPicture(const std::string& path, const QImage& picture)
{
    const std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width(), picture.height());
    std::vector<unsigned char> row(static_cast<std::size_t>(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            row[3 * x] = static_cast<unsigned char>(qRed(pixel));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixel));
            row[3 * x + 2] = static_cast<unsigned char>(qBlue(pixel));
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) == 0 && written)
        std::rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    LocalEndpoint::Settings settings;
    std::string picturePath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--listen") {
            settings.listen = conferencing::local::ParseListenAddress(value);
            if (!settings.listen)
                return Usage();
        } else if (option == "--rtp-ports") {
            char* end = nullptr;
            const unsigned long base = std::strtoul(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || base == 0 || base > 65000)
                return Usage();
            settings.rtpPortBase = static_cast<std::uint32_t>(base);
            settings.rtpPortMaximum = settings.rtpPortBase + 6;
        } else if (option == "--microphone") {
            settings.media.microphone = value;
        } else if (option == "--speaker") {
            settings.media.speaker = value;
        } else if (option == "--camera") {
            settings.media.camera = value;
        } else if (option == "--picture") {
            picturePath = value;
        } else {
            return Usage();
        }
    }
    bool pictureSeen = false;
    settings.onProblem = [](const std::string& text) { Say("problem " + text); };
    settings.onNote = [](const std::string& text) { Say(text); };
    settings.onPicture = [&](bool remote, const QImage& picture) {
        if (!remote)
            return;
        if (!pictureSeen)
            Say("picture");
        pictureSeen = true;
        if (!picturePath.empty())
            KeepPicture(picturePath, picture);
    };

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QSocketNotifier stopping(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopping, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    auto endpoint = std::make_shared<LocalEndpoint>(settings);
    using conferencing::ConferenceManager;
    ConferenceManager manager(endpoint);
    std::map<int, std::shared_ptr<conferencing::Call>> calls;
    std::shared_ptr<conferencing::Conference> conference;

    QObject::connect(&manager, &ConferenceManager::CallCreated, [&](std::shared_ptr<conferencing::Call> call) {
        conferencing::Call* raw = call.get();
        calls[raw->Id()] = call;
        QObject::connect(raw, &conferencing::Call::StateChanged, [&calls, raw](int state) {
            const int id = raw->Id();
            if (state == conferencing::csRing) {
                Say("ringing from " + raw->Address().toStdString());
                if (IsLocalAddress(raw->Address())) {
                    raw->Accept();
                } else {
                    Say("refused a call from " + raw->Address().toStdString());
                    raw->Reject();
                }
            } else if (state == conferencing::csAccepted) {
                Say("call accepted");
            }
            if (state != conferencing::csRing)
                calls.erase(id);
        });
    });
    QObject::connect(&manager, &ConferenceManager::ConferenceCreated,
                     [&](std::shared_ptr<conferencing::Conference> created) {
        conference = created;
        using conferencing::Conference;
        Conference* raw = created.get();
        QObject::connect(raw, &Conference::StateChanged, [&conference, &pictureSeen](int state) {
            if (state == conferencing::csActive)
                Say("call established");
            if (state == conferencing::csIdle) {
                Say("call cleared");
                conference.reset();
                pictureSeen = false;
            }
        });
        QObject::connect(raw, &Conference::AudioChannelAdded, [](std::shared_ptr<conferencing::AudioChannel> added) {
            Say("channel open " + ChannelText(false, added->IsIncoming()) +
                (added->State() == conferencing::asIdle ? " idle" : ""));
        });
        QObject::connect(raw, &Conference::AudioChannelRemoved,
                         [](std::shared_ptr<conferencing::AudioChannel> removed) {
            Say("channel closed " + ChannelText(false, removed->IsIncoming()));
        });
        QObject::connect(raw, &Conference::VideoChannelAdded, [](std::shared_ptr<conferencing::VideoChannel> added) {
            Say("channel open " + ChannelText(true, added->IsIncoming()) + (added->Active() ? "" : " idle"));
        });
        QObject::connect(raw, &Conference::VideoChannelUpdated,
                         [](std::shared_ptr<conferencing::VideoChannel> updated) {
            if (!updated->Active())
                Say("channel closed " + ChannelText(true, updated->IsIncoming()));
        });
    });

    if (!manager.Initialize(false)) {
        std::fprintf(stderr, "zarno-conferencing: cannot listen for calls\n");
        return 1;
    }
    Say("port " + std::to_string(endpoint->Port()));
    const int result = application.exec();
    conference.reset();
    calls.clear();
    return result;
}
