#include "trends/whole_file.h"

#include <QIODevice>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "shell/system_reason.h"

namespace jtx {
namespace {

// Qt's own file classes are not used: a write that ends short returns its count without a
// reason there (the errno of the write after it is dropped), which QTextStream, and with it
// QSvgGenerator, passes over, and QSaveFile renames its file into place although the flush of
// its last buffered bytes at commit failed. Here every call is checked and the first failure
// decides.

std::atomic<ScopedFileFaults*> g_faults{nullptr};

ssize_t WriteSome(int fd, const char* data, std::size_t size) {
  ScopedFileFaults* faults = g_faults.load(std::memory_order_relaxed);
  if (faults != nullptr && faults->faults.write_errno != 0) {
    if (faults->written >= faults->faults.write_after) {
      errno = faults->faults.write_errno;
      return -1;
    }
    size = std::min(size, faults->faults.write_after - faults->written);
  }
  const ssize_t n = ::write(fd, data, size);
  if (faults != nullptr && n > 0) faults->written += static_cast<std::size_t>(n);
  return n;
}

int SyncFile(int fd) {
  ScopedFileFaults* faults = g_faults.load(std::memory_order_relaxed);
  if (faults != nullptr && faults->faults.fsync_errno != 0) {
    errno = faults->faults.fsync_errno;
    return -1;
  }
  return ::fsync(fd);
}

// The descriptor is gone afterwards whatever the result.
int CloseFile(int fd) {
  const int result = ::close(fd);
  ScopedFileFaults* faults = g_faults.load(std::memory_order_relaxed);
  if (faults != nullptr && faults->faults.close_errno != 0) {
    errno = faults->faults.close_errno;
    return -1;
  }
  return result;
}

// Every byte, through short writes, interruptions and a pipe that is full for the moment; the
// errno of the failure, else 0.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = WriteSome(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, -1);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// The device the content is written into. It gathers small writes (libpng hands over a chunk's
// length, type, data and checksum apart), keeps the first failure and takes nothing after it,
// so that no writer that overlooks a failed write can make a short file look whole.
class FileSink final : public QIODevice {
 public:
  explicit FileSink(int fd) : fd_(fd) {
    buffer_.reserve(kChunk);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

  // Hands on what is gathered; the errno of the first failure, else 0.
  int Drain() {
    if (failure_ == 0 && !buffer_.empty()) failure_ = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return failure_;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    const auto n = static_cast<std::size_t>(size);
    if (failure_ == 0 && buffer_.size() + n > kChunk) Drain();
    if (failure_ == 0 && n >= kChunk) {
      failure_ = WriteAll(fd_, data, n);
    } else if (failure_ == 0) {
      buffer_.insert(buffer_.end(), data, data + n);
    }
    if (failure_ != 0) {
      setErrorString(QString::fromStdString(FileError::System(failure_).English()));
      return -1;
    }
    return size;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  int fd_;
  int failure_ = 0;
  std::vector<char> buffer_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Target {
  enum class How { kReplace, kNew, kInto };
  How how = How::kNew;
  std::string path;    // where the links end
  struct stat old {};  // kReplace: the file replaced, whose mode and owner the new one takes
};

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

FileError Resolve(const std::string& given, SpecialTargets special, Target& target) {
  if (given.empty()) return FileError::System(ENOENT);
  if (given.back() == '/') return FileError::System(EISDIR);
  struct stat st {};
  if (::stat(given.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return FileError::System(EISDIR);
    if (S_ISREG(st.st_mode)) {
      target.how = Target::How::kReplace;
      target.old = st;
      struct stat link {};
      if (::lstat(given.c_str(), &link) != 0) return FileError::System(errno);
      if (!S_ISLNK(link.st_mode)) {
        target.path = given;
        return {};
      }
      // The link stays; the file it leads to is replaced, beside itself.
      char* real = ::realpath(given.c_str(), nullptr);
      if (real == nullptr) return FileError::System(errno);
      target.path = real;
      std::free(real);
      return {};
    }
    if (special == SpecialTargets::kWriteInto && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
      target.how = Target::How::kInto;
      target.path = given;
      return {};
    }
    return {FileError::Kind::kNotRegular, 0};
  }
  if (errno != ENOENT) return FileError::System(errno);
  // Nothing there, or a link to nothing: the file is made where the links end, as a shell's
  // redirection makes it.
  std::string at = given;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat link {};
    if (::lstat(at.c_str(), &link) != 0) {
      if (errno != ENOENT) return FileError::System(errno);
      if (at.back() == '/') return FileError::System(EISDIR);
      target.how = Target::How::kNew;
      target.path = at;
      return {};
    }
    if (!S_ISLNK(link.st_mode)) return FileError::System(ENOENT);  // made meanwhile
    char to[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), to, sizeof to);
    if (n < 0) return FileError::System(errno);
    if (static_cast<std::size_t>(n) == sizeof to) return FileError::System(ENAMETOOLONG);
    const std::string next(to, static_cast<std::size_t>(n));
    at = next.starts_with('/') ? next : FolderOf(at) + "/" + next;
  }
  return FileError::System(ELOOP);
}

// `.name.XXXXXX` in the target's folder, made by us alone (O_EXCL), with the mode a new file
// gets (0666 less the umask); -1 with errno on failure.
int MakeTemporary(const std::string& target, std::string& made) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = NameOf(target);
  // Room for the dot before and the seven characters after it within a name's 255 bytes,
  // cut where a UTF-8 character begins.
  std::size_t keep = std::min<std::size_t>(name.size(), NAME_MAX - 8);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  name.resize(keep);
  const std::string stem = FolderOf(target) + "/." + name + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = stem;
    for (int i = 0; i < 6; ++i) made += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The content into a fresh file that takes the target's name once it is whole on disk.
FileError Replace(const Target& target, const FileContent& content) {
  std::string temporary;
  const int fd = MakeTemporary(target.path, temporary);
  if (fd < 0) return FileError::System(errno);
  FileError failed;
  if (target.how == Target::How::kReplace) {
    // The owner first: a change of owner clears the set-id bits the mode then restores. A file
    // system without owners refuses, and the file is then the writer's, as any new one.
    if (::geteuid() == 0 &&
        (target.old.st_uid != ::geteuid() || target.old.st_gid != ::getegid())) {
      [[maybe_unused]] const int owned = ::fchown(fd, target.old.st_uid, target.old.st_gid);
    }
    if (::fchmod(fd, target.old.st_mode & 07777) != 0) failed = FileError::System(errno);
  }
  if (failed.kind == FileError::Kind::kNone) {
    FileSink sink(fd);
    const bool made = content(sink);
    if (const int failure = sink.Drain(); failure != 0) {
      failed = FileError::System(failure);
    } else if (!made) {
      failed = {FileError::Kind::kNotMade, 0};
    }
  }
  // A file system that cannot sync says EINVAL; its data is as safe as it gets there.
  if (failed.kind == FileError::Kind::kNone && SyncFile(fd) != 0 && errno != EINVAL)
    failed = FileError::System(errno);
  // Interrupted, the descriptor is closed all the same, after its data reached the disk above.
  if (CloseFile(fd) != 0 && errno != EINTR && failed.kind == FileError::Kind::kNone)
    failed = FileError::System(errno);
  if (failed.kind == FileError::Kind::kNone &&
      ::rename(temporary.c_str(), target.path.c_str()) != 0)
    failed = FileError::System(errno);
  if (failed.kind != FileError::Kind::kNone) {
    ::unlink(temporary.c_str());
    return failed;
  }
  // The new name on disk too. The file is whole under its name either way, old or new after a
  // crash, so a folder that cannot be synced fails nothing.
  const int folder = ::open(FolderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

// The content into an open descriptor as it stands. SIGPIPE is held back meanwhile: a reader
// that went away is a write error like any other. `open_fd` opens the descriptor (or fails
// with the reason); it is closed after the content when `close` says so.
FileError WriteIntoDescriptor(const std::function<FileError(int&)>& open_fd, bool close,
                              const FileContent& content) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  int fd = -1;
  FileError failed = open_fd(fd);
  if (failed.kind == FileError::Kind::kNone) {
    FileSink sink(fd);
    const bool made = content(sink);
    if (const int failure = sink.Drain(); failure != 0) {
      failed = FileError::System(failure);
    } else if (!made) {
      failed = {FileError::Kind::kNotMade, 0};
    }
  }
  if (close && fd >= 0 && CloseFile(fd) != 0 && errno != EINTR &&
      failed.kind == FileError::Kind::kNone)
    failed = FileError::System(errno);

  if (failed.kind == FileError::Kind::kSystem && failed.number == EPIPE && !was_pending) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return failed;
}

// The content into a FIFO or a device as it stands.
FileError WriteInto(const Target& target, const FileContent& content) {
  return WriteIntoDescriptor(
      [&target](int& fd) -> FileError {
        fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) return FileError::System(errno);
        if (::fstat(fd, &st) != 0) return FileError::System(errno);
        // Replaced meanwhile by what is not ours to fill.
        if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return {FileError::Kind::kNotRegular, 0};
        return {};
      },
      true, content);
}

}  // namespace

std::string FileError::English() const {
  switch (kind) {
    case Kind::kNone:
      return {};
    case Kind::kNotRegular:
      return "not a regular file, a FIFO or a character device";
    case Kind::kNotMade:
      return "the picture could not be drawn";
    case Kind::kSystem:
      break;
  }
  // Not strerror, which speaks the language of the locale Qt has set.
  if (const char* text = ::strerrordesc_np(number)) return text;
  return "error " + std::to_string(number);
}

QString FileError::Czech() const {
  switch (kind) {
    case Kind::kNone:
      return {};
    case Kind::kNotRegular:
      return QStringLiteral("Není to obyčejný soubor");
    case Kind::kNotMade:
      return QStringLiteral("Obrázek nelze nakreslit");
    case Kind::kSystem:
      break;
  }
  return CzechSystemReason(number);
}

bool WriteWhole(const std::string& path, SpecialTargets special, const FileContent& content,
                FileError* error) {
  Target target;
  FileError failed = Resolve(path, special, target);
  if (failed.kind == FileError::Kind::kNone) {
    failed =
        target.how == Target::How::kInto ? WriteInto(target, content) : Replace(target, content);
  }
  if (error != nullptr) *error = failed;
  return failed.kind == FileError::Kind::kNone;
}

bool WriteToDescriptor(int fd, const FileContent& content, FileError* error) {
  const FileError failed = WriteIntoDescriptor(
      [fd](int& into) -> FileError {
        into = fd;
        return {};
      },
      false, content);
  if (error != nullptr) *error = failed;
  return failed.kind == FileError::Kind::kNone;
}

ScopedFileFaults::ScopedFileFaults(const InjectedFileFaults& injected) : faults(injected) {
  g_faults.store(this);
}

ScopedFileFaults::~ScopedFileFaults() {
  g_faults.store(nullptr);
}

}  // namespace jtx
