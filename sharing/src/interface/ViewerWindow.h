#pragma once

#include "platform/msgloop/Message.h"

namespace glimra {

// The window of the running viewer, 0 while there is none. The viewer window
// enters itself when it is created; the viewer thread forgets it as it ends.
namespace ViewerWindow {
void Set(platform::msgloop::WindowHandle window);
platform::msgloop::WindowHandle Get();
}  // namespace ViewerWindow

}  // namespace glimra
