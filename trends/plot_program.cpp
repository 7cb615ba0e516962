/*
 * Turns a command line and one or more recorded runs into one picture. ParsePlotOptions checks the
 * whole command line first, down to whether the page is large enough, so PlotMain reads inputs
 * only with options it can draw. PlotMain then reads the inputs into memory, starts Qt, lays out a
 * ChartPage, thins the rows to the plot width with Downsample and hands the result to the charts
 * before saving. That order matters: charts need the QApplication, the column count needs the
 * layout, and the picture needs charts that have their columns.
 */
#include "trends/plot_program.h"

#include <QApplication>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "plant/characters.h"
#include "plant/regional.h"
#include "rows/row_reader.h"
#include "rows/run_arguments.h"
#include "series/trend_columns.h"
#include "trends/picture.h"
#include "trends/trend_chart.h"
#include "trends/whole_file.h"

#ifndef JTX_VERSION
#error "JTX_VERSION, the project's version, is defined by the build"
#endif

namespace jtx {
namespace {

constexpr const char* kName = "jtx-topeni-plot";
// Bounds of --width and --height. The usage text and the error in ParsePlotOptions spell out the
// same 200 and 8000 by hand, so all three change together.
constexpr int kSmallest = 200;
constexpr int kLargest = 8000;
constexpr int kDefaultWidth = 1200;
// Together with kDefaultWidth this equals the default chart size in picture.cpp, so a page of
// default size without a title is drawn at scale 1.
constexpr int kChartHeight = 400;

// Takes digits alone: a sign or a unit gives none, while leading zeros pass ("00200" is 200). Five
// characters hold at most 99999, so the sum cannot overflow before the range check.
std::optional<int> ParsePixels(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kSmallest || value > kLargest) return std::nullopt;
  return value;
}

const char* Extension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return "png";
    case PictureFormat::kSvg:
      return "svg";
    case PictureFormat::kPdf:
      break;
  }
  return "pdf";
}

// Qt's own notes (fonts, runtime folders) are not ours to print: the one line of a failure is.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// One run read: what its charts are drawn from, and the name its legend entries give it.
struct PlotRun {
  std::string label;
  RowTable table;
};

// A run's rows from its own start: runs drawn over one another are compared from their starts.
class FromItsStart : public TrendSource {
 public:
  // The table needs at least one row, since its Span() is dereferenced here, and it must outlive
  // this object, which keeps only a reference to it.
  explicit FromItsStart(const RowTable& rows) : rows_(rows), start_(rows.Span()->first) {}
  std::optional<std::pair<std::uint64_t, std::uint64_t>> Span() const override {
    // Always begins at 0: rows from 5000 to 65000 ms give 0 to 60000.
    const auto [first, last] = *rows_.Span();
    return std::make_pair(first - start_, last - start_);
  }
  void Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const override {
    // Nothing of a run lies past its last row: a span beyond the clock's top ends there.
    const std::uint64_t to =
        to_ms > ~std::uint64_t{0} - start_ ? ~std::uint64_t{0} : to_ms + start_;
    // The request is shifted into the table's time and each row's time is shifted back. With a
    // start of 5000, a request for 0 to 1000 reads 5000 to 6000, and a row at 5400 reaches the
    // visitor as 400.
    rows_.Visit(from_ms + start_, to, [&](std::uint64_t t_ms, const TrendEnvelope& values) {
      visit(t_ms - start_, values);
    });
  }

 private:
  const RowTable& rows_;
  std::uint64_t start_;
};

}  // namespace

