// On Windows the settings file is the working directory's, as a program started from a
// command prompt or from its portable folder expects, except in the program's own installed
// folder: Windows gives an ordinary user no right to write under Program Files, and a
// double-click on the installed Payroll.exe starts it there.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "ui/PayrollU.hpp"
#include "ui/settings_place.hpp"

namespace payroll {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* found = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &found))) folder = fs::path(found);
  CoTaskMemFree(found);
  return folder;
}

fs::path programFolder() {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return {};
    if (length < program.size()) {
      program.resize(length);
      return fs::path(program).parent_path();
    }
    program.resize(program.size() * 2);
  }
}

// The path as Windows compares names: absolute, without "." or "..", without a separator at
// the end.
std::wstring comparable(const fs::path& path) {
  std::error_code ignored;
  std::wstring name = fs::absolute(path, ignored).lexically_normal().wstring();
  while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
  return name;
}

bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether `folder` is `outer` or lies in it.
bool within(const std::wstring& folder, const std::wstring& outer) {
  if (outer.empty() || folder.size() < outer.size()) return false;
  if (!sameName(folder.substr(0, outer.size()), outer)) return false;
  return folder.size() == outer.size() || folder[outer.size()] == L'\\';
}

// Started in its own folder, and that folder lies in Program Files: the installed program.
bool startedInInstalledFolder() {
  std::error_code failed;
  const fs::path working = fs::current_path(failed);
  if (failed) return false;
  const std::wstring here = comparable(working);
  const fs::path program = programFolder();
  if (program.empty() || !sameName(here, comparable(program))) return false;
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
    if (const auto programFiles = knownFolder(id)) {
      if (within(here, comparable(*programFiles))) return true;
    }
  }
  return false;
}

std::optional<fs::path> usersFolder() {
  const auto appData = knownFolder(FOLDERID_RoamingAppData);
  if (!appData) return std::nullopt;
  return *appData / L"Talvex Payroll";
}

}  // namespace

fs::path settingsPath() {
  static const fs::path path = []() -> fs::path {
    if (startedInInstalledFolder()) {
      if (const auto folder = usersFolder()) {
        // Made here as the Start menu's starter makes it: the first save finds it there.
        CreateDirectoryW(folder->c_str(), nullptr);
        return *folder / SettingsFileName;
      }
    }
    return SettingsFileName;
  }();
  return path;
}

std::optional<fs::path> userSettingsFolder() {
  const auto folder = usersFolder();
  if (!folder || settingsPath().has_parent_path()) return std::nullopt;
  // Started there already (from the Start menu): there is no other folder to offer.
  std::error_code failed;
  const fs::path working = fs::current_path(failed);
  if (!failed && sameName(comparable(working), comparable(*folder))) return std::nullopt;
  return folder;
}

}  // namespace payroll
