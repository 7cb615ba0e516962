// The references for the headless simulator's whole-process figures, so that its times can be
// read against work of a known size done on the same machine in the same run:
//
//   jtx-bench-sim-reference rows N   writes N CSV rows of the simulator's shape (22 fields: whole
//                                    numbers, shortest doubles, 15-digit texts) to stdout
//   jtx-bench-sim-reference ticks MS runs the five countdowns (500, 600, 700, 2000, 1000 ms) for
//                                    MS milliseconds, a few extended-precision operations a tick
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace jtx {
namespace {

// A threshold, not a limit: End tests it after a whole row, so the buffer can pass it by one row,
// which the extra 1024 reserved bytes take without reallocating.
constexpr std::size_t kFlushAt = 1 << 16;

// Gathers rows in memory and hands them to stdout in large blocks. The destructor writes the
// remainder, so a copy would write the same bytes twice.
class Rows {
 public:
  Rows() { buffer_.reserve(kFlushAt + 1024); }
  ~Rows() { Flush(); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  template <class T>
  void Field(T value) {
    Separator();
    char text[64];
    // Without a format, a double gets the shortest digits that read back to the same value. No
    // terminator is written, hence the append up to result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    buffer_.append(text, result.ptr);
  }
  void Text15(double value) {
    Separator();
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    buffer_.append(text, result.ptr);
  }
  void Text(const char* text) {
    Separator();
    buffer_ += text;
  }
  void End() {
    buffer_ += '\n';
    first_ = true;
    if (buffer_.size() >= kFlushAt) Flush();
  }

 private:
  // The comma goes before a field, so a row never ends in one; End sets first_ again for the next
  // row.
  void Separator() {
    if (!first_) buffer_ += ',';
    first_ = false;
  }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }
  std::string buffer_;
  bool first_ = true;
};

void WriteRows(std::uint64_t n) {
  static constexpr std::array<const char*, 5> kTasks{"Timer1", "Timer2", "Timer3", "Timer4",
                                                     "Timer5"};
  Rows rows;
  rows.Text(
      "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,readout3,"
      "interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,flow,report");
  rows.End();
  double offset = 0.1;
  for (std::uint64_t i = 0; i < n; ++i) {
    const int opening = static_cast<int>(i % 101);
    // Climbs from 0.1 towards 0.0173 / 0.001 = 17.3; row 0 already uses 0.1172.
    offset = offset * 0.999 + 0.0173;
    rows.Field(i * 151);
    rows.Text(kTasks[i % 5]);
    // Wraps within 0..100: opening 90 gives 90, 6, 23.
    for (int k = 0; k < 3; ++k) rows.Field((opening + 17 * k) % 101);
    for (int k = 0; k < 3; ++k) rows.Field(offset + k);
    for (int k = 0; k < 3; ++k) rows.Text15(20 + offset + k);
    for (int k = 0; k < 3; ++k) rows.Field(opening % 2 == 0 ? 500 + 100 * k : 1500);
    // Thresholds are 0, 33 and 66: opening 50 gives pumps 100, 100, 0 and, below, stopped 0, 0, 1.
    for (int k = 0; k < 3; ++k) rows.Field(opening > 33 * k ? 100 : 0);
    for (int k = 0; k < 3; ++k) rows.Field(opening > 33 * k ? 0 : 1);
    rows.Field((opening * 3) % 301);
    // Empty, but its comma keeps the row at 22 fields.
    rows.Text("");
    rows.End();
  }
}

// Jumps from one due time to the next without waiting, so the duration is simulated time. For 1000
// it makes five ticks: 500, 600, 700, then two at 1000.
long double Ticks(std::uint64_t duration_ms) {
  static constexpr std::array<std::uint64_t, 5> kPeriods{500, 600, 700, 2000, 1000};
  std::array<std::uint64_t, 5> due = kPeriods;
  std::array<long double, 5> state{};
  for (;;) {
    std::size_t next = 0;
    for (std::size_t i = 1; i < due.size(); ++i) {
      // Strictly less, so on a tie the lower index ticks first.
      if (due[i] < due[next]) next = i;
    }
    if (due[next] > duration_ms) break;
    state[next] = state[next] * 0.995L + 0.0125L * static_cast<long double>(next + 1);
    due[next] += kPeriods[next];
  }
  // Summing all five states, which main prints, keeps the loop's work from being optimised away.
  return state[0] + state[1] + state[2] + state[3] + state[4];
}

int Usage() {
  std::fprintf(stderr, "usage: jtx-bench-sim-reference rows N | ticks MS\n");
  return 2;
}

}  // namespace
}  // namespace jtx

int main(int argc, char** argv) {
  if (argc != 3) return jtx::Usage();
  char* end = nullptr;
  const unsigned long long n = std::strtoull(argv[2], &end, 10);
  // Rejects an argument without digits or with anything after them, such as 12x.
  if (end == argv[2] || *end != '\0') return jtx::Usage();
  if (std::strcmp(argv[1], "rows") == 0) {
    jtx::WriteRows(n);
  } else if (std::strcmp(argv[1], "ticks") == 0) {
    std::printf("%.6Lf\n", jtx::Ticks(n));
  } else {
    return jtx::Usage();
  }
  // The rows have left their own buffer by now, as WriteRows destroyed it on return; a failed
  // flush gives exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
