#include "trend_host/trend_resources.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>

namespace jtx {
namespace {

// The pool's property that says how many threads it was kept to.
constexpr const char* kKeptProperty = "jtxPaintingThreads";

// How long the pool's threads may take to come up; only a pool busy with other work needs it.
constexpr int kStartMs = 10000;

struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

void* WaitAtGate(void* arg) {
  auto* gate = static_cast<Gate*>(arg);
  std::unique_lock lock(gate->mutex);
  gate->opened.wait(lock, [gate] { return gate->open; });
  return nullptr;
}

// Whether `count` threads with the pool's stack can run at once: the system's error number of
// the first one refused, else 0. They end again at once; glibc keeps their stacks for the next
// threads.
int TryThreads(int count, std::size_t stack_size) {
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr); error != 0) return error;
  int error = stack_size > 0 ? pthread_attr_setstacksize(&attr, stack_size) : 0;
  Gate gate;
  std::vector<pthread_t> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count && error == 0; ++i) {
    pthread_t thread;
    error = pthread_create(&thread, &attr, &WaitAtGate, &gate);
    if (error == 0) threads.push_back(thread);
  }
  {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (const pthread_t thread : threads) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return error;
}

}  // namespace

std::optional<QString> KeepPaintingThreads(QThreadPool& pool, int count) {
  if (pool.property(kKeptProperty).isValid()) return std::nullopt;
  count = std::clamp(count, 1, std::max(1, pool.maxThreadCount()));
  if (const int error = TryThreads(count, pool.stackSize()); error != 0) {
    return QStringLiteral("systém odmítl spustit vlákno pro kreslení (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
  pool.setExpiryTimeout(-1);
  pool.setMaxThreadCount(count);
  // Each waits until all have started, so that each has a thread of its own. Shared: a task that
  // has not run when the wait gives up still finds them.
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool.start([started, go] {
      started->release();
      go->acquire();
    });
  }
  const bool all = started->tryAcquire(count, kStartMs);
  go->release(count);
  if (!all) return QStringLiteral("vlákna pro kreslení se nespustila");
  pool.setProperty(kKeptProperty, count);
  return std::nullopt;
}

std::size_t PaintingThreadsMemory(const QThreadPool& pool, int count) {
  if (pool.property(kKeptProperty).isValid()) return 0;
  count = std::clamp(count, 1, std::max(1, pool.maxThreadCount()));
  std::size_t stack = pool.stackSize();
  std::size_t guard = 0;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    if (stack == 0) pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  return static_cast<std::size_t>(count) * (stack + guard);
}

bool MemoryLeft(std::size_t bytes) {
  // Mapped writable, so that a system that commits memory as it is mapped counts it, and never
  // touched, so that it takes no page.
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

}  // namespace jtx
