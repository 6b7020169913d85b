#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renewick/Renewick.h"

namespace windowtest {

using platform::automation::S_OK;

// An Update that runs nothing: it notes the calls made on it, and the test
// fires the events through its sink, on the GUI thread. StartOrvane is passed
// to a real Update of the library, so that the client program named by the
// settings is really started.
class FakeUpdate final : public renewick::IUpdate {
public:
    std::vector<std::string> calls;
    renewick::IUpdateEvents* sink = nullptr;
    std::string availableVersion;
    std::string currentVersion;
    bool stopRequested = false;
    int references = 0;

    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override
    {
        calls.push_back("Release");
        return --references;
    }
    renewick::HResult Start(bool* started) override
    {
        calls.push_back("Start");
        stopRequested = false;
        *started = true;
        return S_OK;
    }
    renewick::HResult Stop() override
    {
        calls.push_back("Stop");
        stopRequested = true;
        return S_OK;
    }
    renewick::HResult get_AvailableVersion(std::string* value) override
    {
        *value = availableVersion;
        return S_OK;
    }
    renewick::HResult put_AvailableVersion(const char* value) override
    {
        calls.push_back("put_AvailableVersion");
        availableVersion = value ? value : "";
        return S_OK;
    }
    renewick::HResult get_CurrentVersion(std::string* value) override
    {
        *value = currentVersion;
        return S_OK;
    }
    renewick::HResult put_CurrentVersion(const char* value) override
    {
        calls.push_back("put_CurrentVersion");
        currentVersion = value ? value : "";
        return S_OK;
    }
    renewick::HResult get_DownloadServer(std::string* value) override
    {
        value->clear();
        return S_OK;
    }
    renewick::HResult StartOrvane(bool* started) override
    {
        calls.push_back("StartOrvane");
        renewick::IUpdate* real = nullptr;
        *started = false;
        if (renewick::DllGetClassObject(renewick::kProgId, &real) == S_OK) {
            real->StartOrvane(started);
            real->Release();
        }
        return S_OK;
    }
    renewick::HResult Advise(renewick::IUpdateEvents* events, std::uint32_t* cookie) override
    {
        calls.push_back("Advise");
        sink = events;
        *cookie = 7;
        return S_OK;
    }
    renewick::HResult Unadvise(std::uint32_t cookie) override
    {
        calls.push_back("Unadvise");
        if (cookie == 7)
            sink = nullptr;
        return S_OK;
    }
};

}  // namespace windowtest
