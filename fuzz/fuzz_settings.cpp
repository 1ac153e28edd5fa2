// The settings file reader on arbitrary bytes, and the writer on what it read.
//
// The input is the content of a Payroll.fig in a folder of this process's own. Properties:
// - the reader hands over exactly the items a reference reading of the documented format
//   gives, in file order, and fails with "Invalid numeric input" (code 106) exactly where
//   the reference meets an integer it cannot read, or with "I/O error 223" where an item
//   takes more than MaxItemBytes and its line end's carriage return, having handed over
//   the items before it;
// - reads that return only a few bytes at a time (as from a slow or network file system)
//   hand over the same items;
// - no text item is longer than the file, and the heap the reader holds at its peak is at
//   most twice the file's size plus a little: a buffer no larger than the file and the one
//   text being read, which is given room for the rest of the file at once when it goes on
//   past the buffer rather than doubling (old and new copy together would hold three times
//   the text);
// - after a read without error no text holds a carriage return or a line feed (the line
//   ends at a line feed, a lone carriage return is dropped), so every item survives a save:
//   writeSettingsFile of the items leaves exactly settingsText of them, no temporary file
//   beside it, and reading that file again gives the same items.
// Memory is bounded by libFuzzer's -rss_limit_mb and -malloc_limit_mb.

#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "durable/durable_file_posix.hpp"
#include "durable/file_ops.hpp"
#include "reference.hpp"
#include "settings/settings_format.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

// Records each item as "<name> <value>", in the order received, and keeps the items.
class Recorder final : public SettingsReceiver {
 public:
  void itemRead(SettingsItem item, const SettingsItems& read) override {
    const SettingsLine& line = SettingsLines[static_cast<std::size_t>(item)];
    std::visit(
        [&](auto member) {
          items.*member = read.*member;
          if constexpr (std::is_same_v<decltype(member), std::string SettingsItems::*>) {
            textItem(line.name, read.*member);
          } else {
            integer(line.name, read.*member);
          }
        },
        line.member);
  }

  void integer(std::string_view name, std::int32_t value) {
    calls.push_back(std::string(name) + " " + std::to_string(value));
  }
  void textItem(std::string_view name, const std::string& text) {
    calls.push_back(std::string(name) + " " + text);
    texts.push_back(text);
  }

  std::vector<std::string> calls;
  std::vector<std::string> texts;
  SettingsItems items;
};

// Hands each item over to nobody, so that the heap a read holds is the reader's own.
class Discard final : public SettingsReceiver {
 public:
  void itemRead(SettingsItem, const SettingsItems&) override {}
};

// Heap bytes held, counted through the sanitizer allocator's hooks while `counting` is set.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void onMalloc(const volatile void*, std::size_t size) {
  if (!counting) return;
  const std::int64_t held = heldBytes += static_cast<std::int64_t>(size);
  std::int64_t peak = peakBytes;
  while (held > peak && !peakBytes.compare_exchange_weak(peak, held)) {
  }
}

void onFree(const volatile void* pointer) {
  if (!counting || pointer == nullptr) return;
  heldBytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
}

// The peak heap a read of the settings file holds above what was held before it.
std::int64_t peakHeapOfRead(const std::filesystem::path& path) {
  Discard nobody;
  heldBytes = 0;
  peakBytes = 0;
  counting = true;
  try {
    readSettingsFile(path, nobody);
  } catch (const IoError&) {
    // Checked on the recorded read.
  }
  counting = false;
  return peakBytes;
}

// The documented format, read from memory one byte at a time.
struct ReferenceLoad {
  std::vector<std::string> calls;
  bool invalidNumber = false;
  bool tooLarge = false;
};

