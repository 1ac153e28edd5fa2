#pragma once

// A payroll run over a file or standard input, as payroll-calc makes it: its options, the
// output it goes to, the progress bar, the messages and the exit status.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/file_io.hpp"
#include "cli/payroll_run.hpp"
#include "cli/text_encoding.hpp"

namespace payroll {

// Exit statuses of payroll-calc.
inline constexpr int ExitDone = 0;       // every row calculated
inline constexpr int ExitRowErrors = 1;  // some rows, or the one calculation, refused
inline constexpr int ExitFailure = 2;    // usage, malformed CSV, input or output failure

// Inputs larger than this get a progress bar on a terminal.
inline constexpr std::uint64_t ProgressMinBytes = 4 * 1024 * 1024;

struct RunOptions {
  PayrollOptions payroll;
  std::string output;  // a file written whole or not at all; empty for standard output
  std::optional<std::string> sheet;  // the sheet of a workbook to read; nothing: the first
  bool progress = true;
  StandardStreams streams;  // as the program found them
  // The input's encoding when it has no byte-order mark (UTF-8 unless given); the results
  // are written in the input's encoding.
  std::optional<TextEncoding> encoding;
};

// Runs a payroll from path ("-" for standard input), told by its content: an .xlsx or .ods
// workbook's sheet, another binary file refused with a message that says what it is, CSV
// otherwise; the results go as CSV, or as an .xlsx workbook to an output file named so,
// to standard output or the output file,
// reports a failure on standard error as "payroll-calc: <name>: <message>" (the output
// file's name for a failure to create or write it, else the input's) and returns the exit
// status; with totals asked for, writes the summary to standard error after a run
// that went to its end. The input is opened read-only and never written; an output that
// is the input file itself is refused before anything is written. The output always ends
// on a whole row: SIGTERM, SIGINT or SIGHUP (on Windows SIGTERM, Ctrl+C, Ctrl+Break or the
// console closing) finish the row being written and end the run by the signal; a failed
// write to a regular file cuts it back to its last whole row; an output file appears
// complete or not at all. With progress set, a progress bar is drawn on standard error when
// it is a terminal that the output does not go to and the input is a regular file of more
// than ProgressMinBytes.
int runPayrollFile(const std::string& path, const RunOptions& options);

}  // namespace payroll
