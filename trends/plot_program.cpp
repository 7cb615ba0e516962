#include "trends/plot_program.h"

#include <QApplication>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "plant/characters.h"
#include "plant/regional.h"
#include "rows/row_reader.h"
#include "series/trend_columns.h"
#include "trends/picture.h"
#include "trends/trend_chart.h"
#include "trends/whole_file.h"

namespace jtx {
namespace {

constexpr const char* kName = "jtx-topeni-plot";
constexpr int kSmallest = 200;
constexpr int kLargest = 8000;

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

// Qt's own notes (fonts, runtime folders) are not ours to print: the one line of a failure is.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

const char* const kPlotUsage =
    "Usage: jtx-topeni-plot [OPTION]... [INPUT]\n"
    "Draws a run of the heating plant as four charts, one under the other: branches 1 to 3\n"
    "(temperature, target, valve opening, failed runs) and the pumps (pump 1's speed, pumps 2\n"
    "and 3 on or off, the flow, the valve total / 3).\n"
    "\n"
    "INPUT is what jtx-topeni-sim writes, CSV or JSON lines, with or without --targets, sampled\n"
    "or one row per run, or a CSV saved from a trend window of jtx-topeni; without INPUT, or\n"
    "when it is -, the standard input is read.\n"
    "\n"
    "  -o FILE          the picture to write: PNG when FILE ends in .png, else SVG\n"
    "                   (default plot.svg); a file is replaced only once the picture\n"
    "                   is whole, a FIFO or a device (/dev/stdout) written into\n"
    "  --width PX       width of the picture in pixels, 200 to 8000 (default 1200)\n"
    "  --height PX      height of the picture in pixels, 200 to 8000 (default 1600)\n"
    "  --title TEXT     a heading above the charts (default none)\n"
    "  --help           show this help\n"
    "\n"
    "Target texts are read as numbers with the decimal separator of the regional setting\n"
    "(LC_ALL, LC_NUMERIC, LANG), as jtx-topeni-sim reads them by default.\n";

ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& args) {
  PlotOptions options;
  auto fail = [](std::string message) {
    return ParsedPlotOptions{std::nullopt, std::move(message)};
  };
  bool only_inputs = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (only_inputs || name == "-" || !name.starts_with("-")) {
      if (options.input) return fail("more than one input: " + QuotedForMessage(name));
      options.input = name;
      continue;
    }
    if (name == "--") {
      only_inputs = true;
      continue;
    }
    std::optional<std::string> value;
    if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help") {
      if (value) return fail("--help takes no value");
      options.help = true;
      continue;
    }
    if (name != "-o" && name != "--width" && name != "--height" && name != "--title") {
      return fail("unknown option " + QuotedForMessage(args[i]) + " (try --help)");
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    if (name == "-o") {
      if (value->empty()) return fail("-o needs a file name");
      options.output = *value;
    } else if (name == "--title") {
      options.title = *value;
    } else {
      const std::optional<int> pixels = ParsePixels(*value);
      if (!pixels) {
        return fail(name + ": " + QuotedForMessage(*value) + " is not a whole number of pixels " +
                    "from 200 to 8000");
      }
      (name == "--width" ? options.width : options.height) = *pixels;
    }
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
  if (options.help) {
    std::fputs(kPlotUsage, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }

  const bool from_stdin = !options.input || *options.input == "-";
  const std::string input_name = from_stdin ? "standard input" : *options.input;
  // Read as it comes, so that a bad line is refused before the rest is read.
  ReadRowsResult rows;
  {
    std::FILE* file = from_stdin ? stdin : std::fopen(options.input->c_str(), "rb");
    if (file == nullptr) {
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
  const RowTable& table = *rows.table;

  // No display is needed, and none of the caller's arguments reach Qt.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(&Quiet);
  static char program[] = "jtx-topeni-plot";
  static char* qt_argv[] = {program, nullptr};
  int qt_argc = 1;
  QApplication app(qt_argc, qt_argv);

  std::vector<TrendChart*> charts;
  for (TrendKind kind : kTrendKinds) charts.push_back(new TrendChart(kind));
  ChartPage page(
      charts, QSize(options.width, options.height),
      QString::fromUtf8(options.title.data(), static_cast<qsizetype>(options.title.size())));
  page.Lay();
  // At least a second, so that the axis has a tick; at the clock's top, its last second.
  auto [from, to] = *table.Span();
  if (to - from < 1000) {
    from = std::min(from, ~std::uint64_t{0} - 1000);
    to = from + 1000;
  }
  // Charts of one width share their columns.
  std::size_t width = 0;
  TrendColumns columns;
  for (TrendChart* chart : charts) {
    if (chart->PlotColumns() != width) {
      width = chart->PlotColumns();
      columns = Downsample(table, from, to, width);
    }
    chart->Show(columns);
  }
  // A FIFO or a device (/dev/stdout) gets the picture as it is, never a file in its place.
  FileError failed;
  if (!page.Save(options.output, SpecialTargets::kWriteInto, &failed)) {
    std::fprintf(err, "%s: cannot write %s: %s\n", kName, QuotedForMessage(options.output).c_str(),
                 failed.English().c_str());
    return 1;
  }
  return 0;
}

}  // namespace jtx
