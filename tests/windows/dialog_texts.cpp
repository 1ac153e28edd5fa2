// dialog_texts.exe TITLE: writes the texts of the visible controls of the visible top-level
// window whose title begins with TITLE to standard output in UTF-8, one a line, in the order of the
// window's tree; a check box's line starts with "[x] " or "[ ] ". Exits 1 when no such window is
// there. The installer tests read the page a setup program shows with it under Wine, which draws
// the controls inside the window's own X window, where no X tool sees them.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

void writeUtf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

BOOL CALLBACK writeControl(HWND control, LPARAM) {
  if (IsWindowVisible(control) == 0) return TRUE;
  // GetWindowText gives another program's controls' first captions only: WM_GETTEXT asks
  // the control for what it holds now (an edit box's folder, a licence's text).
  DWORD_PTR length = 0;
  if (SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) == 0 ||
      length == 0) {
    return TRUE;
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  wchar_t kind[32] = {};
  GetClassNameW(control, kind, 32);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
  if (std::wstring(kind) == L"Button" && (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX)) {
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    text = (checked ? L"[x] " : L"[ ] ") + text;
  }
  writeUtf8(text + L"\n");
  return TRUE;
}

BOOL CALLBACK findWindow(HWND window, LPARAM found) {
  auto& search = *reinterpret_cast<std::pair<std::wstring, HWND>*>(found);
  if (IsWindowVisible(window) == 0) return TRUE;
  const int length = GetWindowTextLengthW(window);
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), length + 1)));
  if (title.compare(0, search.first.size(), search.first) != 0) return TRUE;
  search.second = window;
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_texts TITLE\n");
    return 2;
  }
  // Setup programs add a page's name to the title.
  std::pair<std::wstring, HWND> search{argv[1], nullptr};
  EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
  if (search.second == nullptr) return 1;
  EnumChildWindows(search.second, writeControl, 0);
  return 0;
}
