/*
 * Walks descriptors 0 to 2 in ascending order and puts the null device on those that are not open,
 * stopping at the first failure.
 */
#include "tasks/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jtx {

bool OpenStandardDescriptors(const char* program, const char* null_device) {
  static constexpr const char* kNames[] = {"input", "output", "error"};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, the ones below being open by now.
    int opened = open(null_device, fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      const int moved = dup2(opened, fd);
      // Kept across close, which may overwrite errno, so that the message below gives the reason
      // dup2 failed.
      const int error = errno;
      close(opened);
      errno = error;
      opened = moved;
    }
    if (opened < 0) {
      std::fprintf(stderr, "%s: standard %s is closed and %s cannot be opened: %s\n", program,
                   kNames[fd], null_device, std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace jtx
