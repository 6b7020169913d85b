#pragma once

// Gives the main window its detail pane, address-book page and inbox page:
// the program calls this before the main window is built. Both pages show
// their cards in the pane made with them.
namespace commpages {

void RegisterPages();

}  // namespace commpages
