/*
 * Turns the command-line arguments into a SimOptions, or into one error line at the first thing it
 * cannot accept. Small parsers for numbers and branches return nothing on bad text, and the loop
 * over the arguments adds the option's name to the message. Once the loop is done, the options are
 * checked against each other, so their order on the command line does not matter for that. Last,
 * the lesson's values are merged in under the ones given as options, and the events of both are
 * brought into time order.
 */
#include "sim/options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "plant/characters.h"

namespace jtx {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A whole number of milliseconds: decimal digits only, no sign, no overflow.
std::optional<std::uint64_t> ParseWhole(std::string_view s) {
  // Without this, an empty text would skip the loop and pass as 0.
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as unsigned arithmetic would wrap silently. The largest value is
    // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, since (max - 5) / 10
    // is that same number, but for a digit 6 the limit drops to 1844674407370955160 and the text
    // is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Seconds with "." as decimal point, to whole milliseconds (a fraction of a millisecond is
// dropped: no tick falls inside it).
std::optional<std::uint64_t> ParseSeconds(std::string_view s) {
  const std::size_t dot = s.find('.');
  // With no dot, `dot` is npos and this takes the whole text.
  const std::string_view whole = s.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // One side of the dot may be missing, so "5." is 5000 ms and ".5" is 500 ms, but "" and "." are
  // refused.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Checks the digits past the third too, although they are dropped below. A second dot ends up in
  // the fraction and fails here, so "1.2.3" is no number.
  if (!std::all_of(fraction.begin(), fraction.end(), IsDigit)) return std::nullopt;
  std::uint64_t seconds = 0;
  if (!whole.empty()) {
    const auto parsed = ParseWhole(whole);
    if (!parsed) return std::nullopt;
    seconds = *parsed;
  }
  std::uint64_t millis = 0;
  // Reads exactly three places and fills missing ones with 0: "1.5" gives 500, "1.05" gives 50 and
  // "0.0019" gives 1.
  for (std::size_t i = 0; i < 3; ++i) {
    millis =
        millis * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  // The same test before multiplying as in ParseWhole, here for seconds * 1000 + millis.
  if (seconds > (kMax - millis) / 1000) return std::nullopt;
  return seconds * 1000 + millis;
}

// A speed factor: decimal digits with "." as decimal point, within 0.1..1000.
std::optional<double> ParseSpeed(std::string_view s) {
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // from_chars alone would also take a minus sign, an exponent, "inf" or "nan", and would stop
  // quietly at trailing characters. Allowing just digits around one dot rules these out and means
  // that it reads the text to its end. The length limit counts the dot.
  if ((whole.empty() && fraction.empty()) || s.size() > 32 ||
      !std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return std::nullopt;
  }
  double value = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc()) {
    return std::nullopt;
  }
  // Both ends are allowed: "0.1" and "1000" pass, "0.09" and "1000.1" do not.
  if (value < 0.1 || value > 1000) return std::nullopt;
  return value;
}

// Maps the branch number a user writes, 1 to 3, to the array index 0 to 2. The text must match
// exactly, so "", "01" and " 1" are refused. Index 0 is a valid result, so callers test the
// optional and not the number in it.
std::optional<int> ParseBranch(std::string_view s) {
  if (s == "1") return 0;
  if (s == "2") return 1;
  if (s == "3") return 2;
  return std::nullopt;
}

}  // namespace

// The defaults and ranges are written out by hand here and must be changed together with the code:
// 60 seconds is SimOptions' duration_ms of 60000, 10 seconds its controller_timeout_ms of 10000,
// and 0.1-1000 the range in ParseSpeed.
const char* const kSimUsage =
    "Usage: jtx-topeni-sim [OPTION]...\n"
    "Runs the heating plant's five tasks on a virtual clock, as fast as the machine allows, and\n"
    "prints the plant state after every run (CSV by default). With --realtime the tasks run on\n"
    "the wall clock instead, and each row is written as it happens.\n"
    "\n"
    "  --duration SECONDS      plant time to simulate, '.' as decimal point (default 60; no\n"
    "                          limit with --realtime)\n"
    "  --target I=TEXT         initial text of the target temperature of branch I (1-3; default "
    "20)\n"
    "  --at MS:I=TEXT          at plant time MS (whole milliseconds) target I becomes TEXT;\n"
    "                          repeatable, applied before any run due at the same millisecond\n"
    "  --decimal-separator C   the decimal separator of target texts (one character; default from\n"
    "                          the regional setting: LC_ALL, LC_NUMERIC, LANG)\n"
    "  --sample MS             one row at every multiple of MS (0 included) instead of one per "
    "run\n"
    "  --format csv|jsonl      output format (default csv)\n"
    "  --targets               add the target texts as columns target1..target3 after report\n"
    "  --lesson FILE           run the lesson FILE: its targets, faults and disturbances, its\n"
    "                          duration, seed and separator unless the options say otherwise\n"
    "  --faults                add the faults and disturbances active and the temperature each\n"
    "                          controller saw as columns after the others\n"
    "  --seed N                seed of the sensors' noise, a whole number (default 0)\n"
    "  --realtime              run on the wall clock; SIGINT or SIGTERM end the run after the\n"
    "                          last complete row\n"
    "  --speed FACTOR          with --realtime: plant seconds per second, 0.1-1000 (default 1)\n"
    "  --modbus [HOST:]PORT    with --realtime: serve the plant over Modbus TCP at HOST (default\n"
    "                          127.0.0.1), PORT; Modbus has no authentication\n"
    "  --instructor            with --modbus: clients may switch faults and disturbances and set\n"
    "                          their magnitudes (coils 0-21, holding registers 20-31)\n"
    "  --external-control      with --modbus: clients may drive the valves themselves (coils\n"
    "                          30-32, holding registers 40-42)\n"
    "  --controller COMMAND    run COMMAND (as sh -c runs it) as the controller of the branches\n"
    "                          of --external, in lockstep: at each of their controllers' runs\n"
    "                          one JSON line to its input, one JSON line back (see the README)\n"
    "  --external BRANCHES     the branches COMMAND drives, such as 1 or 1,3\n"
    "  --controller-timeout S  the longest COMMAND may take to answer, seconds (default 10)\n"
    "  --journal FILE          with --realtime: write every event of the plant to FILE as it\n"
    "                          happens, one JSON line each\n"
    "  --replay FILE           make the runs of the journal FILE again, in the same order with "
    "the\n"
    "                          same texts, faults and openings, as fast as the machine allows\n"
    "  --until SECONDS         with --replay: stop at this plant time\n"
    "  --lesson-out LESSON     with --replay: write the journal's targets and faults as a lesson\n"
    "                          file LESSON instead of rows\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n";

#ifndef JTX_VERSION
#error "JTX_VERSION, the project's version, is defined by the build"
#endif
// JTX_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const char* const kSimVersion = "jtx-topeni-sim " JTX_VERSION "\n";

// `args` must not contain the program's name: reading starts at index 0, and an argument that is
// neither an option nor an option's value is refused as unknown. --help and --version just set
// their flags, so a mistake elsewhere on the line still makes the result an error.
ParsedOptions ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  // These are kept apart from `options` until the whole line is read. A default in SimOptions
  // cannot tell whether the user gave that value, and --lesson may stand before or after the
  // options that overrule it.
  bool speed_given = false;
  std::optional<Lesson> lesson;
  std::optional<std::uint64_t> seed_given;
  std::array<std::optional<std::string>, 3> targets_given;
  std::vector<LessonEvent> changes;
  auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first '=' alone, so "--at=500:2=21" becomes the name "--at" and the value
    // "500:2=21". The value is copied out before the name is cut short.
    if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help" || name == "-h" || name == "--version" || name == "--targets" ||
        name == "--realtime" || name == "--faults" || name == "--instructor" ||
        name == "--external-control") {
      // An empty value counts as a value as well: "--targets=" is refused, "--targets" is not.
      if (value) return fail(name + " takes no value");
      if (name == "--help" || name == "-h") {
        options.help = true;
      } else if (name == "--version") {
        options.version = true;
      } else if (name == "--targets") {
        options.with_targets = true;
      } else if (name == "--faults") {
        options.with_faults = true;
      } else if (name == "--instructor") {
        options.instructor = true;
      } else if (name == "--external-control") {
        options.external_control = true;
      } else {
        options.realtime = true;
      }
      continue;
    }
    // A name listed here needs its own branch in the chain below; without one, the option and its
    // value would be accepted and have no effect.
    static const std::vector<std::string_view> kWithValue = {"--duration",
                                                             "--target",
                                                             "--at",
                                                             "--decimal-separator",
                                                             "--sample",
                                                             "--format",
                                                             "--speed",
                                                             "--modbus",
                                                             "--lesson",
                                                             "--seed",
                                                             "--controller",
                                                             "--external",
                                                             "--controller-timeout",
                                                             "--journal",
                                                             "--replay",
                                                             "--until",
                                                             "--lesson-out"};
    if (std::find(kWithValue.begin(), kWithValue.end(), name) == kWithValue.end()) {
      return fail("unknown option " + QuotedForMessage(args[i]) + " (try --help)");
    }
    // The next argument is taken as the value whatever it looks like, even if it starts with "--",
    // and advancing `i` keeps it from being read as an option. An empty value after '=' counts as
    // given, so "--seed=" does not swallow the argument that follows.
    if (!value) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    const std::string& v = *value;

    if (name == "--duration") {
      const auto ms = ParseSeconds(v);
      if (!ms)
        return fail("--duration: " + QuotedForMessage(v) +
                    " is not a non-negative number of seconds");
      options.duration_ms = *ms;
      // Needed besides the number because "--duration 60" equals the default, yet must overrule a
      // lesson's duration and set a limit in real time.
      options.duration_given = true;
    } else if (name == "--lesson") {
      // A second lesson is an error, whereas a repeated --duration, --seed or --format simply
      // replaces the earlier value.
      if (lesson) return fail("--lesson given twice");
      ReadLessonResult read = ReadLessonFile(v);
      if (!read.lesson) return fail(read.error);
      lesson = std::move(read.lesson);
    } else if (name == "--controller") {
      if (v.empty()) return fail("--controller needs a command");
      options.controller = v;
    } else if (name == "--journal" || name == "--replay" || name == "--lesson-out") {
      // The three options differ just in the field they fill, which the conditional below selects
      // as the target of the assignment.
      if (v.empty()) return fail(name + " needs a file name");
      (name == "--journal"  ? options.journal
       : name == "--replay" ? options.replay
                            : options.lesson_out) = v;
    } else if (name == "--until") {
      const auto ms = ParseSeconds(v);
      if (!ms) {
        return fail("--until: " + QuotedForMessage(v) + " is not a non-negative number of seconds");
      }
      options.until_ms = *ms;
    } else if (name == "--controller-timeout") {
      const auto ms = ParseSeconds(v);
      // The limits are in milliseconds and inclusive: "0.1" gives 100 and passes, "0.0999" is cut
      // to 99 and fails.
      if (!ms || *ms < 100 || *ms > 3600000) {
        return fail("--controller-timeout: " + QuotedForMessage(v) +
                    " is not a number of seconds 0.1-3600");
      }
      options.controller_timeout_ms = *ms;
    } else if (name == "--external") {
      std::string_view rest = v;
      // Starts from no branches, so a repeated --external replaces the earlier list: "--external 1
      // --external 3" leaves branch 3 alone.
      options.external = {};
      while (true) {
        // For "1,3" the first round sets index 0 and leaves "3"; the second finds no comma, sets
        // index 2 and ends. "1," leaves an empty rest, which ParseBranch refuses. Naming a branch
        // twice changes nothing.
        const std::size_t comma = rest.find(',');
        const auto branch = ParseBranch(rest.substr(0, comma));
        if (!branch) {
          return fail("--external: " + QuotedForMessage(v) +
                      " is not a list of branches 1, 2, 3 such as 1,3");
        }
        options.external[static_cast<std::size_t>(*branch)] = true;
        // Has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (name == "--seed") {
      const auto seed = ParseWhole(v);
      if (!seed) return fail("--seed: " + QuotedForMessage(v) + " is not a whole number");
      seed_given = seed;
    } else if (name == "--target" || name == "--at") {
      // Both options end in I=TEXT, and --at puts a time before it. "1500:2=21,5" gives at_ms
      // 1500, branch index 1 and the text "21,5".
      std::string_view rest = v;
      LessonEvent change;
      change.is_target = true;
      change.from_options = true;
      if (name == "--at") {
        const std::size_t colon = rest.find(':');
        const auto at = ParseWhole(rest.substr(0, colon));
        // The colon is tested as well as the number, since without one the whole text was parsed:
        // "1500" would otherwise pass as a time.
        if (colon == std::string_view::npos || !at) {
          return fail("--at: " + QuotedForMessage(v) +
                      " does not start with whole milliseconds and ':'");
        }
        change.at_ms = *at;
        rest.remove_prefix(colon + 1);
      }
      // The first '=' ends the branch number; later ones belong to the text. Whether the text is a
      // number is not checked here.
      const std::size_t eq = rest.find('=');
      const auto branch = ParseBranch(rest.substr(0, eq));
      if (eq == std::string_view::npos || !branch) {
        return fail(name + ": " + QuotedForMessage(v) +
                    " does not name branch 1, 2 or 3 followed by '='");
      }
      change.branch = static_cast<std::size_t>(*branch);
      change.text = std::string(rest.substr(eq + 1));
      if (!IsValidUtf8(change.text)) return fail(name + ": the text is not valid UTF-8");
      if (name == "--target") {
        // A later --target for the same branch replaces the earlier one, while --at changes pile
        // up in the order given.
        targets_given[change.branch] = change.text;
      } else {
        changes.push_back(std::move(change));
      }
    } else if (name == "--decimal-separator") {
      const auto separator = SingleCharacter(v);
      if (!separator)
        return fail("--decimal-separator: " + QuotedForMessage(v) + " is not one character");
      options.separator = *separator;
    } else if (name == "--sample") {
      const auto ms = ParseWhole(v);
      // 0 is refused because its multiples give no spacing between rows.
      if (!ms || *ms == 0) {
        return fail("--sample: " + QuotedForMessage(v) +
                    " is not a positive whole number of milliseconds");
      }
      options.sample_ms = *ms;
    } else if (name == "--format") {
      if (v == "csv") {
        options.format = OutputFormat::kCsv;
      } else if (v == "jsonl") {
        options.format = OutputFormat::kJsonl;
      } else {
        return fail("--format: " + QuotedForMessage(v) + " is neither csv nor jsonl");
      }
    } else if (name == "--speed") {
      const auto speed = ParseSpeed(v);
      if (!speed) return fail("--speed: " + QuotedForMessage(v) + " is not a number 0.1-1000");
      options.speed = *speed;
      speed_given = true;
    } else if (name == "--modbus") {
      std::string error;
      options.modbus = ParseBusAddress(v, error);
      if (!options.modbus) return fail("--modbus: " + error);
    }
  }
  // Both mean nothing on the virtual clock, which runs as fast as it can and only prints.
  if (!options.realtime && options.modbus) return fail("--modbus needs --realtime");
  // Tests the flag and not the factor, so even "--speed 1", equal to the default, is refused on
  // the virtual clock.
  if (!options.realtime && speed_given) return fail("--speed needs --realtime");
  // As --modbus itself needs --realtime, which was checked above, this ties --instructor to real
  // time too.
  if (options.instructor && !options.modbus) return fail("--instructor needs --modbus");
  const bool external = options.external[0] || options.external[1] || options.external[2];
  // Each of the two is useless alone: a command needs at least one branch to drive, and a branch
  // needs a command.
  if (options.controller && !external) return fail("--controller needs --external BRANCHES");
  if (external && !options.controller) return fail("--external needs --controller COMMAND");
  if (options.controller && options.realtime) {
    return fail("--controller runs in lockstep on the virtual clock, not with --realtime");
  }
  if (options.journal && !options.realtime) return fail("--journal needs --realtime");
  // With both given, the message names --until.
  if ((options.until_ms || options.lesson_out) && !options.replay) {
    return fail(std::string(options.until_ms ? "--until" : "--lesson-out") + " needs --replay");
  }
  if (options.replay) {
    // The journal says how the plant began and what happened: nothing else may.
    for (const char* other : {"--realtime", "--target", "--at", "--lesson", "--duration",
                              "--decimal-separator", "--seed", "--controller", "--modbus"}) {
      // Looks through the arguments again, since a field like `targets` does not show whether it
      // was set. The name must match whole or up to '=', so --targets, which just adds columns, is
      // not mistaken for --target. Refusing --realtime also shuts out --journal and --speed
      // through the checks above.
      for (const std::string& arg : args) {
        if (arg == other || arg.starts_with(std::string(other) + "=")) {
          return fail(std::string(other) + " does not go with --replay: the journal says it");
        }
      }
    }
  }
  if (options.external_control && !options.modbus) return fail("--external-control needs --modbus");
  // The options say what the lesson leaves open, and say it over the lesson where both do; on
  // the same millisecond a change of --at comes after the lesson's, so that it stands.
  if (lesson) {
    // Must run before the next line, which turns duration_given true for a lesson's duration as
    // well; in the other order that duration would not be copied.
    if (!options.duration_given && lesson->duration_ms) options.duration_ms = *lesson->duration_ms;
    options.duration_given = options.duration_given || lesson->duration_ms.has_value();
    if (!options.separator) options.separator = lesson->separator;
    // The seed is still optional here, so an explicit "--seed 0" stands against a lesson's seed of
    // 7.
    if (!seed_given) seed_given = lesson->seed;
    for (std::size_t i = 0; i < 3; ++i) {
      if (lesson->targets[i]) options.targets[i] = *lesson->targets[i];
    }
    // Asked before the events are moved out of the lesson.
    options.faulty = lesson->HasFaults();
    options.events = std::move(lesson->events);
  }
  // Runs after the lesson's targets to overrule them. If the lesson sets branches 1 and 2 to "18"
  // and the line has "--target 2=25", the targets are "18", "25" and the default "20".
  for (std::size_t i = 0; i < 3; ++i) {
    if (targets_given[i]) options.targets[i] = *targets_given[i];
  }
  options.seed = seed_given.value_or(0);
  // Asking for the columns or for an instructor makes the plant carry faults even when no lesson
  // switches one.
  options.faulty = options.faulty || options.with_faults || options.instructor;
  options.events.insert(options.events.end(), std::make_move_iterator(changes.begin()),
                        std::make_move_iterator(changes.end()));
  // The sort must be stable, or events of the same millisecond could change places. Lesson events
  // at 0 and 5000 with --at changes at 5000 and 2000 come out as 0, 2000, the lesson's 5000, then
  // the option's 5000.
  std::stable_sort(options.events.begin(), options.events.end(),
                   [](const LessonEvent& a, const LessonEvent& b) { return a.at_ms < b.at_ms; });
  return ParsedOptions{std::move(options), {}};
}

}  // namespace jtx
