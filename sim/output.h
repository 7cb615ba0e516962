#pragma once

#include <string>
#include <string_view>

namespace jtx {

enum class WriteResult {
  kWritten,
  kReaderGone,  // the other end of a pipe or socket was closed (EPIPE)
  kFailed,      // any other error: a full disk, a closed descriptor, ...
};

struct WriteStatus {
  WriteResult result = WriteResult::kWritten;
  int error = 0;  // errno of a failure
};

// Writes all of `data` to `fd`. A signal that interrupts the write, or a non-blocking descriptor
// that is full for the moment (a slow reader), is waited out rather than taken for a failure.
// SIGPIPE must be ignored for a closed pipe to come back as kReaderGone.
[[nodiscard]] WriteStatus WriteAll(int fd, std::string_view data);

// Writes `data` as the file at `path`, whole or not at all: a regular file (also one a symbolic
// link leads to, which stays a link) is written to a new hidden file beside it, flushed to disk
// and closed before it takes the name, so that on any failure the old file stays as it was and
// nothing new is left; a FIFO or a character device (/dev/stdout) is written into as it is.
// On failure the errno of the call that failed.
[[nodiscard]] WriteStatus WriteFileWhole(const std::string& path, std::string_view data);

// The line that tells of a failed output: "could not write the output: No space left on device".
std::string WriteFailure(const WriteStatus& status);

}  // namespace jtx
