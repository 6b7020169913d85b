#pragma once

namespace commdialogs {

// Gives the dialog stack the call and message dialogs (types 1, 2, 4, 7, 9
// and 10) and the main window the transfer-target window. The program calls
// it once at its start.
void RegisterCallDialogs();

}  // namespace commdialogs
