#pragma once

namespace orvane {

// Registers the forms and the conferencing client that live outside the client
// shell (call dialogs, pages, conferencing-device panes, the conference window),
// as the client program has them. Before MainModule::Main.
void RegisterProgramParts();

// Closes what the client holds, as a run that drives it ends: unloads the main
// window, deletes the sign-in window, releases the engine's objects and the
// connection to it.
void CloseClient();

}  // namespace orvane
