/*
 * Decodes PDUs with the installed tshark and returns, for each one, the fields and problems it
 * reported. DecodeAll writes the PDUs as a hex dump into a temporary folder, has text2pcap turn
 * that into a capture, and has tshark print the capture as PDML, which it then scans line by line.
 * Each step reads the file the previous one left, so their order is fixed. If a step fails, the
 * results keep their place but hold no fields, and callers learn this from the ran flag. Decode is
 * the same path for a single PDU.
 */
#include "TsharkOracle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable. It is passed on so that the children
// inherit the environment, PATH included.
extern char** environ;

namespace x691::testing {

namespace {

// Looks for an executable entry in each folder of PATH without starting anything. An unset PATH
// falls back to /usr/bin:/bin, and empty entries are skipped.
bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs the program with its arguments, standard output into a file and
// standard error discarded; true when it exits with status 0.
bool Run(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    // The pointers borrow the strings in arguments, which stay alive until the child has been
    // started. The list must hold at least the program name, since argv[0] is what gets spawned.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as input the child cannot wait for, or consume, the test runner's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number directly instead of setting errno, so
    // 0 is the only success.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal can interrupt waitpid, which then returns -1. Repeating the call keeps status from
    // being read before the child has ended.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal has no exit status and counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Unescape(std::string text)
{
    // The ampersand entity must come last. The text "&amp;lt;" stands for the literal "&lt;", and
    // decoding the ampersand first would turn it into "<".
    static const std::pair<const char*, char> kEntities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    for (const auto& [entity, character] : kEntities)
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::char_traits<char>::length(entity), 1, character);
    return text;
}

// The value of attribute `name` in one PDML element line.
bool Attribute(const std::string& line, const std::string& name, std::string* value)
{
    // The leading space and the closing =" make the match exact, so looking for show does not stop
    // at showname.
    const std::string key = " " + name + "=\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos)
        return false;
    // Quotes inside a value are escaped in PDML, so the first plain quote ends it. Unescaping has
    // to wait until the value has been cut out.
    const std::size_t end = line.find('"', start + key.size());
    if (end == std::string::npos)
        return false;
    *value = Unescape(line.substr(start + key.size(), end - start - key.size()));
    return true;
}

// Each protocol in opaque is switched off for this run, so tshark does not dissect it. The -n
// option turns off name resolution.
std::vector<std::string> TsharkCommand(const std::string& pcapFile, const std::string& userLink,
                                       const std::vector<std::string>& opaque)
{
    std::vector<std::string> command{"tshark", "-n", "-r", pcapFile, "-o", userLink, "-T", "pdml"};
    for (const auto& protocol : opaque) {
        command.push_back("--disable-protocol");
        command.push_back(protocol);
    }
    return command;
}

}  // namespace

// Returns the first match in document order, so a name that occurs repeatedly needs ShowAll. The
// marker "<absent>" tells a missing field from one whose text is empty.
std::string TsharkResult::Show(const std::string& name) const
{
    for (const auto& field : fields)
        if (field.name == name)
            return field.show;
    return "<absent>";
}

std::vector<std::string> TsharkResult::ShowAll(const std::string& name) const
{
    std::vector<std::string> shown;
    for (const auto& field : fields)
        if (field.name == name)
            shown.push_back(field.show);
    return shown;
}

bool TsharkOracle::Available()
{
    return OnPath("tshark") && OnPath("text2pcap");
}

TsharkResult TsharkOracle::Decode(const std::string& dissector, const std::vector<std::uint8_t>& octets,
                                  const std::vector<std::string>& opaque)
{
    // front() is valid even after a failure, because DecodeAll returns one result for each PDU
    // given.
    return DecodeAll(dissector, {octets}, opaque).front();
}

std::vector<TsharkResult> TsharkOracle::DecodeAll(const std::string& dissector,
                                                  const std::vector<std::vector<std::uint8_t>>& pdus,
                                                  const std::vector<std::string>& opaque)
{
    std::vector<TsharkResult> results(pdus.size());
    // The packets written, by their position in the capture (an empty PDU
    // makes no packet and stays not run).
    std::vector<std::size_t> written;
    std::string pattern = (std::filesystem::temp_directory_path() / "tshark-oracle-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern must be writable, and the
    // folder name is valid only after this call.
    if (!::mkdtemp(pattern.data()))
        return results;
    const std::filesystem::path folder(pattern);
    const std::string hexFile = (folder / "pdu.txt").string();
    const std::string pcapFile = (folder / "pdu.pcap").string();
    const std::string pdmlFile = (folder / "pdu.pdml").string();
    {
        // text2pcap starts a packet wherever the offset goes back to 0.
        std::ofstream hex(hexFile);
        char cell[32];
        for (std::size_t p = 0; p < pdus.size(); ++p) {
            const auto& octets = pdus[p];
            if (octets.empty())
                continue;
            // Maps capture positions back to the caller's indexes. For PDUs A, empty, B it holds 0
            // and 2, so the second packet fills results[2].
            written.push_back(p);
            for (std::size_t i = 0; i < octets.size(); ++i) {
                // Every 16 octets a new line starts with the offset in hex. Octet 16 begins the
                // line "000010 ", while octet 0 gets no line break before it.
                if (i % 16 == 0) {
                    std::snprintf(cell, sizeof cell, "%s%06zx ", i ? "\n" : "", i);
                    hex << cell;
                }
                std::snprintf(cell, sizeof cell, " %02x", octets[i]);
                hex << cell;
            }
            hex << "\n";
        }
    }
    // The link type 147 given to text2pcap must be the one named here, because this table entry is
    // what hands packets of that type to the chosen dissector.
    const std::string userLink = "uat:user_dlts:\"User 0 (DLT=147)\",\"" + dissector + "\",\"0\",\"\",\"0\",\"\"";
    // The hex stream went out of scope above, so its contents are flushed before text2pcap opens
    // the file. The short-circuit order keeps tshark from running without a capture.
    if (!written.empty() && Run({"text2pcap", "-q", "-l", "147", hexFile, pcapFile}, "/dev/null") &&
        Run(TsharkCommand(pcapFile, userLink, opaque), pdmlFile)) {
        std::ifstream pdml(pdmlFile);
        std::string line;
        std::string pendingExpert;
        std::size_t packet = 0;
        TsharkResult* result = nullptr;
        while (std::getline(pdml, line)) {
            if (line.find("<packet>") != std::string::npos) {
                // A packet beyond those written gets no result, and its lines are skipped, as are
                // the lines before the first packet.
                result = packet < written.size() ? &results[written[packet]] : nullptr;
                ++packet;
                pendingExpert.clear();
                continue;
            }
            std::string name;
            std::string show;
            if (result == nullptr)
                continue;
            if (line.find("<proto name=\"_ws.malformed\"") != std::string::npos)
                result->problems.push_back("malformed packet");
            if (line.find("<field ") == std::string::npos || !Attribute(line, "name", &name))
                continue;
            // Set only once a named field is seen, so a successful exit without any field does not
            // count as a decoding.
            result->ran = true;
            Attribute(line, "show", &show);
            result->fields.push_back({name, show});
            // The message is held until the severity that follows it decides whether it is a
            // problem. Severity is parsed as decimal: "6291456" equals 0x00600000 and is reported,
            // "4194304" is below it and is dropped.
            if (name == "_ws.expert.message") {
                pendingExpert = show;
            } else if (name == "_ws.expert.severity" && !pendingExpert.empty()) {
                // Warning (0x00600000) and error (0x00800000) levels.
                if (std::strtoul(show.c_str(), nullptr, 10) >= 0x00600000)
                    result->problems.push_back(pendingExpert);
                pendingExpert.clear();
            }
        }
    }
    // The error_code overload reports a failed removal without throwing, so leftover files do not
    // cost the caller the results.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return results;
}

}  // namespace x691::testing
