#pragma once

// A call between alice and ada of testbed/run, each user's conferencing
// application zarno-conferencing on a paced sound server of the
// benchmark's own: what the conferencing benchmarks share.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testbed/e2e/TwoUsers.h"
#include "conferencing/media/testing/SoundServer.h"

namespace bench {

struct SoundUsers {
    std::unique_ptr<conferencing::media::testsupport::SoundServer> sound;
    // alice's, then ada's.
    conferencing::media::testsupport::SoundServer::Devices devices[2];
    // For testbed/run: zarno-conferencing on those devices.
    std::vector<std::string> flags;
};

inline const char* const kUserNames[] = {"alice", "ada"};

// Starts the sound server under `folder` with both users' devices; empty, or
// why it did not.
inline std::string StartSound(const std::filesystem::path& folder, SoundUsers& users)
{
    conferencing::media::Status status;
    users.sound = conferencing::media::testsupport::SoundServer::Start((folder / "pa").string(), status);
    if (!users.sound)
        return status.message();
    users.sound->UseInThisProcess();
    users.flags = {"--real-conferencing"};
    for (int n : {1, 2}) {
        auto& devices = users.devices[n - 1];
        if (!(status = users.sound->AddUser(kUserNames[n - 1], devices)))
            return status.message();
        users.flags.insert(users.flags.end(), {"--conferencing-args", std::to_string(n),
                                               "--microphone " + devices.capture + " --speaker " + devices.playback});
    }
    return {};
}

// Whether both users' conferencing applications print `text` within
// `patience`, the two clients' events drained meanwhile.
inline bool BothPrinted(e2e::Site& site, const std::string& text, std::chrono::milliseconds patience)
{
    using namespace std::chrono_literals;
    return e2e::Eventually(
        [&] {
            site[1].client->Drain(20ms);
            site[2].client->Drain(20ms);
            return site.ConferencingOutput(1).find(text) != std::string::npos &&
                   site.ConferencingOutput(2).find(text) != std::string::npos;
        },
        patience);
}

// alice calls ada, ada accepts, and both conferencing applications hold the
// call; empty, or what did not happen. `line` is alice's line of the call.
inline std::string Call(e2e::Site& site, const std::string& subject, std::int32_t& line)
{
    using namespace std::chrono_literals;
    if (!site.Ok() || !site.SignInBoth())
        return "the site did not start: " + site.Failure();
    site[1].client->CallUser(site[2].id, subject);
    const auto offered = site[2].client->WaitFor("OnAcceptCall");
    if (!offered)
        return "the call was not offered";
    site[2].client->Accept(std::stoi(offered->arguments[0]), true);
    const auto roster = site[1].client->WaitFor("OnConferenceRosterChanged");
    if (!roster)
        return "the conference did not start";
    line = std::stoi(roster->arguments[0]);
    return BothPrinted(site, "call established", 60s) ? std::string() : "the conferencing applications took no call";
}

}  // namespace bench