// The sizes in this text are typed in, not computed. 720 x 960 is what ChartPage::SmallestSize
// gives for four charts without a title: 1200 x 0.6 by 1600 x 0.6.
const char* const kPlotUsage =
    "Usage: jtx-topeni-plot [OPTION]... [INPUT]...\n"
    "Draws a run of the heating plant as charts, one under the other: branches 1 to 3\n"
    "(temperature, target, valve opening, failed runs) and the pumps (pump 1's speed, pumps 2\n"
    "and 3 on or off, the flow, the valve total / 3). Several runs are drawn over one another,\n"
    "each from its own start: each run in a colour and with a marker of its own, each value in\n"
    "a line style of its own, the legend naming the values and the runs.\n"
    "\n"
    "INPUT is what jtx-topeni-sim writes, CSV or JSON lines, with or without --targets, sampled\n"
    "or one row per run, or a CSV of all values saved from a trend window of jtx-topeni;\n"
    "without INPUT, or when it is -, the standard input is read (- at most once).\n"
    "\n"
    "  -o FILE          the picture to write, in the format its extension names: .png,\n"
    "                   .svg or .pdf (SVG without an extension); a file is replaced only\n"
    "                   once the picture is whole, a FIFO or a device (/dev/stdout)\n"
    "                   written into. Without -o the picture goes to the standard output,\n"
    "                   or, when that is a terminal, to plot.svg (plot.png, plot.pdf) in\n"
    "                   the current folder, which the standard error names\n"
    "  --format FORMAT  png, svg or pdf, whatever the extension\n"
    "  --branch N       draw branch N (1 to 3); repeatable, with --pumps too\n"
    "  --pumps          draw the pumps\n"
    "                   (without --branch and --pumps all four charts are drawn)\n"
    "  --width PX       width of the picture in pixels, 200 to 8000 (default 1200)\n"
    "  --height PX      height of the picture in pixels, 200 to 8000 (default 400 a chart);\n"
    "                   text and lines grow and shrink with the picture, and a picture too\n"
    "                   small for its charts' labels is refused with the smallest that works\n"
    "                   (720 x 960 for four charts)\n"
    "  --title TEXT     a heading above the charts (default none)\n"
    "  --label TEXT     the name of a run in the legend, for the inputs in their order\n"
    "                   (repeatable; default the file's name)\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Target texts are read as numbers with the decimal separator of the regional setting\n"
    "(LC_ALL, LC_NUMERIC, LANG), as jtx-topeni-sim reads them by default. The time axis counts\n"
    "plant time from the start with its units (\"1 h 30 min\"); over several runs, from each\n"
    "run's own start, as long as the longest run.\n";

// The literals are joined at compile time, so JTX_VERSION has to be a quoted string.
const char* const kPlotVersion = "jtx-topeni-plot " JTX_VERSION "\n";

std::vector<TrendKind> PlotOptions::Charts() const {
  if (charts.empty()) return {kTrendKinds.begin(), kTrendKinds.end()};
  return charts;
}

// An explicit --format wins over the extension. The SVG fallback for an extension that cannot be
// written matters only for options not made by ParsePlotOptions, which refuses such a name.
PictureFormat PlotOptions::Format() const {
  if (format) return *format;
  return output ? FormatOfName(*output).value_or(PictureFormat::kSvg) : PictureFormat::kSvg;
}

int PlotOptions::Width() const {
  return width.value_or(kDefaultWidth);
}

// A title adds nothing to the default height; the scale gives way instead. Four charts get 1600
// pixels, and with a title ScaleFor returns 1600 / 1634, about 0.98.
int PlotOptions::Height() const {
  return height.value_or(std::min(kLargest, kChartHeight * static_cast<int>(Charts().size())));
}

