/*
 * Gives a client one user's options, kept in a row that stays open between calls. Load opens the
 * row, Put and the address property edit it, and ApplyChanges stores it, has the root reload and
 * then updates the shell's device address and the bandwidth setting. Without a row, reads give
 * zero or an empty text and edits do nothing. Two lookups read a conferencing device or a ring
 * tone from the cache and hand it to the caller as a new object.
 */
#include "corvex/shell/Options.h"

#include <utility>

#include "ctl/InitializationFile.h"
#include "ctl/ReportCenter.h"
#include "corvex/log/LogInfo.h"
#include "platform/automation/Server.h"
#include "corvex/shell/ConferencingDevice.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/RingToneData.h"

namespace corvex {

namespace {

// The conferencing device reached over the network (EConferencingDeviceType).
constexpr std::int32_t NetworkDevice = 2;
constexpr std::int32_t DebugData = 5100;

using platform::automation::Server;

// The folder of the ring-tone files, empty when the settings file lacks it.
std::string SoundPath()
{
    // Zero-filled, so the result is an empty text even if nothing is written to the area.
    char area[400] = {};
    ctl::InitializationFile("Zarno.INI").ReadString("Corvex", "SoundPath", area, sizeof area);
    return area;
}

}  // namespace

Options::Options(Server& server, EngineModule& module, Root& root)
    : platform::automation::Object(server, server.MakePath("Options", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      module_(module),
      root_(&root)
{
    registerAdaptor();
}

Options::~Options()
{
    unregisterAdaptor();
}

void Options::CheckCaller()
{
    Owner().CheckHolder(*this, Server::Caller(getObject()));
}

void Options::Release()
{
    Owner().ReleaseFor(*this, Server::Caller(getObject()));
}

void Options::Load(const ctl::String& userId)
{
    // An open row is only run again, whoever asks: it must be the same user's.
    if (userId != userId_)
        row_.Close();
    userId_ = userId;
    module_.GetCache().OpenApplicationData(userId, row_);
    ringTones_ = module_.GetCache().CountRingTones();
    // Set even when no row was found: it tells only that a load was made, and HasRow tells whether
    // there is data.
    loaded_ = true;
}

std::int32_t Options::Long(const char* column) const
{
    std::int32_t value = 0;
    return row_.HasRow() ? row_.GetLong(column, value) : 0;
}

double Options::Date(const char* column) const
{
    double value = 0;
    if (row_.HasRow())
        row_.GetDate(column, value);
    return value;
}

// The edit stays in the open row; it reaches the stored options only when ApplyChanges writes the
// row.
void Options::Put(const char* column, std::int32_t value)
{
    if (!row_.HasRow())
        return;
    row_.SetLong(column, value);
    row_.Update();
}

std::int32_t Options::GetDevice() const
{
    return Long("ConferencingDevice");
}

std::int32_t Options::GetConnectionSpeed() const
{
    return Long("ConnectionSpeed");
}

ctl::String Options::GetDeviceAddress() const
{
    // An address left in the row for another kind of device is not used. The property below
    // differs: it returns the column untrimmed, whatever the device.
    if (GetDevice() != NetworkDevice)
        return ctl::String();
    ctl::String address = row_.GetString("IPAddress");
    return address.Trim();
}

double Options::GetLastInboxRefresh() const
{
    return Date("LastInboxRefresh");
}

std::string Options::ConferencingDeviceIPAddress()
{
    return row_.HasRow() ? row_.GetString("IPAddress") : std::string();
}

void Options::ConferencingDeviceIPAddress(const std::string& value)
{
    if (!row_.HasRow())
        return;
    row_.SetString("IPAddress", ctl::String(value));
    row_.Update();
}

sdbus::ObjectPath Options::GetConferencingDevice(const int32_t& vDevice)
{
    CheckCaller();
    Recordset rows;
    // An unknown device is an error for the caller, while GetRingTone answers an unknown tone with
    // the root path.
    if (!module_.GetCache().ReadConferencingDevice(vDevice, rows) || !rows.HasRow())
        Owner().Fail(platform::automation::E_FAIL,
                     "GetConferencingDevice: no conferencing device " + std::to_string(vDevice) + ".");
    corvex::ConferencingDevice::Values values;
    values.type = vDevice;
    values.name = rows.GetText("Name");
    values.manufacturer = rows.GetText("Manufacturer");
    // FlagColumns and values.flags share one index, so their orders must match. The local starts
    // at 0 on each pass, so no flag can inherit the one before it.
    for (int flag = 0; flag < corvex::ConferencingDevice::FlagCount; ++flag) {
        std::uint8_t set = 0;
        rows.GetBool(corvex::ConferencingDevice::FlagColumns[flag], set);
        values.flags[flag] = set != 0;
    }
    auto* device = new corvex::ConferencingDevice(Owner(), std::move(values));
    // The caller is made a holder before it learns the path, so that its first call on the new
    // object finds it entitled.
    Owner().HandOut(*device, Server::Caller(getObject()));
    return device->Path();
}

sdbus::ObjectPath Options::GetRingTone(const int32_t& vRingTone)
{
    CheckCaller();
    Recordset rows;
    if (!module_.GetCache().ReadRingTone(vRingTone, rows) || !rows.HasRow())
        return sdbus::ObjectPath("/");
    RingToneData::Values values;
    rows.GetLong("PKId", values.id);
    // The separator is added here: "/sounds" and "ring.wav" give "/sounds/ring.wav".
    values.fileName = SoundPath() + "/" + rows.GetText("FileName");
    values.description = rows.GetText("Description");
    rows.GetLong("ReplayInterval", values.replayInterval);
    auto* tone = new RingToneData(Owner(), std::move(values));
    Owner().HandOut(*tone, Server::Caller(getObject()));
    return tone->Path();
}

bool Options::ApplyChanges()
{
    CheckCaller();
    // One statement stores the whole row: a failure leaves every stored value
    // as it was, and the reload below shows them again.
    const bool stored = module_.GetCache().UpdateApplicationData(row_);
    // Without a row there was nothing to store, so only a failure with a row is reported.
    if (!stored && row_.HasRow())
        ctl::ReportCenter::Dispatch(
            LogInfo(LogInfo::TextKind, DebugData,
                    ctl::String("ApplyChanges: the options could not be stored; they stay as they were.")));
    if (root_) {
        root_->ReloadForUser();
        root_->RequestUserDataUpdate();
    }
    // Read after the reload, so that a failed store passes on the stored address and not the edit
    // that was lost.
    module_.Shell().SetConferencingDeviceAddress(GetDeviceAddress());
    module_.GetCache().Settings().SetTypicalBandwidth(GetConnectionSpeed());
    return stored;
}

}  // namespace corvex
