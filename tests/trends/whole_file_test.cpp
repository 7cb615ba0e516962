#include "trends/whole_file.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "small_disk.h"

namespace jtx {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder, hidden ones included.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& name :
       QDir(QString::fromStdString(folder))
           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Name)) {
    names.push_back(name.toStdString());
  }
  return names;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// What a reader of the FIFO gets, `most` bytes at most before it closes its end. It waits for
// its writer and each piece 10 s at most, so that a writer that never comes fails the check
// rather than hangs it.
std::string ReadFifo(const std::string& path, std::size_t most = SIZE_MAX) {
  std::string got;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return got;
  char buffer[1 << 16];
  while (got.size() < most) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - got.size()));
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      break;  // the writer has closed its end
    }
  }
  ::close(fd);
  return got;
}

// 300 000 bytes in pieces of 1000, each write's result passed over, as QTextStream (and so
// QSvgGenerator) passes it over: only the device can tell that the file came out short.
const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(999, static_cast<char>('a' + i % 26)) + '\n';
  return text;
}();
bool Careless(QIODevice& out) {
  for (std::size_t at = 0; at < kText.size(); at += 1000) out.write(kText.data() + at, 1000);
  return true;
}

class WholeFileTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  std::vector<std::string> Here() const { return Names(dir_.path().toStdString()); }
  QTemporaryDir dir_;
};

