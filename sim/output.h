#pragma once

#include <string_view>

namespace jtx {

enum class WriteResult {
  kWritten,
  kReaderGone,  // the other end of a pipe or socket was closed (EPIPE)
  kFailed,      // any other error: a full disk, a closed descriptor, ...
};

// Writes all of `data` to `fd`. A signal that interrupts the write, or a non-blocking descriptor
// that is full for the moment (a slow reader), is waited out rather than taken for a failure.
// SIGPIPE must be ignored for a closed pipe to come back as kReaderGone.
WriteResult WriteAll(int fd, std::string_view data);

}  // namespace jtx
