#include "sim/simulator.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "plant/plant.h"
#include "tasks/plant_tasks.h"
#include "tasks/report.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kFlushAt = 1 << 16;

constexpr const char* kHeader =
    "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,readout3,"
    "interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,flow,report";

// Keeps the text of the last failed run.
class ReportRecorder : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr& error) override {
    last_ = ReportText(error);
  }
  std::string last_;
};

// Builds rows into one buffer and hands it on in large chunks.
class RowWriter {
 public:
  RowWriter(OutputFormat format, const OutputSink& sink) : format_(format), sink_(sink) {
    buffer_.reserve(kFlushAt + 1024);
  }

  void Header() {
    if (format_ == OutputFormat::kCsv) {
      buffer_ += kHeader;
      buffer_ += '\n';
    }
  }

  void Row(std::uint64_t t, std::string_view task, const PlainPlant& plant,
           const PlantTimers& timers, std::string_view report) {
    first_ = true;
    if (format_ == OutputFormat::kJsonl) buffer_ += '{';
    Number("t_ms", t);
    Text("task", task);
    for (int i = 0; i < 3; ++i) Number(kOpening[i], plant.valves[i].Progress());
    for (int i = 0; i < 3; ++i) Offset(kOffset[i], plant.offsets[i]);
    for (int i = 0; i < 3; ++i) Text(kReadout[i], plant.readouts[i].Text());
    for (int i = 0; i < 3; ++i) Number(kInterval[i], timers[i].Interval());
    for (int i = 0; i < 3; ++i) Number(kPump[i], plant.pumps[i].Progress());
    for (int i = 0; i < 3; ++i) Flag(kStopped[i], plant.stopped[i].Visible());
    Text("flow", plant.flow.Text());
    Text("report", report);
    buffer_ += format_ == OutputFormat::kJsonl ? "}\n" : "\n";
    if (buffer_.size() >= kFlushAt) Flush();
  }

  bool Flush() {
    if (!buffer_.empty()) ok_ = sink_(buffer_) && ok_;
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::array<const char*, 3> kOpening{"opening1", "opening2", "opening3"};
  static constexpr std::array<const char*, 3> kOffset{"offset1", "offset2", "offset3"};
  static constexpr std::array<const char*, 3> kReadout{"readout1", "readout2", "readout3"};
  static constexpr std::array<const char*, 3> kInterval{"interval1", "interval2", "interval3"};
  static constexpr std::array<const char*, 3> kPump{"pump1", "pump2", "pump3"};
  static constexpr std::array<const char*, 3> kStopped{"stopped1", "stopped2", "stopped3"};

  void Key(const char* key) {
    if (!first_) buffer_ += ',';
    first_ = false;
    if (format_ == OutputFormat::kJsonl) {
      buffer_ += '"';
      buffer_ += key;
      buffer_ += "\":";
    }
  }

  template <typename T>
  void Append(T value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
  }

  void Number(const char* key, std::int64_t value) {
    Key(key);
    Append(value);
  }

  // The shortest decimal that reads back as the same double.
  void Offset(const char* key, double value) {
    Key(key);
    Append(value);
  }

  void Flag(const char* key, bool value) {
    Key(key);
    if (format_ == OutputFormat::kJsonl) {
      buffer_ += value ? "true" : "false";
    } else {
      buffer_ += value ? '1' : '0';
    }
  }

  void Text(const char* key, std::string_view text) {
    Key(key);
    if (format_ == OutputFormat::kJsonl) {
      JsonString(text);
    } else {
      CsvField(text);
    }
  }

  void CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
      buffer_ += text;
      return;
    }
    buffer_ += '"';
    for (char c : text) {
      if (c == '"') buffer_ += '"';
      buffer_ += c;
    }
    buffer_ += '"';
  }

  void JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    buffer_ += '"';
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        buffer_ += '\\';
        buffer_ += c;
      } else if (u < 0x20) {
        buffer_ += "\\u00";
        buffer_ += kHex[u >> 4];
        buffer_ += kHex[u & 0xF];
      } else {
        buffer_ += c;
      }
    }
    buffer_ += '"';
  }

  OutputFormat format_;
  const OutputSink& sink_;
  std::string buffer_;
  bool first_ = true;
  bool ok_ = true;
};

}  // namespace

bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out) {
  VirtualClock clock;
  ReportRecorder reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (int i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);

  const TTimer* ran = nullptr;
  PlantObjects objects;
  PlantTimers::Handlers handlers;
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    handlers[i] = [&ran, &objects, run = kPlantTasks[i].run](TTimer& sender) {
      ran = &sender;
      run(objects);
    };
  }
  const PlantTimers timers(clock, reports, std::move(handlers));
  // No tick comes before the clock runs, so the handlers may see the objects only now.
  objects = plant.Bind(timers.Controllers());

  RowWriter writer(options.format, out);
  writer.Header();

  const std::uint64_t end = options.duration_ms;
  std::size_t next_change = 0;
  std::uint64_t next_sample = options.sample_ms ? 0 : kNever;
  std::string report_since_sample;

  while (true) {
    const std::uint64_t change_at =
        next_change < options.changes.size() ? options.changes[next_change].at_ms : kNever;
    const std::uint64_t tick_at = clock.NextDue().value_or(kNever);
    // At one millisecond: target changes first, then the runs, then the sample of their result.
    if (change_at <= tick_at && change_at <= next_sample) {
      if (change_at > end) break;
      const TargetChange& change = options.changes[next_change++];
      plant.targets[change.branch].SetText(change.text);
    } else if (tick_at <= next_sample) {
      if (tick_at > end) break;
      reports.last_.clear();
      ran = nullptr;
      clock.RunNext();
      if (!reports.last_.empty()) report_since_sample = reports.last_;
      if (!options.sample_ms && ran != nullptr) {
        writer.Row(clock.Now(), ran->Name(), plant, timers, reports.last_);
      }
    } else {
      if (next_sample > end) break;
      writer.Row(next_sample, "sample", plant, timers, report_since_sample);
      report_since_sample.clear();
      next_sample =
          next_sample > kNever - *options.sample_ms ? kNever : next_sample + *options.sample_ms;
    }
  }
  return writer.Flush();
}

int SimulatorMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedOptions parsed = ParseSimOptions(args);
  if (!parsed.options) {
    std::fprintf(err, "jtx-topeni-sim: %s\n", parsed.error.c_str());
    return 2;
  }
  const SimOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(kSimUsage, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  const DecimalSeparator separator = options.separator.value_or(UserDecimalSeparator());
  const bool written = RunSimulation(options, separator, [out](std::string_view chunk) {
    return std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
  });
  if (!written || std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "jtx-topeni-sim: could not write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace jtx
