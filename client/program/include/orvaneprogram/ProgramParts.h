#pragma once

namespace orvane {

// Registers the forms and the conferencing client that live outside the client
// shell (call dialogs, pages, conferencing-device panes, the conference window),
// as the client program has them. Before MainModule::Main.
void RegisterProgramParts();

}  // namespace orvane
