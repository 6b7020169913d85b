#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgloop/MessageLoop.h"
#include "renewick/Renewick.h"

namespace updatertest {

// Writes each event as a line ("DownloadStarted Upg_1_0_43_0.cmp 1234",
// "Progress", "Completed 1 Evo me papak") and ends the message loop with the
// run's completion.
class RecordingSink : public renewick::IUpdateEvents {
public:
    std::vector<std::string> events;
    std::vector<std::int32_t> progress;
    // Called after each event is recorded, with its line.
    std::function<void(const std::string&)> onEvent;

    void OnUpdateStarted() override { Note("UpdateStarted"); }
    void OnDownloadStarted(const std::string& name, std::int32_t size) override
    {
        Note("DownloadStarted " + name + " " + std::to_string(size));
    }
    void OnDownloadCompleted() override { Note("DownloadCompleted"); }
    void OnStopProcesses() override { Note("StopProcesses"); }
    void OnUnpackStarted() override { Note("UnpackStarted"); }
    void OnUnpackCompleted() override { Note("UnpackCompleted"); }
    void OnUpdateCompleted(std::int32_t code, const std::string& message) override
    {
        Note("Completed " + std::to_string(code) + " " + message);
        platform::msgloop::PostQuitMessage(0);
    }
    void OnDownloadProgress(std::int32_t position) override
    {
        // One line for any number of blocks keeps the expected lists short.
        progress.push_back(position);
        if (events.empty() || events.back() != "Progress")
            events.push_back("Progress");
        if (onEvent)
            onEvent("Progress");
    }
    void OnRegisterComponents() override { Note("RegisterComponents"); }

private:
    void Note(const std::string& line)
    {
        events.push_back(line);
        if (onEvent)
            onEvent(line);
    }
};

}  // namespace updatertest
