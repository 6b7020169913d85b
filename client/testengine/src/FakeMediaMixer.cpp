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
    return state_.Value(QLatin1String("IMediaMixer.") + QLatin1String(name));
}

void FakeMediaMixer::Write(const char* name, const QVariant& value)
{
    const QString member = QLatin1String("IMediaMixer.") + QLatin1String(name);
    state_.SetValue(member, value);
    state_.Record({member, {value}, Caller()});
}

}  // namespace testengine
