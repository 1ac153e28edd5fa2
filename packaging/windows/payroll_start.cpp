// payroll-start.exe, what the Start menu's shortcut runs: the calculator keeps its settings
// file in the folder it is started in, so from the Start menu it is started in a folder of
// the user's own, "%APPDATA%\Talvex Payroll", made when missing, as the Linux menu entry
// starts it in the user's configuration folder. Started from a command prompt, Payroll.exe
// uses the current folder. This program shows no window of its own and ends at once.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace {

std::wstring systemMessage(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"error " + std::to_wstring(error);
  LocalFree(text);
  return message;
}

int fail(const std::wstring& what, DWORD error) {
  const std::wstring text = what + L"\n\n" + systemMessage(error);
  MessageBoxW(nullptr, text.c_str(), L"Payroll", MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t* appData = nullptr;
  const HRESULT found =
      SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &appData);
  if (FAILED(found)) {
    CoTaskMemFree(appData);
    return fail(L"Cannot find the folder for application data.", static_cast<DWORD>(found));
  }
  const std::wstring folder = std::wstring(appData) + L"\\Talvex Payroll";
  CoTaskMemFree(appData);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail(L"Cannot make the folder " + folder + L".", GetLastError());
  }

  // Payroll.exe beside this program.
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return fail(L"Cannot find this program's folder.", GetLastError());
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  program.erase(program.find_last_of(L'\\') + 1);
  program += L"Payroll.exe";

  // The shortcut's choice of a normal, minimised or maximised window passes on.
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  startup.lpReserved = nullptr;
  startup.lpTitle = nullptr;
  std::wstring commandLine = L"\"" + program + L"\"";
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &started)) {
    return fail(L"Cannot start " + program + L".", GetLastError());
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}
