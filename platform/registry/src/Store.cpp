/*
 * Keeps a tree of registry keys and values in one text file that several processes may share. An
 * operation takes the mutex and the lock file, then lets Refresh reread the file if its stamp
 * differs from the one last loaded, and works on the map of keys in memory. A change that alters
 * something ends in Commit, which writes the whole map back. Keys are found by their lower-cased
 * full path but are written in their first spelling. Parse and Serialise are counterparts, and
 * lines that Parse cannot read are carried along and written out again.
 */
#include "platform/registry/Store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/places/FileText.h"
#include "platform/places/Places.h"

namespace platform::registry {

namespace {

// Root's numeric value picks the entry, so the order here has to follow the enum. The names also
// begin the key paths in the file; a changed name would no longer match keys already stored.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                           "HKEY_USERS"};
constexpr std::string_view kHeader = "; Zarno registry store\n";

// Folds only A to Z, whatever the locale, so that the processes sharing a file arrive at the same
// ids. Other bytes pass unchanged: "É" and "é" stay different.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

// The full path of a key: the root's name and the subkey's parts, joined by single
// backslashes; empty parts (doubled, leading or trailing backslashes) are dropped.
// Nothing when a part holds a control character, which the file cannot carry.
std::optional<std::string> FullPath(Root root, std::string_view subkey) {
    std::string path(kRootNames[static_cast<int>(root)]);
    std::size_t start = 0;
    // The bound is inclusive because a backslash at the end leaves one more, empty, part.
    // "\SOFTWARE\\velmora\" splits into "", "SOFTWARE", "", "velmora" and "", which gives the same
    // path as "SOFTWARE\velmora".
    while (start <= subkey.size()) {
        std::size_t end = subkey.find('\\', start);
        if (end == std::string_view::npos) {
            end = subkey.size();
        }
        std::string_view part = subkey.substr(start, end - start);
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // would count as a control character.
        if (std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            return std::nullopt;
        }
        if (!part.empty()) {
            path += '\\';
            path += part;
        }
        start = end + 1;
    }
    return path;
}

// Holds the store's lock file for one operation: shared for reading, exclusive
// for changing.
class FileLock {
public:
    FileLock(const std::filesystem::path& file, bool exclusive) {
        // The lock belongs to the open file, so a copy of the descriptor inherited by a started
        // program would keep it held; O_CLOEXEC prevents that. The file is created when missing,
        // but its folder must exist.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // The wait for other holders has no time limit; a signal can interrupt it, and then it
            // starts again.
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the lock. The lock file itself stays for the next operation.
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time and end the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// With a file of its own, the lock stays valid even when a save puts a new file in the store's
// place.
std::filesystem::path LockPath(const std::filesystem::path& file) { return file.string() + ".lock"; }

// Quoted text: the characters that would end the quote or the line are escaped.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes from 0x80 up are copied as they are, so UTF-8 text stays readable in the file.
            // The buffer holds four characters, such as \x01, and the NUL.
            if (u < 0x20 || u == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at the front of the input and moves past it.
bool ReadQuoted(std::string_view& in, std::string& text) {
    // On failure the input stays where it was, but the text may hold a part of what was read, so
    // the caller must drop it.
    if (in.empty() || in.front() != '"') {
        return false;
    }
    text.clear();
    std::size_t i = 1;
    while (i < in.size() && in[i] != '"') {
        char c = in[i++];
        if (c != '\\') {
            text += c;
            continue;
        }
        if (i >= in.size()) {
            return false;
        }
        char e = in[i++];
        switch (e) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'x': {
            // Exactly two digits are taken: \x01a is the byte 1 followed by the letter a. The
            // length is tested first, so both digits exist before they are looked at.
            if (i + 2 > in.size() || HexDigit(in[i]) < 0 || HexDigit(in[i + 1]) < 0) {
                return false;
            }
            text += static_cast<char>(HexDigit(in[i]) * 16 + HexDigit(in[i + 1]));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    // The loop also stops when the input runs out, and a text without its closing quote is
    // refused.
    if (i >= in.size()) {
        return false;
    }
    in.remove_prefix(i + 1);
    return true;
}

// Takes pairs of hex digits parted by single commas: "00,FF,10" gives three bytes. Empty input
// succeeds as a value of no bytes; a lone digit or a comma at the end fails.
bool ReadHexBytes(std::string_view in, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    while (!in.empty()) {
        if (in.size() < 2 || HexDigit(in[0]) < 0 || HexDigit(in[1]) < 0) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(in[0]) * 16 + HexDigit(in[1])));
        in.remove_prefix(2);
        if (!in.empty()) {
            if (in.front() != ',' || in.size() == 1) {
                return false;
            }
            in.remove_prefix(1);
        }
    }
    return true;
}

// A text value that is one NUL-terminated text is written as quoted text.
bool IsPlainText(const Value& value) {
    // Emptiness is tested first because end() - 1 needs at least one byte. {0} is the empty text
    // and passes; {'a', 0, 'b', 0} does not, and the hex form then keeps its inner NUL.
    return !value.data.empty() && value.data.back() == 0 &&
           std::find(value.data.begin(), value.data.end() - 1, 0) == value.data.end() - 1;
}

// Chooses the form from which ParseValueLine gets the same type and bytes back. Data that does not
// fit its type's short form, such as a REG_DWORD of two bytes, is written as hex with the type's
// number.
void AppendValue(std::string& out, const std::string& name, const Value& value) {
    if (name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, name);
    }
    out += '=';
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && IsPlainText(value)) {
        out += value.type == REG_SZ ? "sz:" : "expand_sz:";
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // The first byte is the lowest, so 78 56 34 12 becomes dword:12345678. The last byte is
        // made unsigned before its shift, since 0x80 or more moved up by 24 bits does not fit a
        // signed int.
        std::uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                          static_cast<std::uint32_t>(value.data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08X", v);
        out += text;
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            out += "hex(" + std::to_string(value.type) + "):";
        }
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ",%02X", value.data[i]);
            out += hex;
        }
    }
    out += '\n';
}

bool ParseValueLine(std::string_view line, std::string& name, Value& value) {
    // The value with the empty name has '@' as its one spelling; a quoted empty name is refused.
    if (line.starts_with('@')) {
        name.clear();
        line.remove_prefix(1);
    } else if (!ReadQuoted(line, name) || name.empty()) {
        return false;
    }
    if (!line.starts_with('=')) {
        return false;
    }
    line.remove_prefix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view type = line.substr(0, colon);
    std::string_view payload = line.substr(colon + 1);
    value = Value{};
    if (type == "sz" || type == "expand_sz") {
        std::string text;
        // Anything after the closing quote makes the whole line unreadable, so Parse keeps it as
        // it stands instead of losing the rest.
        if (!ReadQuoted(payload, text) || !payload.empty()) {
            return false;
        }
        value.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        value.data.assign(text.begin(), text.end());
        // AppendValue left out the closing NUL; it is put back here.
        value.data.push_back(0);
        return true;
    }
    if (type == "dword") {
        if (payload.size() != 8) {
            return false;
        }
        std::uint32_t v = 0;
        for (char c : payload) {
            if (HexDigit(c) < 0) {
                return false;
            }
            // Eight digits fill the 32 bits exactly, so nothing is shifted out: 0000002A gives 42.
            v = v << 4 | static_cast<std::uint32_t>(HexDigit(c));
        }
        value.type = REG_DWORD;
        value.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        return true;
    }
    if (type == "hex") {
        value.type = REG_BINARY;
    } else if (type.starts_with("hex(") && type.ends_with(')') && type.size() > 5 && type.size() <= 15) {
        // The length check above leaves one to ten digits between the parentheses. Ten digits
        // cannot overflow 64 bits, so the 32-bit limit can be tested after the loop.
        std::uint64_t n = 0;
        for (char c : type.substr(4, type.size() - 5)) {
            if (c < '0' || c > '9') {
                return false;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (n > UINT32_MAX) {
            return false;
        }
        value.type = static_cast<std::uint32_t>(n);
    } else {
        return false;
    }
    return ReadHexBytes(payload, value.data);
}

}  // namespace

Store::Store(std::filesystem::path file) : file_(std::move(file)) {}

Store& Store::Default() {
    // Made on the first call and shared by the whole process, so its callers use one mutex and one
    // loaded copy.
    static Store store(platform::places::WindowsDirectory() / "registry");
    return store;
}

std::optional<Store::FileStamp> Store::Stamp() const {
    struct stat st{};
    if (::stat(file_.c_str(), &st) != 0) {
        // Only a missing file or folder counts as an empty store. Any other error makes Refresh
        // fail, so a change stops before it could overwrite a store it has not seen.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileStamp{};  // no store yet: an empty one
        }
        return std::nullopt;
    }
    // Device and inode tell a replaced file apart, time and size one written in place. The time is
    // in nanoseconds: 5 s and 7 ns give 5000000007.
    return FileStamp{st.st_dev, st.st_ino,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size)};
}

