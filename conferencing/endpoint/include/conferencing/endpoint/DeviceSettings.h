#pragma once

#include <string>

#include "platform/registry/Store.h"

namespace conferencing::local {

// The sound devices and the camera the conferencing application's own
// settings name, as the engine sets them at each sign-in (the wave-in and
// wave-out device names under "Audio Control", the capture device name under
// "Video Control", in the current user's part of the registry). An empty name
// means that no device was chosen: the application takes the computer's
// default sound devices and its first camera. A chosen device is used as
// named; when it is gone, opening it fails and the failure is told.
struct NamedDevices {
    std::string microphone;
    std::string speaker;
    std::string camera;
    bool operator==(const NamedDevices&) const = default;
};

NamedDevices ReadNamedDevices(platform::registry::Store& store);

}  // namespace conferencing::local
