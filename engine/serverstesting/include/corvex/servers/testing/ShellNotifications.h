#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/XMLDocument.h"
#include "corvex/shell/CorvexAPIAdapter.h"
#include "testbed/common/Patience.h"

namespace servertest {

// Keeps the notifications the shell forwards, in order; they arrive on the
// engine's worker threads.
class ShellNotifications : public corvex::CorvexAPIAdapter {
public:
    struct Entry {
        std::string name;
        std::unique_ptr<ctl::XMLDocument> document;
    };
    std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId&) override { return 0; }
#define SERVERTEST_RECORD(name, n, kind) \
    void Notify##name(ctl::XMLDocument* document) override { Add(#name, document); }
    CORVEX_NOTIFICATIONS(SERVERTEST_RECORD)
#undef SERVERTEST_RECORD

    // The next notification, waited for up to the limit (null when none came).
    std::unique_ptr<Entry> Next(std::chrono::milliseconds limit = testbed::Patience)
    {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, limit, [&] { return !entries_.empty(); }))
            return nullptr;
        auto entry = std::make_unique<Entry>(std::move(entries_.front()));
        entries_.erase(entries_.begin());
        return entry;
    }
    // The names of the notifications still waiting, in order.
    std::vector<std::string> Names()
    {
        std::lock_guard guard(lock_);
        std::vector<std::string> names;
        for (const Entry& entry : entries_)
            names.push_back(entry.name);
        return names;
    }

    void Add(const char* name, ctl::XMLDocument* document)
    {
        {
            std::lock_guard guard(lock_);
            entries_.push_back({name, std::unique_ptr<ctl::XMLDocument>(document)});
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

}  // namespace servertest
