// clipboard_text.exe: writes the Windows clipboard's plain text (CF_TEXT, the bytes before
// its ending zero byte) to standard output unchanged, and the formats the clipboard holds
// to standard error, one a line. The window tests read Copy back with it under Wine: the X
// clipboard that Wine hands to X programs carries CR LF as LF.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  // Another program may hold the clipboard for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 50 && !open; ++attempt) {
    open = OpenClipboard(nullptr) != 0;
    if (!open) Sleep(100);
  }
  if (!open) {
    std::fprintf(stderr, "clipboard_text: cannot open the clipboard (error %lu)\n", GetLastError());
    return 2;
  }
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    std::fprintf(stderr, "format %u\n", format);
  }
  int status = 1;
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const auto* text = static_cast<const char*>(GlobalLock(data))) {
      const std::size_t size = strnlen(text, GlobalSize(data));
      std::fwrite(text, 1, size, stdout);
      GlobalUnlock(data);
      status = 0;
    }
  }
  CloseClipboard();
  if (status != 0) std::fprintf(stderr, "clipboard_text: no plain text on the clipboard\n");
  return status;
}
