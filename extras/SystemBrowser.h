#pragma once

// Starts the system's browser on an address without keeping anything of it: the browser runs
// in a session of its own, and the short-lived shell that starts it is waited for at once,
// so no defunct child stays behind. No JUCE here.

#include <string>

namespace Tessvar
{

// The commands tried in turn, each given the address as its one argument.
inline constexpr const char* systemBrowserCommands =
    "xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\" || mozilla \"$1\" || "
    "google-chrome \"$1\" || chromium-browser \"$1\" || opera \"$1\" || konqueror \"$1\"";

// Runs `commands` (a shell list that reads the address as "$1") in the background with the
// address; returns once the shell that started it has ended. False when no shell could start.
bool openInSystemBrowser(const std::string& address, const char* commands = systemBrowserCommands);

} // namespace Tessvar
