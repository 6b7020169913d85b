#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "orvane/testengine/FakeState.h"
#include "testbed/common/Patience.h"

namespace testengine {

class FakeServer;

// A stand-in for the engine on the tests' private session bus: it takes the
// engine's bus name on a connection of its own and serves the engine's
// interface files from a thread of its own, so that the test's window thread
// can make blocking calls to it. Tests set values, fire events, make members
// fail, and read the calls made and the references the client holds.
//
// Members are called "Interface.Member" ("ICorvex.HomeConnection",
// "IHomeConnection.Busy"). Every member of this class is called from the
// test's thread.
class FakeEngine : public QObject {
    Q_OBJECT
public:
    FakeEngine();
    ~FakeEngine() override;

    // Takes the engine's name and serves its objects; false when that failed.
    bool Start();
    // Leaves the bus, as an engine that ends or crashes does; its objects go.
    void Stop();

    void SetValue(const QString& member, const QVariant& value) { m_State.SetValue(member, value); }
    QVariant Value(const QString& member) const { return m_State.Value(member); }

    // From now on the member fails as asked; FakeFailure::None heals it. With
    // `times` above 0 only that many calls fail, and the member heals itself.
    void Fail(const QString& member, FakeFailure failure,
              const QString& errorName = QStringLiteral("com.velmora.CorvexAPI.Error.E_FAIL"), int times = -1);

    // When the next call of `member` reaches the fake, `action` is posted to
    // the test's thread before the call is answered, as an engine event sent
    // while the engine works on a call is; once.
    void OnNextCall(const QString& member, std::function<void()> action);

    std::vector<FakeCall> Calls() const { return m_State.Calls(); }
    // The first argument of every call of one member, in order (the values
    // written to a property, for instance).
    QVariantList ArgumentsOf(const QString& member) const;

    // References that clients hold, over all objects or to one object.
    int References() const { return m_State.References(); }
    int References(const QString& path) const { return m_State.References(path); }
    // Releases of references that the caller did not hold.
    int OverReleases() const { return m_State.OverReleases(); }

    // The root objects made so far.
    QStringList RootPaths() const;

    // Fires an event of _ICorvexEvents on every root object; false when the
    // interface file has no such event for these arguments.
    bool Emit(const QString& event, const QVariantList& arguments = {});

    // Runs the window thread's events until `condition` holds, waking on every
    // change of the fake's state; false when it still does not hold after
    // `timeoutMs` (the tests' patience: an upper bound, not a delay).
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = testbed::PatienceMsInt);
    bool WaitForCalls(const QString& member, int count, int timeoutMs = testbed::PatienceMsInt);

signals:
    // The state changed (emitted on the fake's own thread).
    void Changed();

private:
    FakeState m_State;
    QThread m_Thread;
    FakeServer* m_Server = nullptr;
};

}  // namespace testengine
