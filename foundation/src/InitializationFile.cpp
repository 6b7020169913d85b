/*
 * Reads and writes single values in a text file of "[section]" headers and "key=value" lines. Both
 * operations load the whole file, split it into lines and let Find locate the key; nothing is
 * cached between calls. A write builds the complete new text around the one changed line and
 * replaces the file with it, so other lines, comments included, keep their bytes. Lines and values
 * are views into the loaded text, which must therefore outlive them and stay unmodified.
 */
#include "ctl/InitializationFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/places/FileText.h"
#include "platform/places/Places.h"

namespace ctl {

namespace {

// Settings files are small; anything larger is not one.
constexpr std::uintmax_t kMaxFileSize = 4u << 20;

// Writes of one process do not interleave their read-change-write steps.
std::mutex& WriteLock()
{
    // Built on first use, which C++ makes safe when several threads arrive together.
    static std::mutex lock;
    return lock;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Ignores outer blanks and the case of ASCII letters, so " Path " equals "PATH"; other bytes must
// match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    a = TrimBlanks(a);
    b = TrimBlanks(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// One line of the file, without its line end.
struct Line {
    std::string_view text;
    // Counts the line end that text leaves out, so WriteString can cut the content here:
    // "a=1\r\nb=2" gives ends 5 and 8.
    std::size_t end;  // offset just past its line end
};

std::vector<Line> SplitLines(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        // A last line without a line end stops at the end of the content.
        std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
        std::string_view text = content.substr(pos, (nl == std::string_view::npos ? content.size() : nl) - pos);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        lines.push_back({text, next});
        pos = next;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // Text after the bracket is ignored, so "[a] note" names section a.
    return line.substr(1, close - 1);
}

// The key of a "key=value" line that is not a comment.
std::optional<std::string_view> KeyOf(std::string_view line)
{
    std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';')
        return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    // Blanks around the key are left in, since SameName trims them.
    return line.substr(0, eq);
}

// Expects a line that KeyOf accepted, so an equals sign is there. The first one splits the line:
// "a=b=c" gives "b=c". One pair of matching quotes is removed after trimming, which lets a quoted
// value keep its outer blanks.
std::string_view ValueOf(std::string_view line)
{
    std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Where a key is, or would go, in the file's lines.
struct Place {
    std::optional<std::size_t> section;  // the line of the section's header
    std::optional<std::size_t> key;      // the line of the key
    // Means something only when section is set; 0 is also a real line index.
    std::size_t lastOfSection = 0;       // the section's last line that is not empty
};

// Keys are searched in all sections of the given name, and the first match wins. Lines before the
// first header belong to no section.
Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool inSection = false;
    int sectionsSeen = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionOf(lines[i].text)) {
            inSection = SameName(*name, section);
            // The counter grows for matching headers only, so 1 means the first section of that
            // name, even after other sections have passed.
            if (inSection && ++sectionsSeen == 1)
                place.section = place.lastOfSection = i;
            continue;
        }
        if (!inSection)
            continue;
        // New keys go to the end of the first section of that name.
        if (sectionsSeen == 1 && !TrimBlanks(lines[i].text).empty())
            place.lastOfSection = i;
        if (auto name = KeyOf(lines[i].text); name && SameName(*name, key) && !place.key)
            place.key = i;
    }
    return place;
}

bool BreaksLines(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

InitializationFile::InitializationFile(const String& path) : path(path) {}

// A bare name such as "app.ini" lies in the Windows directory, while a path with a slash, such as
// "./app.ini", is used as given.
std::filesystem::path InitializationFile::Location() const
{
    if (path.find('/') == String::npos)
        return platform::places::WindowsDirectory() / path.c_str();
    return path.c_str();
}

// A missing file, section or key gives an empty string and still returns true, so the result does
// not tell whether the key exists. Longer values are cut to fit: "abcdef" with size 4 gives "abc"
// and the terminator.
bool InitializationFile::ReadString(const char* section, const char* key, char* output, std::uint32_t size)
{
    if (output == nullptr || size == 0)
        return true;
    // Declared outside the block below because value points into it until the copy is done.
    std::string content;
    std::string_view value;
    if (platform::places::ReadFileText(Location(), content, kMaxFileSize) == platform::places::ReadResult::Read) {
        auto lines = SplitLines(content);
        Place place = Find(lines, section ? section : "", key ? key : "");
        if (place.key)
            value = ValueOf(lines[*place.key].text);
    }
    std::size_t length = std::min<std::size_t>(value.size(), size - 1);
    // With no key found, value has a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (length > 0)
        std::memcpy(output, value.data(), length);
    output[length] = '\0';
    return true;
}

// Changes the first matching key, or adds the key, or adds both section and key at the end. A null
// text is written as an empty value; the key is not removed.
bool InitializationFile::WriteString(const char* section, const char* key, const char* text)
{
    std::string_view sectionName = TrimBlanks(section ? section : "");
    std::string_view keyName = TrimBlanks(key ? key : "");
    std::string_view value = text ? text : "";
    // Refuses what would read back differently: a line break would start another line, "]" would
    // end the section name early, "=" would split the key, and a leading "[" or ";" could turn the
    // key into a header or comment.
    if (sectionName.empty() || keyName.empty() || BreaksLines(sectionName) || BreaksLines(keyName) ||
        BreaksLines(value) || sectionName.find(']') != std::string_view::npos ||
        keyName.find('=') != std::string_view::npos || keyName.front() == '[' || keyName.front() == ';')
        return false;

    // Held from the read to the replacement; otherwise two threads could start from the same
    // content and the later one would drop the other's change.
    std::lock_guard lock(WriteLock());
    std::filesystem::path file = Location();
    std::string content;
    if (platform::places::ReadFileText(file, content, kMaxFileSize) == platform::places::ReadResult::Failed)
        return false;
    // New lines follow the file's own line ends.
    const char* eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string keyLine = std::string(keyName) + "=" + std::string(value) + eol;

    auto lines = SplitLines(content);
    Place place = Find(lines, sectionName, keyName);
    std::string updated;
    if (place.key) {
        // The end of the previous line is where this one starts: in "[a]\nk=1\n" the key line runs
        // from 4 to 8, and those bytes are replaced.
        std::size_t start = *place.key == 0 ? 0 : lines[*place.key - 1].end;
        updated = content.substr(0, start) + keyLine + content.substr(lines[*place.key].end);
    } else if (place.section) {
        // Inserting after the last line that is not empty keeps the blank lines before the next
        // section: adding y=2 to "[a]\nx=1\n\n[b]\n" puts it at offset 8, right after x=1.
        std::size_t at = lines[place.lastOfSection].end;
        std::string before = content.substr(0, at);
        // The file's last line may lack a line end, and the new key would then be glued to it.
        if (!before.empty() && before.back() != '\n')
            before += eol;
        updated = before + keyLine + content.substr(at);
    } else {
        updated = content;
        if (!updated.empty() && updated.back() != '\n')
            updated += eol;
        updated += "[" + std::string(sectionName) + "]" + eol + keyLine;
    }
    return platform::places::ReplaceFileText(file, updated);
}

}  // namespace ctl
