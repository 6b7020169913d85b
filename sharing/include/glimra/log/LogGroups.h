#pragma once

#include <atomic>
#include <cstdint>

namespace glimra {

// The process's log groups: none until the log file is opened, then 32, all
// off. Threads ask for a group on every record of traffic without a lock, so
// the set lives in atomics.
class LogGroups {
public:
    static constexpr int kGroupCount = 32;

    static LogGroups& Instance();

    // Gives the set its 32 groups, all off; a set that has them keeps them.
    void Create();
    // Switches a group on when the low byte of `on` is 1 and off otherwise; a
    // group outside the set is ignored.
    void Activate(int group, int on);
    bool IsActive(int group) const;
    int Size() const { return size_.load(std::memory_order_acquire); }

private:
    std::atomic<int> size_{0};
    std::atomic<std::uint32_t> bits_{0};
};

// Whether a record of the code reaches the log file: the thread records always,
// the byte counts while the traffic group is on, nothing else.
bool IsLogCodeActive(int code);

// Posts a record to the report centre.
void PostLog(int code, const char* text = nullptr);
// Posts a byte-count record ("Bytes sent: %d" or "Bytes received: %d") when
// the traffic group is on; builds nothing otherwise.
void PostTrafficLog(int code, unsigned long bytes);

}  // namespace glimra
