#include "tasks/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

namespace jtx {
namespace {

// Runs `body` in a child process, where the standard descriptors can be closed without harm to
// the test; its exit code (0: as expected) is the result.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool SameFile(int fd, const struct stat& file) {
  struct stat s {};
  return fstat(fd, &s) == 0 && s.st_dev == file.st_dev && s.st_ino == file.st_ino;
}

TEST(StandardDescriptors, ClosedOnesGetTheNullDeviceAndNothingElseMoves) {
  // Each set of closed descriptors, as bits: 1 input, 2 output, 4 error.
  for (int closed = 0; closed < 8; ++closed) {
    const int result = InChild([closed] {
      struct stat null_device {};
      struct stat pipe_end {};
      int ends[2];
      if (stat("/dev/null", &null_device) != 0 || pipe(ends) != 0) return 100;
      // The open ones are one end of a pipe, to be told apart from the null device.
      for (int fd = 0; fd <= 2; ++fd) {
        if ((closed & (1 << fd)) != 0) {
          close(fd);
        } else if (dup2(ends[1], fd) != fd) {
          return 101;
        }
      }
      if (fstat(ends[1], &pipe_end) != 0) return 102;
      close(ends[0]);
      close(ends[1]);

      if (!OpenStandardDescriptors("test")) return 103;
      for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = (closed & (1 << fd)) != 0;
        if (!SameFile(fd, was_closed ? null_device : pipe_end)) return 10 + fd;
        const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        if (was_closed && mode != (fd == 0 ? O_RDONLY : O_WRONLY)) return 20 + fd;
        if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) return 30 + fd;
      }
      // What the program opens next takes none of their numbers.
      const int next = open("/dev/null", O_RDONLY);
      return next > 2 ? 0 : 40;
    });
    EXPECT_EQ(result, 0) << "closed set " << closed;
  }
}

TEST(StandardDescriptors, ADeviceThatCannotBeOpenedIsSaid) {
  // Output closed: it stays closed, and error says so in one line; input is left as it was.
  int lines[2];
  ASSERT_EQ(pipe(lines), 0);
  EXPECT_EQ(InChild([&lines] {
              if (dup2(lines[1], 2) != 2) return 1;
              close(1);
              if (OpenStandardDescriptors("test", "/nonexistent/null")) return 2;
              if (fcntl(1, F_GETFD) != -1) return 3;
              return fcntl(0, F_GETFD) != -1 ? 0 : 4;
            }),
            0);
  close(lines[1]);
  std::string said(200, '\0');
  said.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(lines[0], said.data(), 200))));
  close(lines[0]);
  EXPECT_EQ(said,
            "test: standard output is closed and /nonexistent/null cannot be opened: No such file "
            "or directory\n");
  // Nothing closed: the device is not even looked for.
  EXPECT_EQ(InChild([] { return OpenStandardDescriptors("test", "/nonexistent/null") ? 0 : 1; }),
            0);
}

}  // namespace
}  // namespace jtx
