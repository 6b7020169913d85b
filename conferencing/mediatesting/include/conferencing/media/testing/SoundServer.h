#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "conferencing/media/Status.h"

namespace conferencing::media::testsupport {

// A paced sound device for machines without a sound card: a private
// PulseAudio daemon whose null sinks run on its own clock, reached through
// ALSA's pulse plugin. Its threads ask for the priority a desktop's sound
// server gets (real time for the sinks, where granted). Each user gets two sinks: "<user>_speaker", where the
// user's playback goes, and "<user>_microphone", whose monitor is the user's
// capture. A WAV file played into the microphone sink reaches the capture in
// real time; the speaker's monitor is recorded into a WAV file.
//
// The programs that open the devices must reach the daemon: Environment()
// gives the variables for a child process; UseInThisProcess() sets them here.
// The daemon and its helpers end with the thread that started them (or with
// this object), so start the server on a thread that outlives its use.
class SoundServer {
public:
    // Starts the daemon with its socket and state under `dir` (created when
    // missing) and waits until it answers. On failure returns null and sets
    // `status`.
    static std::unique_ptr<SoundServer> Start(const std::string& dir, Status& status);
    ~SoundServer();  // stops the feeders, the recorders and the daemon
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    struct Devices {
        std::string capture;   // ALSA name for the user's microphone
        std::string playback;  // ALSA name for the user's speaker
    };
    // Adds the user's two sinks (8 kHz mono, the voice format), kept at low
    // latency, so that a stream starts at once.
    Status AddUser(const std::string& user, Devices& devices);

    // Plays `wav` into the user's microphone, over and over when `loop`.
    Status FeedMicrophone(const std::string& user, const std::string& wav, bool loop);
    void StopMicrophone(const std::string& user);
    // Records the user's speaker into `wav` (8 kHz mono S16); returns once
    // the recorder is connected, so that what plays from then on is kept.
    Status RecordSpeaker(const std::string& user, const std::string& wav);
    // Ends the recording; the file is complete when this returns.
    void StopRecording(const std::string& user);

    // Stops or starts again playing the user's speaker (its sink suspended:
    // a speaker that takes no more voice).
    Status SuspendSpeaker(const std::string& user, bool suspend) const;

    // PULSE_SERVER and the runtime folders.
    std::map<std::string, std::string> Environment() const;
    void UseInThisProcess() const;

private:
    explicit SoundServer(std::string dir);
    // Starts a program in a process group of its own, its output in the log;
    // with `realtime` a player or recorder that stands for a sound card, at
    // real-time priority where granted.
    Status Run(const std::vector<std::string>& argv, pid_t& pid, bool realtime = false) const;
    Status Control(const std::vector<std::string>& args) const;
    // The number of the server's streams of a kind ("source-outputs", ...).
    int Streams(const char* kind) const;
    // Waits until there are more streams of the kind than `before`.
    Status WaitForStreams(const char* kind, int before, const std::string& what) const;
    static void Stop(pid_t& pid);
    // Empty while the daemon runs; once it has ended, how, in parentheses.
    std::string Fate() const;

    std::string dir_;
    pid_t daemon_ = -1;
    std::map<std::string, pid_t> feeders_;
    std::map<std::string, pid_t> recorders_;
    std::vector<pid_t> keepers_;
};

}  // namespace conferencing::media::testsupport
