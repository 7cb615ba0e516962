#pragma once

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace jtx {

// A disk that really fills up: a tmpfs of its own mounted on a fresh folder. Mounting needs root
// and a kernel that allows it; Why() says what was missing, for the test's skip.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes = 256 * 1024) {
    if (!folder_.isValid()) {
      why_ = "no temporary folder";
    } else if (::geteuid() != 0) {
      why_ = "not root, so no file system of its own can be mounted";
    } else if (const std::string options = "size=" + std::to_string(bytes);
               ::mount("tmpfs", Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("mount of a tmpfs: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(Path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  std::string Path() const { return folder_.path().toStdString(); }
  std::string File(const std::string& name) const { return Path() + "/" + name; }

  // Takes all the room there is with a file named "filler", and gives `room` bytes back (whole
  // pages of 4 KiB).
  bool Fill(std::size_t room) {
    const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;) size += n;
    const bool full = errno == ENOSPC;
    const bool done = full && ::ftruncate(fd, size - static_cast<off_t>(room)) == 0;
    return ::close(fd) == 0 && done;
  }

 private:
  QTemporaryDir folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace jtx
