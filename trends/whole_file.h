#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class QIODevice;

namespace jtx {

// Why a file could not be written.
struct FileError {
  enum class Kind {
    kNone,
    kSystem,      // `number` is the errno of the call that failed
    kNotRegular,  // the target is something that is neither replaced nor written into
    kNotMade,     // the content itself could not be made (the picture could not be drawn)
  };
  Kind kind = Kind::kNone;
  int number = 0;

  static FileError System(int number) { return {Kind::kSystem, number}; }

  // For the terminal programs: the C library's English text whatever the locale.
  std::string English() const;
  // For the Czech window: our own text of each reason a save can meet, else the system's.
  QString Czech() const;
};

// What becomes of a target that exists and is not a regular file, which is never replaced.
enum class SpecialTargets {
  kRefuse,     // refused with kNotRegular
  kWriteInto,  // a FIFO or a character device (/dev/stdout, /dev/null) is written into as it is;
               // anything else (a block device, a socket) refused
};

// Writes whatever `content` puts into the device it is given. Returns false when `content` did,
// or when the device failed to take any of it, whatever `content` said: the device keeps the
// first failure and takes nothing after it.
using FileContent = std::function<bool(QIODevice&)>;

// Writes the file at `path` whole or not at all. A regular file (also one reached through a
// symbolic link, which stays a link) is written to a new hidden file beside it, `.name.XXXXXX`,
// checked at every write, flushed to disk and closed before it takes the name, so that the old
// file stays as it was on any failure; whatever was written is removed then, and nothing new is
// left at `path`. A FIFO or a device is written into as `special` says. False with the reason
// in `error` on failure. A write into a FIFO whose reader has gone fails with EPIPE and raises
// no SIGPIPE. `path` is the name's bytes as the system has them (QFile::encodeName of a QString).
bool WriteWhole(const std::string& path, SpecialTargets special, const FileContent& content,
                FileError* error);

// Writes into a descriptor that is open already (the standard output) as it stands, from where
// it stands: it may be a terminal, a pipe or a file the shell has opened, which is never replaced.
// As WriteWhole, false with the reason on failure, and no SIGPIPE; the descriptor stays open.
bool WriteToDescriptor(int fd, const FileContent& content, FileError* error);

// For tests: while one of these lives, the writes of WriteWhole go through to the file up to
// `write_after` bytes in all and then fail with `write_errno` (a write that crosses the limit
// writes its part and returns short, as the kernel does on a full disk), and the flush to disk
// or the close fail with their errno; 0 fails nothing.
struct InjectedFileFaults {
  std::size_t write_after = 0;
  int write_errno = 0;
  int fsync_errno = 0;
  int close_errno = 0;
};
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(const InjectedFileFaults& faults);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

  const InjectedFileFaults faults;
  std::size_t written = 0;
};

}  // namespace jtx
