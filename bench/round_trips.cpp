// The floor of the lockstep figure: the round trips alone, without a plant.
//
//   jtx-bench-round-trips COMMAND N
//
// Starts COMMAND as the simulator starts a controller (`sh -c`, its standard input and output
// pipes), then N times writes it one question line of the simulator's shape and waits for the
// line it answers, as the simulator waits (poll, then read). Exit code 0 once every answer came,
// 1 when the program ended or stopped answering, 2 for a bad command line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "jtx-bench-round-trips: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: jtx-bench-round-trips COMMAND N\n");
    return 2;
  }
  char* end = nullptr;
  const long long count = std::strtoll(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || count < 0) {
    std::fprintf(stderr, "jtx-bench-round-trips: N must be a whole number, not '%s'\n", argv[2]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  int in[2];   // the program's standard input
  int out[2];  // its standard output
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    Fail(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // SIGPIPE is ignored here; the program gets the usual handling, as from the simulator.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const char* child_argv[] = {"sh", "-c", argv[1], nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes,
                                 const_cast<char* const*>(child_argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  if (failed != 0) Fail(std::string("cannot start the program: ") + std::strerror(failed));

  // The first question of a day at the default targets.
  static constexpr std::string_view kQuestion =
      "{\"t_ms\":500,\"branch\":1,\"temperature\":20,\"target\":\"20\",\"target_value\":20,"
      "\"opening\":0,\"period\":500}\n";
  std::string pending;
  char buffer[1024];
  for (long long i = 0; i < count; ++i) {
    std::string_view data = kQuestion;
    while (!data.empty()) {
      const ssize_t n = write(in[1], data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("the program stopped reading");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    std::size_t line_end;
    while ((line_end = pending.find('\n')) == std::string::npos) {
      pollfd readable{out[0], POLLIN, 0};
      const int ready = poll(&readable, 1, 10000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) Fail("no answer within 10 s");
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("the program ended before it answered");
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    pending.erase(0, line_end + 1);
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return 0;
}