bool Store::Refresh() {
    auto stamp = Stamp();
    if (!stamp) {
        return false;
    }
    if (loaded_ && *loaded_ == *stamp) {
        return true;
    }
    std::string text;
    // The text and the new map are local until parsing is done, so a failed read leaves keys_ and
    // loaded_ as they were.
    if (platform::places::ReadFileText(file_, text, kMaxFileSize) == platform::places::ReadResult::Failed) {
        return false;
    }
    Keys keys;
    Parse(text, keys);
    keys_ = std::move(keys);
    // This stamp was taken before the reading. Had the file changed in between, the next stamp
    // would differ and the file would be read again.
    loaded_ = stamp;
    return true;
}

void Store::Parse(std::string_view text, Keys& keys) {
    // Lines before the first header gather under the empty id, which no lookup reaches because a
    // full path begins with a root's name. The pointer is kept while more keys are inserted, so
    // the container must not move its elements.
    Key* current = &keys[""];
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Blank lines and comments are not kept; Serialise writes its own header and spacing.
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (line.starts_with('[') && line.ends_with(']') && line.size() > 2) {
            std::string path(line.substr(1, line.size() - 2));
            // A header that appears twice, in whatever case, continues the same key under its
            // first spelling.
            current = &keys[Lower(path)];
            if (current->path.empty()) {
                current->path = path;
            }
            continue;
        }
        std::string name;
        Value value;
        // Before the first header a value has no key to belong to, so even a well-formed value
        // line is kept as unknown.
        if (current != &keys[""] && ParseValueLine(line, name, value)) {
            auto it = std::find_if(current->values.begin(), current->values.end(),
                                   [&](const auto& v) { return SameName(v.first, name); });
            // When a name is repeated, the last value wins but the first spelling and place stay.
            if (it != current->values.end()) {
                it->second = std::move(value);
            } else {
                current->values.emplace_back(std::move(name), std::move(value));
            }
        } else {
            current->unknownLines.emplace_back(line);
        }
    }
}

