#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace testengine {

// What a test can make a member of the fake engine do instead of answering.
enum class FakeFailure {
    None,
    NamedError,  // an error reply with the given name
    NoObject,    // an object getter answers "no object"
    Stall,       // no answer at all
};

// One call that reached the fake: "Interface.Member" (property writes too),
// its arguments and the caller's unique bus name (empty for property writes,
// which the bus delivers without one).
struct FakeCall {
    QString member;
    QVariantList arguments;
    QString caller;
};

// The fake engine's state, shared by the test's thread and the thread that
// serves the objects; every member locks.
class FakeState {
public:
    // Called after every change, on the thread that made it.
    void OnChange(std::function<void()> notify) { m_Notify = std::move(notify); }

    struct Failure {
        FakeFailure kind = FakeFailure::None;
        QString errorName;
        // How many calls it strikes before the member heals; -1: every call.
        int times = -1;
    };

    void SetValue(const QString& member, const QVariant& value);
    QVariant Value(const QString& member, const QVariant& fallback = {}) const;

    void SetFailure(const QString& member, Failure failure);
    // The failure of one call of the member: a failure with a count strikes
    // that many calls.
    Failure TakeFailure(const QString& member);

    // Runs `hook` on the thread that serves the objects when the next call of
    // `member` is recorded, before it is answered; once.
    void OnNextCall(const QString& member, std::function<void()> hook);
    void Record(FakeCall call);
    std::vector<FakeCall> Calls() const;

    void AddReference(const QString& path, const QString& caller);
    // False when the caller held no reference to the object.
    bool DropReference(const QString& path, const QString& caller);
    // The engine left: its objects and every reference to them are gone.
    void ClearReferences();
    int References() const;
    int References(const QString& path) const;
    int OverReleases() const;

private:
    void Changed() const
    {
        if (m_Notify) {
            m_Notify();
        }
    }

    std::function<void()> m_Notify;
    mutable std::mutex m_Mutex;
    QHash<QString, QVariant> m_Values;
    QHash<QString, Failure> m_Failures;
    std::vector<FakeCall> m_Calls;
    QHash<QString, std::function<void()>> m_Hooks;
    std::map<QString, std::map<QString, int>> m_References;
    int m_OverReleases = 0;
};

}  // namespace testengine
