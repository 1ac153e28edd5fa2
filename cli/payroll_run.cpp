#include "cli/payroll_run.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "durable/io_error.hpp"
#include "engine/calculate.hpp"
#include "engine/numbers.hpp"

namespace payroll {

namespace {

constexpr std::size_t OutputBlock = 64 * 1024;
// Columns a header may have; more is taken for a file that is no payroll.
constexpr std::size_t MaxColumns = 4096;

// The blocks' bytes to a function that takes nothing else.
class BytesSink : public RowSink {
 public:
  explicit BytesSink(const std::function<void(std::string_view)>& write) : write_(write) {}
  void format(const CsvFormat&) override {}
  void write(std::string_view rows, std::span<const std::size_t>) override { write_(rows); }

 private:
  const std::function<void(std::string_view)>& write_;
};

// The amount columns (their index in InputColumns) and the window's text for each.
constexpr std::pair<std::size_t, CalcOutcome> AmountColumns[] = {
    {0, CalcOutcome::GrossInvalid},
    {4, CalcOutcome::OtherInvalid},
    {6, CalcOutcome::YearToDateInvalid}};

// Why a cell of an amount column is no amount whatever its text, or nothing: a CSV field is
// read by its text alone.
const char* cellRefusal(const CsvReader&, std::size_t) {
  return nullptr;
}
const char* cellRefusal(const WorkbookRows& rows, std::size_t i) {
  return rows.refusal(i);
}

}  // namespace

CsvReader::Options payrollReaderOptions(const PayrollOptions& options) {
  CsvReader::Options reader;
  reader.separator = options.separator;
  reader.maxFields = MaxColumns + 1;
  return reader;
}

namespace {

template <class Rows>
PayrollSummary runPayroll(Rows& reader, RowSink& sink, const PayrollOptions& options) {
  std::string out;
  out.reserve(OutputBlock + 4096);
  // Where each row in out ends.
  std::vector<std::size_t> rowEnds;
  // Rows calculated before a fault in the input (malformed CSV, a failed read) are written
  // before it is reported; a failed write is not tried again.
  bool writing = false;
  const auto flush = [&] {
    if (!out.empty()) {
      writing = true;
      sink.write(out, rowEnds);
      writing = false;
      out.clear();
      rowEnds.clear();
    }
  };

  PayrollSummary summary;
  std::vector<std::string> row;
  PayInput input;
  input.futaRate = options.futaRate;
  const PayInput defaults;
  // The gross paid so far this year to each employee of --ytd-by, by the value of that
  // column: memory grows with the employees, not the rows.
  std::unordered_map<std::string, Extended> paid;
  PayResult wrongFieldCount;
  PayResult refusedCell;
  try {
    if (!reader.readRow(row)) {
      throw CsvError(1,
                     "empty input: the first line must name the columns " + requiredColumnNames());
    }
    if (reader.fieldCount() > MaxColumns) {
      throw CsvError(reader.rowLine(),
                     "more than " + std::to_string(MaxColumns) + " columns in the header");
    }
    const CsvFormat format = reader.format();
    const char separator = format.separator;
    // Amount texts hold digits, a full stop, a minus sign and the letters of exponent form,
    // INF and NAN: they need quotes only when one of those separates the fields.
    const bool amountsNeedQuotes =
        std::string_view("0123456789.-+EINFA").find(separator) != std::string_view::npos;
    const PayrollColumns columns = findColumns(row, reader.rowLine(), options.columns,
                                               format.separator, options.groups, options.ytdBy);
    summary.groups = columns.groups;
    PayCalculator calculator(columns.groups);
    if (options.amounts) calculator.readAmounts(*options.amounts);
    // One field more than the header is enough to tell a row that has too many.
    reader.keepFields(columns.count + 1);

    sink.format(format);
    sink.columns(columns);
    out.append(csvPreamble(format));
    if (format.separatorLine) rowEnds.push_back(out.size());
    bool first = true;
    for (const PayrollColumns::Cell& cell : columns.output) {
      if (!first) out.push_back(separator);
      first = false;
      if (cell.result && !cell.header) {
        out.append(ResultColumns[cell.index].name);
      } else if (cell.result) {
        out.append(reader.rawField(*cell.header));
      } else {
        out.append(reader.rawField(cell.index));
      }
    }
    out.append(format.lineEnd);
    rowEnds.push_back(out.size());

    while (reader.readRow(row)) {
      if (reader.rowIsEmpty()) continue;
      const PayResult* result = &wrongFieldCount;
      if (reader.fieldCount() != columns.count) {
        wrongFieldCount.error =
            std::string(reader.fieldCount() > columns.count ? "too many" : "too few") +
            " fields: " + std::to_string(reader.fieldCount()) + " where the header has " +
            std::to_string(columns.count);
      } else {
        for (std::size_t c = 0; c < InputColumns.size(); ++c) {
          const InputColumn& column = InputColumns[c];
          std::string_view& text = input.*column.text;
          if (columns.input[c] && (column.required || !row[*columns.input[c]].empty())) {
            text = row[*columns.input[c]];
          } else {
            text = defaults.*column.text;
          }
        }
        Extended* employeePaid = nullptr;
        if (columns.ytdBy) {
          employeePaid = &paid.try_emplace(row[*columns.ytdBy], Extended(0)).first->second;
          input.ytd = *employeePaid;
        }
        // A date or a truth value in an amount column is refused before the calculation.
        const char* refusal = nullptr;
        for (const auto& [c, outcome] : AmountColumns) {
          if (columns.input[c]) refusal = cellRefusal(reader, *columns.input[c]);
          if (refusal != nullptr) {
            refusedCell.error = std::string(warningText(outcome)) + ": " + refusal;
            result = &refusedCell;
            break;
          }
        }
        if (refusal == nullptr) result = &calculator.calculate(input);
        if (employeePaid != nullptr && result->done() && refusal == nullptr) {
          const PayFigures& figures = calculator.figures();
          *employeePaid = *employeePaid + figures.gross;
          if (options.totals) {
            const std::string& employee = row[*columns.ytdBy];
            if (figures.ssWages < figures.gross && !(*figures.ytd > SocialSecurityWageBase)) {
              summary.crossings.push_back({employee, reader.rowLine(), SocialSecurityWageBase});
            }
            if (figures.additionalMedicare && !(*figures.ytd > AdditionalMedicareThreshold)) {
              summary.crossings.push_back(
                  {employee, reader.rowLine(), AdditionalMedicareThreshold});
            }
          }
        }
      }
      ++summary.rows;
      if (!result->done()) {
        ++summary.rowsWithErrors;
      } else if (options.totals) {
        // The gross as the calculation read it.
        summary.gross.add(amountText(calculator.figures().gross, AmountForm::Plain));
        summary.withholding.add(result->withholding);
        summary.socialSecurity.add(result->socialSecurity);
        summary.medicare.add(result->medicare);
        summary.net.add(result->net);
        if (columns.groups.year) summary.additionalMedicare.add(result->additionalMedicare);
        if (columns.groups.employer) {
          summary.employerSocialSecurity.add(result->employerSocialSecurity);
          summary.employerMedicare.add(result->employerMedicare);
          summary.futa.add(result->futa);
        }
      }
      first = true;
      for (const PayrollColumns::Cell& cell : columns.output) {
        if (!first) out.push_back(separator);
        first = false;
        if (cell.result) {
          const std::string& text = result->*ResultColumns[cell.index].text;
          if (amountsNeedQuotes || &text == &result->error) {
            appendCsvField(out, text, separator);
          } else {
            out.append(text);
          }
        } else {
          out.append(reader.rawField(cell.index));  // empty for a field the row lacks
        }
      }
      out.append(format.lineEnd);
      rowEnds.push_back(out.size());
      if (out.size() >= OutputBlock) {
        flush();
      }
    }
  } catch (const CsvError&) {
    flush();
    throw;
  } catch (const IoError&) {
    if (!writing) flush();
    throw;
  }
  flush();
  return summary;
}

}  // namespace

PayrollSummary calculatePayroll(CsvReader& reader, RowSink& sink, const PayrollOptions& options) {
  return runPayroll(reader, sink, options);
}

PayrollSummary calculatePayroll(WorkbookRows& reader, RowSink& sink,
                                const PayrollOptions& options) {
  return runPayroll(reader, sink, options);
}

PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write,
                                const PayrollOptions& options) {
  BytesSink sink(write);
  return calculatePayroll(reader, sink, options);
}

}  // namespace payroll
