#include "FakeOptionsObjects.h"

#include "FakeSignedInObjects.h"

#include "IConferencingDeviceAdaptor.h"
#include "IRingToneDataAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

namespace {

QString Key(const char* interface, int index, const char* name)
{
    return QStringLiteral("%1.%2.%3").arg(QLatin1String(interface)).arg(index).arg(QLatin1String(name));
}

}  // namespace

QDBusObjectPath FakeOptions::GetConferencingDevice(int vDevice)
{
    return HandOut(QStringLiteral("IOptions.GetConferencingDevice"), [this, vDevice]() -> FakeObject* {
        if (!state_.Value(Key("IConferencingDevice", vDevice, "Name")).isValid()) {
            sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_FAIL"),
                           QStringLiteral("no conferencing device %1").arg(vDevice));
            return nullptr;
        }
        const QString path = Path() + QStringLiteral("/ConferencingDevice/%1").arg(++made_);
        return Registered(new FakeConferencingDevice(state_, bus_, path, vDevice, parent()));
    }, {vDevice});
}

QDBusObjectPath FakeOptions::GetRingTone(int vRingTone)
{
    return HandOut(QStringLiteral("IOptions.GetRingTone"), [this, vRingTone]() -> FakeObject* {
        if (!state_.Value(Key("IRingToneData", vRingTone, "ID")).isValid()) {
            return nullptr;
        }
        const QString path = Path() + QStringLiteral("/RingTone/%1").arg(++made_);
        return Registered(new FakeRingToneData(state_, bus_, path, vRingTone, parent()));
    }, {vRingTone});
}

// A write is recorded first and fails as the test asked; otherwise it is kept.
void FakeOptions::Write(const char* name, const QVariant& value)
{
    const QString member = QStringLiteral("IOptions.") + QLatin1String(name);
    if (Enter(member, {value})) {
        state_.SetValue(member, value);
    }
}

// A directory entry (ReadOnly) refuses every write, as the engine does.
void FakeUserData::Write(const char* name, const QVariant& value)
{
    const QString member = prefix_ + QLatin1Char('.') + QLatin1String(name);
    if (!Enter(member, {value})) {
        return;
    }
    if (ReadOnly()) {
        if (calledFromDBus()) {
            sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_ACCESSDENIED"),
                           member + QStringLiteral(" is read-only"));
        }
        return;
    }
    state_.SetValue(member, value);
}

FakeConferencingDevice::FakeConferencingDevice(FakeState& state, const QDBusConnection& bus, const QString& path,
                                               int device, QObject* parent)
    : FakeObject(state, bus, path, parent),
      device_(device),
      name_(state.Value(Key("IConferencingDevice", device, "Name")).toString()),
      manufacturer_(state.Value(Key("IConferencingDevice", device, "Manufacturer")).toString())
{
    for (const char* flag : {"H323", "SIP", "T120", "G711", "G723", "H261", "H263", "Hardware", "Software"}) {
        flags_.insert(QLatin1String(flag), state.Value(Key("IConferencingDevice", device, flag)));
    }
    new IUnknownAdaptor(this);
    new IConferencingDeviceAdaptor(this);
}

bool FakeConferencingDevice::Flag(const char* name) const
{
    return flags_.value(QLatin1String(name)).toBool();
}

FakeRingToneData::FakeRingToneData(FakeState& state, const QDBusConnection& bus, const QString& path, int tone,
                                   QObject* parent)
    : FakeObject(state, bus, path, parent),
      id_(state.Value(Key("IRingToneData", tone, "ID")).toInt()),
      fileName_(state.Value(Key("IRingToneData", tone, "FileName")).toString()),
      description_(state.Value(Key("IRingToneData", tone, "Description")).toString()),
      replayInterval_(state.Value(Key("IRingToneData", tone, "ReplayInterval")).toInt())
{
    new IUnknownAdaptor(this);
    new IRingToneDataAdaptor(this);
}

}  // namespace testengine
