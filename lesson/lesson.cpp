/*
 * Reads a lesson from TOML text or from a file, applies single events to a plant, and writes a
 * lesson back as TOML. ReadLessonFile gathers the bytes for ReadLesson, which parses them and has
 * a Reader check the table and fill a Lesson. Parsing or checking ends at the first problem, which
 * comes back as a message with its position in place of a lesson. Branches and pumps count from 1
 * in the text but from 0 in the Lesson, so WriteLesson adds the 1 back. ApplyLessonEvent acts at
 * once and leaves an event's time to its caller.
 */
#include "lesson/lesson.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "plant/characters.h"

namespace jtx {
namespace {

// Text of exactly 1048576 bytes is still accepted; both the file loop and ReadLesson refuse only
// what is longer.
constexpr std::size_t kMostBytes = 1 << 20;

// The first problem found, with where it is.
struct Problem {
  toml::source_position where;
  std::string what;
};

// Gives "name:line:column: what", such as "a.toml:12:3: not a text in quotes", for the parser's
// errors and the Reader's alike.
std::string Describe(std::string_view name, const Problem& problem) {
  return std::string(name) + ":" + std::to_string(problem.where.line) + ":" +
         std::to_string(problem.where.column) + ": " + problem.what;
}

std::string Quoted(std::string_view text) {
  return QuotedForMessage(text, 40);
}

std::string KnownKeys(std::initializer_list<std::string_view> keys) {
  std::string list;
  for (std::string_view key : keys) {
    if (!list.empty()) list += ", ";
    list += key;
  }
  return list;
}

// Twelve digits at most keep the sums in ParseLessonTime within 64 bits: 999999999999 hours are
// about 3.6e18 ms, below the limit of about 1.8e19. Signs, spaces and empty text give nothing.
std::optional<std::uint64_t> Digits(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// A time node: whole milliseconds, or a "m:ss" / "h:mm:ss" text.
std::optional<std::uint64_t> TimeOf(const toml::node& node) {
  // An unquoted 01:30:00 is a TOML local time, neither an integer nor a string, so it ends up
  // refused; clock-like times need quotes.
  if (const auto* whole = node.as_integer()) {
    if (whole->get() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(whole->get());
  }
  if (const auto* text = node.as_string()) return ParseLessonTime(text->get());
  return std::nullopt;
}

// Checks the parsed table against what a lesson may hold. The bool helpers store their problem in
// problem_ before they return false, and Read then hands that problem on, so a helper that
// returned false without Fail or FailAt would make a bad lesson look read.
class Reader {
 public:
  explicit Reader(const toml::table& root) : root_(root) {}

  std::optional<Problem> Read(Lesson& lesson) {
    // toml++ keeps a table's keys sorted, not in file order, so with several mistakes the one
    // reported need not be the topmost in the file.
    for (auto&& [key, node] : root_) {
      const std::string_view k = key.str();
      if (k == "title") {
        if (!Text(node, lesson.title)) return problem_;
      } else if (k == "description") {
        if (!Text(node, lesson.description)) return problem_;
      } else if (k == "duration") {
        lesson.duration_ms = TimeOf(node);
        if (!lesson.duration_ms)
          return Fail(node, "duration is not a plant time (whole ms, \"m:ss\" or \"h:mm:ss\")");
      } else if (k == "seed") {
        const auto* seed = node.as_integer();
        if (seed == nullptr || seed->get() < 0)
          return Fail(node, "seed is not a whole number from 0");
        lesson.seed = static_cast<std::uint64_t>(seed->get());
      } else if (k == "decimal_separator") {
        std::string text;
        if (!Text(node, text)) return problem_;
        const auto separator = SingleCharacter(text);
        if (!separator)
          return Fail(node, "decimal_separator " + Quoted(text) + " is not one character");
        lesson.separator = *separator;
      } else if (k == "targets") {
        if (!Targets(node, lesson)) return problem_;
      } else if (k == "events") {
        if (!Events(node, lesson)) return problem_;
      } else {
        // Unknown keys are refused rather than skipped, so a misspelt "duraton" cannot quietly
        // leave a lesson without its end. The position is the key's, not its value's.
        return FailAt(key.source().begin,
                      "unknown key " + Quoted(k) + " (known: " +
                          KnownKeys({"title", "description", "duration", "seed",
                                     "decimal_separator", "targets", "events"}) +
                          ")");
      }
    }
    return std::nullopt;
  }

 private:
  bool Text(const toml::node& node, std::string& out) {
    const auto* text = node.as_string();
    // The comma drops the optional that Fail returns and yields false; the problem itself stays
    // behind in problem_. The other helpers use the same form.
    if (text == nullptr) return Fail(node, "not a text in quotes"), false;
    if (!IsValidUtf8(text->get())) return Fail(node, "the text is not valid UTF-8"), false;
    out = text->get();
    return true;
  }

  bool Targets(const toml::node& node, Lesson& lesson) {
    const auto* table = node.as_table();
    if (table == nullptr) return Fail(node, "targets is not a table of branches 1, 2 and 3"), false;
    for (auto&& [key, value] : *table) {
      const std::string_view k = key.str();
      if (k != "1" && k != "2" && k != "3") {
        return FailAt(key.source().begin, "targets: " + Quoted(k) + " is not branch 1, 2 or 3"),
               false;
      }
      std::string text;
      if (!Text(value, text)) return false;
      // The check above leaves only "1", "2" or "3", so the subtraction gives 0 to 2: "3" sets
      // targets[2]. Branches not named keep what the Lesson held.
      lesson.targets[static_cast<std::size_t>(k[0] - '1')] = std::move(text);
    }
    return true;
  }

  bool Events(const toml::node& node, Lesson& lesson) {
    const auto* events = node.as_array();
    if (events == nullptr) return Fail(node, "events is not a list of [[events]]"), false;
    for (const toml::node& element : *events) {
      const auto* event = element.as_table();
      if (event == nullptr) return Fail(element, "an event is not a table"), false;
      LessonEvent read;
      if (!Event(*event, read)) return false;
      // Equal times pass and keep their file order; only a step back is refused, such as 0:20
      // after 0:30. The list is therefore sorted by time once reading succeeds.
      if (!lesson.events.empty() && read.at_ms < lesson.events.back().at_ms) {
        // Event has returned true, which it does only when "at" is there, so the pointer from get
        // can be dereferenced.
        return Fail(*event->get("at"), "this event's time " + LessonTime(read.at_ms) +
                                           " goes back behind the one before it (" +
                                           LessonTime(lesson.events.back().at_ms) + ")"),
               false;
      }
      lesson.events.push_back(std::move(read));
    }
    return true;
  }

  // Works in two passes: the loop only remembers the nodes by key, and the checks follow once the
  // keys are known. Sorted keys can bring the action before or after "branch" and "pump", so
  // nothing may be judged by its neighbours inside the loop.
  bool Event(const toml::table& event, LessonEvent& out) {
    const toml::node* at = nullptr;
    const toml::node* branch = nullptr;
    const toml::node* pump = nullptr;
    const toml::node* action = nullptr;
    std::string_view action_name;
    for (auto&& [key, value] : event) {
      const std::string_view k = key.str();
      if (k == "at") {
        at = &value;
      } else if (k == "branch") {
        branch = &value;
      } else if (k == "pump") {
        pump = &value;
      } else if (k == "target" || FaultKindNamed(k)) {
        // A second action is refused because a LessonEvent holds one target text or one fault
        // switch. Two things at the same moment are written as two events with the same time.
        if (action != nullptr) {
          return FailAt(key.source().begin, "an event does one thing: " + std::string(action_name) +
                                                " and " + std::string(k)),
                 false;
        }
        action = &value;
        // A view into the key held by the table, which outlives this call.
        action_name = k;
      } else {
        std::string known = "at, branch, pump, target";
        for (const FaultInfo& info : kFaults) known += ", " + std::string(info.name);
        return FailAt(key.source().begin,
                      "unknown key " + Quoted(k) + " in an event (known: " + known + ")"),
               false;
      }
    }
    if (at == nullptr) return Fail(event, "an event without \"at\", its plant time"), false;
    const auto when = TimeOf(*at);
    if (!when)
      return Fail(*at, "at is not a plant time (whole ms, \"m:ss\" or \"h:mm:ss\")"), false;
    out.at_ms = *when;
    if (action == nullptr) {
      return Fail(event, "an event that does nothing: give target or a fault or disturbance"),
             false;
    }
    std::optional<std::size_t> branch_index;
    std::optional<std::size_t> pump_index;
    if (branch != nullptr && !Index(*branch, "branch", branch_index)) return false;
    if (pump != nullptr && !Index(*pump, "pump", pump_index)) return false;

    if (action_name == "target") {
      if (!branch_index) return Fail(event, "a target event without its branch"), false;
      if (pump != nullptr) return Fail(*pump, "a target belongs to a branch, not a pump"), false;
      out.is_target = true;
      out.branch = *branch_index;
      return Text(*action, out.text);
    }

    // The name has already passed FaultKindNamed in the loop and is not "target", so there is a
    // kind to dereference.
    const FaultKind kind = *FaultKindNamed(action_name);
    const FaultInfo& info = InfoOf(kind);
    std::size_t index = 0;
    if (info.per_pump) {
      if (branch != nullptr)
        return Fail(*branch, std::string(info.name) + " is a pump's, not a branch's"), false;
      if (kind == FaultKind::kConverterFault) {
        // The pump may be left out here, since only one can be meant; if given it must be pump 1,
        // which is index 0.
        if (pump_index && *pump_index != 0) {
          return Fail(*pump, "only pump 1 runs on a converter"), false;
        }
        index = 0;
      } else {
        if (!pump_index)
          return Fail(event, std::string(info.name) + " without its pump (2 or 3)"), false;
        if (*pump_index == 0)
          return Fail(*pump, "pump 1 cannot fail to start: it has a converter"), false;
        index = *pump_index;
      }
    } else {
      if (pump != nullptr)
        return Fail(*pump, std::string(info.name) + " is a branch's, not a pump's"), false;
      if (!branch_index) return Fail(event, std::string(info.name) + " without its branch"), false;
      index = *branch_index;
    }
    out.fault.kind = kind;
    out.fault.index = index;

    // "off" works for any kind and leaves the magnitude untouched. "on" counts only for kinds
    // without a magnitude; for the others it falls through to the error that asks for a number.
    if (const auto* word = action->as_string()) {
      if (word->get() == "off") {
        out.fault.on = false;
        return true;
      }
      if (word->get() == "on" && !info.has_magnitude) {
        out.fault.on = true;
        return true;
      }
    }
    if (!info.has_magnitude) {
      return Fail(*action, std::string(info.name) + " is \"on\" or \"off\""), false;
    }
    // TOML tells 40 from 40.0, so both node types are tried and either gives the same double.
    std::optional<double> magnitude;
    if (const auto* real = action->as_floating_point()) magnitude = real->get();
    if (const auto* whole = action->as_integer()) magnitude = static_cast<double>(whole->get());
    if (!magnitude) {
      return Fail(*action, std::string(info.name) + " is its magnitude in " +
                               std::string(info.unit) + ", or \"off\""),
             false;
    }
    if (!MagnitudeFits(kind, *magnitude)) {
      std::ostringstream range;
      range << info.least << ".." << info.most << " " << info.unit;
      std::ostringstream value;
      value << *magnitude;
      return Fail(*action, std::string(info.name) + " " + value.str() + " is out of its range " +
                               range.str() + (kind == FaultKind::kValveSlow ? " (whole %)" : "")),
             false;
    }
    out.fault.on = true;
    out.fault.magnitude = *magnitude;
    return true;
  }

  // Takes 1 to 3 and stores 0 to 2. The index is set only on success, so an empty one later means
  // that the key was not given.
  bool Index(const toml::node& node, const char* what, std::optional<std::size_t>& index) {
    const auto* whole = node.as_integer();
    if (whole == nullptr || whole->get() < 1 || whole->get() > 3) {
      return Fail(node, std::string(what) + " is not 1, 2 or 3"), false;
    }
    index = static_cast<std::size_t>(whole->get() - 1);
    return true;
  }

  std::optional<Problem> Fail(const toml::node& node, std::string what) {
    return FailAt(node.source().begin, std::move(what));
  }
  // Keeps the problem for the bool helpers and also returns it, so that Read can return it
  // directly.
  std::optional<Problem> FailAt(toml::source_position where, std::string what) {
    problem_ = Problem{where, std::move(what)};
    return problem_;
  }

  // Only a reference: the parsed table must live as long as the Reader. ReadLesson holds it in a
  // local for that reason.
  const toml::table& root_;
  std::optional<Problem> problem_;
};

}  // namespace

// Any event that is not a target counts, even one that only switches a fault off.
bool Lesson::HasFaults() const {
  return std::any_of(events.begin(), events.end(),
                     [](const LessonEvent& e) { return !e.is_target; });
}

// Text of digits alone is whole milliseconds; otherwise it is split at the colons. "1:02:03.5"
// gives ((1 * 60 + 2) * 60 + 3) * 1000 + 500 = 3723500, while "90" is 90 ms and not 90 seconds.
std::optional<std::uint64_t> ParseLessonTime(std::string_view text) {
  if (const auto whole = Digits(text)) return whole;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    // At the last part colon is npos, so the length is huge and substr cuts it to the rest of the
    // text.
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  std::string_view seconds_text = parts.back();
  std::uint64_t millis = 0;
  if (const std::size_t dot = seconds_text.find('.'); dot != std::string_view::npos) {
    const std::string_view fraction = seconds_text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3) return std::nullopt;
    const auto digits = Digits(fraction);
    if (!digits) return std::nullopt;
    millis = *digits;
    // Pads the fraction to three digits: "5" becomes 500 and "05" becomes 50.
    for (std::size_t i = fraction.size(); i < 3; ++i) millis *= 10;
    seconds_text = seconds_text.substr(0, dot);
  }
  if (seconds_text.size() != 2) return std::nullopt;
  const auto seconds = Digits(seconds_text);
  const auto minutes = Digits(parts[parts.size() - 2]);
  // Without hours the minutes may pass 59, so "90:00" is an hour and a half. With hours they must
  // be two digits up to 59, as checked below.
  if (!seconds || !minutes || *seconds > 59) return std::nullopt;
  std::uint64_t hours = 0;
  if (parts.size() == 3) {
    const auto h = Digits(parts[0]);
    if (!h || parts[1].size() != 2 || *minutes > 59) return std::nullopt;
    hours = *h;
  }
  return ((hours * 60 + *minutes) * 60 + *seconds) * 1000 + millis;
}

// Writes a form that ParseLessonTime reads back, with hours and milliseconds only when they are
// not zero: 5250 gives "0:05.250" and 5400000 gives "1:30:00".
std::string LessonTime(std::uint64_t ms) {
  const std::uint64_t seconds = ms / 1000 % 60;
  const std::uint64_t minutes = ms / 60000 % 60;
  const std::uint64_t hours = ms / 3600000;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds));
  }
  std::string out = text;
  if (ms % 1000 != 0) {
    std::snprintf(text, sizeof text, ".%03llu", static_cast<unsigned long long>(ms % 1000));
    out += text;
  }
  return out;
}

