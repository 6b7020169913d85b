#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "ctl/Event.h"
#include "glimra/threads/ThreadCondition.h"
#include "glimra/threads/ThreadMutex.h"

namespace glimra {

// A thread of the library's own thread model: it knows its name and state and
// can be joined. Any thread, one the library did not create included, finds
// its object through Self, which every thread needs in order to wait on a
// ThreadCondition.
class NamedThread {
public:
    enum State : std::int32_t { Created = 0, Started = 1, Stopped = 2, Native = 3 };

    // GlimraException code of a Join on a thread that deletes itself.
    static constexpr int kJoinSelfDeleting = 97;

    explicit NamedThread(const char* name = nullptr);
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    // Joins first, unless the thread deletes itself.
    virtual ~NamedThread();

    // The body; empty in the base.
    virtual void Run() {}
    // Starts the thread once; later calls do nothing.
    virtual void Start();
    // Waits until the body has returned; throws GlimraException 36/97 for a
    // thread that deletes itself.
    virtual NamedThread* Join();

    static NamedThread* Self();

    std::uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }
    State GetState();

protected:
    // For subclasses whose objects free themselves when the body returns;
    // set in their constructor. Nobody may join such a thread or keep a
    // pointer to it once its body has returned.
    void SetDeleteAfterRun() { deleteAfterRun_ = true; }

private:
    friend class ThreadCondition;
    struct NativeTag {};

    NamedThread(NativeTag, const char* name);
    void Entry();

    std::thread thread_;
    std::uint32_t id_ = 0;
    std::string name_;
    State state_ = Created;
    ThreadMutex mutex_;
    ThreadCondition finished_;
    ctl::Event wake_;
    NamedThread* nextWaiter_ = nullptr;
    bool deleteAfterRun_ = false;
};

}  // namespace glimra
