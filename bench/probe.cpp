// Measures a program from outside, so that the program needs no code path of its own for it.
//
//   jtx-bench-probe startup [--timeout S] -- PROGRAM [ARG...]
//       Time from exec to the first frame the program paints into a window of its own that covers
//       the screen's width and at least 90 % of its height (the maximized window under a window
//       manager), seen through the X DAMAGE extension. Then ends the program.
//   jtx-bench-probe settle [--rss-at S] [--idle S] [--timeout S] -- PROGRAM [ARG...]
//       The same start-up figure, then the resident set S seconds after exec, then the processor
//       time and the sleeps (voluntary context switches, all threads) over the next idle seconds.
//       With --snapshot FILE.ppm the start-up modes also save that first frame, to look at.
//   jtx-bench-probe time [--runs N] -- PROGRAM [ARG...]
//       Runs the program N times with stdout to /dev/null; median wall and processor time, and
//       the median of its peak resident set.
//
// Every figure is printed as KEY=VALUE on its own line. Exit code 0 on success, 1 when the
// program could not be measured (with a message on stderr), 2 for a bad command line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace jtx {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "jtx-bench-probe: %s\n", message.c_str());
  std::exit(1);
}

// Starts the program with stdout and stderr to /dev/null. Returns its pid.
pid_t Launch(const std::vector<char*>& argv) {
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Asks the program to end (SIGTERM), then insists after five seconds. Returns its wait status.
int End(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Watches the X server for the first full-size frame of a window that belongs to one process.
class FrameWatch {
 public:
  FrameWatch() {
    int screen_number = 0;
    c_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c_)) Fail("cannot connect to the X display (DISPLAY)");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    width_ = it.data->width_in_pixels;
    height_ = it.data->height_in_pixels;

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (ext == nullptr || !ext->present) Fail("the X server has no DAMAGE extension");
    damage_event_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));

    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    pid_atom_ = Atom("_NET_WM_PID");
    xcb_flush(c_);
  }
  ~FrameWatch() { xcb_disconnect(c_); }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  struct Frame {
    Clock::time_point when;
    int early_frames;  // drawings into the process's windows before they were full-size
    xcb_window_t window;
  };

  // Saves the window's pixels as a binary PPM; false when the server gives no image.
  bool Snapshot(xcb_window_t window, const std::string& path) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    if (g == nullptr) return false;
    const int w = g->width;
    const int h = g->height;
    free(g);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), ~0u),
        nullptr);
    if (image == nullptr) return false;
    const int length = xcb_get_image_data_length(image);
    bool ok = image->depth == 24 && length == w * h * 4;
    if (ok) {
      // 24-bit depth on a 32-bit pixel: blue, green, red, unused.
      const std::uint8_t* data = xcb_get_image_data(image);
      std::ofstream out(path, std::ios::binary);
      out << "P6\n" << w << ' ' << h << "\n255\n";
      for (int i = 0; i < w * h; ++i) {
        const char rgb[3] = {static_cast<char>(data[4 * i + 2]), static_cast<char>(data[4 * i + 1]),
                             static_cast<char>(data[4 * i])};
        out.write(rgb, 3);
      }
      ok = static_cast<bool>(out);
    }
    free(image);
    return ok;
  }

  // Waits for the first full-size frame of a window whose _NET_WM_PID is `pid`.
  std::optional<Frame> WaitForFrame(pid_t pid, Clock::time_point deadline) {
    int early = 0;
    const int fd = xcb_get_file_descriptor(c_);
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        xcb_window_t window = XCB_NONE;
        std::optional<Clock::time_point> frame = Handle(event, pid, early, window);
        free(event);
        if (frame) return Frame{*frame, early, window};
      }
      if (xcb_connection_has_error(c_)) Fail("the X connection broke");
      if (Exited(pid)) Fail("the program ended before it painted a window");
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
    }
    return std::nullopt;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : XCB_NONE;
    free(r);
    return atom;
  }

  std::optional<std::uint32_t> WindowPid(xcb_window_t window) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> pid;
    if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 4) {
      pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    }
    free(r);
    return pid;
  }

  std::optional<Clock::time_point> Handle(xcb_generic_event_t* event, pid_t pid, int& early,
                                          xcb_window_t& window) {
    const Clock::time_point now = Clock::now();
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      // Watch every new top-level window; which process it belongs to is known only later.
      const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
      if (e->parent == root_ && !e->override_redirect) {
        const xcb_damage_damage_t damage = xcb_generate_id(c_);
        // Every drawing is reported with the window's size at that moment, so a frame drawn at
        // the old size and one drawn just after the window grew cannot merge into one report.
        xcb_damage_create(c_, damage, e->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        damages_[e->window] = damage;
        xcb_flush(c_);
      }
    } else if (type == damage_event_) {
      const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
      const auto found = damages_.find(e->drawable);
      if (found == damages_.end()) return std::nullopt;
      auto owner = owners_.find(e->drawable);
      if (owner == owners_.end()) {
        const std::optional<std::uint32_t> window_pid = WindowPid(e->drawable);
        if (!window_pid) return std::nullopt;  // not told yet
        owner = owners_.emplace(e->drawable, *window_pid).first;
      }
      if (owner->second != static_cast<std::uint32_t>(pid)) {
        // Another process's window: no more reports from it.
        xcb_damage_destroy(c_, found->second);
        damages_.erase(found);
        xcb_flush(c_);
        return std::nullopt;
      }
      if (e->geometry.width >= width_ && e->geometry.height * 10 >= height_ * 9) {
        window = e->drawable;
        return now;
      }
      ++early;
    }
    return std::nullopt;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::uint8_t damage_event_ = 0;
  xcb_atom_t pid_atom_ = XCB_NONE;
  std::map<xcb_window_t, xcb_damage_damage_t> damages_;
  std::map<xcb_window_t, std::uint32_t> owners_;  // _NET_WM_PID, once a window has one
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A "Key:   value" line of /proc/.../status, as a number.
std::uint64_t StatusField(const std::string& status, std::string_view key) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(std::string(key) + ":", 0) == 0) {
      return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

struct ThreadCounters {
  std::uint64_t cpu_ns = 0;  // time on a processor
  std::uint64_t sleeps = 0;  // voluntary context switches
  std::uint64_t preemptions = 0;
};

std::map<int, ThreadCounters> SampleThreads(pid_t pid) {
  std::map<int, ThreadCounters> threads;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    const int tid = std::atoi(entry.path().filename().c_str());
    ThreadCounters t;
    t.cpu_ns = std::strtoull(ReadFile(entry.path() / "schedstat").c_str(), nullptr, 10);
    const std::string status = ReadFile(entry.path() / "status");
    t.sleeps = StatusField(status, "voluntary_ctxt_switches");
    t.preemptions = StatusField(status, "nonvoluntary_ctxt_switches");
    threads[tid] = t;
  }
  if (threads.empty()) Fail("cannot read the threads of process " + std::to_string(pid));
  return threads;
}

