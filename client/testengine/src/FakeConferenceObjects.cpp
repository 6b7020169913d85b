#include "FakeConferenceObjects.h"

#include "IConferenceParticipantAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeConferenceParticipant::FakeConferenceParticipant(FakeState& state, const QDBusConnection& bus, const QString& path,
                                                     const QString& prefix, QObject* parent)
    : FakeObject(state, bus, path, parent), prefix_(prefix)
{
    new IUnknownAdaptor(this);
    new IConferenceParticipantAdaptor(this);
}

QVariant FakeConferenceParticipant::Field(const char* name) const
{
    return state_.Value(prefix_ + QLatin1Char('.') + QLatin1String(name));
}

}  // namespace testengine
