// Runs the headless simulator for many days of plant time with random target changes, valid and
// invalid, and checks the plant's invariants after every run.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulator.h"

namespace {

struct Failure {
  std::string where;
  std::string what;
};

// Checks the CSV output row by row as it arrives, so days of it need not be kept in memory. Feed
// cuts the chunks into lines and Line checks each one, replaying the target changes alongside so
// that a report can be compared with the target in force at that time. The options are held by
// reference and must outlive the checker.
class RowChecker {
 public:
  explicit RowChecker(const jtx::SimOptions& options) : options_(options) {
    targets_ = options.targets;
  }

  bool Feed(std::string_view chunk) {
    pending_ += chunk;
    std::size_t start = 0;
    // Chunks may end anywhere, so text after the last newline waits in pending_ for the next call.
    // A newline ends a row even inside quotes, so the target texts in main must not contain one.
    for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
      Line(std::string_view(pending_).substr(start, nl - start));
    }
    pending_.erase(0, start);
    return true;
  }

  std::size_t rows() const { return rows_; }
  const std::vector<Failure>& failures() const { return failures_; }

 private:
  static std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    return fields;
  }

  static long long Number(const std::string& s) {
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // -999999 stands for text that is not wholly an integer. It lies outside the ranges checked
    // below, so an unreadable opening, interval or pump value fails its check.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return -999999;
    return v;
  }

  void Fail(const std::string& line, const std::string& what) {
    // The cap keeps a fault that shows in row after row from filling memory; one entry is enough
    // for main to fail.
    if (failures_.size() < 20) failures_.push_back({line, what});
  }

  void Line(std::string_view line) {
    if (header_) {
      header_ = false;
      return;
    }
    ++rows_;
    const std::string text(line);
    const auto f = Fields(line);
    // The columns are time 0, task 1, then for the three branches openings 2-4, offsets 5-7,
    // readouts 8-10, intervals 11-13, pumps 14-16 and stopped flags 17-19, then flow 20 and report
    // 21.
    if (f.size() != 22) return Fail(text, "not 22 fields");
    const long long t = Number(f[0]);
    // Changes due at t are applied first, as the simulator does before the ticks of the same
    // millisecond. This needs the events in time order.
    while (next_change_ < options_.events.size() &&
           options_.events[next_change_].at_ms <= static_cast<std::uint64_t>(t)) {
      targets_[options_.events[next_change_].branch] = options_.events[next_change_].text;
      ++next_change_;
    }
    if (t < last_t_) Fail(text, "time went backwards");
    last_t_ = t;
    const std::string& task = f[1];
    long long opening[3], interval[3], pump[3];
    for (int i = 0; i < 3; ++i) {
      opening[i] = Number(f[2 + i]);
      interval[i] = Number(f[11 + i]);
      pump[i] = Number(f[14 + i]);
      if (opening[i] < 0 || opening[i] > 100) Fail(text, "opening out of 0..100");
      const long long fast[] = {500, 600, 700}, slow[] = {1500, 1800, 1800};
      if (interval[i] != fast[i] && interval[i] != slow[i])
        Fail(text, "interval neither fast nor slow");
      if (f[17 + i] != "0" && f[17 + i] != "1") Fail(text, "stopped flag not 0/1");
      if (seen_model_) {
        const double offset = std::strtod(f[5 + i].c_str(), nullptr);
        if (f[8 + i] != std::to_string(static_cast<long long>(offset))) {
          Fail(text, "readout is not the truncated offset");
        }
      }
    }
    // Set after the checks above because readouts are blank until Timer4 has run; the comparison
    // with the offset starts on the row that follows.
    if (task == "Timer4") seen_model_ = true;
    if (pump[0] < 0 || pump[0] > 100) Fail(text, "pump 1 out of 0..100");
    if ((pump[1] != 0 && pump[1] != 100) || (pump[2] != 0 && pump[2] != 100)) {
      Fail(text, "pump 2 or 3 neither off nor full");
    }
    const long long total = pump[0] + pump[1] + pump[2];
    const bool staged = f[20] != " ";
    if (staged) {
      if (f[20] != std::to_string(total / 3)) Fail(text, "flow disagrees with the pumps");
      // With a total of 150 the pumps stand at 50, 100 and 0, flow is 50 and only pump 3 is shown
      // stopped. A total of exactly 100 is pump 1 alone at full, so pump 2 still counts as
      // stopped.
      if ((f[17] == "1") != (total == 0) || (f[18] == "1") != (total <= 100) ||
          (f[19] == "1") != (total <= 200)) {
        Fail(text, "stopped pictures disagree with the pumps");
      }
      if (pump[1] == 100 && pump[0] == 0) Fail(text, "pump 2 runs while pump 1 is stopped");
      if (pump[2] == 100 && pump[1] == 0) Fail(text, "pump 3 runs while pump 2 is stopped");
    }
    // The valves move on between stagings, so the two sums need to match only on the row of the
    // staging itself.
    if (task == "Timer5" && total != opening[0] + opening[1] + opening[2]) {
      Fail(text, "pumps disagree with the valve total");
    }
    const std::string& report = f[21];
    if (!report.empty()) {
      const int branch = task == "Timer1" ? 0 : task == "Timer2" ? 1 : task == "Timer3" ? 2 : -1;
      if (branch < 0) return Fail(text, "a task that cannot fail reported a failure");
      if (report != "'" + targets_[branch] + "' is not a valid floating point value.") {
        Fail(text, "report does not quote the target");
      }
    }
  }

  const jtx::SimOptions& options_;
  std::array<std::string, 3> targets_;
  std::size_t next_change_ = 0;
  std::string pending_;
  bool header_ = true;
  bool seen_model_ = false;
  long long last_t_ = 0;
  std::size_t rows_ = 0;
  std::vector<Failure> failures_;
};

}  // namespace

int main(int argc, char** argv) {
  const double days = argc > 1 ? std::atof(argv[1]) : 30;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20261222u;
  std::mt19937_64 random(seed);

  jtx::SimOptions options;
  options.duration_ms = static_cast<std::uint64_t>(days * 86'400'000);
  const std::vector<std::string> texts = {
      "20", "21", "19",  "22,5", "18,25", " 23 ", "+20", "-5",     "2e1", "1e600", "-1e600", ",",
      "15", "25", "abc", "",     " ",     "20.5", "20°", "1e4999", "- 5", "zadej", "\t20"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(texts.size()) - 1);
  std::uniform_int_distribution<int> branch(0, 2);
  std::uniform_int_distribution<std::uint64_t> gap(60'000, 600'000);  // every few minutes
  // Gaps of 1 to 10 minutes average 330 s, so 30 days hold about 7,850 changes, in rising time
  // order as the checker needs.
  for (std::uint64_t t = gap(random); t <= options.duration_ms; t += gap(random)) {
    options.events.push_back({t, true, static_cast<std::size_t>(branch(random)), texts[pick(random)], {}});
  }

  RowChecker checker(options);
  const bool ok = jtx::RunSimulation(options, U',',
                                     [&](std::string_view chunk) { return checker.Feed(chunk); });
  std::printf("soak: %.1f days, %zu target changes, %zu runs checked\n", days,
              options.events.size(), checker.rows());
  for (const auto& f : checker.failures())
    std::printf("FAIL: %s\n  %s\n", f.what.c_str(), f.where.c_str());
  // No rows counts as a failure, so a duration too short for a single run, or an argument that
  // atof reads as 0, cannot pass.
  if (!ok || !checker.failures().empty() || checker.rows() == 0) return 1;
  std::printf("soak: all invariants held\n");
  return 0;
}