struct Options {
  std::string mode;
  double timeout_s = 30;
  double rss_at_s = 10;
  double idle_s = 60;
  int runs = 5;
  std::string snapshot;
  std::vector<char*> argv;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "jtx-bench-probe: %s\n"
               "usage: jtx-bench-probe startup|settle|time [--timeout S] [--rss-at S] [--idle S] "
               "[--runs N] [--snapshot FILE.ppm] -- PROGRAM [ARG...]\n",
               problem.c_str());
  std::exit(2);
}

double Number(const char* text, const char* option) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0) || !std::isfinite(value)) {
    Usage(std::string("bad value for ") + option + ": " + text);
  }
  return value;
}

Options Parse(int argc, char** argv) {
  if (argc < 2) Usage("no mode");
  Options o;
  o.mode = argv[1];
  if (o.mode != "startup" && o.mode != "settle" && o.mode != "time")
    Usage("unknown mode " + o.mode);
  int i = 2;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) Usage(std::string("no value for ") + argv[i]);
    if (arg == "--timeout") {
      o.timeout_s = Number(argv[++i], "--timeout");
    } else if (arg == "--rss-at") {
      o.rss_at_s = Number(argv[++i], "--rss-at");
    } else if (arg == "--idle") {
      o.idle_s = Number(argv[++i], "--idle");
    } else if (arg == "--snapshot") {
      o.snapshot = argv[++i];
    } else if (arg == "--runs") {
      o.runs = static_cast<int>(Number(argv[++i], "--runs"));
    } else {
      Usage("unknown option " + std::string(arg));
    }
  }
  for (; i < argc; ++i) o.argv.push_back(argv[i]);
  if (o.argv.empty()) Usage("no program");
  o.argv.push_back(nullptr);
  return o;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int TimeRuns(const Options& o) {
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> peak;
  for (int run = 0; run < o.runs; ++run) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = Launch(o.argv);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4 failed");
    const Clock::time_point end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the program did not exit with 0");
    wall.push_back(Seconds(end - start) * 1e3);
    cpu.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    peak.push_back(static_cast<double>(usage.ru_maxrss));  // KiB on Linux
  }
  std::printf("runs=%d\nwall_ms=%.3f\ncpu_ms=%.3f\nmax_rss_kb=%.0f\n", o.runs, Median(wall),
              Median(cpu), Median(peak));
  return 0;
}

