#pragma once

#include <filesystem>

// Where the suite keeps its files on this system.
namespace platform::places {

// The folder that plays the Windows directory: Zarno.INI, Keldor.INI and the
// registry store live here. $ZARNO_HOME when set, else $XDG_CONFIG_HOME/zarno
// (~/.config/zarno when that is not set either).
std::filesystem::path WindowsDirectory();

// The default folder of the engine's log files: $XDG_STATE_HOME/zarno/log
// (~/.local/state/zarno/log).
std::filesystem::path LogDirectory();

// The folder of the running program; empty when the system cannot tell. The
// installed suite keeps its programs side by side in one folder.
std::filesystem::path ProgramFolder();

}  // namespace platform::places
