#include "orvane/testengine/FakeState.h"

namespace testengine {

void FakeState::SetValue(const QString& member, const QVariant& value)
{
    {
        std::lock_guard lock(mutex_);
        values_.insert(member, value);
    }
    Changed();
}

QVariant FakeState::Value(const QString& member, const QVariant& fallback) const
{
    std::lock_guard lock(mutex_);
    return values_.value(member, fallback);
}

void FakeState::SetFailure(const QString& member, Failure failure)
{
    std::lock_guard lock(mutex_);
    failures_.insert(member, failure);
}

FakeState::Failure FakeState::FailureOf(const QString& member) const
{
    std::lock_guard lock(mutex_);
    return failures_.value(member);
}

void FakeState::OnNextCall(const QString& member, std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    hooks_.insert(member, std::move(hook));
}

void FakeState::Record(FakeCall call)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hooks_.take(call.member);
        calls_.push_back(std::move(call));
    }
    if (hook) {
        hook();
    }
    Changed();
}

std::vector<FakeCall> FakeState::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeState::AddReference(const QString& path, const QString& caller)
{
    {
        std::lock_guard lock(mutex_);
        ++references_[path][caller];
    }
    Changed();
}

bool FakeState::DropReference(const QString& path, const QString& caller)
{
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        auto& count = references_[path][caller];
        if (count == 0) {
            ++overReleases_;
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
        std::lock_guard lock(mutex_);
        references_.clear();
    }
    Changed();
}

int FakeState::References() const
{
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, callers] : references_) {
        for (const auto& [caller, count] : callers) {
            total += count;
        }
    }
    return total;
}

int FakeState::References(const QString& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = references_.find(path);
    if (found == references_.end()) {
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
    std::lock_guard lock(mutex_);
    return overReleases_;
}

}  // namespace testengine
