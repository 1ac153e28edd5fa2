// On Linux the settings file is the working directory's: the desktop entry starts the
// program in the user's configuration folder, and a save there is the user's own.
#include "ui/PayrollU.hpp"
#include "ui/settings_place.hpp"

namespace payroll {

std::filesystem::path settingsPath() {
  return SettingsFileName;
}

std::optional<std::filesystem::path> userSettingsFolder() {
  return std::nullopt;
}

}  // namespace payroll
