/*
 * Checks that WriteAll delivers the whole text through a full non-blocking pipe, and that its
 * status tells a departed reader from a real failure. Real descriptors provoke each outcome: a
 * slow pipe, a pipe without a reader, /dev/full and an invalid descriptor.
 */
#include "sim/output.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace jtx {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseReader();
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int Reader() const { return fds_[0]; }
  int Writer() const { return fds_[1]; }
  void CloseReader() {
    if (fds_[0] >= 0) close(fds_[0]);
    // Marks the end as closed, so that the destructor does not close the same number again.
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(WriteAll, WaitsForASlowReaderOfANonBlockingPipe) {
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.Writer(), F_SETFL, fcntl(pipe.Writer(), F_GETFL) | O_NONBLOCK), 0);
  // Far more than a pipe holds, so the writer finds it full again and again.
  std::string data(1 << 20, '\0');
  // A repeating alphabet instead of one byte, so that lost or swapped pieces show up in the
  // comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      // The pause keeps the reader behind the writer; at 4096 bytes a read, the 1 MiB takes at
      // least 256 rounds.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      const ssize_t n = read(pipe.Reader(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(WriteAll(pipe.Writer(), data).result, WriteResult::kWritten);
  // The reader's loop ends at end of file, which comes only once the write end is closed; join()
  // would otherwise wait forever.
  close(pipe.Writer());
  reader.join();
  EXPECT_EQ(received, data);
}

TEST(WriteAll, TellsAReaderThatLeftFromAFailure) {
  struct sigaction ignore {
  }, previous{};
  // By default SIGPIPE would kill the test process; ignored, it leaves write() to fail with EPIPE.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  Pipe pipe;
  pipe.CloseReader();
  EXPECT_EQ(WriteAll(pipe.Writer(), "row\n").result, WriteResult::kReaderGone);
  sigaction(SIGPIPE, &previous, nullptr);

  // Linux answers every write to this device with ENOSPC, as a full disk would.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const WriteStatus no_room = WriteAll(full, "row\n");
  EXPECT_EQ(no_room.result, WriteResult::kFailed);
  EXPECT_EQ(no_room.error, ENOSPC);
  EXPECT_EQ(WriteFailure(no_room), "could not write the output: No space left on device");
  close(full);
  const WriteStatus closed = WriteAll(-1, "row\n");
  EXPECT_EQ(closed.result, WriteResult::kFailed);
  EXPECT_EQ(WriteFailure(closed), "could not write the output: Bad file descriptor");
  EXPECT_EQ(WriteAll(-1, "").result, WriteResult::kWritten) << "nothing to write is no failure";
}

}  // namespace
}  // namespace jtx
