#pragma once

// Where the window keeps its settings file: settings_place_linux.cpp and
// settings_place_windows.cpp, one of them chosen in ui/CMakeLists.txt.

#include <filesystem>
#include <optional>

namespace payroll {

// The settings file the window loads and saves. On Linux always "Payroll.fig" in the working
// directory (the menu entry starts the program in the user's configuration folder). On
// Windows the same, except when the program was started in its own installed folder (a
// double-click on Payroll.exe in Program Files, which an ordinary user cannot write): then
// the file in the user's own folder, "%APPDATA%\Talvex Payroll", where the Start menu's
// shortcut keeps it too. The choice is made once, at the first call.
std::filesystem::path settingsPath();

// The folder of the user's own where the settings may be kept when the folder of
// settingsPath() refuses the save: "%APPDATA%\Talvex Payroll" on Windows, none on Linux or
// when settingsPath() lies in that folder already. Not made by this call.
std::optional<std::filesystem::path> userSettingsFolder();

}  // namespace payroll
