// The controller of the lockstep figures: for every line on its standard input it answers
// {"opening":50} at once, one write each, and reads nothing of the question. It does no work of
// its own, so that a lockstep run against it costs the simulator's side and the round trips.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

bool WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  static constexpr char kAnswer[] = "{\"opening\":50}\n";
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // the simulator is done
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n' && !WriteAll(kAnswer, sizeof kAnswer - 1)) return 1;
    }
  }
}
