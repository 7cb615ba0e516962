/*
 * Runs an external controller as a child process and talks to it in lines of JSON over two pipes.
 * Start launches the command through the shell and hands the process id and the parent's pipe ends
 * to an object that owns them. Ask writes one question, takes one line within a deadline and
 * checks it strictly before returning numbers; a failure gives an empty result and a text in
 * error. Bytes read past a line end stay in pending_ for the next Ask.
 */
#include "sim/controller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "plant/characters.h"
#include "sim/output.h"

extern char** environ;

namespace jtx {
namespace {

// A controller that has ended is a failure of the run to report, not a signal that ends the
// process, whatever the process does with SIGPIPE: it is held back for this write, and the one
// this write raised is taken away.
WriteStatus WriteWithoutSigpipe(int fd, std::string_view data) {
  sigset_t sigpipe, before;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe, &before);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE pending before the write is not ours to take, and the wait below would swallow it.
  // One raised by the write must go before the old mask returns, or unblocking would deliver it.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const WriteStatus written = WriteAll(fd, data);
  if (written.result == WriteResult::kReaderGone && !was_pending) {
    const timespec now{0, 0};
    while (sigtimedwait(&sigpipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

}  // namespace
}  // namespace jtx

namespace jtx {
namespace {

// An answer's line may be long, but not endless.
constexpr std::size_t kLongestAnswer = 4096;

std::string Number(double value) {
  // The shortest digits that read back as the same double, with a decimal point under any locale,
  // as JSON needs. A double takes at most 24 characters this way, so 32 suffice.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::optional<ControllerProcess> ControllerProcess::Start(const std::string& command,
                                                          std::string& error,
                                                          std::chrono::milliseconds timeout) {
  int in[2];   // the program's standard input
  int out[2];  // its standard output
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and not see it end. The dup2 copies made for descriptors 0 and 1 do not inherit the
  // flag.
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::string("cannot start the controller: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot start the controller: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The simulator ignores SIGPIPE; the program gets the usual handling.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child has its own copies now. With out[1] still open here, read would not report the end
  // of the output; with in[0] open, a write to an ended controller would not fail.
  close(in[0]);
  close(out[1]);
  // posix_spawn returns the error number instead of setting errno. Only the shell has to start for
  // success here: a command it cannot find shows up in Ask as exit code 127.
  if (failed != 0) {
    error = std::string("cannot start the controller: ") + std::strerror(failed);
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  return ControllerProcess(pid, in[1], out[0], timeout);
}

// The emptied descriptors and pid make the destructor of the moved-from object do nothing, so the
// pipes are closed and the child is reaped once.
ControllerProcess::ControllerProcess(ControllerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      to_child_(std::exchange(other.to_child_, -1)),
      from_child_(std::exchange(other.from_child_, -1)),
      timeout_(other.timeout_),
      pending_(std::move(other.pending_)) {}

ControllerProcess::~ControllerProcess() {
  // Closing its input is what tells the controller to finish, so it comes before the wait of about
  // one second (100 tries, 10 ms apart).
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  if (pid_ <= 0) return;
  // A program that reads to the end of its input ends now; one that does not is ended.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string ControllerProcess::Ended() {
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return "the controller ended before it answered";
  // Reaped: the system may give the number to another process, so the destructor must not wait for
  // it or kill it.
  pid_ = -1;
  if (WIFEXITED(status)) {
    return "the controller ended with exit code " + std::to_string(WEXITSTATUS(status)) +
           " before it answered";
  }
  if (WIFSIGNALED(status)) {
    return "the controller was ended by signal " + std::to_string(WTERMSIG(status)) +
           " before it answered";
  }
  return "the controller ended before it answered";
}

std::optional<ControllerAnswer> ControllerProcess::Ask(const ControllerQuestion& question,
                                                       std::string& error) {
  // The target is text, so the JSON library quotes and escapes it, replacing invalid UTF-8 instead
  // of throwing; a missing target_value is sent as null.
  std::string line =
      "{\"t_ms\":" + std::to_string(question.t_ms) +
      ",\"branch\":" + std::to_string(question.branch) +
      ",\"temperature\":" + Number(question.temperature) + ",\"target\":" +
      nlohmann::json(std::string(question.target))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
      ",\"target_value\":" + (question.target_value ? Number(*question.target_value) : "null") +
      ",\"opening\":" + std::to_string(question.opening) +
      ",\"period\":" + std::to_string(question.period) + "}\n";
  const WriteStatus written = WriteWithoutSigpipe(to_child_, line);
  if (written.result != WriteResult::kWritten) {
    error = written.result == WriteResult::kReaderGone
                ? Ended()
                : "cannot write to the controller: " + std::string(std::strerror(written.error));
    return std::nullopt;
  }

  // Its answer: the next line it writes.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::size_t end;
  while ((end = pending_.find('\n')) == std::string::npos) {
    // Tested before each read, so 4096 bytes without a line end still allow one more read of up to
    // 1024: a line can reach 5120 bytes with its end.
    if (pending_.size() > kLongestAnswer) {
      error = "the answer " + QuotedForMessage(pending_) + " is longer than an answer can be";
      return std::nullopt;
    }
    // The deadline is fixed before the loop, so a controller that trickles bytes gains no time.
    // With nothing left, ready becomes 0 without polling.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{from_child_, POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timeout_.count()) / 1000);
      error = std::string("the controller did not answer within ") + seconds + " s";
      return std::nullopt;
    }
    char buffer[1024];
    const ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = pending_.empty()
                  ? Ended()
                  : "the answer " + QuotedForMessage(pending_) + " has no line end, " + Ended();
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();

  const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
  const std::string quoted = QuotedForMessage(answer);
  if (json.is_discarded() || !json.is_object()) {
    error = "the answer " + quoted + " is not a JSON object";
    return std::nullopt;
  }
  ControllerAnswer result;
  for (const auto& [key, value] : json.items()) {
    if (key != "opening" && key != "period") {
      error = "the answer " + quoted + " has the unknown key " + QuotedForMessage(key);
      return std::nullopt;
    }
  }
  // Accepts 40 and 40.0, refuses 40.5, "40" and null. The 1e15 limit keeps the cast within
  // std::int64_t and within the range where doubles hold whole numbers exactly.
  const auto whole = [](const nlohmann::json& value) -> std::optional<std::int64_t> {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
      const double d = value.get<double>();
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        return static_cast<std::int64_t>(d);
      }
    }
    return std::nullopt;
  };
  const auto opening = json.find("opening");
  if (opening == json.end()) {
    error = "the answer " + quoted + " has no opening";
    return std::nullopt;
  }
  const auto opening_value = whole(*opening);
  if (!opening_value || *opening_value < 0 || *opening_value > 100) {
    error = "the answer " + quoted + ": the opening is not a whole number 0..100";
    return std::nullopt;
  }
  result.opening = static_cast<std::int32_t>(*opening_value);
  // The period may be left out, and result.period then stays as constructed; a null period is
  // refused, since whole gives nothing for it.
  if (const auto period = json.find("period"); period != json.end()) {
    const auto period_value = whole(*period);
    if (!period_value || *period_value < kLeastPeriod || *period_value > kMostPeriod) {
      error = "the answer " + quoted + ": the period is not a whole number of ms " +
              std::to_string(kLeastPeriod) + ".." + std::to_string(kMostPeriod);
      return std::nullopt;
    }
    result.period = static_cast<std::uint32_t>(*period_value);
  }
  return result;
}

}  // namespace jtx