std::string Store::Serialise() const {
    std::string out(kHeader);
    for (const auto& [id, key] : keys_) {
        if (id.empty()) {
            // These lines have to come out ahead of the headers; after one, the next Parse would
            // give them to that key.
            for (const auto& line : key.unknownLines) {
                out += line + '\n';
            }
            continue;
        }
        out += '[' + key.path + "]\n";
        for (const auto& [name, value] : key.values) {
            AppendValue(out, name, value);
        }
        for (const auto& line : key.unknownLines) {
            out += line + '\n';
        }
        out += '\n';
    }
    return out;
}

bool Store::Save() {
    if (!platform::places::ReplaceFileText(file_, Serialise())) {
        return false;
    }
    // The stamp is renewed while the exclusive lock is still held, so the next Refresh does not
    // take this write for someone else's. If it cannot be had, loaded_ is empty and the file is
    // read again.
    loaded_ = Stamp();
    return true;
}

bool Store::Commit() {
    if (Save()) {
        return true;
    }
    // The change did not reach the file: the next operation reads the file again
    // instead of seeing it as made.
    loaded_.reset();
    return false;
}

Store::Key* Store::FindKey(Root root, std::string_view subkey) {
    auto path = FullPath(root, subkey);
    if (!path) {
        return nullptr;
    }
    // The result points into keys_ and is good only until the map is replaced or the key erased,
    // so callers use it under the mutex.
    auto it = keys_.find(Lower(*path));
    return it == keys_.end() ? nullptr : &it->second;
}

