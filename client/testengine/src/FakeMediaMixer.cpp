/*
 * Connects the mixer object to its D-Bus adaptors and passes its property reads and writes on to
 * the shared state.
 */
#include "FakeMediaMixer.h"

#include "IMediaMixerAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeMediaMixer::FakeMediaMixer(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IMediaMixerAdaptor(this);
}

QVariant FakeMediaMixer::Read(const char* name) const
{
    return m_State.Value(QLatin1String("IMediaMixer.") + QLatin1String(name));
}

void FakeMediaMixer::Write(const char* name, const QVariant& value)
{
    const QString member = QLatin1String("IMediaMixer.") + QLatin1String(name);
    // Stored before it is recorded, so whoever sees the call in the record finds the new value in
    // place.
    m_State.SetValue(member, value);
    m_State.Record({member, {value}, Caller()});
}

}  // namespace testengine
