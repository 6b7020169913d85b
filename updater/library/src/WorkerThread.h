#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ctl/Thread.h"
#include "renewick/Renewick.h"

namespace renewick {

class UpdateRun;

// One update on a thread of its own: prepares the stage directory, finds the
// archive for the installed version on the FTP server, downloads and unpacks
// it, and installs the files its list names. Each stage is posted to the
// object's window; the result goes last, with WM_UPDATE_COMPLETED.
class WorkerThread : public ctl::Thread {
public:
    // The versions and the server are copies taken at Start, so the object's
    // texts may change while the run goes on.
    WorkerThread(std::shared_ptr<UpdateRun> owner, std::string currentVersion, std::string downloadServer);
    ~WorkerThread() override;

    static constexpr char kFullArchive[] = "UpgFull.cmp";
    static constexpr char kInstallList[] = "UpgradeList.txt";
    // How long a program registering itself may take.
    static constexpr int kRegisterTimeoutMs = 30000;

protected:
    void OnStart() override;
    void Run() override;
    void OnStop() override;

private:
    struct Record {
        std::string source;       // in the unpack folder
        std::string destination;  // the installed file
        int action = 0;
    };
    // A destination replaced so far, and where what it held before waits.
    struct Replaced {
        std::string destination;
        std::string backup;             // empty when nothing was there
        std::optional<mode_t> mode;     // the mode of a regular file that was there
    };

    void Prepare();
    void FindUpgrade();
    void Download();
    void Unpack();
    void Install();
    // The records of the install list in the text; false (with the result
    // set) when one is unsafe or names what is not there.
    bool ReadRecords(const std::string& list, std::vector<Record>& records);
    bool InstallFile(const Record& record, std::vector<Replaced>& replaced);
    void RollBack(std::vector<Replaced>& replaced);
    EErrorCode RegisterModule(const std::string& path, int action);
    // Leaves the count of live objects once.
    void Uncount();

    std::shared_ptr<UpdateRun> owner_;
    std::string currentVersion_;
    std::string downloadServer_;
    EErrorCode result_ = ECUnknown;
    bool finished_ = false;  // Run came to its end
    bool counted_ = true;    // in the count of live objects
    std::string archiveName_;
    std::uint32_t archiveSize_ = 0;
    std::string stageDirectory_;  // ends with '/'
    std::string archiveUrl_;
    std::string unpackDirectory_;  // a fresh folder of the stage directory
};

}  // namespace renewick
