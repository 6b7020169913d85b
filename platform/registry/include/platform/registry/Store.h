#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registry of the suite: keys under a few roots, each with named, typed
// values, kept in one text file. Key paths use backslashes as separators and,
// like value names, are matched without regard to ASCII case and stored as first
// written.
//
// Every operation works on the file as it is on disk: it is re-read when another
// process has replaced it, and every change is written to a temporary file that
// then replaces the store, under a lock file, so that readers never see half a
// store and two processes never lose each other's changes.
namespace platform::registry {

enum class Root : std::uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users };

// Value types, with the numbers the stored values carry.
enum ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

struct Value {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;

    bool operator==(const Value&) const = default;
};

class Store {
public:
    explicit Store(std::filesystem::path file);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The store of the user: "registry" in the Windows directory.
    static Store& Default();

    const std::filesystem::path& path() const { return file_; }

    // Creates the key and every missing key above it; true when it exists after.
    bool CreateKey(Root root, std::string_view subkey);
    bool KeyExists(Root root, std::string_view subkey);
    // Sets a value of an existing key (an empty name is the key's default value).
    bool SetValue(Root root, std::string_view subkey, std::string_view name, const Value& value);
    std::optional<Value> GetValue(Root root, std::string_view subkey, std::string_view name);
    bool DeleteValue(Root root, std::string_view subkey, std::string_view name);
    // Deletes the key with every key and value below it.
    bool DeleteKey(Root root, std::string_view subkey);

    // Larger store files are refused rather than read into memory.
    static constexpr std::uintmax_t kMaxFileSize = 16u << 20;

private:
    struct Key {
        std::string path;  // as first written, root name included
        std::vector<std::pair<std::string, Value>> values;
        // Lines this version could not read; kept and written back unchanged.
        std::vector<std::string> unknownLines;
    };
    using Keys = std::map<std::string, Key>;  // by lower-cased path

    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t size = -1;
        bool operator==(const FileStamp&) const = default;
    };

    // Brings the keys up to date with the file; false when it cannot be read.
    bool Refresh();
    bool Save();
    // Save, or forget the unsaved change.
    bool Commit();
    static void Parse(std::string_view text, Keys& keys);
    std::string Serialise() const;
    std::optional<FileStamp> Stamp() const;

    Key* FindKey(Root root, std::string_view subkey);

    std::filesystem::path file_;
    std::mutex mutex_;
    Keys keys_;
    std::optional<FileStamp> loaded_;  // the file as last read or written
};

}  // namespace platform::registry
