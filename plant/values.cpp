/*
 * Carries out the changes that the inline setters let through: the new value is stored first, then
 * the listeners are called. Subscriptions hold the shared listener list weakly, and the list
 * outlasts a notice in progress, so listeners may cancel, subscribe or destroy the value while
 * they are being called.
 */
#include "plant/values.h"

#include <algorithm>
#include <cmath>

namespace jtx {

struct ChangeNotice::Subscription::Listeners {
  std::vector<std::pair<std::uint64_t, Listener>> entries;
  std::uint64_t next_id = 1;
  int notifying = 0;
  bool cancelled_while_notifying = false;
};

ChangeNotice::Subscription& ChangeNotice::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The listener held until now is cancelled first; otherwise its entry would stay with no
    // subscription left to remove it.
    Cancel();
    listeners_ = std::move(other.listeners_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void ChangeNotice::Subscription::Cancel() {
  const std::shared_ptr<Listeners> listeners = listeners_.lock();
  listeners_.reset();
  if (listeners == nullptr || id_ == 0) return;
  auto& entries = listeners->entries;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [this](const auto& entry) { return entry.first == id_; });
  // Cleared only after the search, which compares with it; 0 means no subscription, as ids start
  // at 1.
  id_ = 0;
  if (it == entries.end()) return;
  // A notice in progress walks the entries by index: it skips this one instead.
  if (listeners->notifying > 0) {
    it->second = nullptr;
    listeners->cancelled_while_notifying = true;
  } else {
    entries.erase(it);
  }
}

ChangeNotice::Subscription ChangeNotice::Listen(Listener listener) {
  if (listeners_ == nullptr) listeners_ = std::make_shared<Subscription::Listeners>();
  const std::uint64_t id = listeners_->next_id++;
  listeners_->entries.emplace_back(id, std::move(listener));
  return Subscription(listeners_, id);
}

void ChangeNotice::NotifyAll() const {
  // Kept alive while it runs: a listener may destroy the value it listens to.
  const std::shared_ptr<Subscription::Listeners> listeners = listeners_;
  ++listeners->notifying;
  struct Done {
    Subscription::Listeners& listeners;
    ~Done() {
      // Runs even when a listener throws. Only the outermost notice sweeps: erasing in a nested
      // one would shift entries under the outer loop's index.
      if (--listeners.notifying == 0 && listeners.cancelled_while_notifying) {
        std::erase_if(listeners.entries, [](const auto& entry) { return !entry.second; });
        listeners.cancelled_while_notifying = false;
      }
    }
  } done{*listeners};
  // Fixed before the loop, so a listener added meanwhile waits for the next notice.
  const std::size_t count = listeners->entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Not a reference: a listener that starts another may grow the entries.
    if (Listener listener = listeners->entries[i].second) listener();
  }
}

std::int32_t Gauge::PercentDone() const {
  if (max_ == min_) return 0;
  const double percent =
      (static_cast<double>(progress_) - min_) * 100.0 / (static_cast<double>(max_) - min_);
  return static_cast<std::int32_t>(std::trunc(percent));
}

void Gauge::Change(std::int32_t value) {
  if (value < min_) {
    value = min_;
  } else if (value > max_) {
    value = max_;
  }
  if (value == progress_) return;
  // Taken before the write: on a scale of 0..1000, going from 501 to 509 stays at 50 percent and
  // is not announced.
  const std::int32_t shown_before = PercentDone();
  progress_ = value;
  if (PercentDone() != shown_before) changes_.Notify();
}

void TextValue::Change(std::string_view text) {
  // Listeners here still see the old text and version; those of changes_ see both new.
  coming_.Notify();
  text_.assign(text);
  ++version_;
  changes_.Notify();
}

void Visibility::Change(bool visible) {
  visible_ = visible;
  changes_.Notify();
}

void Period::Change(std::uint32_t interval_ms) {
  interval_ = interval_ms;
  changes_.Notify();
}

}  // namespace jtx
