/*
 * Turns the command line into options, reads each input into measures and writes one report of
 * them all. MeasureMain drives it: ParseMeasureOptions yields either options or one error line,
 * MeasureInput streams a file's rows through a RowReader into a RunMeasurer, and the labelled
 * results go to WriteReport. The measuring settings are shared by all inputs. The first input that
 * fails ends the program, so the report is begun only once every input has been measured.
 */
#include "measures/measure_program.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "measures/run_measures.h"
#include "plant/characters.h"
#include "plant/regional.h"
#include "rows/row_reader.h"
#include "rows/run_arguments.h"

namespace jtx {
namespace {

constexpr const char* kName = "jtx-topeni-measure";

// Degrees with "." as decimal point: digits, at most one point, nothing else.
std::optional<Extended> ParseDegrees(const std::string& s) {
  const std::size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  // A point alone has no digits and is refused, while `.5` and `5.` pass. A second point lands in
  // `fraction` and fails the digit test: `1.2.3` gives "1" and "2.3". Signs and exponents fail it
  // too, so the result cannot be negative.
  if ((whole.empty() && fraction.empty()) || s.size() > 32 ||
      !std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return std::nullopt;
  }
  double value = 0;
  // from_chars ignores the regional setting, so "." is the decimal point under any of them.
  if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc()) return std::nullopt;
  return static_cast<Extended>(value);
}

}  // namespace

const char* const kMeasureUsage =
    "Usage: jtx-topeni-measure [OPTION]... [FILE]...\n"
    "Measures how well the heating plant's loops did in a run: for each branch, over the whole\n"
    "run and over each span between two changes of its target, the time until the temperature\n"
    "reaches the band the controller holds and until it settles, the overshoot, the swing that\n"
    "remains, IAE, ISE and the mean absolute error, the valve's travel, reversals and time at\n"
    "0 % and 100 %, and the failed runs; for the pumps their starts, running time and the mean\n"
    "flow.\n"
    "\n"
    "FILE is what jtx-topeni-sim writes with --targets, CSV or JSON lines, sampled or one row\n"
    "per run, or a CSV saved from a trend window of jtx-topeni; without FILE, or when it is -,\n"
    "the standard input is read. Several files give one column a run, side by side.\n"
    "\n"
    "  --format table|csv|json  the report: an aligned table (default), CSV with one line a\n"
    "                           measure, or one JSON document\n"
    "  --label TEXT             the name of a run's column, for the files in their order\n"
    "                           (repeatable; default the file's name)\n"
    "  --branch N               branch N (1-3) alone, without the pumps\n"
    "  --tolerance DEGREES      how far from the band, in degrees Celsius, a settled\n"
    "                           temperature may go, '.' as decimal point (default 0.1)\n"
    "  --decimal-separator C    the decimal separator of target texts (one character; default\n"
    "                           from the regional setting: LC_ALL, LC_NUMERIC, LANG)\n"
    "  -h, --help               show this help\n"
    "  --version                show the version\n";

ParsedMeasureOptions ParseMeasureOptions(const std::vector<std::string>& args) {
  MeasureOptions options;
  auto fail = [](std::string message) {
    return ParsedMeasureOptions{std::nullopt, std::move(message)};
  };
  RunArguments arguments(args);
  while (const auto option = arguments.Next(options.inputs)) {
    const std::string& name = option->name;
    // Parsing goes on after these, so a bad option further along still fails the whole command
    // line.
    if (name == "-h" || name == "--help" || name == "--version") {
      if (option->value) return fail(name + " takes no value");
      (name == "--version" ? options.version : options.help) = true;
      continue;
    }
    // Names are checked before a value is asked for, so that a mistyped option is reported as
    // unknown and not as lacking a value. The chain below relies on it: its last branch takes
    // whatever is left to be --decimal-separator. A new option must be added in both places.
    if (name != "--format" && name != "--label" && name != "--branch" && name != "--tolerance" &&
        name != "--decimal-separator") {
      return fail("unknown option " + QuotedForMessage(option->given) + " (try --help)");
    }
    const auto value = arguments.Value(*option);
    if (!value) return fail(name + " needs a value");
    const std::string& v = *value;
    if (name == "--format") {
      if (v == "table") {
        options.format = ReportFormat::kTable;
      } else if (v == "csv") {
        options.format = ReportFormat::kCsv;
      } else if (v == "json") {
        options.format = ReportFormat::kJson;
      } else {
        return fail("--format: " + QuotedForMessage(v) + " is not table, csv or json");
      }
    } else if (name == "--label") {
      options.labels.push_back(v);
    } else if (name == "--branch") {
      if (v != "1" && v != "2" && v != "3") {
        return fail("--branch: " + QuotedForMessage(v) + " is not branch 1, 2 or 3");
      }
      // Stored from 0, as the branches are indexed: `3` becomes 2.
      options.branch = static_cast<std::size_t>(v[0] - '1');
    } else if (name == "--tolerance") {
      const auto degrees = ParseDegrees(v);
      if (!degrees) {
        return fail("--tolerance: " + QuotedForMessage(v) +
                    " is not a non-negative number of degrees");
      }
      options.tolerance = *degrees;
    } else {
      const auto separator = SingleCharacter(v);
      if (!separator) {
        return fail("--decimal-separator: " + QuotedForMessage(v) + " is not one character");
      }
      options.separator = *separator;
    }
  }
  // Checked after the loop, because labels and files may come in any order and only now are both
  // counts known.
  if (const auto refused = InputsRefused(options.inputs, options.labels.size())) {
    return fail(*refused);
  }
  return ParsedMeasureOptions{std::move(options), {}};
}