ReferenceLoad referenceLoad(std::string_view file) {
  ReferenceLoad load;
  Recorder recorder;
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  // An item may take MaxItemBytes bytes and a carriage return before its line feed.
  const auto fits = [&](std::size_t start) {
    if (at - start <= MaxItemBytes + 1) return true;
    load.tooLarge = true;
    return false;
  };
  // Bytes 0 to 32 are skipped; up to 32 bytes above 32 are the number; the rest of the
  // line goes. At the end of the file the number is 0.
  const auto integer = [&]() -> std::optional<std::int32_t> {
    const std::size_t start = at;
    while (at < file.size() && byte(at) <= 32) {
      ++at;
      if (!fits(start)) return std::nullopt;
    }
    if (at == file.size()) return 0;
    std::string token;
    while (at < file.size() && byte(at) > 32 && token.size() < 32) token += file[at++];
    while (at < file.size() && file[at] != '\n') ++at;
    if (!fits(start)) return std::nullopt;
    if (at < file.size()) ++at;
    return referenceInteger(token, HexDigits::ValueFits);
  };
  // Up to the line feed, without any carriage return.
  const auto text = [&](const char* name) {
    const std::size_t start = at;
    std::string result;
    while (at < file.size() && file[at] != '\n') {
      if (file[at] != '\r') result += file[at];
      ++at;
    }
    if (!fits(start)) return false;
    if (result.size() > MaxItemBytes) {
      load.tooLarge = true;
      return false;
    }
    if (at < file.size()) ++at;
    recorder.textItem(name, result);
    return true;
  };
  const auto number = [&](const char* name) {
    const std::optional<std::int32_t> value = integer();
    if (!value) return false;
    recorder.integer(name, *value);
    return true;
  };
  const bool whole = number("top") && number("left") && text("gross") && text("other") &&
                     text("dependents") && number("status") && number("period") && text("ssRate");
  load.invalidNumber = !whole && !load.tooLarge;
  load.calls = std::move(recorder.calls);
  return load;
}

std::filesystem::path folder;
std::filesystem::path settingsPath;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void writeFile(std::string_view bytes) {
  const int fd = ::open(settingsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "the fuzz file can be created", settingsPath.native());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t count = ::write(fd, rest.data(), rest.size());
    check(count > 0, "the fuzz file can be written");
    rest.remove_prefix(static_cast<std::size_t>(count));
  }
  ::close(fd);
}

std::string fileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the settings file through `ops` into `recorder`; false when the load fails with the
// invalid number error or at an item too long, the only failures a readable regular file
// may give.
bool load(const detail::FileOps& ops, Recorder& recorder) {
  try {
    detail::PosixFiles files(ops);
    check(readSettingsFile(files, settingsPath, recorder, nullptr), "an existing file is read");
  } catch (const IoError& error) {
    check((error.code() == 106 && std::string_view(error.what()) == "Invalid numeric input") ||
              (error.code() == FileTooLarge && std::string_view(error.what()) == "I/O error 223"),
          "the only load failures of a readable file are the invalid number and the long item",
          error.what());
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // tmpfs where there is one: the save's fsync then costs nothing.
  const char* temporary = std::getenv("TMPDIR");
  const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                           : temporary != nullptr          ? temporary
                                                           : "/tmp";
  std::string pattern = base + "/fuzz_settings.XXXXXX";
  check(::mkdtemp(pattern.data()) != nullptr, "a private folder can be made", pattern);
  folder = pattern;
  check(__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0,
        "the allocation hooks are installed");
  settingsPath = folder / "Payroll.fig";
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  writeFile(input);

  const detail::FileOps real = detail::systemFileOps();
  Recorder whole;
  const bool read = load(real, whole);

  const ReferenceLoad expected = referenceLoad(input);
  check(read == !(expected.invalidNumber || expected.tooLarge),
        "the load fails exactly at an unreadable number or an item too long");
  check(whole.calls == expected.calls, "the items are those of the documented format",
        whole.calls.empty() ? std::string() : whole.calls.back());

  // Short reads: at most 1 to 8 bytes a call, chosen by the file's first byte.
  detail::FileOps trickle = real;
  const std::size_t most = size == 0 ? 1 : 1 + data[0] % 8;
  trickle.read = [&real, most](int fd, void* buffer, std::size_t count) {
    return real.read(fd, buffer, std::min(count, most));
  };
  Recorder pieces;
  load(trickle, pieces);
  check(pieces.calls == whole.calls, "short reads give the same items");

  for (const std::string& text : whole.texts) {
    check(text.size() <= size, "no text is longer than the file");
  }
  const std::int64_t peak = peakHeapOfRead(settingsPath);
  // Beyond twice the file, a few KB: the copies of its path and the open file and folder.
  check(peak <= 2 * static_cast<std::int64_t>(size) + 4096,
        "the read holds heap bounded by the size",
        std::to_string(peak) + " bytes for a file of " + std::to_string(size));
  if (!read) return 0;

  for (const std::string& text : whole.texts) {
    check(text.find_first_of("\r\n") == std::string::npos, "a text read holds no line break", text);
  }
  writeSettingsFile(settingsPath, whole.items);
  check(fileContent(settingsPath) == settingsText(whole.items),
        "the save writes the eight lines of the items");
  check(std::distance(std::filesystem::directory_iterator(folder),
                      std::filesystem::directory_iterator()) == 1,
        "the save leaves no temporary file");
  SettingsItems again;
  check(readSettingsFile(settingsPath, again) && again == whole.items,
        "what was read, saved and read again is the same");
  return 0;
}
