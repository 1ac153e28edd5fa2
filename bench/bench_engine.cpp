// Speed of the payroll calculation against the conversions it cannot avoid.
//
// BM_Calculate runs Calculate from the input texts to the four result texts over a set of
// realistic rows. BM_BareConversions does only the text work any calculation needs for the
// same rows: the two strict amount checks, the integer reading, the four ordinary readings
// (gross, displayed withholding, other/misc, rate) and the four amount texts. Both run in
// the same process, and the figure that matters is their ratio, since the machines are
// shared and absolute times vary.
//
// BM_LibstdcxxConversions is a second reference: the same number conversions done by
// libstdc++'s long double std::from_chars and std::to_chars (18 significant digits), which
// is how the engine converted before it had conversions of its own. It shows what the
// engine's own exact conversions save.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/calculate.hpp"
#include "engine/decimal_conversion.hpp"
#include "engine/numbers.hpp"
#include "engine/selections.hpp"

namespace {

using payroll::CalculatorFields;
using payroll::Extended;
using namespace payroll::literals;
namespace period = payroll::period;
namespace status = payroll::status;

constexpr const char* Rate = "6.2";

std::vector<CalculatorFields> inputRows() {
  auto row = [](const char* gross, const char* other, const char* dependents,
                payroll::Status statusChoice, payroll::Period periodChoice) {
    CalculatorFields fields;
    fields.Edit1 = gross;
    fields.Edit6 = other;
    fields.Edit7 = dependents;
    fields.status = statusChoice;
    fields.period = periodChoice;
    return fields;
  };
  // clang-format off
  return {
      row("500", "0", "0", status::Single, period::Weekly),
      row("900.00", "0", "2", status::Single, period::BiWeekly),
      row("834.56", "-50", "2", status::Married, period::BiWeekly),
      row("600", "0", "0", status::Single, period::SemiMonthly),
      row("4250.00", "125.50", "3", status::Married, period::Monthly),
      row("1200", "0", "1", status::Single, period::Weekly),
      row(" 2750.75", "-20", "4", status::Married, period::SemiMonthly),
      row("3100", "0", "$2", status::Single, period::Monthly),
  };
  // clang-format on
}

// What the reference needs per row: the input texts, the withholding text as Calculate
// displays it (read back by every calculation) and the four values it writes.
struct ReferenceRow {
  CalculatorFields fields;
  Extended results[4];
};

std::vector<ReferenceRow> referenceRows() {
  std::vector<ReferenceRow> rows;
  for (CalculatorFields fields : inputRows()) {
    payroll::Calculate(fields, Rate);
    const Extended gross = payroll::readFloat(fields.Edit1);
    const Extended withholding = payroll::readFloat(fields.Edit2);
    const Extended socialSecurity = (-(payroll::readFloat(Rate) / 100)) * gross;
    const Extended medicare = -0.0145_x * gross;
    const Extended net =
        gross + socialSecurity + medicare + withholding + payroll::readFloat(fields.Edit6);
    rows.push_back({fields, {withholding, socialSecurity, medicare, net}});
  }
  return rows;
}

void BM_Calculate(benchmark::State& state) {
  std::vector<CalculatorFields> rows = inputRows();
  std::size_t i = 0;
  for (auto _ : state) {
    CalculatorFields& fields = rows[i];
    benchmark::DoNotOptimize(payroll::Calculate(fields, Rate));
    benchmark::DoNotOptimize(fields);
    i = i + 1 == rows.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareConversions(benchmark::State& state) {
  std::vector<ReferenceRow> rows = referenceRows();
  std::size_t i = 0;
  for (auto _ : state) {
    ReferenceRow& row = rows[i];
    CalculatorFields& fields = row.fields;
    benchmark::DoNotOptimize(payroll::strictAmount(fields.Edit1));
    benchmark::DoNotOptimize(payroll::strictAmount(fields.Edit6));
    benchmark::DoNotOptimize(payroll::readInteger(fields.Edit7));
    benchmark::DoNotOptimize(payroll::readFloat(fields.Edit1));
    benchmark::DoNotOptimize(payroll::readFloat(fields.Edit2));
    benchmark::DoNotOptimize(payroll::readFloat(fields.Edit6));
    benchmark::DoNotOptimize(payroll::readFloat(Rate));
    fields.Edit2 = payroll::amountText(row.results[0]);
    fields.Edit3 = payroll::amountText(row.results[1]);
    fields.Edit4 = payroll::amountText(row.results[2]);
    fields.Edit5 = payroll::amountText(row.results[3]);
    benchmark::DoNotOptimize(fields);
    i = i + 1 == rows.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// libstdc++'s long double conversions of the same texts and values: six readings (the two
// checks and the four read-backs) and four 18-digit texts.
long double libstdcxxRead(const std::string& text) {
  const std::size_t from = std::min(text.find_first_not_of(' '), text.size());
  long double value = 0;
  std::from_chars(text.data() + from, text.data() + text.size(), value);
  return value;
}

void BM_LibstdcxxConversions(benchmark::State& state) {
  struct Row {
    CalculatorFields fields;
    long double results[4];
  };
  std::vector<Row> rows;
  for (const ReferenceRow& reference : referenceRows()) {
    Row row{reference.fields, {}};
    for (std::size_t i = 0; i < 4; ++i) {
      row.results[i] = libstdcxxRead(payroll::amountText(reference.results[i]));
    }
    rows.push_back(row);
  }
  const std::string rateText = Rate;
  std::size_t i = 0;
  char text[48];
  for (auto _ : state) {
    Row& row = rows[i];
    const CalculatorFields& fields = row.fields;
    benchmark::DoNotOptimize(libstdcxxRead(fields.Edit1));
    benchmark::DoNotOptimize(libstdcxxRead(fields.Edit6));
    benchmark::DoNotOptimize(libstdcxxRead(fields.Edit1));
    benchmark::DoNotOptimize(libstdcxxRead(fields.Edit2));
    benchmark::DoNotOptimize(libstdcxxRead(fields.Edit6));
    benchmark::DoNotOptimize(libstdcxxRead(rateText));
    for (long double value : row.results) {
      benchmark::DoNotOptimize(
          std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17));
      benchmark::DoNotOptimize(text);
    }
    i = i + 1 == rows.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// Other work on a shared machine only ever adds time, so the fastest of several
// repetitions is the steadiest figure; main also interleaves the repetitions of the two
// benchmarks so that a busy spell does not fall on one of them only.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_Calculate)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_BareConversions)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_LibstdcxxConversions)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);

// Prints the usual table and keeps each benchmark's fastest CPU time per iteration, one
// iteration being one calculation.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // A reporter passed in does not see --benchmark_color, so colour follows the terminal.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred) {
        fastest_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::map<std::string, double>& fastest() const { return fastest_; }

 private:
  std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
  // Interleaving is the default here; a later --benchmark_enable_random_interleaving on the
  // command line still wins.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& fastest = reporter.fastest();
  const auto calculate = fastest.find("BM_Calculate");
  const auto reference = fastest.find("BM_BareConversions");
  const auto libstdcxx = fastest.find("BM_LibstdcxxConversions");
  if (calculate == fastest.end() || reference == fastest.end() || libstdcxx == fastest.end()) {
    return 0;
  }
  std::printf("\nCalculate:                        %8.1f ns per calculation\n", calculate->second);
  std::printf("Bare conversions:                 %8.1f ns per calculation\n", reference->second);
  std::printf("libstdc++ long double conversions: %8.1f ns per calculation\n", libstdcxx->second);
  std::printf("Ratio Calculate / bare conversions: %.2f (aim: at most 1.50)\n",
              calculate->second / reference->second);
  std::printf("Ratio Calculate / libstdc++ long double conversions: %.2f (aim: at most 0.25)\n",
              calculate->second / libstdcxx->second);
  return 0;
}