namespace {

// Outcome of one input: `measures` is set only when the whole input was read, otherwise `error`
// says why.
struct Measured {
  std::optional<RunMeasures> measures;
  std::string error;  // the line to print, without the program's name
};

Measured MeasureInput(const std::string& input, std::FILE* in, const MeasureSettings& settings) {
  const bool from_stdin = input == "-";
  const std::string shown = QuotedForMessage(from_stdin ? "standard input" : input);
  std::FILE* file = from_stdin ? in : std::fopen(input.c_str(), "rb");
  if (file == nullptr) return {std::nullopt, "cannot read " + shown + ": " + std::strerror(errno)};

  RunMeasurer measurer(settings);
  std::string stopped;  // why the handler stopped the reading
  // The handler must ask the reader about its columns, but it is built before the reader exists.
  // It goes through this pointer, which has to be set before ReadFile starts delivering rows, or
  // the handler would dereference null.
  const RowReader* self = nullptr;
  RowReader reader([&](const PlantRow& row, std::size_t line) {
    if (!self->WithTargets()) {
      stopped =
          "no target columns (target1..target3), which the measures need: write the run "
          "with jtx-topeni-sim --targets";
      return false;
    }
    // The faults columns, where the run has them, say what was active in each span.
    const bool faults = self->Groups().faults;
    const RowFaults row_faults{row.faults, row.pump_faults};
    // A null pointer tells the measurer that the run has no faults columns, which differs from
    // columns that are empty.
    if (!measurer.Add(row, faults ? &row_faults : nullptr)) {
      stopped = "line " + std::to_string(line) + ": " + measurer.Error();
      return false;
    }
    return true;
  });
  self = &reader;
  const RowReader::Status status = reader.ReadFile(file);
  // Saved at once, since fclose may change errno before the message is made.
  const int read_errno = errno;
  // The caller's stream stays open; only a file opened here is closed.
  if (!from_stdin) std::fclose(file);
  switch (status) {
    case RowReader::Status::kDone:
      return {measurer.Result(), {}};
    case RowReader::Status::kCannotRead:
      return {std::nullopt, "cannot read " + shown + ": " + std::strerror(read_errno)};
    case RowReader::Status::kRefused:
      return {std::nullopt, shown + ": " + reader.Error()};
    // The handler sets `stopped` each time before it returns false, so the message below has its
    // reason.
    case RowReader::Status::kStopped:
      break;
  }
  return {std::nullopt, shown + ": " + stopped};
}

}  // namespace

int MeasureMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err) {
  const ParsedMeasureOptions parsed = ParseMeasureOptions(args);
  if (!parsed.options) {
    std::fprintf(err, "%s: %s\n", kName, parsed.error.c_str());
    return 2;
  }
  const MeasureOptions& options = *parsed.options;
  if (options.help || options.version) {
    // With both given, help wins.
    if (options.help) {
      std::fputs(kMeasureUsage, out);
    } else {
      std::fprintf(out, "%s %s\n", kName, JTX_VERSION);
    }
    // Output may sit in the buffer until now, so the flush is what shows a failed write.
    return std::fflush(out) == 0 ? 0 : 1;
  }

  MeasureSettings settings;
  settings.separator = options.separator ? *options.separator : UserDecimalSeparator();
  settings.tolerance = options.tolerance;
  const std::vector<std::string> inputs =
      options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs;
  std::vector<LabelledRun> runs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Measured measured = MeasureInput(inputs[i], in, settings);
    if (!measured.measures) {
      std::fprintf(err, "%s: %s\n", kName, measured.error.c_str());
      return 1;
    }
    // Labels go to inputs by position: with one label and two files, the second column is headed
    // by its path.
    std::string label = i < options.labels.size() ? options.labels[i]
                        : inputs[i] == "-"        ? std::string("standard input")
                                                  : inputs[i];
    runs.push_back(LabelledRun{std::move(label), std::move(*measured.measures)});
  }

  ReportSettings report;
  report.format = options.format;
  report.branch = options.branch;
  report.tolerance = options.tolerance;
  const std::string text = WriteReport(runs, report);
  // Cleared so that the message below does not tell of an older error; if the failure leaves it 0,
  // EIO stands in.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    // A reader that stopped reading (`| head -1`) is no failure to tell of.
    if (errno != EPIPE) {
      std::fprintf(err, "%s: could not write the output: %s\n", kName,
                   std::strerror(errno != 0 ? errno : EIO));
    }
    return 1;
  }
  return 0;
}

}  // namespace jtx