ReadLessonResult ReadLesson(std::string_view text, std::string_view name) {
  ReadLessonResult result;
  if (text.size() > kMostBytes) {
    result.error = std::string(name) + ": longer than a lesson can be (1 MiB)";
    return result;
  }
  try {
    const toml::table root = toml::parse(text, name);
    // Filled apart from the result and moved in only after the Reader succeeds, so a half-read
    // lesson never gets out.
    Lesson lesson;
    if (const auto problem = Reader(root).Read(lesson)) {
      result.error = Describe(name, *problem);
      return result;
    }
    result.lesson = std::move(lesson);
  } catch (const toml::parse_error& error) {
    result.error = Describe(name, Problem{error.source().begin, std::string(error.description())});
  }
  return result;
}

ReadLessonResult ReadLessonFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {std::nullopt, path + ": cannot be read"};
  std::string text;
  char buffer[1 << 14];
  // The last, short read fails but still leaves its bytes in gcount, so the loop tests both;
  // otherwise the file's tail would be lost. The next read gives 0 and ends it.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Checked per block, so an oversized or endless input stops after at most one block too many.
    if (text.size() > kMostBytes) {
      return {std::nullopt, path + ": longer than a lesson can be (1 MiB)"};
    }
  }
  // An ordinary end of file does not set badbit, so this tells a read error from the end and keeps
  // a truncated text from being parsed.
  if (file.bad()) return {std::nullopt, path + ": cannot be read"};
  return ReadLesson(text, path);
}

