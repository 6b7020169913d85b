// A private folder for a fuzzer's files, made once per process and removed when
// the process ends, so that no run leaves anything behind in the temporary
// folders. It lies under $TMPDIR when that is set; otherwise on tmpfs when
// there is one, since the code under test flushes its files to disk.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzing {

inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::temp_directory_path();
        if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm"))
            base = "/dev/shm";
        std::string pattern = (base / "zarno-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return fs::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

}  // namespace fuzzing