int Measure(const Options& o) {
  FrameWatch watch;
  const Clock::time_point start = Clock::now();
  const pid_t pid = Launch(o.argv);
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(o.timeout_s));
  const std::optional<FrameWatch::Frame> frame = watch.WaitForFrame(pid, deadline);
  if (!frame) {
    End(pid);
    Fail("no full-size frame within the timeout");
  }
  std::printf("startup_ms=%.3f\nearly_frames=%d\n", Seconds(frame->when - start) * 1e3,
              frame->early_frames);
  if (!o.snapshot.empty() && !watch.Snapshot(frame->window, o.snapshot)) {
    End(pid);
    Fail("cannot save the first frame to " + o.snapshot);
  }
  if (o.mode == "settle") {
    const auto at = [&](double s) {
      return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    std::this_thread::sleep_until(at(o.rss_at_s));
    if (Exited(pid)) Fail("the program ended early");
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    std::printf("rss_kb=%llu\n", static_cast<unsigned long long>(StatusField(status, "VmRSS")));
    const std::map<int, ThreadCounters> before = SampleThreads(pid);
    const Clock::time_point idle_start = Clock::now();
    std::this_thread::sleep_until(at(o.rss_at_s + o.idle_s));
    const std::map<int, ThreadCounters> after = SampleThreads(pid);
    const double idle = Seconds(Clock::now() - idle_start);
    if (Exited(pid)) Fail("the program ended while idle");

    ThreadCounters total;
    ThreadCounters main_thread;
    for (const auto& [tid, t] : after) {
      const auto b = before.find(tid);
      const ThreadCounters zero;
      const ThreadCounters& from = b != before.end() ? b->second : zero;
      const ThreadCounters d{t.cpu_ns - from.cpu_ns, t.sleeps - from.sleeps,
                             t.preemptions - from.preemptions};
      total.cpu_ns += d.cpu_ns;
      total.sleeps += d.sleeps;
      total.preemptions += d.preemptions;
      if (tid == pid) main_thread = d;
    }
    std::printf("idle_s=%.3f\nthreads=%zu\ncpu_ms=%.3f\ncpu_percent=%.4f\n", idle, after.size(),
                total.cpu_ns / 1e6, total.cpu_ns / 1e9 / idle * 100);
    std::printf("main_cpu_ms=%.3f\n", main_thread.cpu_ns / 1e6);
    std::printf("wakeups_per_s=%.3f\nmain_wakeups_per_s=%.3f\npreemptions_per_s=%.3f\n",
                total.sleeps / idle, main_thread.sleeps / idle, total.preemptions / idle);
  }
  End(pid);
  return 0;
}

}  // namespace
}  // namespace jtx

int main(int argc, char** argv) {
  const jtx::Options options = jtx::Parse(argc, argv);
  if (options.mode == "time") return jtx::TimeRuns(options);
  return jtx::Measure(options);
}
