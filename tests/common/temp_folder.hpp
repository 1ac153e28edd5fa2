#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace payroll::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
// Throws std::filesystem::filesystem_error when it cannot be made.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "payroll-test") {
#ifdef _WIN32
    // No mkdtemp: a name made unique by trying, as mkdtemp does.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      path_ = std::filesystem::temp_directory_path() /
              (std::string(prefix) + "-" + std::to_string(random() % 1000000000u));
      if (std::filesystem::create_directory(path_)) return;
      if (attempt == 100) {
        throw std::filesystem::filesystem_error("create_directory", path_,
                                                std::make_error_code(std::errc::file_exists));
      }
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
#endif
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace payroll::test