// The branch must be 0 to 2 and its pointer in targets must not be null; neither is checked here.
void ApplyLessonEvent(const PlantObjects& plant, const std::array<TextValue*, 3>& targets,
                      const LessonEvent& event) {
  if (event.is_target) {
    targets[event.branch]->SetText(event.text);
  } else {
    SwitchFault(plant, event.fault);
  }
}

std::string WriteLesson(const Lesson& lesson) {
  toml::table root;
  if (!lesson.title.empty()) root.insert("title", lesson.title);
  if (!lesson.description.empty()) root.insert("description", lesson.description);
  if (lesson.duration_ms) root.insert("duration", LessonTime(*lesson.duration_ms));
  if (lesson.seed) root.insert("seed", static_cast<std::int64_t>(*lesson.seed));
  if (lesson.separator) {
    std::string separator;
    AppendUtf8(*lesson.separator, separator);
    root.insert("decimal_separator", separator);
  }
  toml::table targets;
  for (std::size_t i = 0; i < 3; ++i) {
    // Tests whether a text is set, not whether it is empty: a target set to "" is written, and one
    // that was never set is left out.
    if (lesson.targets[i])
      targets.insert(std::string(1, static_cast<char>('1' + i)), *lesson.targets[i]);
  }
  if (!targets.empty()) root.insert("targets", std::move(targets));
  toml::array events;
  for (const LessonEvent& e : lesson.events) {
    toml::table event;
    event.insert("at", LessonTime(e.at_ms));
    if (e.is_target) {
      event.insert("branch", static_cast<std::int64_t>(e.branch + 1));
      event.insert("target", e.text);
    } else {
      const FaultInfo& info = InfoOf(e.fault.kind);
      // The key follows per_pump just as Event demands it; the wrong one of the two would be
      // refused on reading.
      event.insert(info.per_pump ? "pump" : "branch", static_cast<std::int64_t>(e.fault.index + 1));
      if (!e.fault.on) {
        event.insert(info.name, "off");
      } else if (info.has_magnitude) {
        event.insert(info.name, e.fault.magnitude);
      } else {
        event.insert(info.name, "on");
      }
    }
    events.push_back(std::move(event));
  }
  if (!events.empty()) root.insert("events", std::move(events));
  std::ostringstream out;
  // Basic strings on one line only: the formatter puts a literal string around a text that
  // holds three apostrophes in a row, and begins a multi-line string with the newline that
  // the reader drops; either file would not read back as the lesson.
  constexpr toml::format_flags kFlags = toml::toml_formatter::default_flags &
                                        ~toml::format_flags::allow_literal_strings &
                                        ~toml::format_flags::allow_multi_line_strings;
  out << toml::toml_formatter(root, kFlags) << "\n";
  return out.str();
}

}  // namespace jtx
