/*
 * Keeps what a test sets up and what the fakes report: values, planned failures, hooks, calls and
 * reference counts, all guarded by one mutex. Methods that end in Changed() release the mutex
 * first, so code run from there can use the state again without blocking on itself.
 */
#include "orvane/testengine/FakeState.h"

namespace testengine {

void FakeState::SetValue(const QString& member, const QVariant& value)
{
    {
        std::lock_guard lock(m_Mutex);
        m_Values.insert(member, value);
    }
    Changed();
}

QVariant FakeState::Value(const QString& member, const QVariant& fallback) const
{
    std::lock_guard lock(m_Mutex);
    return m_Values.value(member, fallback);
}

void FakeState::SetFailure(const QString& member, Failure failure)
{
    std::lock_guard lock(m_Mutex);
    m_Failures.insert(member, failure);
}

// Uses up one planned failure. With times 2, two calls return it and the third returns a default
// Failure; with times 0 or less it stays until replaced.
FakeState::Failure FakeState::TakeFailure(const QString& member)
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Failures.find(member);
    if (found == m_Failures.end()) {
        return {};
    }
    // Copied before the count drops, because erase would leave nothing to return.
    const Failure failure = *found;
    if (found->times > 0 && --found->times == 0) {
        m_Failures.erase(found);
    }
    return failure;
}

void FakeState::OnNextCall(const QString& member, std::function<void()> hook)
{
    std::lock_guard lock(m_Mutex);
    m_Hooks.insert(member, std::move(hook));
}

void FakeState::Record(FakeCall call)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_Mutex);
        // Taken out before the move below empties call.member, and removed so that it runs once.
        hook = m_Hooks.take(call.member);
        m_Calls.push_back(std::move(call));
    }
    // Runs unlocked and after the call is stored, so the hook can find it in Calls() or set the
    // next hook.
    if (hook) {
        hook();
    }
    Changed();
}

std::vector<FakeCall> FakeState::Calls() const
{
    std::lock_guard lock(m_Mutex);
    return m_Calls;
}

void FakeState::AddReference(const QString& path, const QString& caller)
{
    {
        std::lock_guard lock(m_Mutex);
        ++m_References[path][caller];
    }
    Changed();
}

bool FakeState::DropReference(const QString& path, const QString& caller)
{
    bool held = false;
    {
        std::lock_guard lock(m_Mutex);
        auto& count = m_References[path][caller];
        // Counts are kept by caller, so nobody can drop another's reference. One add and two drops
        // return true, then false with one over-release.
        if (count == 0) {
            ++m_OverReleases;
        } else {
            --count;
            held = true;
        }
    }
    Changed();
    return held;
}

void FakeState::ClearReferences()
{
    {
        std::lock_guard lock(m_Mutex);
        // Leaves m_OverReleases as it is; dropping a cleared reference later adds to it.
        m_References.clear();
    }
    Changed();
}

int FakeState::References() const
{
    std::lock_guard lock(m_Mutex);
    int total = 0;
    for (const auto& [path, callers] : m_References) {
        for (const auto& [caller, count] : callers) {
            total += count;
        }
    }
    return total;
}

int FakeState::References(const QString& path) const
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_References.find(path);
    if (found == m_References.end()) {
        return 0;
    }
    int total = 0;
    for (const auto& [caller, count] : found->second) {
        total += count;
    }
    return total;
}

int FakeState::OverReleases() const
{
    std::lock_guard lock(m_Mutex);
    return m_OverReleases;
}

}  // namespace testengine
