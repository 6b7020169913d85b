#pragma once

#include <string>

namespace conferencing::media {

// How a thread is scheduled after RaiseThreadPriority.
enum class ThreadPriority {
    Ordinary,  // as it was: every way was refused
    Raised,    // a raised nice level
    RealTime,  // round robin at a low real-time priority
};

struct PriorityGrant {
    ThreadPriority priority = ThreadPriority::Ordinary;
    // How it was had, or why not: "SCHED_RR 4", "SCHED_RR 4 from the
    // real-time broker", "nice -11", ...
    std::string how;
};

// The real-time priority asked for the voice threads: low, under the sound
// server's own (5 by default), above every ordinary thread.
constexpr int kVoiceRealtimePriority = 4;
// The nice level asked for when real time is refused, as sound servers ask
// for theirs.
constexpr int kVoiceNiceLevel = -11;
// The most CPU time a real-time thread may take without blocking before the
// kernel ends the process (RLIMIT_RTTIME): the bound the desktop's real-time
// broker asks for, and far above what a frame's work takes.
constexpr long kRealtimeCpuMicroseconds = 200000;

// Asks for the calling thread to be scheduled ahead of ordinary work, as
// desktop audio programs do for their sound threads, so that a busy computer
// does not starve the voice: real-time round robin at kVoiceRealtimePriority
// where the thread may take it itself (CAP_SYS_NICE or RLIMIT_RTPRIO), else
// from the desktop's real-time broker (org.freedesktop.RealtimeKit1 on the
// system bus); failing both, a raised nice level the same two ways. Whatever
// is refused is left quietly: the thread runs as it did.
//
// Before real time is asked for, the process's RLIMIT_RTTIME is lowered to
// kRealtimeCpuMicroseconds (or the broker's bound, if lower), so that a
// real-time thread that spun would end the process rather than hold a
// processor; the thread must block on its device or a timer between frames.
// The policy is reset for children (SCHED_RESET_ON_FORK).
PriorityGrant RaiseThreadPriority();
// The same for another thread of this process.
PriorityGrant RaiseThreadPriority(int thread);

// Raises the threads this process runs for its sound streams, as
// RaiseThreadPriority does: ALSA's pulse plugin (the way to PulseAudio and
// PipeWire) moves each stream's sound between the voice thread and the
// sound server on a thread of its own, named "threaded-ml", which it starts
// when the device opens. Those already raised are left as they are.
void RaiseSoundStreamThreads();

}  // namespace conferencing::media