// A new file gets the content and the mode of any new file; a replaced one keeps its mode; the
// temporary is hidden beside the target while it is written, and gone afterwards.
TEST_F(WholeFileTest, WritesTheContentBesideTheTargetAndKeepsTheMode) {
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  std::vector<std::string> meanwhile;
  FileError error;
  ASSERT_TRUE(WriteWhole(
      At("t.csv"), SpecialTargets::kRefuse,
      [&](QIODevice& out) {
        meanwhile = Here();
        return Careless(out);
      },
      &error))
      << error.English();
  EXPECT_EQ(Read(At("t.csv")), kText);
  ASSERT_EQ(meanwhile.size(), 1u);
  EXPECT_TRUE(meanwhile[0].starts_with(".t.csv.")) << meanwhile[0];
  EXPECT_EQ(meanwhile[0].size(), std::string(".t.csv.").size() + 6);
  EXPECT_EQ(Here(), (std::vector<std::string>{"t.csv"}));
  struct stat st {};
  ASSERT_EQ(::stat(At("t.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask_now);

  ASSERT_EQ(::chmod(At("t.csv").c_str(), 0604), 0);
  ASSERT_TRUE(WriteWhole(
      At("t.csv"), SpecialTargets::kRefuse, [](QIODevice& out) { return out.write("new") == 3; },
      &error));
  EXPECT_EQ(Read(At("t.csv")), "new");
  ASSERT_EQ(::stat(At("t.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(Here(), (std::vector<std::string>{"t.csv"}));
}

// A name at the limit of 255 bytes, in two-byte characters: the temporary's name is cut to fit,
// at a character's start.
TEST_F(WholeFileTest, TheTemporaryOfALongNameFitsTheLimit) {
  std::string name;
  while (name.size() < 250) name += "č";
  name += ".csv";
  ASSERT_LE(name.size(), 255u);
  std::string temporary;
  FileError error;
  ASSERT_TRUE(WriteWhole(
      At(name), SpecialTargets::kRefuse,
      [&](QIODevice& out) {
        temporary = Here().at(0);
        return Careless(out);
      },
      &error))
      << error.English();
  EXPECT_EQ(Read(At(name)), kText);
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_TRUE(QString::fromStdString(temporary).toStdString() == temporary) << "valid UTF-8";
  EXPECT_TRUE(temporary.starts_with(".čč")) << temporary;
}

// On a write that fails at any point, a failed flush to disk or a failed close: false with the
// reason, an existing file exactly as it was, a new one never made, and no temporary left.
TEST_F(WholeFileTest, AnyFailureLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* what;
    InjectedFileFaults faults;
    int expected;
  };
  const Case cases[] = {
      {"full from the start", {0, ENOSPC, 0, 0}, ENOSPC},
      {"full after a part of the first chunk", {1000, ENOSPC, 0, 0}, ENOSPC},
      {"full within the last chunk", {299999, ENOSPC, 0, 0}, ENOSPC},
      {"over the quota", {70000, EDQUOT, 0, 0}, EDQUOT},
      {"the flush to disk fails", {0, 0, EIO, 0}, EIO},
      {"the close fails (a network file system's quota)", {0, 0, 0, EDQUOT}, EDQUOT},
  };
  for (const Case& c : cases) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", replacing a file" : ", a new file"));
      QTemporaryDir dir;
      const std::string target = dir.path().toStdString() + "/t.svg";
      if (existing) Put(target, "old, whole");
      FileError error;
      bool written;
      {
        ScopedFileFaults faults(c.faults);
        written = WriteWhole(target, SpecialTargets::kRefuse, &Careless, &error);
      }
      EXPECT_FALSE(written);
      EXPECT_EQ(error.kind, FileError::Kind::kSystem);
      EXPECT_EQ(error.number, c.expected) << error.English();
      if (existing) {
        EXPECT_EQ(Read(target), "old, whole");
        EXPECT_EQ(Names(dir.path().toStdString()), (std::vector<std::string>{"t.svg"}));
      } else {
        EXPECT_EQ(Names(dir.path().toStdString()), (std::vector<std::string>{}));
      }
    }
  }
}

// Content that cannot be made counts as a failure even when all its writes went through.
TEST_F(WholeFileTest, AWriterThatFailsLeavesNothing) {
  Put(At("t.png"), "old");
  FileError error;
  EXPECT_FALSE(WriteWhole(
      At("t.png"), SpecialTargets::kRefuse,
      [](QIODevice& out) {
        out.write("part");
        return false;
      },
      &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotMade);
  EXPECT_EQ(Read(At("t.png")), "old");
  EXPECT_EQ(Here(), (std::vector<std::string>{"t.png"}));
}

// On a disk that really is full: the same, whatever room is left.
TEST_F(WholeFileTest, ARealFullDiskLeavesTheOldFile) {
  for (const std::size_t room : {0, 8192, 65536}) {
    SCOPED_TRACE("room " + std::to_string(room));
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    Put(disk.File("t.csv"), "old, whole");
    ASSERT_TRUE(disk.Fill(room));
    FileError error;
    EXPECT_FALSE(WriteWhole(disk.File("t.csv"), SpecialTargets::kRefuse, &Careless, &error));
    EXPECT_EQ(error.number, ENOSPC) << error.English();
    EXPECT_EQ(Read(disk.File("t.csv")), "old, whole");
    EXPECT_FALSE(WriteWhole(disk.File("new.csv"), SpecialTargets::kRefuse, &Careless, &error));
    EXPECT_EQ(error.number, ENOSPC) << error.English();
    EXPECT_EQ(Names(disk.Path()), (std::vector<std::string>{"filler", "t.csv"}));
  }
}

// A symbolic link to a file stays a link, and the file it leads to gets the content, also when
// that file is still to be made; a folder is refused with EISDIR.
TEST_F(WholeFileTest, LinksAreFollowedAndFoldersRefused) {
  ASSERT_EQ(::mkdir(At("real").c_str(), 0755), 0);
  Put(At("real/t.svg"), "old");
  ASSERT_EQ(::symlink("real/t.svg", At("link.svg").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.svg", At("dangling.svg").c_str()), 0);
  FileError error;
  for (const char* link : {"link.svg", "dangling.svg"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(WriteWhole(At(link), SpecialTargets::kRefuse, &Careless, &error))
        << error.English();
    struct stat st {};
    ASSERT_EQ(::lstat(At(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(At(link)), kText);
  }
  EXPECT_EQ(Names(At("real")), (std::vector<std::string>{"new.svg", "t.svg"}));

  struct Refused {
    const char* path;
    int expected;
  };
  for (const Refused& r : {Refused{"real", EISDIR}, Refused{"real/", EISDIR},
                           Refused{"none/t.svg", ENOENT}, Refused{"real/t.svg/x", ENOTDIR}}) {
    SCOPED_TRACE(r.path);
    EXPECT_FALSE(WriteWhole(At(r.path), SpecialTargets::kWriteInto, &Careless, &error));
    EXPECT_EQ(error.number, r.expected) << error.English();
  }
  EXPECT_EQ(Names(At("real")), (std::vector<std::string>{"new.svg", "t.svg"}));
  EXPECT_EQ(Here(), (std::vector<std::string>{"dangling.svg", "link.svg", "real"}));
}

// A FIFO or a device is never replaced: written into where the caller says so, else refused.
TEST_F(WholeFileTest, FifosAndDevicesAreWrittenIntoOrRefused) {
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
  FileError error;
  EXPECT_FALSE(WriteWhole(At("pipe"), SpecialTargets::kRefuse, &Careless, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);
  EXPECT_FALSE(WriteWhole("/dev/null", SpecialTargets::kRefuse, &Careless, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);

  std::string got;
  std::thread reader([&] { got = ReadFifo(At("pipe")); });
  const bool written = WriteWhole(At("pipe"), SpecialTargets::kWriteInto, &Careless, &error);
  reader.join();
  EXPECT_TRUE(written) << error.English();
  EXPECT_EQ(got, kText);
  EXPECT_TRUE(IsFifo(At("pipe")));
  EXPECT_EQ(Here(), (std::vector<std::string>{"pipe"}));

  EXPECT_TRUE(WriteWhole("/dev/null", SpecialTargets::kWriteInto, &Careless, &error));
  EXPECT_FALSE(WriteWhole("/dev/full", SpecialTargets::kWriteInto, &Careless, &error));
  EXPECT_EQ(error.number, ENOSPC) << error.English();
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A reader that goes away is a write error, EPIPE, and no SIGPIPE is raised or left pending.
TEST_F(WholeFileTest, AFifoWhoseReaderLeavesFailsWithoutASignal) {
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
  std::thread reader([&] { ReadFifo(At("pipe"), 10); });
  FileError error;
  const bool written = WriteWhole(At("pipe"), SpecialTargets::kWriteInto, &Careless, &error);
  reader.join();
  EXPECT_FALSE(written);
  EXPECT_EQ(error.number, EPIPE) << error.English();
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_TRUE(IsFifo(At("pipe")));
}

// An open descriptor (the standard output) is written into from where it stands and stays open:
// a file the shell opened keeps what it held before; a pipe whose reader left is EPIPE without a
// signal; a full device is its reason.
TEST_F(WholeFileTest, AnOpenDescriptorIsWrittenIntoAsItStands) {
  Put(At("out.svg"), "before\n");
  const int file = ::open(At("out.svg").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(file, 0);
  FileError error;
  EXPECT_TRUE(WriteToDescriptor(file, &Careless, &error)) << error.English();
  EXPECT_EQ(::fcntl(file, F_GETFD), FD_CLOEXEC);  // still open
  ::close(file);
  EXPECT_EQ(Read(At("out.svg")), "before\n" + kText);
  EXPECT_EQ(Here(), std::vector<std::string>{"out.svg"});

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  EXPECT_FALSE(WriteToDescriptor(pipe_fds[1], &Careless, &error));
  EXPECT_EQ(error.number, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  ::close(pipe_fds[1]);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteToDescriptor(full, &Careless, &error));
  EXPECT_EQ(error.English(), "No space left on device");
  ::close(full);
}

// The Czech window has a Czech text for every reason a save can meet; the terminal programs the
// C library's English one; a reason outside the table reads as the system says it.
TEST(FileError, ReasonsInCzechAndInEnglish) {
  EXPECT_EQ(FileError::System(ENOSPC).English(), "No space left on device");
  EXPECT_EQ(FileError::System(ENOSPC).Czech(), QString::fromUtf8("Na zařízení není volné místo"));
  EXPECT_EQ(FileError::System(EACCES).Czech(), QString::fromUtf8("Přístup odepřen"));
  EXPECT_EQ(FileError::System(EISDIR).Czech(), QString::fromUtf8("Je to adresář"));
  for (const int number :
       {ENOSPC, EDQUOT, EACCES, EPERM,  EROFS, ENOENT,  ENOTDIR, EISDIR, ENAMETOOLONG, EFBIG,
        EIO,    EEXIST, EMFILE, ENFILE, EBUSY, ETXTBSY, ELOOP,   ENOMEM, EPIPE,        ENXIO}) {
    SCOPED_TRACE(number);
    const FileError error = FileError::System(number);
    EXPECT_EQ(error.English(), ::strerrordesc_np(number));
    EXPECT_NE(error.Czech().toStdString(), error.English());
    EXPECT_FALSE(error.Czech().isEmpty());
  }
  EXPECT_EQ(FileError::System(ECHRNG).Czech(), QString::fromLocal8Bit(std::strerror(ECHRNG)));
  const FileError special{FileError::Kind::kNotRegular, 0};
  EXPECT_EQ(special.Czech(), QString::fromUtf8("Není to obyčejný soubor"));
  EXPECT_EQ(special.English(), "not a regular file, a FIFO or a character device");
}

}  // namespace
}  // namespace jtx