namespace {

// Runs a change under the store's exclusive lock, so that no other process
// writes between the change's reading and writing of the file.
template <typename Change>
bool Modify(std::mutex& mutex, const std::filesystem::path& file, Change change) {
    std::lock_guard lock(mutex);
    // The lock file lies in the store's folder, so the folder has to be made before the lock can
    // be taken.
    platform::places::MakePrivateFolders(file.parent_path());
    FileLock fileLock(LockPath(file), true);
    if (!fileLock.held()) {
        return false;
    }
    return change();
}

}  // namespace

bool Store::CreateKey(Root root, std::string_view subkey) {
    return Modify(mutex_, file_, [&] {
        auto path = FullPath(root, subkey);
        if (!path || !Refresh()) {
            return false;
        }
        bool changed = false;
        // The key and each key above it, down from the root.
        for (std::size_t pos = 0; pos != std::string::npos;) {
            // For HKEY_CURRENT_USER\K the first search finds 17 and the prefix is the root; the
            // second finds nothing, so the prefix is the whole path and the loop ends.
            pos = path->find('\\', pos + 1);
            std::string prefix = path->substr(0, pos);
            Key& key = keys_[Lower(prefix)];
            // An empty path marks an entry that the lookup above has just created.
            if (key.path.empty()) {
                key.path = prefix;
                changed = true;
            }
        }
        // When all the keys were there already, the call succeeds without writing the file.
        return !changed || Commit();
    });
}

bool Store::KeyExists(Root root, std::string_view subkey) {
    std::lock_guard lock(mutex_);
    FileLock fileLock(LockPath(file_), false);
    // A root is found only if it has an entry of its own, which CreateKey makes along with the
    // first key below it.
    return Refresh() && FindKey(root, subkey) != nullptr;
}

bool Store::SetValue(Root root, std::string_view subkey, std::string_view name, const Value& value) {
    return Modify(mutex_, file_, [&] {
        Key* key = Refresh() ? FindKey(root, subkey) : nullptr;
        if (key == nullptr) {
            return false;
        }
        auto it = std::find_if(key->values.begin(), key->values.end(),
                               [&](const auto& v) { return SameName(v.first, name); });
        if (it != key->values.end()) {
            it->second = value;
        } else {
            key->values.emplace_back(std::string(name), value);
        }
        return Commit();
    });
}

std::optional<Value> Store::GetValue(Root root, std::string_view subkey, std::string_view name) {
    std::lock_guard lock(mutex_);
    FileLock fileLock(LockPath(file_), false);
    Key* key = Refresh() ? FindKey(root, subkey) : nullptr;
    if (key == nullptr) {
        return std::nullopt;
    }
    for (const auto& [valueName, value] : key->values) {
        if (SameName(valueName, name)) {
            // The caller gets a copy, which stays valid after the locks are released.
            return value;
        }
    }
    return std::nullopt;
}

bool Store::DeleteValue(Root root, std::string_view subkey, std::string_view name) {
    return Modify(mutex_, file_, [&] {
        Key* key = Refresh() ? FindKey(root, subkey) : nullptr;
        if (key == nullptr ||
            std::erase_if(key->values, [&](const auto& v) { return SameName(v.first, name); }) == 0) {
            return false;
        }
        return Commit();
    });
}

bool Store::DeleteKey(Root root, std::string_view subkey) {
    return Modify(mutex_, file_, [&] {
        auto path = FullPath(root, subkey);
        if (!path || !Refresh() || path->find('\\') == std::string::npos) {
            return false;  // a root itself cannot be deleted
        }
        std::string id = Lower(*path);
        // The backslash confines the match to real subkeys: deleting "a\b" takes "a\b\c" but
        // leaves "a\bc".
        std::string below = id + '\\';
        auto removed = std::erase_if(keys_, [&](const auto& entry) {
            return entry.first == id || entry.first.starts_with(below);
        });
        if (removed == 0) {
            return false;
        }
        return Commit();
    });
}

}  // namespace platform::registry
