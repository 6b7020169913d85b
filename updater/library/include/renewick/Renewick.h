#pragma once

// The interface of libRenewick.so, the updater library: one creatable class,
// Update, that finds an upgrade archive on the FTP server, downloads, unpacks
// and installs it on a worker thread of its own and reports each stage to the
// sinks connected to it.
//
// An Update object belongs to the thread that created it, which must run a
// platform::msgloop message loop (or drain its QueueFd with PeekMessage): every
// call is made on that thread, and every event arrives there, from that loop.

#include <cstdint>
#include <string>

#include "platform/automation/HResult.h"

namespace renewick {

using platform::automation::HResult;

inline constexpr char kClassId[] = "{D7F5BA02-1C47-4381-9798-7CE1BDFCD865}";
inline constexpr char kProgId[] = "Renewick.Update";
inline constexpr char kVersionedProgId[] = "Renewick.Update.1";
inline constexpr char kTypeLibraryId[] = "{64BCEA47-A1A1-42EE-A433-156C60B3ED42}";
// The file the loader looks for.
inline constexpr char kLibraryName[] = "libRenewick.so";

// The outcome of a run, delivered by OnUpdateCompleted.
enum EErrorCode : std::int32_t {
    ECUnknown = 0,
    ECSucceeded = 1,
    ECFailed = 2,
    ECCanNotOpenInternetConnection = 3,
    ECInvalidURL = 4,
    ECFailedToFindFiles = 5,
    ECStoppedByUser = 6,
    ECFailedToCreateStageDir = 7,
    ECFailedToDecompress = 8,
    ECInvalidArchive = 9,
    ECFailedToCopyFiles = 10,
    ECFailedToRegisterModule = 11,
};

// The events of a run, in the order they come: OnUpdateStarted, then as far
// as the run gets OnDownloadStarted, OnDownloadProgress (once a block),
// OnDownloadCompleted, OnUnpackStarted, OnUnpackCompleted,
// OnRegisterComponents, and always last OnUpdateCompleted. What a sink throws
// is dropped; the other sinks still get the event.
class IUpdateEvents {
public:
    virtual void OnUpdateStarted() = 0;
    virtual void OnDownloadStarted(const std::string& fileName, std::int32_t fileSize) = 0;
    virtual void OnDownloadCompleted() = 0;
    // Declared for the sinks' sake; the object never fires it.
    virtual void OnStopProcesses() = 0;
    virtual void OnUnpackStarted() = 0;
    virtual void OnUnpackCompleted() = 0;
    virtual void OnUpdateCompleted(std::int32_t errorCode, const std::string& message) = 0;
    virtual void OnDownloadProgress(std::int32_t currentPosition) = 0;
    virtual void OnRegisterComponents() = 0;

protected:
    ~IUpdateEvents() = default;
};

class IUpdate {
public:
    virtual std::uint32_t AddRef() = 0;
    // The last release waits for a running update to end (it asks it to stop
    // first, and waits a minute at most); that run's events are not delivered.
    virtual std::uint32_t Release() = 0;

    // Starts one update; *started is false while one is running. Returns at
    // once: everything else arrives as events.
    virtual HResult Start(bool* started) = 0;
    // Asks the running update to stop at its next chance.
    virtual HResult Stop() = 0;
    virtual HResult get_AvailableVersion(std::string* value) = 0;
    // A null text stores the empty text.
    virtual HResult put_AvailableVersion(const char* value) = 0;
    // The installed version (such as 1.0.0043.0): it names the archive looked
    // for. Leave it unchanged while an update runs.
    virtual HResult get_CurrentVersion(std::string* value) = 0;
    virtual HResult put_CurrentVersion(const char* value) = 0;
    // The host of DownloadPath in the settings, as read at creation.
    virtual HResult get_DownloadServer(std::string* value) = 0;
    // Starts the client program named by the settings, without waiting for it.
    virtual HResult StartOrvane(bool* started) = 0;

    // Connects a sink; the cookie disconnects it. The object does not own it.
    virtual HResult Advise(IUpdateEvents* sink, std::uint32_t* cookie) = 0;
    virtual HResult Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IUpdate() = default;
};

// The library's entry points, and nothing else, are exported.
extern "C" {
// A new Update for its class id or either ProgID (E_POINTER for a null out,
// CLASS_E_CLASSNOTAVAILABLE for any other name). The caller holds one
// reference.
HResult DllGetClassObject(const char* classId, IUpdate** object);
// S_OK when no object and no update of this library is alive any more.
HResult DllCanUnloadNow();
// Writes or removes the class's registration records.
HResult DllRegisterServer();
HResult DllUnregisterServer();
}

using DllGetClassObjectFunction = HResult (*)(const char*, IUpdate**);
using DllCanUnloadNowFunction = HResult (*)();
using DllRegisterServerFunction = HResult (*)();

}  // namespace renewick
