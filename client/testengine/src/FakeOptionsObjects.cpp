/*
 * Hands out conferencing devices and ring tones from a catalogue the test keeps in the state, and
 * handles writes to options and user data. Each catalogue entry is a group of keys with its number
 * in the middle, and one key decides whether the entry exists. A getter checks that key and makes
 * a new object, which copies the entry's values in its constructor. Writes go the other way:
 * through Enter first, then into the state.
 */
#include "FakeOptionsObjects.h"

#include "FakeSignedInObjects.h"

#include "IConferencingDeviceAdaptor.h"
#include "IRingToneDataAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

namespace {

QString Key(const char* interface, int index, const char* name)
{
    // Key("IRingToneData", 2, "ID") gives "IRingToneData.2.ID".
    return QStringLiteral("%1.%2.%3").arg(QLatin1String(interface)).arg(index).arg(QLatin1String(name));
}

}  // namespace

QDBusObjectPath FakeOptions::GetConferencingDevice(int vDevice)
{
    return HandOut(QStringLiteral("IOptions.GetConferencingDevice"), [this, vDevice]() -> FakeObject* {
        if (!m_State.Value(Key("IConferencingDevice", vDevice, "Name")).isValid()) {
            // An unknown device is answered with an error, unlike an unknown ring tone, which
            // gives "/". The null below makes HandOut skip the reference, and its "/" is not sent
            // after the error.
            sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_FAIL"),
                           QStringLiteral("no conferencing device %1").arg(vDevice));
            return nullptr;
        }
        // Devices and ring tones share m_Made: if a device gets number 5, a ring tone made next
        // gets 6. Each call thus has a fresh path, even for the same device.
        const QString path = Path() + QStringLiteral("/ConferencingDevice/%1").arg(++m_Made);
        return Registered(new FakeConferencingDevice(m_State, m_Bus, path, vDevice, parent()));
    }, {vDevice});
}

QDBusObjectPath FakeOptions::GetRingTone(int vRingTone)
{
    return HandOut(QStringLiteral("IOptions.GetRingTone"), [this, vRingTone]() -> FakeObject* {
        if (!m_State.Value(Key("IRingToneData", vRingTone, "ID")).isValid()) {
            return nullptr;
        }
        const QString path = Path() + QStringLiteral("/RingTone/%1").arg(++m_Made);
        return Registered(new FakeRingToneData(m_State, m_Bus, path, vRingTone, parent()));
    }, {vRingTone});
}

// A write is recorded first and fails as the test asked; otherwise it is kept.
void FakeOptions::Write(const char* name, const QVariant& value)
{
    // One string is both the recorded call name and the state key, so a test reads the written
    // value back under the name of the call.
    const QString member = QStringLiteral("IOptions.") + QLatin1String(name);
    if (Enter(member, {value})) {
        m_State.SetValue(member, value);
    }
}

// A directory entry (ReadOnly) refuses every write, as the engine does.
void FakeUserData::Write(const char* name, const QVariant& value)
{
    // The prefix picks the user: "IUserData" for the signed-in one, or for example
    // "IDepartment.1.User.2" for a listed one.
    const QString member = m_Prefix + QLatin1Char('.') + QLatin1String(name);
    if (!Enter(member, {value})) {
        return;
    }
    // Checked after Enter, so a refused write is still recorded and a failure set by the test
    // comes first.
    if (ReadOnly()) {
        if (calledFromDBus()) {
            sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_ACCESSDENIED"),
                           member + QStringLiteral(" is read-only"));
        }
        return;
    }
    m_State.SetValue(member, value);
}

FakeConferencingDevice::FakeConferencingDevice(FakeState& state, const QDBusConnection& bus, const QString& path,
                                               int device, QObject* parent)
    : FakeObject(state, bus, path, parent),
      m_Device(device),
      m_Name(state.Value(Key("IConferencingDevice", device, "Name")).toString()),
      m_Manufacturer(state.Value(Key("IConferencingDevice", device, "Manufacturer")).toString())
{
    // These names must match those the header's getters pass to Flag; one missing here would read
    // as false.
    for (const char* flag : {"H323", "SIP", "T120", "G711", "G723", "H261", "H263", "Hardware", "Software"}) {
        m_Flags.insert(QLatin1String(flag), state.Value(Key("IConferencingDevice", device, flag)));
    }
    new IUnknownAdaptor(this);
    new IConferencingDeviceAdaptor(this);
}

bool FakeConferencingDevice::Flag(const char* name) const
{
    return m_Flags.value(QLatin1String(name)).toBool();
}

FakeRingToneData::FakeRingToneData(FakeState& state, const QDBusConnection& bus, const QString& path, int tone,
                                   QObject* parent)
    : FakeObject(state, bus, path, parent),
      m_Id(state.Value(Key("IRingToneData", tone, "ID")).toInt()),
      m_FileName(state.Value(Key("IRingToneData", tone, "FileName")).toString()),
      m_Description(state.Value(Key("IRingToneData", tone, "Description")).toString()),
      m_ReplayInterval(state.Value(Key("IRingToneData", tone, "ReplayInterval")).toInt())
{
    new IUnknownAdaptor(this);
    new IRingToneDataAdaptor(this);
}

}  // namespace testengine
