// payroll-calc over a generated payroll (a spreadsheet's export: byte-order mark, semicolons,
// quoted names): rows per second and peak resident memory of the real program, beside the time of
// the same number of Calculate calls made directly in this process on the same rows. The aim: at
// most 1.5 times the time of the calls, and a peak under 10 MB whatever the file's size (a file a
// tenth as long is run as well, to show that the peak does not grow with it). The run over a
// year (--ytd-by employee --employer: the rows are 50 pays each of 20,000 employees) is
// measured beside the plain one.
//
//   bench_payroll_calc [ROWS]      1,000,000 rows unless given

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/calculate.hpp"
#include "engine/selections.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string gross;
  std::string other;
  std::string dependents;
  payroll::Period period;
  payroll::Status status;
};

// A pool of distinct rows, as a real payroll has them: cents from 0 to 9,999.99, a few
// dependents, mostly no other pay, every period and status.
std::vector<Row> makePool(std::size_t count) {
  std::mt19937 random(2015);
  std::vector<Row> pool;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t cents = std::uniform_int_distribution<std::uint32_t>(0, 999'999)(random);
    const std::uint32_t other = std::uniform_int_distribution<std::uint32_t>(0, 9)(random);
    char gross[32];
    std::snprintf(gross, sizeof gross, "%u.%02u", cents / 100, cents % 100);
    pool.push_back(
        Row{gross, other == 0 ? "-25.50" : "0",
            std::to_string(std::uniform_int_distribution<int>(0, 6)(random)),
            payroll::period::fromIndex(std::uniform_int_distribution<std::int32_t>(0, 3)(random)),
            payroll::status::fromIndex(std::uniform_int_distribution<std::int32_t>(0, 1)(random))});
  }
  return pool;
}

// As a spreadsheet in most of Europe exports it: a byte-order mark, semicolons found from
// the header, CR LF line ends, and names quoted where they hold the separator, so that the
// run finds the separator, writes the mark back and passes every name through as it stood.
// The employee numbers repeat every 20,000 rows.
void writePayroll(const fs::path& path, const std::vector<Row>& pool, std::size_t rows) {
  std::ofstream out(path, std::ios::binary);
  out << "\xEF\xBB\xBF"
      << "employee;name;gross;other;dependents;period;status\r\n";
  for (std::size_t i = 0; i < rows; ++i) {
    const Row& row = pool[i % pool.size()];
    out << i % 20'000 << ';' << (i % 4 == 0 ? "\"Employee " : "Employee ") << i
        << (i % 4 == 0 ? "; Jr\";" : ";") << row.gross << ';' << row.other << ';' << row.dependents
        << ';' << payroll::period::nameOf(row.period) << ';' << payroll::status::nameOf(row.status)
        << "\r\n";
  }
}

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measured {
  double wall = 0;
  double cpu = 0;
  double peakMegabytes = 0;
};

// Runs payroll-calc on the file with the output thrown away; wait4 gives its CPU time and
// its peak resident set.
Measured runProgram(const fs::path& file, std::vector<std::string> options = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = PAYROLL_CALC;
  options.push_back(file.string());
  std::vector<char*> argv{program.data()};
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "payroll-calc failed with status %d\n", status);
    std::exit(2);
  }
  return {std::chrono::duration<double>(end - start).count(), cpuSeconds(usage),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double processCpu() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The same number of Calculate calls on the same rows, the texts assigned as a caller
// must assign them.
Measured runCalculate(const std::vector<Row>& pool, std::size_t rows) {
  payroll::CalculatorFields fields;
  std::size_t done = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = processCpu();
  for (std::size_t i = 0; i < rows; ++i) {
    const Row& row = pool[i % pool.size()];
    fields.Edit1 = row.gross;
    fields.Edit6 = row.other;
    fields.Edit7 = row.dependents;
    fields.period = row.period;
    fields.status = row.status;
    done += payroll::Calculate(fields, "6.2") == payroll::CalcOutcome::Done;
  }
  const double cpu = processCpu() - cpuStart;
  const auto end = std::chrono::steady_clock::now();
  if (done != rows) {
    std::fprintf(stderr, "%zu of %zu calculations failed\n", rows - done, rows);
    std::exit(2);
  }
  return {std::chrono::duration<double>(end - start).count(), cpu, 0};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
  std::string pattern = (fs::temp_directory_path() / "bench-payroll-calc.XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::vector<Row> pool = makePool(4096);
  const fs::path big = folder / "payroll.csv";
  const fs::path small = folder / "payroll-tenth.csv";
  writePayroll(big, pool, rows);
  writePayroll(small, pool, rows / 10);

  // Alternate the two, five times, and keep the best of each: the machine is shared, and
  // the best of two still drifted by a third from run to run.
  Measured program{1e300, 1e300, 0};
  Measured direct{1e300, 1e300, 0};
  Measured year{1e300, 1e300, 0};
  for (int round = 0; round < 5; ++round) {
    const Measured p = runProgram(big);
    const Measured d = runCalculate(pool, rows);
    const Measured y = runProgram(big, {"--ytd-by", "employee", "--employer"});
    program = {std::min(program.wall, p.wall), std::min(program.cpu, p.cpu),
               std::max(program.peakMegabytes, p.peakMegabytes)};
    direct = {std::min(direct.wall, d.wall), std::min(direct.cpu, d.cpu), 0};
    year = {std::min(year.wall, y.wall), std::min(year.cpu, y.cpu),
            std::max(year.peakMegabytes, y.peakMegabytes)};
  }
  const Measured tenth = runProgram(small);

  const double megabytes = static_cast<double>(fs::file_size(big)) / 1e6;
  std::printf("payroll-calc over %zu generated rows (%.1f MB of CSV)\n", rows, megabytes);
  std::printf("  payroll-calc:        %7.3f s wall, %7.3f s CPU, %10.0f rows/s (CPU)\n",
              program.wall, program.cpu, static_cast<double>(rows) / program.cpu);
  std::printf("  Calculate directly:  %7.3f s wall, %7.3f s CPU, %10.0f rows/s (CPU)\n",
              direct.wall, direct.cpu, static_cast<double>(rows) / direct.cpu);
  std::printf("  ratio payroll-calc / Calculate: %.2f (CPU), %.2f (wall); aim at most 1.50\n",
              program.cpu / direct.cpu, program.wall / direct.wall);
  std::printf("  peak resident memory: %.1f MB for %zu rows, %.1f MB for %zu rows; aim under 10\n",
              program.peakMegabytes, rows, tenth.peakMegabytes, rows / 10);
  std::printf(
      "  --ytd-by employee --employer: %7.3f s wall, %7.3f s CPU, %10.0f rows/s (CPU), "
      "%.2f times the plain run (CPU), peak %.1f MB\n",
      year.wall, year.cpu, static_cast<double>(rows) / year.cpu, year.cpu / program.cpu,
      year.peakMegabytes);
  fs::remove_all(folder);
  return 0;
}
