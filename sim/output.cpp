#include "sim/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace jtx {

WriteResult WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable{fd, POLLOUT, 0};
      // POLLERR or POLLHUP wake it as well; the next write then says what happened.
      while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    return errno == EPIPE ? WriteResult::kReaderGone : WriteResult::kFailed;
  }
  return WriteResult::kWritten;
}

}  // namespace jtx
