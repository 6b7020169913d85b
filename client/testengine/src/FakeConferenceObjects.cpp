/*
 * Connects a conference participant to its D-Bus adaptors and looks up its values in the shared
 * state under the prefix it was given.
 */
#include "FakeConferenceObjects.h"

#include "IConferenceParticipantAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeConferenceParticipant::FakeConferenceParticipant(FakeState& state, const QDBusConnection& bus, const QString& path,
                                                     const QString& prefix, QObject* parent)
    : FakeObject(state, bus, path, parent), m_Prefix(prefix)
{
    new IUnknownAdaptor(this);
    new IConferenceParticipantAdaptor(this);
}

QVariant FakeConferenceParticipant::Field(const char* name) const
{
    // The dot is added here, so m_Prefix must not end with one.
    return m_State.Value(m_Prefix + QLatin1Char('.') + QLatin1String(name));
}

}  // namespace testengine
