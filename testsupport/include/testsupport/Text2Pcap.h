#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Runs the program with its arguments, standard input empty, standard output
// into the file and standard error discarded; true when it exits with status 0.
bool RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile);

// Writes the packets as text2pcap reads them (one packet wherever the offset
// goes back to 0) and turns them into a capture file of that link type.
// Empty packets are left out. False when text2pcap failed.
bool Text2Pcap(const std::vector<std::vector<std::uint8_t>>& packets, int linkType, const std::string& pcapFile);

}  // namespace testsupport
