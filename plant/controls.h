#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "plant/characters.h"

namespace jtx {

// The plain objects that hold the plant state. A window puts its controls on top of them by
// watching their change notices; the simulation needs nothing else.

// A bar gauge's value: every write is clamped into MinValue..MaxValue; an equal value does
// nothing; the viewer hears of every change of the shown percentage.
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

  void SetViewer(std::function<void()> on_percent_changed) {
    on_percent_changed_ = std::move(on_percent_changed);
  }

 private:
  void Change(std::int32_t value);

  std::int32_t progress_ = 0;
  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::function<void()> on_percent_changed_;
};

// The text of an edit box (UTF-8). Writing an equal text does nothing; any change is announced.
class TextValue {
 public:
  explicit TextValue(std::string text = {}) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text) {
    if (!SameText(text, text_)) Change(text);
  }

  void SetViewer(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void Change(std::string_view text);

  std::string text_;
  std::function<void()> on_change_;
};

// The visibility of a picture box. Writing the current value does nothing.
class Visibility {
 public:
  explicit Visibility(bool visible = true) : visible_(visible) {}

  bool Visible() const { return visible_; }
  void SetVisible(bool visible) {
    if (visible != visible_) Change(visible);
  }

  void SetViewer(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void Change(bool visible);

  bool visible_;
  std::function<void()> on_change_;
};

// The period of a task, as its handler sees it. An equal request changes nothing; a different one
// restarts the countdown from the request.
class PeriodControl {
 public:
  virtual ~PeriodControl() = default;
  virtual std::uint32_t Interval() const = 0;
  virtual void SetInterval(std::uint32_t interval_ms) = 0;
};

}  // namespace jtx
