#include "conferencing/endpoint/DeviceSettings.h"

#include <algorithm>

namespace conferencing::local {

namespace {

constexpr char AudioKey[] = "Software\\Microsoft\\Conferencing\\Audio Control";
constexpr char VideoKey[] = "Software\\Microsoft\\Conferencing\\Video Control";

// A text value up to its first NUL; empty when it is missing or not a text.
std::string Text(platform::registry::Store& store, const char* key, const char* name)
{
    const auto value = store.GetValue(platform::registry::Root::CurrentUser, key, name);
    if (!value || value->type != platform::registry::REG_SZ)
        return {};
    const auto end = std::find(value->data.begin(), value->data.end(), std::uint8_t{0});
    return {value->data.begin(), end};
}

}  // namespace

NamedDevices ReadNamedDevices(platform::registry::Store& store)
{
    NamedDevices named;
    named.microphone = Text(store, AudioKey, "WaveIn Device Name");
    named.speaker = Text(store, AudioKey, "WaveOut Device Name");
    named.camera = Text(store, VideoKey, "Capture Device Name");
    return named;
}

}  // namespace conferencing::local
