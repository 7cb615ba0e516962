/*
 * Writes a plant's journal as one JSON object per line and reads it back with checks.
 * JournalRecording turns runs and target changes into events stamped with plant time, JournalLine
 * makes text of them, and JournalWriter puts that text straight into the file. In the other
 * direction ReadJournal cuts the input into lines for a Reader, which takes the first as the
 * header and hands the later ones to the caller's handler as events. Both directions rely on the
 * same names, on indexes counted from 1 in the file and from 0 in memory, and on times that never
 * go back.
 */
#include "journal/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "plant/characters.h"

namespace jtx {
namespace {

using Json = nlohmann::json;

// A line may hold a pasted text of megabytes, each byte escaped.
constexpr std::size_t kLongestLine = 64u << 20;

// JournalLine indexes this by the number of the event's kind, so the order must be that of
// JournalEvent::Kind. The reader compares with the same spellings in Reader::Event; a name changed
// here has to change there too.
constexpr std::array<std::string_view, 10> kEventNames{
    "run",     "target",    "fault",  "magnitude",     "outside",
    "opening", "separator", "report", "report_closed", "end"};

// A run's line names its task "Timer1".."Timer5", the fast reader's way back to its index.
static_assert(kPlantTasks.size() == 5 && kPlantTasks[0].name == "Timer1" &&
              kPlantTasks[4].name == "Timer5");

// The separator goes into the file as UTF-8 text, which the reader turns back with
// SingleCharacter.
std::string Separator(DecimalSeparator separator) {
  std::string text;
  AppendUtf8(separator, text);
  return text;
}

// Without indentation, and with line breaks inside texts escaped by the library, the result is a
// single line. Bytes that are not valid UTF-8 are replaced, where the library's default handler
// would throw.
std::string Dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JournalTimeText(std::int64_t epoch_ms) {
  // The remainder is brought into 0..999 for times before 1970 too: -1 gives 999, and the seconds
  // below become (-1 - 999) / 1000 = -1, so the two together still mean -1 ms.
  const std::int64_t millis = ((epoch_ms % 1000) + 1000) % 1000;
  const auto seconds = static_cast<std::time_t>((epoch_ms - millis) / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &local);  // "+0100"
  char out[96];
  // The zone is split to put a colon in: "+0100" gives its first three characters "+01", then "00"
  // from position 3, so the text ends in "+01:00".
  std::snprintf(out, sizeof out, "%s.%03lld%.3s:%s", text, static_cast<long long>(millis), zone,
                zone + 3);
  return out;
}

std::string JournalLine(const JournalHeader& header) {
  Json json = {{"journal", header.version},
               {"program", header.program},
               {"separator", Separator(header.separator)},
               {"started", header.started},
               {"targets", header.targets},
               {"seed", header.seed},
               {"faulty", header.faulty},
               {"outside", header.outside}};
  // Left out when there is none, so the reader can tell a missing duration from one of 0.
  if (header.duration_ms) json["duration_ms"] = *header.duration_ms;
  return Dump(json);
}

// Gives the line with its line feed. Runs leave early through plain string building, which is
// enough because task names come from a fixed table and need no escaping; the other kinds are
// built as a JSON document. Text in that early form must stay exactly what RunAsWritten expects,
// or reading falls back to the slower JSON way.
std::string JournalLine(const JournalEvent& event) {
  if (event.kind == JournalEvent::Kind::kRun) {
    // The most of a journal: written without a document.
    return "{\"t\":" + std::to_string(event.t_ms) + ",\"run\":\"" +
           std::string(kPlantTasks[event.task].name) + "\"}\n";
  }
  Json json = {{"t", event.t_ms}, {"event", kEventNames[static_cast<std::size_t>(event.kind)]}};
  // Branches count from 1 in the file: index 0 is written as 1, and the reader's Index takes the 1
  // off again.
  const auto index = [&](const char* key) { json[key] = event.index + 1; };
  switch (event.kind) {
    case JournalEvent::Kind::kRun:
      break;
    case JournalEvent::Kind::kTarget:
      index("branch");
      json["text"] = event.text;
      break;
    case JournalEvent::Kind::kFault: {
      const FaultInfo& info = InfoOf(event.fault.kind);
      json["name"] = info.name;
      // The key itself depends on the kind of fault, and the reader picks it by the same per_pump
      // flag.
      json[info.per_pump ? "pump" : "branch"] = event.fault.index + 1;
      json["on"] = event.fault.on;
      // Written for a fault being switched off as well, since the reader asks for it whenever the
      // kind has a magnitude.
      if (info.has_magnitude) json["magnitude"] = event.fault.magnitude;
      break;
    }
    case JournalEvent::Kind::kMagnitude: {
      const FaultInfo& info = InfoOf(event.fault.kind);
      json["name"] = info.name;
      json[info.per_pump ? "pump" : "branch"] = event.fault.index + 1;
      json["magnitude"] = event.magnitude;
      break;
    }
    case JournalEvent::Kind::kOutside:
      index("branch");
      json["on"] = event.on;
      break;
    case JournalEvent::Kind::kOpening:
      index("branch");
      json["opening"] = event.opening;
      break;
    case JournalEvent::Kind::kSeparator:
      json["separator"] = Separator(event.separator);
      break;
    case JournalEvent::Kind::kReport:
      json["text"] = event.text;
      break;
    case JournalEvent::Kind::kReportClosed:
      break;
    case JournalEvent::Kind::kEnd:
      json["until"] = event.until_ms;
      break;
  }
  if (!event.source.empty()) json["source"] = event.source;
  return Dump(json);
}

std::unique_ptr<JournalWriter> JournalWriter::Open(const std::string& path,
                                                   const JournalHeader& header, Failed failed,
                                                   std::string& error) {
  // An existing file of that name is emptied here, before it is known whether the header can be
  // written.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the journal " + QuotedForMessage(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  // A header that cannot be written is told through `error` alone.
  std::unique_ptr<JournalWriter> writer(new JournalWriter(fd, path, nullptr));
  writer->Put(JournalLine(header));
  if (!writer->Ok()) {
    // errno still tells of the failed write, because Put restores it after closing the file.
    error = "cannot write the journal " + QuotedForMessage(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  // Set only now, so that the callback hears of failures after the header alone.
  writer->failed_ = std::move(failed);
  return writer;
}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) close(fd_);
}

void JournalWriter::Write(const JournalEvent& event) {
  // After a failed write the descriptor is -1, and later events are dropped without another
  // report.
  if (fd_ >= 0) Put(JournalLine(event));
}

// Writes the whole line or gives the journal up. write may take only a part, so the rest is
// offered again until nothing is left; an interrupted call is repeated. Any other error closes the
// file for good, which is what Ok and Write go by.
void JournalWriter::Put(const std::string& line) {
  std::string_view data = line;
  while (!data.empty()) {
    const ssize_t n = write(fd_, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    // Kept aside because close may change errno, and both the message and Open need the error of
    // the write.
    const int error = errno;
    close(fd_);
    fd_ = -1;
    errno = error;
    if (failed_) {
      failed_("cannot write the journal " + QuotedForMessage(path_) + ": " + std::strerror(error),
              error);
    }
    return;
  }
}

// Starts from the separator in force now, which the journal's header is expected to name, so only
// a later change becomes an event. All three targets must be there, as each is listened to without
// a check. The listeners hold `this`, and the writer and plant are kept by reference, so these
// must outlive the recording's use.
JournalRecording::JournalRecording(JournalWriter& writer, const PlantObjects& plant,
                                   std::function<std::uint64_t()> now)
    : writer_(writer), separator_(plant.format->Separator()), plant_(plant), now_(std::move(now)) {
  for (std::size_t i = 0; i < 3; ++i) {
    targets_.push_back(plant.targets[i]->Changes().Listen([this, i] { TargetChanged(i); }));
  }
}

void JournalRecording::BeforeRun(std::size_t task) {
  JournalEvent event;
  event.t_ms = now_();
  // Compared only at a run, so a setting changed and changed back between two runs leaves no line.
  // The change is written ahead of the run with the same time, so a reader meets it first.
  if (plant_.format->Separator() != separator_) {
    // The regional setting changed: it counts from this run on.
    separator_ = plant_.format->Separator();
    JournalEvent changed;
    changed.t_ms = event.t_ms;
    changed.kind = JournalEvent::Kind::kSeparator;
    changed.separator = separator_;
    writer_.Write(changed);
  }
  // The kind is not set: this relies on a new JournalEvent being a run, as RunAsWritten does.
  event.task = task;
  writer_.Write(event);
}

void JournalRecording::TargetChanged(std::size_t branch) {
  JournalEvent event;
  event.t_ms = now_();
  event.kind = JournalEvent::Kind::kTarget;
  event.index = branch;
  event.text = plant_.targets[branch]->Text();
  // An expected source holds for one change only: it is used here and cleared, and the next change
  // gets the default source unless another was announced.
  event.source = expected_source_.empty() ? default_source_ : expected_source_;
  expected_source_.clear();
  writer_.Write(event);
}

void JournalRecording::Event(JournalEvent event) {
  EventAt(now_(), std::move(event));
}

// Replaces whatever time the event carries. It must not lie before that of the last line written,
// or the reader will refuse the journal at this event.
void JournalRecording::EventAt(std::uint64_t t_ms, JournalEvent event) {
  event.t_ms = t_ms;
  writer_.Write(event);
}

namespace {

// Checks a journal line by line and passes on what it finds. Line has to be called in file order,
// as it counts the lines and remembers the last time; Finish comes after the last one. The
// handlers are held by reference and must live as long as the reader.
class Reader {
 public:
  Reader(const std::function<void(const JournalHeader&)>& on_header,
         const std::function<bool(const JournalEvent&)>& on_event)
      : on_header_(on_header), on_event_(on_event) {}

  // One line without its end; false to stop (an error or the handler's wish).
  bool Line(std::string_view line) {
    ++number_;
    // A file with CRLF line ends reads the same, since only the line feed was cut off before.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line is kept from the fast way, so a journal that starts with a run is refused for
    // its missing header.
    if (number_ > 1) {
      if (const auto run = RunAsWritten(line)) return TimedRun(*run);
    }
    // With exceptions off, bad JSON comes back as a discarded value. An empty line ends here as
    // well, as an error.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return Fail("not a JSON object");
    return number_ == 1 ? Header(json) : Event(json);
  }
  bool Finish() {
    if (number_ == 0) return Fail("the journal is empty");
    return true;
  }
  JournalReadResult Result() const { return {error_.empty(), error_}; }
  bool Stopped() const { return stopped_; }

 private:
  // Returns false at all times, so that a check can report and stop in one return statement.
  bool Fail(std::string what) {
    error_ = "line " + std::to_string(number_ == 0 ? 1 : number_) + ": " + what;
    return false;
  }
  static bool Text(const Json& json, const char* key, std::string& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return IsValidUtf8(out);
  }
  static bool Whole(const Json& json, const char* key, std::uint64_t& out) {
    const auto it = json.find(key);
    // Takes only what was parsed as an unsigned integer: -1, 1.0 and numbers too large for 64 bits
    // are refused rather than converted.
    if (it == json.end() || !it->is_number_unsigned()) return false;
    out = it->get<std::uint64_t>();
    return true;
  }
  static bool Flag(const Json& json, const char* key, bool& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  }
  static bool Real(const Json& json, const char* key, double& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
  }
  bool Index(const Json& json, const char* key, std::size_t& out) {
    std::uint64_t index = 0;
    // The file's 1..3 become 0..2; 0 is refused before the subtraction could wrap around.
    if (!Whole(json, key, index) || index < 1 || index > 3) return false;
    out = static_cast<std::size_t>(index - 1);
    return true;
  }

  bool Header(const Json& json) {
    const auto version = json.find("journal");
    if (version == json.end() || !version->is_number_integer()) {
      return Fail("not a journal: its first line names no \"journal\" format");
    }
    JournalHeader header;
    header.version = version->get<int>();
    // Looked at before the other fields, so that a journal of a newer format is reported as such
    // and not as one that lacks something.
    if (header.version > kJournalVersion) {
      return Fail("the journal is of format " + std::to_string(header.version) +
                  ", newer than this program reads (" + std::to_string(kJournalVersion) + ")");
    }
    if (header.version < 1) return Fail("no journal format " + std::to_string(header.version));
    std::string separator;
    if (!Text(json, "program", header.program) || !Text(json, "started", header.started) ||
        !Text(json, "separator", separator) || !SingleCharacter(separator) ||
        !Whole(json, "seed", header.seed) || !Flag(json, "faulty", header.faulty) ||
        !Flag(json, "outside", header.outside)) {
      return Fail("the header lacks program, started, separator, seed, faulty or outside");
    }
    header.separator = *SingleCharacter(separator);
    if (json.contains("duration_ms")) {
      std::uint64_t duration = 0;
      if (!Whole(json, "duration_ms", duration)) {
        return Fail("the header's duration_ms is not a whole number of milliseconds");
      }
      header.duration_ms = duration;
    }
    const auto targets = json.find("targets");
    if (targets == json.end() || !targets->is_array() || targets->size() != 3) {
      return Fail("the header's targets are not three texts");
    }
    // The handler is called only after the last check, so it never sees a header that is partly
    // filled.
    for (std::size_t i = 0; i < 3; ++i) {
      if (!(*targets)[i].is_string()) return Fail("the header's targets are not three texts");
      header.targets[i] = (*targets)[i].get<std::string>();
    }
    on_header_(header);
    return true;
  }

  // A run exactly as JournalLine writes it, which is nearly every line of a journal: read without
  // a JSON document. Anything else, however alike, goes through the JSON reader.
  static std::optional<JournalEvent> RunAsWritten(std::string_view line) {
    constexpr std::string_view kStart = "{\"t\":";
    constexpr std::string_view kRun = ",\"run\":\"Timer";
    if (!line.starts_with(kStart)) return std::nullopt;
    std::size_t at = kStart.size();
    std::uint64_t t = 0;
    const std::size_t digits = at;
    // At most 19 digits, since 19 nines still fit in 64 bits. A twentieth digit then fails the
    // comparison with kRun, and the JSON reader decides.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digits < 19) {
      t = t * 10 + static_cast<std::uint64_t>(line[at++] - '0');
    }
    // No digits, or a leading zero as in 007, is not a JSON number; the JSON reader is left to
    // report it.
    if (at == digits || (line[digits] == '0' && at - digits > 1)) return std::nullopt;
    if (line.substr(at, kRun.size()) != kRun) return std::nullopt;
    at += kRun.size();
    // Exactly three characters must be left, the task's digit, a quote and a brace. Timer3 leaves
    // 3"} and gives task 2 below; a further key such as a source makes the line longer and sends
    // it to the JSON reader.
    if (line.size() != at + 3 || line[at] < '1' || line[at] > '5' || line.substr(at + 1) != "\"}") {
      return std::nullopt;
    }
    JournalEvent event;
    event.t_ms = t;
    event.task = static_cast<std::size_t>(line[at] - '1');
    return event;
  }

  bool InOrder(std::uint64_t t_ms) {
    // Equal times are allowed, as a separator change and the run after it share one. After 500,
    // another 500 passes and 499 is an error.
    if (t_ms < last_t_ms_) {
      return Fail("t " + std::to_string(t_ms) + " comes before the event above's " +
                  std::to_string(last_t_ms_));
    }
    last_t_ms_ = t_ms;
    return true;
  }
  bool TimedRun(const JournalEvent& event) { return InOrder(event.t_ms) && Hand(event); }

  bool Event(const Json& json) {
    JournalEvent event;
    if (!Whole(json, "t", event.t_ms)) return Fail("an event without its plant time \"t\"");
    if (!InOrder(event.t_ms)) return false;
    // The key "run" decides first: a line that has it is taken as a run, whatever "event" says.
    if (const auto run = json.find("run"); run != json.end()) {
      const std::string task = run->is_string() ? run->get<std::string>() : std::string();
      for (std::size_t i = 0; i < kPlantTasks.size(); ++i) {
        if (kPlantTasks[i].name == task) {
          event.task = i;
          return Hand(event);
        }
      }
      return Fail("a run of no task " + QuotedForMessage(run->dump()));
    }
    std::string name;
    if (!Text(json, "event", name)) return Fail("neither a run nor an event");
    // The result is ignored on purpose, as the source is optional.
    Text(json, "source", event.source);
    const auto bad = [&](const char* what) { return Fail(name + " event " + what); };
    if (name == "target") {
      event.kind = JournalEvent::Kind::kTarget;
      if (!Index(json, "branch", event.index)) return bad("without its branch 1..3");
      if (!Text(json, "text", event.text)) return bad("without its text");
    } else if (name == "fault" || name == "magnitude") {
      std::string fault;
      if (!Text(json, "name", fault) || !FaultKindNamed(fault)) return bad("of no fault");
      event.fault.kind = *FaultKindNamed(fault);
      const FaultInfo& info = InfoOf(event.fault.kind);
      std::size_t index = 0;
      // Two checks: the number must be 1..3, and this kind of fault must exist on that branch or
      // pump.
      if (!Index(json, info.per_pump ? "pump" : "branch", index) ||
          !FaultExists(event.fault.kind, index)) {
        return bad("of no branch or pump it exists on");
      }
      event.fault.index = index;
      event.index = index;
      if (name == "fault") {
        event.kind = JournalEvent::Kind::kFault;
        if (!Flag(json, "on", event.fault.on)) return bad("without on");
        if (info.has_magnitude && !Real(json, "magnitude", event.fault.magnitude)) {
          return bad("without its magnitude");
        }
        // The range counts only for a fault being switched on; one switched off may carry a
        // magnitude outside it.
        if (event.fault.on && !MagnitudeFits(event.fault.kind, event.fault.magnitude)) {
          return bad("with a magnitude out of its range");
        }
      } else {
        event.kind = JournalEvent::Kind::kMagnitude;
        if (!info.has_magnitude || !Real(json, "magnitude", event.magnitude) ||
            !MagnitudeFits(event.fault.kind, event.magnitude)) {
          return bad("without a magnitude in its range");
        }
      }
    } else if (name == "outside") {
      event.kind = JournalEvent::Kind::kOutside;
      if (!Index(json, "branch", event.index) || !Flag(json, "on", event.on)) {
        return bad("without its branch and on");
      }
    } else if (name == "opening") {
      event.kind = JournalEvent::Kind::kOpening;
      std::uint64_t opening = 0;
      // Read as an unsigned number, so a negative opening is already refused and only the upper
      // bound is left to check.
      if (!Index(json, "branch", event.index) || !Whole(json, "opening", opening) ||
          opening > 100) {
        return bad("without its branch and an opening 0..100");
      }
      event.opening = static_cast<std::int32_t>(opening);
    } else if (name == "separator") {
      event.kind = JournalEvent::Kind::kSeparator;
      std::string separator;
      if (!Text(json, "separator", separator) || !SingleCharacter(separator)) {
        return bad("without one character");
      }
      event.separator = *SingleCharacter(separator);
    } else if (name == "report") {
      event.kind = JournalEvent::Kind::kReport;
      if (!Text(json, "text", event.text)) return bad("without its text");
    } else if (name == "report_closed") {
      event.kind = JournalEvent::Kind::kReportClosed;
    } else if (name == "end") {
      event.kind = JournalEvent::Kind::kEnd;
      // The samples cannot go further than the end itself: with "t" 5000, an "until" of 5000
      // passes and 5001 is an error.
      if (!Whole(json, "until", event.until_ms) || event.until_ms > event.t_ms) {
        return bad("without the time its samples went up to, \"until\", at most its \"t\"");
      }
    } else {
      // An unknown event ends the reading instead of being skipped.
      return Fail("an event of no kind " + QuotedForMessage(name));
    }
    return Hand(event);
  }

  bool Hand(const JournalEvent& event) {
    if (on_event_(event)) return true;
    // Tells the handler's wish to stop from an error; ReadJournal reports the former as success.
    stopped_ = true;
    return false;
  }

  const std::function<void(const JournalHeader&)>& on_header_;
  const std::function<bool(const JournalEvent&)>& on_event_;
  std::size_t number_ = 0;
  std::uint64_t last_t_ms_ = 0;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace

// Reads in blocks of 64 KiB and puts lines together across them: what follows the last line feed
// of a block waits in `line` for the next. The file is left open for the caller, and handlers may
// already have been called for earlier lines when an error comes back.
JournalReadResult ReadJournal(std::FILE* file,
                              const std::function<void(const JournalHeader&)>& on_header,
                              const std::function<bool(const JournalEvent&)>& on_event) {
  Reader reader(on_header, on_event);
  std::string line;
  char buffer[1 << 16];
  while (true) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') continue;
      line.append(buffer + start, i - start);
      if (!reader.Line(line))
        return reader.Stopped() ? JournalReadResult{true, ""} : reader.Result();
      line.clear();
      start = i + 1;
    }
    line.append(buffer + start, n - start);
    // Checked once per block on the unfinished line, which keeps input without line feeds from
    // filling the memory.
    if (line.size() > kLongestLine) {
      return {false, "a line longer than a journal's line can be (64 MiB)"};
    }
    // fread gives less than asked for only at the end or on an error, and ferror tells which.
    if (n < sizeof buffer) {
      if (std::ferror(file)) return {false, std::string("cannot be read: ") + std::strerror(errno)};
      break;
    }
  }
  // The last line may lack its line feed; it is read like the others.
  if (!line.empty() && !reader.Line(line)) {
    return reader.Stopped() ? JournalReadResult{true, ""} : reader.Result();
  }
  if (!reader.Finish()) return reader.Result();
  return {true, ""};
}

JournalReadResult ReadJournal(std::string_view text,
                              const std::function<void(const JournalHeader&)>& on_header,
                              const std::function<bool(const JournalEvent&)>& on_event) {
  // Answered here because fmemopen may refuse a size of zero, which would give a less helpful
  // message.
  if (text.empty()) return {false, "line 1: the journal is empty"};
  // The cast does no harm as mode "r" never writes to the text, which must stay alive until
  // fclose.
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (file == nullptr) return {false, std::string("cannot be read: ") + std::strerror(errno)};
  JournalReadResult result = ReadJournal(file, on_header, on_event);
  std::fclose(file);
  return result;
}

}  // namespace jtx
