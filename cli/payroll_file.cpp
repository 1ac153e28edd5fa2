#include "cli/payroll_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "cli/encoded_rows.hpp"
#include "cli/output_file.hpp"
#include "cli/printable_text.hpp"
#include "cli/progress_bar.hpp"
#include "cli/row_output.hpp"
#include "cli/workbook_output.hpp"
#include "cli/workbook_rows.hpp"
#include "durable/io_error.hpp"
#include "workbook/file_kind.hpp"

namespace payroll {

namespace {

// Whether the output file's name asks for a workbook: it ends in .xlsx, in any letter case.
bool namesWorkbook(const std::string& path) {
  constexpr std::string_view suffix = ".xlsx";
  return path.size() > suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

int runPayrollFile(const std::string& path, const RunOptions& options) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  // Texts from the input are shown as its encoding has them, escaped where unprintable.
  TextEncoding inputEncoding = options.encoding.value_or(TextEncoding::Utf8);
  const auto reportAbout = [&](const std::string& about, const std::string& message) {
    const std::string line = "payroll-calc: " + printableText(about) + ": " +
                             printableText(message, inputEncoding) + "\n";
    try {
      writeAll(StandardError, line);
    } catch (const IoError&) {
      // Nowhere left to report to; the exit status still tells.
    }
    return ExitFailure;
  };
  const auto report = [&](const std::string& message) { return reportAbout(name, message); };
  // A failure of the output file is told by its name; one of standard output by the input's.
  const bool outputFile = !options.output.empty();
  const auto reportOutput = [&](const std::string& message) {
    return reportAbout(outputFile ? options.output : name, message);
  };
  if (standardInput && options.streams.inputClosed) return report("standard input is closed");
  if (!outputFile && options.streams.outputClosed) {
    return report("standard output is closed; give an output file with -o FILE");
  }

  int fd = StandardInput;
  if (!standardInput) {
    // Read-only, and never created: the input file is not written in any case.
    fd = openInputFile(path);
    if (fd < 0) {
      return report(systemMessage(errno));
    }
  }
  struct FileCloser {
    int fd;
    bool owned;
    ~FileCloser() {
      if (owned) closeFile(fd);
    }
  } closer{fd, !standardInput};

  const std::optional<FileStatus> input = fileStatus(fd);
  if (!input) {
    return report(systemMessage(errno));
  }
  if (input->type == FileType::Directory) {
    return report(systemMessage(EISDIR));
  }
  if (!outputFile && input->type == FileType::Regular) {
    const std::optional<FileStatus> output = fileStatus(StandardOutput);
    if (output && output->type == FileType::Regular && sameFile(fd, StandardOutput)) {
      return report("standard output is the input file itself; write the results to another file");
    }
  }
  // What the input is, told by its first bytes; they are read again as CSV.
  std::string prefix(FileKindPrefixBytes, '\0');
  std::size_t prefixSize = 0;
  while (prefixSize < prefix.size()) {
    const std::int64_t got = readSome(fd, prefix.data() + prefixSize, prefix.size() - prefixSize);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return report("cannot read the input: " + systemMessage(errno));
    }
    prefixSize += static_cast<std::size_t>(got);
  }
  prefix.resize(prefixSize);
  const FileKind kind = fileKind(prefix);
  if (const std::optional<std::string> refusal = unreadableFileMessage(kind)) {
    return report(*refusal);
  }
  const bool workbookInput = kind == FileKind::Zip;
  if (options.sheet && !workbookInput) {
    return report("--sheet is for a workbook (.xlsx or .ods), and this is not one");
  }
  if (workbookInput && standardInput) {
    return report("a workbook is read from its file, not from standard input: give its name");
  }
  const bool workbookOutput = outputFile && namesWorkbook(options.output);

  // A FIFO or a device at the output's name is written into as a stream, never replaced.
  OutputTarget target;
  if (outputFile) {
    target = lookAtOutput(options.output, fd);
    if (target.isInput) {
      return report("the output file is the input file itself; write the results to another file");
    }
    if (target.type == FileType::Directory) {
      return reportOutput("cannot write the output: " + systemMessage(EISDIR));
    }
  }
  const bool streamOutput = target.found && target.type != FileType::Regular;
  if (workbookOutput && streamOutput) {
    return reportOutput("cannot write a workbook to a FIFO or a device; give a file's name");
  }

