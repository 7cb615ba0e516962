#include "sim/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jtx {

WriteStatus WriteAll(int fd, std::string_view data) {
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
    const int error = errno;
    return {error == EPIPE ? WriteResult::kReaderGone : WriteResult::kFailed, error};
  }
  return {};
}

std::string WriteFailure(const WriteStatus& status) {
  std::string line = "could not write the output";
  if (status.error != 0) {
    line += ": ";
    line += std::strerror(status.error);
  }
  return line;
}

}  // namespace jtx
