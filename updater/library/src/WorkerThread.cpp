#include "WorkerThread.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "FtpDownload.h"
#include "Process.h"
#include "Settings.h"
#include "Update.h"
#include "ctl/File.h"
#include "ctl/FileException.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/VersionInfo.h"
#include "renewick/ZLibCompressionCodec.h"

namespace renewick {

namespace {

// The result of a failed listing or download.
EErrorCode FromSessionResult(int result)
{
    switch (result) {
    case ctl::FtpSession::NoSession:
    case ctl::FtpSession::ConnectFailed:
        return ECCanNotOpenInternetConnection;
    case ctl::FtpSession::BadUrl:
        return ECInvalidURL;
    case ctl::FtpSession::RemoteFailed:
        return ECFailedToFindFiles;
    case ctl::FtpSession::Stopped:
        return ECStoppedByUser;
    default:
        return ECFailed;
    }
}

// The name after the last '/' of a listed URL.
std::string FileNameOf(const std::string& url)
{
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Removes blanks (character 32 only) around the text.
std::string TrimBlanks(std::string text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The leading decimal digits as a number; 0 when there are none.
int LeadingNumber(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A name the archive may hold and the list may name: relative, with '/' or
// '\' between non-empty parts, none of them "." or "..". Made '/'-separated.
bool SafeRelativeName(std::string& name)
{
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    if (name.empty() || name.front() == '/' || name.size() > 4096)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A name beside the path that nothing else uses yet (the caller makes it with
// O_EXCL semantics and tries the next one when it was taken meanwhile).
std::string NameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".renewick-old." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

// Keeps the entry at the path (a file, a link, whatever is not a folder) under
// a new name beside it, itself and not what a link points to; the name in
// backup. A hard link costs no copy and keeps the entry's kind, mode and
// target; where hard links are not to be had, a file is copied and a link made
// anew.
bool KeepAside(const std::string& path, const struct stat& status, std::string& backup)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NameBeside(path);
        if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
            backup = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        bool kept = false;
        if (S_ISREG(status.st_mode)) {
            kept = ctl::File::Copy(path, name, false);
        } else if (S_ISLNK(status.st_mode)) {
            std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                return false;
            target.resize(static_cast<std::size_t>(length));
            kept = symlink(target.c_str(), name.c_str()) == 0;
        } else {
            return false;
        }
        if (kept) {
            backup = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace

WorkerThread::WorkerThread(std::shared_ptr<UpdateRun> owner, std::string currentVersion, std::string downloadServer)
    : owner_(std::move(owner)), currentVersion_(std::move(currentVersion)), downloadServer_(std::move(downloadServer))
{
    ++LiveCount();
}

WorkerThread::~WorkerThread()
{
    Uncount();
}

void WorkerThread::Uncount()
{
    if (counted_) {
        counted_ = false;
        --LiveCount();
    }
}

void WorkerThread::OnStart()
{
    owner_->Post(WM_UPDATE_STARTED, 0, 0);
}

void WorkerThread::Run()
{
    Prepare();
    if (result_ == ECSucceeded)
        FindUpgrade();
    if (result_ == ECSucceeded)
        Download();
    if (result_ == ECSucceeded)
        Unpack();
    if (result_ == ECSucceeded)
        Install();
    if (!unpackDirectory_.empty()) {
        // What was unpacked is installed or given up: nothing else reads it.
        std::error_code ignored;
        std::filesystem::remove_all(unpackDirectory_, ignored);
    }
    finished_ = true;
}

void WorkerThread::OnStop()
{
    // A run that ended by an exception (the thread reported it) has not
    // succeeded, whatever its last step said.
    if (!finished_ && (result_ == ECUnknown || result_ == ECSucceeded))
        result_ = ECFailed;
    const std::shared_ptr<UpdateRun> owner = owner_;
    // Counted out with the run's end, so that whoever saw busy clear also sees
    // the library free; what is left of the thread is its return.
    Uncount();
    owner->ClearBusy();
    owner->Post(WM_UPDATE_COMPLETED, static_cast<std::uintptr_t>(result_), 0);
}

void WorkerThread::Prepare()
{
    stageDirectory_ = ReadSetting("StagePath");
    if (stageDirectory_.empty()) {
        result_ = ECFailedToCreateStageDir;
        return;
    }
    if (stageDirectory_.back() != '/')
        stageDirectory_ += '/';
    result_ = ctl::File::CreatePath(stageDirectory_) ? ECSucceeded : ECFailedToCreateStageDir;
}

void WorkerThread::FindUpgrade()
{
    ctl::VersionInfo version;
    version.Set(currentVersion_);
    ctl::String versioned;
    versioned.Format("Upg_%d_%d_%d_%d.cmp", version.major, version.minor, version.build, version.revision);
    const std::string serverUrl = "ftp://" + downloadServer_;

    ctl::FtpSession session;
    const int listed = session.List(serverUrl.c_str(), 21);
    if (listed != ctl::FtpSession::Success) {
        result_ = listed == ctl::FtpSession::RemoteFailed ? ECFailedToFindFiles : FromSessionResult(listed);
        return;
    }
    // Names are compared whole; the archive of the installed version wins
    // wherever the listing has it, the full archive serves otherwise.
    bool found = false;
    for (std::uint32_t i = 0; i < session.GetEntryCount(); ++i) {
        ctl::String url;
        std::uint32_t size = 0;
        if (!session.GetEntry(i, url, size))
            continue;
        const std::string name = FileNameOf(url);
        if (name == versioned || (name == kFullArchive && !found)) {
            archiveName_ = name;
            archiveUrl_ = url;
            archiveSize_ = size;
            found = true;
            if (name == versioned)
                break;
        }
    }
    result_ = found ? ECSucceeded : ECFailedToFindFiles;
}

void WorkerThread::Download()
{
    auto* record = new DownloadStartedRecord{archiveName_, archiveSize_};
    if (!owner_->Post(WM_DOWNLOAD_STARTED, 0, reinterpret_cast<std::intptr_t>(record)))
        delete record;

    const std::string local = stageDirectory_ + archiveName_;
    FtpDownload session(owner_);
    const int downloaded = session.Download(archiveUrl_.c_str(), local.c_str(), 21);
    if (downloaded == ctl::FtpSession::Success) {
        // A transfer cut short by the server still ends well on the wire; the
        // listing's size tells.
        struct stat status {};
        if (stat(local.c_str(), &status) == 0 && static_cast<std::uint32_t>(status.st_size) == archiveSize_) {
            owner_->Post(WM_DOWNLOAD_COMPLETED, 0, 0);
            result_ = ECSucceeded;
            return;
        }
        result_ = ECInvalidArchive;
    } else {
        result_ = FromSessionResult(downloaded);
    }
    ctl::File::Delete(local);
}

void WorkerThread::Unpack()
{
    const std::string archive = stageDirectory_ + archiveName_;
    owner_->Post(WM_UNPACK_STARTED, 0, 0);

    // A fresh folder, so that nothing a former run left can pass for part of
    // this archive.
    std::string folder = stageDirectory_ + "unpack.XXXXXX";
    if (!mkdtemp(folder.data())) {
        result_ = ECFailedToDecompress;
        return;
    }
    unpackDirectory_ = folder;

    ctl::ZLibCompressionCodec codec(-1);
    const std::shared_ptr<UpdateRun> owner = owner_;
    codec.SetStopHook([owner] { return owner->IsStopRequested(); });
    if (codec.Initialize(ctl::DataCompressionCodec::Decompression) &&
        codec.UnpackArchive(archive.c_str(), unpackDirectory_.c_str())) {
        ctl::File::Delete(archive);
        owner_->Post(WM_UNPACK_COMPLETED, 0, 0);
        result_ = ECSucceeded;
    } else {
        result_ = codec.Stopped() ? ECStoppedByUser : ECFailedToDecompress;
    }
}

void WorkerThread::Install()
{
    std::string text;
    try {
        ctl::File list;
        list.Open((unpackDirectory_ + "/" + kInstallList).c_str(), ctl::File::ReadAccess | ctl::File::ShareReadWrite);
        ctl::MemoryBuffer bytes;
        list.ReadAll(bytes);
        list.Close();
        text.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
    } catch (const ctl::FileException&) {
        result_ = ECInvalidArchive;
        return;
    }
    owner_->Post(WM_REGISTER_COMPONENTS, 0, 0);

    std::vector<Record> records;
    if (!ReadRecords(text, records))
        return;
    // Every replaced file keeps its old self until the whole list is in, so a
    // failure puts the installation back as it was.
    std::vector<Replaced> replaced;
    for (const Record& record : records) {
        if (!InstallFile(record, replaced)) {
            RollBack(replaced);
            return;
        }
    }
    for (const Replaced& file : replaced) {
        if (!file.backup.empty())
            ctl::File::Delete(file.backup);
    }
    result_ = ECSucceeded;
}

bool WorkerThread::ReadRecords(const std::string& list, std::vector<Record>& records)
{
    const std::string text = list.substr(0, list.find('\0'));
    std::size_t position = 0;
    // The next line ended by CR LF; false when there is none.
    auto nextLine = [&](std::string& line) {
        if (position >= text.size())
            return false;
        const std::size_t end = text.find("\r\n", position);
        if (end == std::string::npos)
            return false;
        line = TrimBlanks(text.substr(position, end - position));
        position = end + 2;
        return true;
    };
    std::string name;
    std::string key;
    std::string action;
    while (nextLine(name) && nextLine(key) && nextLine(action)) {
        Record record;
        const std::string directory = ReadSetting(key.c_str());
        if (!SafeRelativeName(name) || key.empty() || directory.empty() || directory.front() != '/') {
            result_ = ECFailedToCopyFiles;
            return false;
        }
        record.source = unpackDirectory_ + "/" + name;
        if (!IsRegularFile(record.source)) {
            result_ = ECFailedToCopyFiles;
            return false;
        }
        record.destination = JoinPath(directory, name);
        record.action = LeadingNumber(action);
        records.push_back(std::move(record));
    }
    return true;
}

bool WorkerThread::InstallFile(const Record& record, std::vector<Replaced>& replaced)
{
    // What was at the destination before the install is kept once, the first
    // time the list names it: a name listed twice is put back as it was, not
    // as the first of its two copies.
    auto file = std::find_if(replaced.begin(), replaced.end(),
                             [&](const Replaced& earlier) { return earlier.destination == record.destination; });
    if (file == replaced.end()) {
        Replaced before{record.destination, {}, {}};
        struct stat status {};
        if (lstat(record.destination.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode) || !KeepAside(record.destination, status, before.backup)) {
                result_ = ECFailedToCopyFiles;
                return false;
            }
            if (S_ISREG(status.st_mode))
                before.mode = status.st_mode & 07777;
        } else if (errno != ENOENT) {
            result_ = ECFailedToCopyFiles;
            return false;
        }
        replaced.push_back(std::move(before));
        file = replaced.end() - 1;
    }
    // The copy takes the destination's name in one step: a link there is
    // replaced, never written through.
    if (!ctl::File::Copy(record.source, record.destination, true)) {
        result_ = ECFailedToCopyFiles;
        return false;
    }
    // The archive keeps no modes: a replaced file keeps its own, a new one
    // is executable only when it is to be registered.
    const bool registered = record.action == 1 || record.action == 2;
    chmod(record.destination.c_str(), file->mode.value_or(registered ? 0755 : 0644));
    if (registered) {
        const EErrorCode outcome = RegisterModule(record.destination, record.action);
        if (outcome != ECSucceeded) {
            result_ = outcome;
            return false;
        }
    }
    return true;
}

void WorkerThread::RollBack(std::vector<Replaced>& replaced)
{
    // Last replaced first; each name once, back to what it was: the kept
    // entry takes its name again (a file, a link), or the name goes when
    // nothing had it. A kept entry that cannot take its name back stays
    // beside it rather than being lost.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (it->backup.empty())
            ctl::File::Delete(it->destination);
        else
            std::rename(it->backup.c_str(), it->destination.c_str());
    }
    replaced.clear();
}

EErrorCode WorkerThread::RegisterModule(const std::string& path, int action)
{
    if (action == 2)
        return RunAndWait(path, {"-RegServer"}, kRegisterTimeoutMs) ? ECSucceeded : ECFailedToRegisterModule;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return ECFailedToRegisterModule;
    EErrorCode result = ECFailedToRegisterModule;
    if (auto* registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(library, "DllRegisterServer"))) {
        if (static_cast<std::int32_t>(registerServer()) >= 0)
            result = ECSucceeded;
    }
    dlclose(library);
    return result;
}

}  // namespace renewick