  // The bar shares a terminal with nothing: not with rows written to the same terminal.
  const bool outputOnTheTerminal = !outputFile && onOneTerminal(StandardOutput, StandardError);
  std::optional<ProgressBar> bar;
  if (options.progress && !workbookInput && input->type == FileType::Regular &&
      static_cast<std::uint64_t>(input->size) > ProgressMinBytes && isTerminal(StandardError) &&
      !outputOnTheTerminal) {
    bar.emplace(static_cast<std::uint64_t>(input->size), StandardError);
  }

  // A signal to end the run ends it on a whole row; a second one ends it at once.
  catchRunStopSignals();

  std::uint64_t bytesRead = 0;
  bool readFailed = false;
  std::optional<WorkbookRows> sheet;
  if (workbookInput) {
    try {
      sheet.emplace(WorkbookReader(path, options.sheet.value_or("")),
                    options.payroll.separator.value_or(','), [] {
                      if (stopSignalSeen() != 0) throw Stopped{};
                    });
    } catch (const WorkbookError& error) {
      return report(error.message());
    }
  }
  bytesRead = prefixSize;
  InputDecoder decoder(
      [&](char* buffer, std::size_t size) -> std::size_t {
        if (!prefix.empty()) {
          const std::size_t n = std::min(size, prefix.size());
          std::copy_n(prefix.begin(), n, buffer);
          prefix.erase(0, n);
          return n;
        }
        for (;;) {
          if (stopSignalSeen() != 0) throw Stopped{};
          const std::int64_t got = readSome(fd, buffer, size);
          if (got >= 0) {
            bytesRead += static_cast<std::uint64_t>(got);
            if (bar) bar->update(bytesRead);
            return static_cast<std::size_t>(got);
          }
          if (errno != EINTR) {
            readFailed = true;
            throw IoError("cannot read the input: " + systemMessage(errno));
          }
        }
      },
      options.encoding);
  CsvReader reader([&](char* buffer, std::size_t size) { return decoder.read(buffer, size); },
                   payrollReaderOptions(options.payroll));

  int status = ExitFailure;
  {
    std::optional<OutputFile> file;
    RowOutput rows;
    std::optional<WorkbookOutput> book;
    try {
      if (!outputFile) {
        rows.useStandardOutput();
      } else if (workbookOutput) {
        file.emplace(options.output);
        book.emplace(file->temporaryPath());
      } else if (!streamOutput || !rows.openStream(options.output, target.type)) {
        file.emplace(options.output);
        rows.useNewFile(file->descriptor());
      }
      EncodedRowSink encoded(rows, decoder);
      // A workbook is written as it is read, in UTF-8; CSV from CSV in the input's encoding.
      RowSink& sink = book    ? static_cast<RowSink&>(*book)
                      : sheet ? static_cast<RowSink&>(rows)
                              : static_cast<RowSink&>(encoded);
      const PayrollSummary summary = sheet ? calculatePayroll(*sheet, sink, options.payroll)
                                           : calculatePayroll(reader, sink, options.payroll);
      if (book) {
        book->finish();
      } else {
        rows.finish();
      }
      if (file) file->commit();
      if (bar) bar->clear();
      status = summary.rowsWithErrors > 0 ? ExitRowErrors : ExitDone;
      if (options.payroll.totals) {
        try {
          writeAll(StandardError, summaryLines(summary));
        } catch (const IoError&) {
          // The results are written, but the totals asked for are lost: a script that checks
          // them against the bank transfer must not take the run for a whole one.
          status = ExitFailure;
        }
      }
    } catch (const CsvError& error) {
      if (bar) bar->clear();
      inputEncoding = decoder.encoding();
      // what() would stop at a NUL byte in the message.
      report("line " + std::to_string(error.line()) + ": " + error.message());
    } catch (const EncodingError& error) {
      if (bar) bar->clear();
      report(error.what());
    } catch (const IoError& error) {
      if (bar) bar->clear();
      if (readFailed || (sheet && sheet->failed())) {
        report(error.what());
      } else {
        reportOutput(error.what());
      }
    } catch (const Stopped&) {
      if (bar) bar->clear();
      status = -1;
    }
  }  // an output file not committed is removed here
  if (status == -1) return endBySignal(stopSignalSeen());
  return status;
}

}  // namespace payroll
