#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plant/characters.h"

namespace jtx {

// The plain values that hold the plant state. A window shows them through their change notices,
// and so can anything else (assistive technology, a recording); the simulation needs nothing else.

// Tells every listener of a change, in the order they began to listen. A listener hears the
// changes for as long as it keeps its subscription; one that goes away during a notice is not
// called after, and one that comes during a notice hears the next one. Either may outlive the
// other.
class ChangeNotice {
 public:
  using Listener = std::function<void()>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { Cancel(); }
    void Cancel();

   private:
    friend class ChangeNotice;
    struct Listeners;
    Subscription(std::weak_ptr<Listeners> listeners, std::uint64_t id)
        : listeners_(std::move(listeners)), id_(id) {}
    std::weak_ptr<Listeners> listeners_;
    std::uint64_t id_ = 0;
  };

  ChangeNotice() = default;
  ChangeNotice(const ChangeNotice&) = delete;
  ChangeNotice& operator=(const ChangeNotice&) = delete;

  [[nodiscard]] Subscription Listen(Listener listener);
  // Inline for the common value without listeners, which the simulation changes on most runs.
  void Notify() const {
    if (listeners_ != nullptr) NotifyAll();
  }

 private:
  void NotifyAll() const;
  std::shared_ptr<Subscription::Listeners> listeners_;
};

// A bar gauge's value: every write is clamped into MinValue..MaxValue; an equal value does
// nothing; the listeners hear of every change of the shown percentage.
class Gauge {
 public:
  Gauge() = default;
  Gauge(std::int32_t min_value, std::int32_t max_value) : min_(min_value), max_(max_value) {}

  std::int32_t Progress() const { return progress_; }
  // Inline for the common write of the value it holds, which the plant's rules make on most runs.
  void SetProgress(std::int32_t value) {
    if (value == progress_ && value >= min_ && value <= max_) return;
    Change(value);
  }
  std::int32_t MinValue() const { return min_; }
  std::int32_t MaxValue() const { return max_; }
  // Whole part of (Progress - MinValue) * 100 / (MaxValue - MinValue); 0 for an empty scale.
  std::int32_t PercentDone() const;

  // Of every change of PercentDone.
  ChangeNotice& Changes() const { return changes_; }

 private:
  void Change(std::int32_t value);

  std::int32_t progress_ = 0;
  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  mutable ChangeNotice changes_;
};

// The text of an edit box (UTF-8). Writing an equal text does nothing; any change is announced.
class TextValue {
 public:
  explicit TextValue(std::string text = {}) : text_(std::move(text)) {}
  // A target's text is one too, and goes as one.
  virtual ~TextValue() = default;

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text) {
    if (!SameText(text, text_)) Change(text);
  }
  // Counts the changes: whatever was read from an equal version was read from the same text.
  std::uint64_t Version() const { return version_; }

  ChangeNotice& Changes() const { return changes_; }
  // Of every change, just before it is made: for whoever keeps what stood until then.
  ChangeNotice& Coming() const { return coming_; }

 private:
  void Change(std::string_view text);

  std::string text_;
  std::uint64_t version_ = 0;
  mutable ChangeNotice changes_;
  mutable ChangeNotice coming_;
};

// The visibility of a picture box. Writing the current value does nothing.
class Visibility {
 public:
  explicit Visibility(bool visible = true) : visible_(visible) {}

  bool Visible() const { return visible_; }
  void SetVisible(bool visible) {
    if (visible != visible_) Change(visible);
  }

  ChangeNotice& Changes() const { return changes_; }

 private:
  void Change(bool visible);

  bool visible_;
  mutable ChangeNotice changes_;
};

// The period of a task as its rule requests it. An equal request changes nothing; a different
// one is stored and announced, and whoever runs the task restarts its countdown from the request
// (which may fail, when the system has no timer left: the period is stored all the same).
class Period {
 public:
  explicit Period(std::uint32_t interval_ms) : interval_(interval_ms) {}

  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t interval_ms) {
    if (interval_ms != interval_) Change(interval_ms);
  }

  ChangeNotice& Changes() const { return changes_; }

 private:
  void Change(std::uint32_t interval_ms);

  std::uint32_t interval_;
  mutable ChangeNotice changes_;
};

}  // namespace jtx