// Stops at the first error. A repeated option replaces its earlier value, except that --branch and
// --label add up.
ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& args) {
  PlotOptions options;
  auto fail = [](std::string message) {
    return ParsedPlotOptions{std::nullopt, std::move(message)};
  };
  // One flag for each TrendKind, indexed by its value. Flags make repeated choices harmless and
  // leave the drawing order to kTrendKinds, not to the command line.
  std::array<bool, 4> chosen{};
  RunArguments arguments(args);
  while (const auto option = arguments.Next(options.inputs)) {
    const std::string& name = option->name;
    if (name == "--help" || name == "-h" || name == "--version" || name == "--pumps") {
      if (option->value) return fail(name + " takes no value");
      if (name == "--pumps") {
        chosen[static_cast<std::size_t>(TrendKind::kPumps)] = true;
      } else {
        (name == "--version" ? options.version : options.help) = true;
      }
      continue;
    }
    // Checked before a value is asked for, so that an unknown option at the end of the line is
    // reported as unknown and not as lacking a value.
    if (name != "-o" && name != "--width" && name != "--height" && name != "--title" &&
        name != "--format" && name != "--branch" && name != "--label") {
      return fail("unknown option " + QuotedForMessage(option->given) + " (try --help)");
    }
    const auto value = arguments.Value(*option);
    if (!value) return fail(name + " needs a value");
    if (name == "-o") {
      if (value->empty()) return fail("-o needs a file name");
      options.output = *value;
    } else if (name == "--title") {
      options.title = *value;
    } else if (name == "--label") {
      options.labels.push_back(*value);
    } else if (name == "--format") {
      options.format = FormatNamed(*value);
      if (!options.format) {
        return fail("--format: " + QuotedForMessage(*value) + " is not png, svg or pdf");
      }
    } else if (name == "--branch") {
      if (*value != "1" && *value != "2" && *value != "3") {
        return fail("--branch: " + QuotedForMessage(*value) + " is not a branch: 1, 2 or 3");
      }
      // "1" to "3" become indexes 0 to 2, which relies on the branches being the first three
      // values of TrendKind, in order.
      chosen[static_cast<std::size_t>((*value)[0] - '1')] = true;
    } else {
      const std::optional<int> pixels = ParsePixels(*value);
      if (!pixels) {
        return fail(name + ": " + QuotedForMessage(*value) + " is not a whole number of pixels " +
                    "from 200 to 8000");
      }
      (name == "--width" ? options.width : options.height) = *pixels;
    }
  }
  // Returns before the checks on inputs and size, so help is shown even with a page too small to
  // draw. The loop has already run to its end, though: --help --width 5 is still an error.
  if (options.help || options.version) return ParsedPlotOptions{options, {}};
  if (const auto refused = InputsRefused(options.inputs, options.labels.size())) {
    return fail(*refused);
  }
  for (TrendKind kind : kTrendKinds) {
    if (chosen[static_cast<std::size_t>(kind)]) options.charts.push_back(kind);
  }
  if (options.output && !options.format && !FormatOfName(*options.output)) {
    // FormatOfName gives none only for a last path component with a dot past its first character,
    // so rfind finds a dot here, and it is that component's: "charts/run.jpg" is reported as
    // ".jpg".
    const std::string& out = *options.output;
    return fail("-o: " + QuotedForMessage(out) + ": cannot write a picture of type " +
                QuotedForMessage(out.substr(out.rfind('.'))) +
                "; name it .png, .svg or .pdf, or give --format");
  }
  // Judged with the defaults filled in, so one given dimension can fail against the default of the
  // other. A width of 700 gives 700 / 1200, about 0.58, and is refused; 720 gives exactly 0.6 and
  // passes.
  const QSize size(options.Width(), options.Height());
  const std::size_t n = options.Charts().size();
  const bool heading = !options.title.empty();
  if (ChartPage::ScaleFor(size, n, heading) < ChartPage::kSmallestScale) {
    const QSize least = ChartPage::SmallestSize(n, heading);
    return fail(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                " pixels is too small for " + std::to_string(n) + (n == 1 ? " chart" : " charts") +
                (heading ? " and a title" : "") + ": the smallest that works is " +
                std::to_string(least.width()) + " x " + std::to_string(least.height()));
  }
  return ParsedPlotOptions{options, {}};
}

int PlotMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedPlotOptions parsed = ParsePlotOptions(args);
  if (!parsed.options) {
    std::fprintf(err, "%s: %s\n", kName, parsed.error.c_str());
    return 2;
  }
  const PlotOptions& options = *parsed.options;
  if (options.help || options.version) {
    // Help wins when both were asked for. The flush brings out a failed write that buffering would
    // hide until exit.
    std::fputs(options.help ? kPlotUsage : kPlotVersion, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }

  // Read as they come, so that a bad line is refused before the rest is read.
  std::vector<PlotRun> runs;
  const std::vector<std::string> inputs =
      options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    const bool from_stdin = input == "-";
    const std::string input_name = from_stdin ? "standard input" : input;
    ReadRowsResult rows;
    {
      std::FILE* file = from_stdin ? stdin : std::fopen(input.c_str(), "rb");
      if (file == nullptr) {
        // Leaves table and error both empty, which the check below takes as a system failure with
        // this errno; a refused line comes with a text in error instead.
        rows.read_errno = errno;
      } else {
        rows = ReadRows(file, UserDecimalSeparator());
        if (!from_stdin) std::fclose(file);
      }
    }
    if (!rows.table && rows.error.empty()) {
      std::fprintf(err, "%s: cannot read %s: %s\n", kName, QuotedForMessage(input_name).c_str(),
                   std::strerror(rows.read_errno));
      return 1;
    }
    if (!rows.table) {
      std::fprintf(err, "%s: %s: %s\n", kName, QuotedForMessage(input_name).c_str(),
                   rows.error.c_str());
      return 1;
    }
    // Labels go to the inputs by position: with two inputs and one --label, the second run keeps
    // its file name.
    runs.push_back(
        {i < options.labels.size() ? options.labels[i] : input_name, std::move(*rows.table)});
  }

  // No display is needed, and none of the caller's arguments reach Qt.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Installed before the QApplication is made, so that messages from Qt's start are dropped too.
  qInstallMessageHandler(&Quiet);
  // QApplication keeps referring to argc and argv for its whole life, so both are declared before
  // it and outlive it.
  static char program[] = "jtx-topeni-plot";
  static char* qt_argv[] = {program, nullptr};
  int qt_argc = 1;
  QApplication app(qt_argc, qt_argv);

  std::vector<TrendChart*> charts;
  // The page's scene takes ownership of these charts and deletes them, so the plain pointers are
  // valid only while page lives. Page is declared after app and so is destroyed before it.
  for (TrendKind kind : options.Charts()) charts.push_back(new TrendChart(kind));
  const QSize size(options.Width(), options.Height());
  const QString title =
      QString::fromUtf8(options.title.data(), static_cast<qsizetype>(options.title.size()));
  ChartPage page(charts, size, title,
                 ChartPage::ScaleFor(size, charts.size(), !options.title.empty()));
  page.Lay();
  // A run from its first row to its last; several from each one's start, as long as the longest.
  // At least a second, so that the axis has a tick; at the clock's top, its last second.
  std::vector<FromItsStart> starts;
  // Each entry refers to a table inside runs, so runs must not grow or shrink from here on.
  starts.reserve(runs.size());
  std::uint64_t from = runs.size() == 1 ? runs.front().table.Span()->first : 0;
  std::uint64_t to = 0;
  for (const PlotRun& run : runs) {
    const auto [first, last] = *run.table.Span();
    // For several runs the longest decides: spans of 0 to 60000 and 5000 to 95000 give 90000.
    to = std::max(to, runs.size() == 1 ? last : last - first);
    starts.emplace_back(run.table);
  }
  if (to - from < 1000) {
    // A single row at 5000 gives 5000 to 6000. Lowering from first keeps the addition from
    // wrapping.
    from = std::min(from, ~std::uint64_t{0} - 1000);
    to = from + 1000;
  }
  // The charts share one plot width, and with it their columns.
  const std::size_t width = charts.front()->PlotColumns();
  if (runs.size() == 1) {
    // A lone run is read straight from its table, so the axis keeps the run's own times; its label
    // is not passed on.
    const TrendColumns columns = Downsample(runs.front().table, from, to, width);
    for (TrendChart* chart : charts) chart->Show(columns);
  } else {
    std::vector<TrendChart::Run> shown;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const std::string& label = runs[i].label;
      // All runs get the same span and width, so column i means the same time in each of them.
      shown.push_back({QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())),
                       Downsample(starts[i], from, to, width)});
    }
    for (TrendChart* chart : charts) chart->ShowRuns(shown);
  }

  FileError failed;
  std::string written_to;
  bool saved = false;
  const PictureFormat format = options.Format();
  if (options.output) {
    // A FIFO or a device (/dev/stdout) gets the picture as it is, never a file in its place.
    written_to = *options.output;
    saved = page.Save(written_to, format, SpecialTargets::kWriteInto, &failed);
  } else if (isatty(fileno(out)) == 0) {
    written_to = "the standard output";
    // Anything still buffered in out has to go first, because the picture is written to the
    // descriptor beneath it.
    saved = std::fflush(out) == 0 && WriteToDescriptor(fileno(out), page.Content(format), &failed);
    // After a failed flush WriteToDescriptor is never called and failed is still empty, so the
    // reason is taken from errno.
    if (!saved && failed.kind == FileError::Kind::kNone) failed = FileError::System(errno);
  } else {
    // Not over a terminal: into the current folder, and the user is told where.
    written_to = std::string("plot.") + Extension(format);
    saved = page.Save(written_to, format, SpecialTargets::kWriteInto, &failed);
    if (saved) std::fprintf(err, "%s: wrote %s\n", kName, written_to.c_str());
  }
  // A reader that stops reading ends the program quietly, as it ends the simulator.
  if (!saved && !options.output && failed.kind == FileError::Kind::kSystem &&
      failed.number == EPIPE && written_to == "the standard output") {
    return 1;
  }
  if (!saved) {
    // A file name is quoted; "the standard output" is a description and stays bare. Testing
    // options.output first keeps a file of that very name quoted.
    const std::string where = options.output || written_to.starts_with("plot.")
                                  ? QuotedForMessage(written_to)
                                  : written_to;
    std::fprintf(err, "%s: cannot write %s: %s\n", kName, where.c_str(), failed.English().c_str());
    return 1;
  }
  return 0;
}

}  // namespace jtx
