#pragma once

// What the soak reads of every process of the world it runs: resident memory,
// threads and open descriptors, from /proc, once per cycle.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace soak {

struct Sample {
    std::size_t rssKb = 0;
    std::size_t threads = 0;
    std::size_t descriptors = 0;
};

// The figures of one process now; false when it is gone.
bool Read(pid_t pid, Sample& sample);
// The process's command name ("queue-double").
std::string CommandName(pid_t pid);
// The process and every process below it, in the order of their ids.
std::vector<pid_t> Tree(pid_t root);

// The samples of each process taken so far, one a cycle.
class Series {
public:
    // How much a figure may grow over its warm-up peak: resident kilobytes,
    // threads and descriptors.
    struct Bounds {
        std::size_t rssKb = 16 * 1024;
        std::size_t threads = 4;
        std::size_t descriptors = 8;
    };

    // Follows the process under the name from the next sample on.
    void Follow(pid_t pid, const std::string& name);
    // Samples every process followed after the cycle; the names of those
    // that are gone.
    std::vector<std::string> Take(int cycle);
    // Prints each process's start, peak over the warm-up (the first `warmUp`
    // cycles), middle, end and the floor of its last samples; the names of
    // those whose floor passed their warm-up peak by more than the bounds,
    // with the growth.
    std::vector<std::string> Report(int warmUp, const Bounds& bounds) const;
    // Writes every sample as tab-separated lines (cycle, name, pid, rss_kb,
    // threads, descriptors).
    void Write(const std::string& file) const;

private:
    struct Process {
        std::string name;
        std::vector<std::pair<int, Sample>> samples;
    };
    std::map<pid_t, Process> processes_;
};

}  // namespace soak
