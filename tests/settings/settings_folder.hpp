#pragma once

// The temporary folder every settings test works in: a fresh one for each test, removed
// with everything in it, and the names of the settings file and its copy there; and the
// working directory changed for a while.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "temp_folder.hpp"

namespace payroll::test {

class SettingsFolder {
 public:
  explicit SettingsFolder(std::string_view prefix = "payroll-test") : folder(prefix) {}

  std::filesystem::path file() const { return folder.path() / "Payroll.fig"; }
  std::filesystem::path bad() const { return folder.path() / "Payroll.fig.bad"; }

  TempFolder folder;
};

// Makes a folder the working directory for the life of the object.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The base of a settings test, and of a test run once for every row of a table.
class SettingsTest : public testing::Test, public SettingsFolder {};
template <class Row>
class SettingsTableTest : public testing::TestWithParam<Row>, public SettingsFolder {};

}  // namespace payroll::test
