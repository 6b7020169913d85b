/*
 * Runs tshark over packet captures and turns its PDML output into results that a test can query by
 * field name. DecodeAll starts from raw PDUs: it has a capture built in a temporary folder, tells
 * tshark which dissector handles that capture's link type, and puts each decoded packet back at
 * the position of its PDU. DecodeCapture does the same for a capture that already exists, with the
 * caller's decode rules and preferences. Both build their command line with TsharkCommand and read
 * the answer with ReadPdml, which works line by line and not with an XML parser.
 */
#include "x691/testing/TsharkOracle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/Text2Pcap.h"

namespace x691::testing {

namespace {

// Empty PATH entries are skipped, so the current folder is not searched through them.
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

std::string Unescape(std::string text)
{
    // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and decoding "&amp;" first
    // would turn it into "<".
    static const std::pair<const char*, char> kEntities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    // The search goes on after the character just put in, so a new "&" is not read again:
    // "&amp;amp;" gives "&amp;".
    for (const auto& [entity, character] : kEntities)
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::char_traits<char>::length(entity), 1, character);
    return text;
}

// The value of attribute `name` in one PDML element line.
bool Attribute(const std::string& line, const std::string& name, std::string* value)
{
    // The leading blank keeps a search for "name" from stopping inside "showname", and the closing
    // =" keeps "show" from matching "showname".
    const std::string key = " " + name + "=\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos)
        return false;
    // A quote inside a value is written as an entity, so the next bare quote ends the value.
    const std::size_t end = line.find('"', start + key.size());
    if (end == std::string::npos)
        return false;
    *value = Unescape(line.substr(start + key.size(), end - start - key.size()));
    return true;
}

std::vector<std::string> TsharkCommand(const std::string& pcapFile, const std::vector<std::string>& options,
                                       const std::vector<std::string>& opaque)
{
    std::vector<std::string> command{"tshark", "-n", "-r", pcapFile, "-T", "pdml"};
    // The caller's options are inserted as they are, so each switch and its argument must already
    // be separate elements.
    command.insert(command.end(), options.begin(), options.end());
    for (const auto& protocol : opaque) {
        command.push_back("--disable-protocol");
        command.push_back(protocol);
    }
    return command;
}

// One result per packet of tshark's PDML output, in order.
std::vector<TsharkResult> ReadPdml(const std::string& pdmlFile)
{
    std::vector<TsharkResult> results;
    std::ifstream pdml(pdmlFile);
    std::string line;
    std::string pendingExpert;
    // Points at the newest element of results. Growing the vector can move the elements, so the
    // pointer is only ever set from the emplace_back that may have moved them.
    TsharkResult* result = nullptr;
    while (std::getline(pdml, line)) {
        if (line.find("<packet>") != std::string::npos) {
            result = &results.emplace_back();
            // An expert message whose severity never came must not be charged to the next packet.
            pendingExpert.clear();
            continue;
        }
        std::string name;
        std::string show;
        // Lines ahead of the first packet belong to no result.
        if (result == nullptr)
            continue;
        // Tested before the field filter below, because the malformed mark is a proto element and
        // would be skipped there.
        if (line.find("<proto name=\"_ws.malformed\"") != std::string::npos)
            result->problems.push_back("malformed packet");
        if (line.find("<field ") == std::string::npos || !Attribute(line, "name", &name))
            continue;
        // A packet counts as decoded only once a named field was seen in it.
        result->ran = true;
        // A field without a show attribute is kept with an empty text.
        Attribute(line, "show", &show);
        result->fields.push_back({name, show});
        // The message is held until its severity follows, since only the severity decides whether
        // it is a problem. Severities are decimal texts: "6291456" is 0x00600000 and is reported,
        // "4194304" is 0x00400000 and is dropped.
        if (name == "_ws.expert.message") {
            pendingExpert = show;
        } else if (name == "_ws.expert.severity" && !pendingExpert.empty()) {
            // Warning (0x00600000) and error (0x00800000) levels.
            if (std::strtoul(show.c_str(), nullptr, 10) >= 0x00600000)
                result->problems.push_back(pendingExpert);
            pendingExpert.clear();
        }
    }
    return results;
}

}  // namespace

// Gives the first field of that name; the marker text tells a missing field from one whose value
// is empty.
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
    // DecodeAll returns one result per PDU even when it fails, so front() has an element.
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
    // mkdtemp replaces the six X in place, so the folder's name can be read from pattern only
    // after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "tshark-oracle-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return results;
    const std::filesystem::path folder(pattern);
    const std::string pcapFile = (folder / "pdu.pcap").string();
    const std::string pdmlFile = (folder / "pdu.pdml").string();
    // With PDUs A, empty, B this holds 0 and 2, so the second packet of the capture lands in
    // results[2].
    for (std::size_t p = 0; p < pdus.size(); ++p)
        if (!pdus[p].empty())
            written.push_back(p);
    // Link type 147 must match the number given to Text2Pcap below. The dissector's name goes
    // between the quotes unchanged.
    const std::string userLink = "uat:user_dlts:\"User 0 (DLT=147)\",\"" + dissector + "\",\"0\",\"\",\"0\",\"\"";
    if (!written.empty() && testsupport::Text2Pcap(pdus, 147, pcapFile) &&
        testsupport::RunProgram(TsharkCommand(pcapFile, {"-o", userLink}, opaque), pdmlFile)) {
        const std::vector<TsharkResult> frames = ReadPdml(pdmlFile);
        // Bounded by both lists: when tshark yields fewer packets, the remaining PDUs keep their
        // initial result.
        for (std::size_t packet = 0; packet < frames.size() && packet < written.size(); ++packet)
            results[written[packet]] = frames[packet];
    }
    // With an error code the removal does not throw, so a failed clean-up cannot cost the caller
    // the results.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return results;
}

std::vector<TsharkResult> TsharkOracle::DecodeCapture(const std::string& pcapFile,
                                                      const std::vector<std::string>& decodeAs,
                                                      const std::vector<std::string>& opaque,
                                                      const std::vector<std::string>& preferences)
{
    std::vector<std::string> options;
    for (const auto& rule : decodeAs) {
        options.push_back("-d");
        options.push_back(rule);
    }
    for (const auto& preference : preferences) {
        options.push_back("-o");
        options.push_back(preference);
    }
    // The output lies beside the capture, and a file already there under this name is lost. Two
    // decodes of one capture must not overlap, as they would share it.
    const std::string pdmlFile = pcapFile + ".pdml";
    std::vector<TsharkResult> results;
    // A failed run gives an empty list here, where DecodeAll would still give one result per PDU.
    if (testsupport::RunProgram(TsharkCommand(pcapFile, options, opaque), pdmlFile))
        results = ReadPdml(pdmlFile);
    std::error_code ignored;
    std::filesystem::remove(pdmlFile, ignored);
    return results;
}

}  // namespace x691::testing
