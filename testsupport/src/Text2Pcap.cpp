/*
 * Turns packets into a capture file by writing them as a hex dump next to the target, running
 * text2pcap on it and removing the dump whether or not that succeeded. The program is looked up on
 * PATH, and one that cannot be started counts as failed.
 */
#include "testsupport/Text2Pcap.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testsupport {

bool RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Text2Pcap(const std::vector<std::vector<std::uint8_t>>& packets, int linkType, const std::string& pcapFile)
{
    const std::string hexFile = pcapFile + ".txt";
    {
        // The inner scope closes the stream, so the whole dump is on disk before text2pcap reads
        // it.
        std::ofstream hex(hexFile);
        char cell[32];
        for (const auto& packet : packets) {
            for (std::size_t i = 0; i < packet.size(); ++i) {
                // Each row of 16 bytes starts with its offset in hex: a packet of 20 bytes gives
                // row 000000 with 16 bytes and row 000010 with 4. The next packet starts at 000000
                // again, which separates the two.
                if (i % 16 == 0) {
                    std::snprintf(cell, sizeof cell, "%s%06zx ", i ? "\n" : "", i);
                    hex << cell;
                }
                std::snprintf(cell, sizeof cell, " %02x", packet[i]);
                hex << cell;
            }
            if (!packet.empty())
                hex << "\n";
        }
    }
    const bool made =
        RunProgram({"text2pcap", "-q", "-l", std::to_string(linkType), hexFile, pcapFile}, "/dev/null");
    std::error_code ignored;
    std::filesystem::remove(hexFile, ignored);
    return made;
}

}  // namespace testsupport
