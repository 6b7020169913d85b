/*
 * Reads process figures from /proc and keeps them per process id over a run, so that lasting
 * growth can be told from passing peaks. Tree lists the ids below a root, Follow registers an id
 * under a name, and Take adds a sample to each registered process it can still read. Report and
 * Write turn the stored samples into a printed table and a tab-separated file. The samples stand
 * in the order of the Take calls, and Report picks its start, middle and end columns by that
 * order.
 */
#include "Processes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace soak {

namespace {

std::string ProcFile(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The parent's id from /proc/PID/stat, 0 when unreadable. The command name
// (in parentheses) may hold spaces and parentheses itself: the fields
// after the last ')' are read.
pid_t ParentOf(pid_t pid)
{
    std::ifstream stat(ProcFile(pid, "stat"));
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // For "42 (a b) c) S 7 ..." the rest is " S 7 ...": the state letter is read first, to get it
    // out of the way, then 7 as the parent.
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

std::string Megabytes(std::size_t kb)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kb) / 1024.0);
    return text;
}

std::string Figures(const Sample& sample)
{
    return Megabytes(sample.rssKb) + " MB/" + std::to_string(sample.threads) + "t/" +
           std::to_string(sample.descriptors) + "fd";
}

}  // namespace

bool Read(pid_t pid, Sample& sample)
{
    std::ifstream status(ProcFile(pid, "status"));
    if (!status)
        return false;
    std::string line;
    bool found = false;
    while (std::getline(status, line)) {
        // rfind with position 0 matches at the line's start alone. strtoul then skips the blanks
        // after the label and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            sample.rssKb = std::strtoul(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("Threads:", 0) == 0) {
            sample.threads = std::strtoul(line.c_str() + 8, nullptr, 10);
            // The Threads line alone decides that the process was read: a zombie has no VmRSS
            // line, and its rssKb stays as the caller passed it.
            found = true;
        }
    }
    std::error_code error;
    sample.descriptors = 0;
    // The error code takes the place of an exception when the process ends during the count; Read
    // then returns false. Reading the calling process also counts the status stream and this
    // directory's own handle, the same two in each sample.
    for (std::filesystem::directory_iterator it(ProcFile(pid, "fd"), error), end; !error && it != end;
         it.increment(error))
        ++sample.descriptors;
    return found && !error;
}

std::string CommandName(pid_t pid)
{
    std::ifstream comm(ProcFile(pid, "comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

// Collects the parent links in one pass over /proc, then walks them breadth first from the root.
// The root is in the result even when it has ended.
std::vector<pid_t> Tree(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process that ended since the listing has parent 0 here, so it hangs below no real
        // process.
        children[ParentOf(pid)].push_back(pid);
    }
    std::vector<pid_t> tree{root};
    // The vector grows while it is walked, hence the index: push_back may invalidate iterators.
    // With 10 the parent of 12 and 15, and 12 of 20, it grows from 10 to 10 12 15 and then 10 12
    // 15 20.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (pid_t child : children[tree[i]])
            tree.push_back(child);
    std::sort(tree.begin(), tree.end());
    return tree;
}

void Series::Follow(pid_t pid, const std::string& name)
{
    // Following an id again replaces its name and keeps its samples.
    processes_[pid].name = name;
}

std::vector<std::string> Series::Take(int cycle)
{
    std::vector<std::string> gone;
    for (auto& [pid, process] : processes_) {
        Sample sample;
        if (Read(pid, sample))
            process.samples.emplace_back(cycle, sample);
        else
            gone.push_back(process.name);
    }
    return gone;
}

std::vector<std::string> Series::Report(int warmUp, const Bounds& bounds) const
{
    std::vector<std::string> grown;
    std::printf("soak: %-34s %-21s %-21s %-21s %-21s %s\n", "process (MB/threads/descriptors)", "start",
                "warm-up peak", "middle", "end", "last floor");
    for (const auto& [pid, process] : processes_) {
        const auto& samples = process.samples;
        if (samples.empty())
            continue;
        Sample peak;
        std::vector<Sample> after;
        for (const auto& [cycle, sample] : samples) {
            // A sample taken as cycle 0, before the first cycle, counts towards the warm-up. Each
            // figure has its own peak, so the three may come from different cycles.
            if (cycle > warmUp) {
                after.push_back(sample);
                continue;
            }
            peak.rssKb = std::max(peak.rssKb, sample.rssKb);
            peak.threads = std::max(peak.threads, sample.threads);
            peak.descriptors = std::max(peak.descriptors, sample.descriptors);
        }
        // A process still ending the threads and connections of the cycle
        // just played counts them in its sample: what it keeps is the floor
        // of its last samples, the least of each figure over the last tenth
        // (at least three).
        Sample floor;
        if (!after.empty()) {
            // 50 samples give a window of 5, 12 give 3, and 2 give 2: the outer min keeps the
            // start of the loop within the vector.
            const std::size_t window = std::min(after.size(), std::max<std::size_t>(3, after.size() / 10));
            // Starts from a real sample, as the zeros of a fresh one would win every min.
            floor = after.back();
            for (auto it = after.end() - static_cast<std::ptrdiff_t>(window); it != after.end(); ++it) {
                floor.rssKb = std::min(floor.rssKb, it->rssKb);
                floor.threads = std::min(floor.threads, it->threads);
                floor.descriptors = std::min(floor.descriptors, it->descriptors);
            }
        }
        std::printf("soak: %-34s %-21s %-21s %-21s %-21s %s\n", process.name.c_str(),
                    Figures(samples.front().second).c_str(), Figures(peak).c_str(),
                    Figures(samples[samples.size() / 2].second).c_str(), Figures(samples.back().second).c_str(),
                    after.empty() ? "-" : Figures(floor).c_str());
        // Without a sample after the warm-up there is no floor to judge, so the process is printed
        // but cannot count as grown.
        if (after.empty())
            continue;
        std::string over;
        // The bound is added to the peak because the unsigned difference would wrap when the floor
        // lies below it. With a peak of 100000 kB and a bound of 16384, a floor of 116384 still
        // passes and 116385 is reported.
        if (floor.rssKb > peak.rssKb + bounds.rssKb)
            over += " memory +" + Megabytes(floor.rssKb - peak.rssKb) + " MB";
        if (floor.threads > peak.threads + bounds.threads)
            over += " threads +" + std::to_string(floor.threads - peak.threads);
        if (floor.descriptors > peak.descriptors + bounds.descriptors)
            over += " descriptors +" + std::to_string(floor.descriptors - peak.descriptors);
        if (!over.empty())
            grown.push_back(process.name + ":" + over);
    }
    return grown;
}

void Series::Write(const std::string& file) const
{
    std::ofstream out(file);
    out << "cycle\tprocess\tpid\trss_kb\tthreads\tdescriptors\n";
    // Lines are grouped by process in id order, and within a process they follow the order of
    // sampling.
    for (const auto& [pid, process] : processes_)
        for (const auto& [cycle, sample] : process.samples)
            out << cycle << '\t' << process.name << '\t' << pid << '\t' << sample.rssKb << '\t' << sample.threads
                << '\t' << sample.descriptors << '\n';
}

}  // namespace soak
