// The workbook reader and writer over a payroll of a million rows, beside the CSV reader
// and writer doing the same in the same run: CSV in and CSV out (the reference), .xlsx in
// and CSV out, CSV in and .xlsx out. Each run is a child process of its own; its time and
// its peak resident memory beyond its size at the start are reported. Then the same three
// through payroll-calc itself (CSV in and out, .xlsx in, -o .xlsx out), each with its time
// and the program's peak resident memory; the aim is within 3 times the CSV run and under
// 20 MB.
//
//   bench_workbook [ROWS]    (default 1000000)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cli/csv.hpp"
#include "workbook/workbook_reader.hpp"
#include "workbook/workbook_writer.hpp"

using namespace payroll;

extern char** environ;

namespace {

long statusKiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

struct Measure {
  double seconds;
  long peakKiB;
};

// Runs the work in a child that resets its peak resident size first.
Measure inChild(const std::function<void()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return {0, 0};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = statusKiB("VmRSS");
    const auto begin = std::chrono::steady_clock::now();
    work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const Measure measure{seconds, statusKiB("VmHWM") - start};
    const ssize_t written = write(ends[1], &measure, sizeof measure);
    _exit(written == sizeof measure ? 0 : 1);
  }
  close(ends[1]);
  Measure measure{0, 0};
  const ssize_t got = read(ends[0], &measure, sizeof measure);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof measure || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "a benchmark child failed\n";
    std::exit(1);
  }
  return measure;
}

// Runs payroll-calc with these arguments, its standard output to the file out; its time and
// its peak resident memory (all of it).
Measure payrollCalc(std::vector<std::string> args, const std::string& out) {
  args.insert(args.begin(), {PAYROLL_CALC, "--no-progress"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto begin = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::cerr << "cannot start " << argv[0] << "\n";
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "payroll-calc failed\n";
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

std::vector<std::string> payrollRow(long i) {
  static const char* const Periods[] = {"Weekly", "BiWeekly", "SemiMonthly", "Monthly"};
  return {"Employee " + std::to_string(i),
          std::to_string(300 + i % 5000) + "." + std::to_string(10 + i % 90),
          Periods[i % 4],
          i % 2 == 0 ? "Single" : "Married",
          std::to_string(i % 5),
          i % 7 == 0 ? "-50" : "0"};
}

const std::vector<std::string> Header{"Employee", "gross",      "period",
                                      "status",   "dependents", "other"};

// Reads CSV from a file, calling row for each row.
void readCsv(const std::string& path, const std::function<void(std::vector<std::string>&)>& row) {
  FILE* in = std::fopen(path.c_str(), "rb");
  CsvReader reader([&](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, in); });
  std::vector<std::string> fields;
  while (reader.readRow(fields)) row(fields);
  std::fclose(in);
}

// Writes rows as CSV, a buffer at a time.
class CsvOut {
 public:
  explicit CsvOut(const std::string& path) : out_(std::fopen(path.c_str(), "wb")) {}
  ~CsvOut() {
    flush();
    std::fclose(out_);
  }
  void row(const std::vector<std::string>& fields) {
    appendCsvRow(buffer_, fields);
    if (buffer_.size() > (1 << 16)) flush();
  }

 private:
  void flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }
  FILE* out_;
  std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench-workbook-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string csv = (folder / "payroll.csv").string();
  const std::string xlsx = (folder / "payroll.xlsx").string();
  {
    CsvOut out(csv);
    out.row(Header);
    for (long i = 1; i < rows; ++i) out.row(payrollRow(i));
  }

  const Measure csvToCsv = inChild([&] {
    CsvOut out((folder / "out-csv.csv").string());
    readCsv(csv, [&](std::vector<std::string>& fields) { out.row(fields); });
  });
  const Measure csvToXlsx = inChild([&] {
    WorkbookWriter writer(xlsx, "payroll");
    std::vector<WorkbookWriter::Cell> cells;
    readCsv(csv, [&](std::vector<std::string>& fields) {
      cells.clear();
      for (std::size_t i = 0; i < fields.size(); ++i) cells.push_back({fields[i], i == 1});
      writer.writeRow(cells);
    });
    writer.close();
  });
  const Measure xlsxToCsv = inChild([&] {
    CsvOut out((folder / "out-xlsx.csv").string());
    WorkbookReader reader(xlsx);
    std::vector<WorkbookCell> cells;
    std::vector<std::string> fields;
    while (reader.readRow(cells)) {
      fields.resize(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) fields[i] = cells[i].text;
      out.row(fields);
    }
  });
  std::printf("%ld rows; .xlsx of %.1f MB\n", rows,
              static_cast<double>(std::filesystem::file_size(xlsx)) / 1e6);
  std::printf("%-22s %9s %7s %12s\n", "run", "time (s)", "ratio", "peak (MiB)");
  const auto line = [&](const char* name, const Measure& m) {
    std::printf("%-22s %9.2f %7.2f %12.1f\n", name, m.seconds, m.seconds / csvToCsv.seconds,
                static_cast<double>(m.peakKiB) / 1024);
  };
  line("CSV in, CSV out", csvToCsv);
  line(".xlsx in, CSV out", xlsxToCsv);
  line("CSV in, .xlsx out", csvToXlsx);

  const std::string results = (folder / "results.csv").string();
  const Measure calcCsv = payrollCalc({csv}, results);
  const Measure calcXlsxIn = payrollCalc({xlsx}, results);
  const Measure calcXlsxOut = payrollCalc({"-o", (folder / "results.xlsx").string(), csv}, results);
  std::printf("payroll-calc (whole program's peak)\n");
  const auto calcLine = [&](const char* name, const Measure& m) {
    std::printf("%-22s %9.2f %7.2f %12.1f\n", name, m.seconds, m.seconds / calcCsv.seconds,
                static_cast<double>(m.peakKiB) / 1024);
  };
  calcLine("CSV in, CSV out", calcCsv);
  calcLine(".xlsx in, CSV out", calcXlsxIn);
  calcLine("CSV in, .xlsx out", calcXlsxOut);
  std::filesystem::remove_all(folder);
  return 0;
}
