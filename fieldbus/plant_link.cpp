/*
 * Carries register images one way between threads and writes the other. Images are copied whole
 * under a lock, so a reader gets no half-written one. Submit queues a pointer to a request on its
 * own stack, then sleeps until Drain has applied it, the time is up or Close is called.
 */
#include "fieldbus/plant_link.h"

#include <algorithm>

namespace jtx {

void RegisterSnapshot::Publish(const RegisterImage& image) {
  const std::lock_guard lock(mutex_);
  image_ = image;
}

RegisterImage RegisterSnapshot::Get() const {
  const std::lock_guard lock(mutex_);
  return image_;
}

void WriteRelay::SetWake(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

WriteRelay::Outcome WriteRelay::Submit(std::span<const BusWrite> writes,
                                       std::chrono::milliseconds timeout, std::string_view peer) {
  Pending pending{writes, peer};
  std::function<void()> wake;
  std::unique_lock lock(mutex_);
  if (closed_) return Outcome::kClosed;
  queue_.push_back(&pending);
  // With a request already waiting, the Drain still to come takes both.
  if (queue_.size() == 1) wake = wake_;
  // Unlocked so that a wake which calls Drain directly does not deadlock.
  lock.unlock();
  if (wake) wake();
  lock.lock();
  applied_.wait_for(lock, timeout, [&] { return pending.done || closed_; });
  // Tested before closed_, so a request applied just before Close still reports kApplied.
  if (pending.done) return Outcome::kApplied;
  // Drain holds the lock while it applies, so a request still queued has not been touched.
  std::erase(queue_, &pending);
  return closed_ ? Outcome::kClosed : Outcome::kBusy;
}

std::size_t WriteRelay::Drain(const Apply& apply) {
  const std::lock_guard lock(mutex_);
  if (closed_) return 0;
  const std::size_t count = queue_.size();
  for (Pending* pending : queue_) {
    for (const BusWrite& write : pending->writes) apply(write, pending->peer);
    pending->done = true;
  }
  // Emptied under the lock, because the pointers dangle once the submitters return.
  queue_.clear();
  if (count > 0) applied_.notify_all();
  return count;
}

void WriteRelay::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  applied_.notify_all();
}

}  // namespace jtx
