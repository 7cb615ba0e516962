#include "trend_host/trend_resources.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

namespace jtx {
namespace {

// The ids of the process's threads.
std::set<int> Threads() {
  std::set<int> ids;
  for (const QString& name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
    bool number = false;
    const int id = name.toInt(&number);
    if (number) ids.insert(id);
  }
  return ids;
}

// A picture drawn as a chart's is: a large antialiased fill, and the image converted, which Qt
// splits among the threads of the painting pool. Returns its colour in the middle.
QRgb Paint() {
  QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 40, 40));
  painter.drawRoundedRect(QRectF(10.5, 10.5, 1180, 880), 12, 12);
  painter.end();
  return image.convertToFormat(QImage::Format_RGB888).pixel(600, 450);
}

class TrendResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each in a process of its own, with the global pool as the program has it: Qt's painting
// starts threads of that pool; once it is kept, the same painting starts none and draws alike.
TEST_F(TrendResourcesTest, KeptPaintingThreadsLeaveQtsPaintingNoThreadToStart) {
  EXPECT_EXIT(
      {
        const std::size_t before = Threads().size();
        Paint();
        const std::size_t after = Threads().size();
        std::fprintf(stderr, "painting took %zu threads\n", after - before);
        std::_Exit(after > before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "painting took [1-9][0-9]* threads");
  EXPECT_EXIT(
      {
        QThreadPool& pool = *QThreadPool::globalInstance();
        const bool had_cost = PaintingThreadsMemory(pool, kPaintingThreads) > 0;
        const bool kept = !KeepPaintingThreads(pool, kPaintingThreads).has_value();
        const std::set<int> ready = Threads();
        const QRgb middle = Paint();
        Paint();
        const bool none_started = Threads() == ready;
        std::fprintf(stderr, "cost %d kept %d none started %d colour %06x\n", had_cost, kept,
                     none_started, middle & 0xFFFFFF);
        std::_Exit(had_cost && kept && none_started &&
                           PaintingThreadsMemory(pool, kPaintingThreads) == 0 &&
                           middle == qRgb(200, 40, 40)
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The kept threads stay and are the pool's only ones: an idle time longer than the pool's
// expiry ends none, and a burst of work starts none.
TEST_F(TrendResourcesTest, KeptThreadsNeitherEndNorGrow) {
  QThreadPool pool;
  pool.setExpiryTimeout(50);
  pool.setMaxThreadCount(16);
  const std::set<int> before = Threads();
  ASSERT_FALSE(KeepPaintingThreads(pool, 3).has_value());
  const std::set<int> kept = Threads();
  ASSERT_EQ(kept.size(), before.size() + 3);
  EXPECT_FALSE(KeepPaintingThreads(pool, 3).has_value()) << "kept already";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  QMutex mutex;
  std::set<int> workers;
  QSemaphore done;
  constexpr int kTasks = 40;
  for (int i = 0; i < kTasks; ++i) {
    pool.start([&] {
      {
        const QMutexLocker lock(&mutex);
        workers.insert(static_cast<int>(gettid()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      done.release();
    });
  }
  ASSERT_TRUE(done.tryAcquire(kTasks, 10000));
  EXPECT_EQ(Threads(), kept);
  for (const int worker : workers) {
    EXPECT_TRUE(kept.count(worker) == 1 && before.count(worker) == 0)
        << "thread " << worker << " is not one of those kept";
  }
  EXPECT_LE(workers.size(), 3u);
}

#if !defined(__SANITIZE_ADDRESS__)
std::size_t DefaultStack() {
  pthread_attr_t attr;
  std::size_t stack = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  return stack;
}

// Limits the address space to what the process has mapped and `more` bytes.
void LimitAddressSpace(std::size_t more) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t size_kb = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) size_kb = std::stoul(line.substr(7));
  }
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = size_kb * 1024 + more;
  setrlimit(RLIMIT_AS, &limit);
}
void LiftAddressSpaceLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
}

// Where a thread's stack no longer fits, the refusal comes back with the system's reason before
// the pool has tried a thread (Qt reports nothing), and the pool is as before: once there is
// room it keeps its threads, works, and ends.
TEST_F(TrendResourcesTest, RefusedThreadsAreToldAndLeaveThePoolAsItWas) {
  EXPECT_EXIT(
      {
        static int qt_reports = 0;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
          if (text.startsWith(QStringLiteral("QThread"))) ++qt_reports;
        });
        QThreadPool pool;
        LimitAddressSpace(DefaultStack() / 2);
        const std::optional<QString> refused = KeepPaintingThreads(pool, 2);
        LiftAddressSpaceLimit();
        std::fprintf(stderr, "%s\n", refused ? qUtf8Printable(*refused) : "not refused");
        const bool kept_later = !KeepPaintingThreads(pool, 2).has_value();
        QSemaphore ran;
        pool.start([&ran] { ran.release(); });
        const bool works = ran.tryAcquire(1, 5000);
        const bool ends = pool.waitForDone(5000);
        std::_Exit(refused && qt_reports == 0 && kept_later && works && ends ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "systém odmítl spustit vlákno pro kreslení \\([A-Za-z ]+\\)");
}

TEST_F(TrendResourcesTest, MemoryLeftIsWhatTheAddressSpaceStillHolds) {
  EXPECT_TRUE(MemoryLeft(kTrendWindowMemory));
  EXPECT_EXIT(
      {
        LimitAddressSpace(std::size_t{8} << 20);
        const bool window = MemoryLeft(kTrendWindowMemory);
        // Twice what fits only once: the room asked for is given back.
        const bool some = MemoryLeft(std::size_t{6} << 20);
        const bool again = MemoryLeft(std::size_t{6} << 20);
        std::_Exit(!window && some && again ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace jtx
