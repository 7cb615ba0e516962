/*
 * Writes bytes to a descriptor or a whole file and reports the outcome as a WriteStatus, which
 * WriteFailure turns into a line of text. WriteFileWhole sends its data through WriteAll, and each
 * later step runs or reports just while the status is still kWritten, so the first error is the
 * one returned.
 */
#include "sim/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace jtx {

WriteStatus WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n >= 0) {
      // write may take fewer bytes than offered: if 4 of 10 go out, the loop offers the other 6.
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

WriteStatus WriteFileWhole(const std::string& path, std::string_view data) {
  const auto failed = [](int error) { return WriteStatus{WriteResult::kFailed, error}; };
  std::string target = path;
  // Stays zeroed when the path does not exist; st_mode 0 then marks a new file further down.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return failed(errno);
      WriteStatus written = WriteAll(fd, data);
      if (close(fd) != 0 && written.result == WriteResult::kWritten) written = failed(errno);
      return written;
    }
    if (!S_ISREG(st.st_mode)) return failed(EISDIR);
    char resolved[PATH_MAX];
    // Without resolving the link, rename would replace the link itself.
    if (realpath(path.c_str(), resolved) == nullptr) return failed(errno);
    target = resolved;
  } else if (errno != ENOENT) {
    return failed(errno);
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // In the same folder, because rename cannot move a file across file systems.
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failed(errno);
  WriteStatus written = WriteAll(fd, data);
  // Flushed before the rename, so the name does not pass to data that failed to reach the disk.
  if (written.result == WriteResult::kWritten && fsync(fd) != 0) written = failed(errno);
  if (close(fd) != 0 && written.result == WriteResult::kWritten) written = failed(errno);
  // A new file gets the rights any new file gets here, not mkstemp's owner-only ones.
  if (written.result == WriteResult::kWritten) {
    // The mask can be read just by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = st.st_mode != 0 ? (st.st_mode & 07777) : (0666 & ~mask);
    if (chmod(temporary.c_str(), mode) != 0) written = failed(errno);
  }
  if (written.result == WriteResult::kWritten && rename(temporary.c_str(), target.c_str()) != 0) {
    written = failed(errno);
  }
  if (written.result != WriteResult::kWritten) unlink(temporary.c_str());
  return written;
}

}  // namespace jtx
