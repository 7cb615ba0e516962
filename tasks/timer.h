#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plant/exceptions.h"

namespace jtx {

class TTimer;

// The system refused a timer.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOutOfResources"; }
};

inline constexpr const char* kNotEnoughTimers = "Not enough timers available";

// The platform's repeating timers. A started timer fires every interval counted from its start;
// the service turns firings into ticks (TTimer::Tick) by its own delivery rules.
class SystemTimerService {
 public:
  using Handle = std::uint64_t;  // 0 is no timer
  virtual ~SystemTimerService() = default;
  // Returns 0 when no timer can be had.
  virtual Handle Start(std::uint32_t interval_ms, TTimer& target) = 0;
  virtual void Stop(Handle handle) = 0;
};

// What becomes of an exception that escaped a tick's handler (the application object's
// exception handling). Returns once the failure has been dealt with.
class ExceptionHandler {
 public:
  virtual ~ExceptionHandler() = default;
  virtual void HandleException(TTimer& sender, const std::exception_ptr& error) = 0;
};

// Told of the ticks of the timers it watches, around their handlers: before each, of a failure
// before the exception handler deals with it, and after each that did not fail.
class TickObserver {
 public:
  virtual ~TickObserver() = default;
  virtual void BeforeTick(TTimer& timer) = 0;
  virtual void TickFailed(TTimer& timer, const std::exception_ptr& error) = 0;
  virtual void AfterTick(TTimer& timer) = 0;
};

// A repeating task: Interval, Enabled, OnTimer, re-armed on every change.
class TTimer {
 public:
  using Handler = std::function<void(TTimer& sender)>;
  // The period of a timer that is given none.
  static constexpr std::uint32_t kDefaultInterval = 1000;

  TTimer(SystemTimerService& service, ExceptionHandler& errors, std::string name = {});
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  std::uint32_t Interval() const { return interval_; }
  // Equal value: nothing. Otherwise stores and re-arms; EOutOfResources if refused.
  void SetInterval(std::uint32_t interval_ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Always re-arms.
  void SetOnTimer(Handler handler);

  // Who is told of the ticks from now on (nullptr: nobody); the countdown goes on as it was.
  void SetObserver(TickObserver* observer) { observer_ = observer; }

  // Whether a system timer is counting for this timer.
  bool Running() const { return handle_ != 0; }
  SystemTimerService::Handle SystemHandle() const { return handle_; }
  const std::string& Name() const { return name_; }

  // One tick: calls the handler; an escaping exception goes to the exception handler.
  void Tick();

 private:
  void Rearm();
  // Hands the exception in flight to the exception handler. Out of line: the exception's local
  // would otherwise cost every tick a stack guard and a full prologue.
  [[gnu::noinline, gnu::cold]] void ReportFailure();
  // Destroys the handlers retired during the tick that just ended.
  [[gnu::noinline]] void ReleaseRetired();

  SystemTimerService& service_;
  ExceptionHandler& errors_;
  std::string name_;
  std::uint32_t interval_ = kDefaultInterval;
  bool enabled_ = true;
  std::unique_ptr<Handler> handler_;
  // Handlers replaced while a tick runs, kept until the outermost tick ends: a handler may
  // replace OnTimer while it runs, and runs on.
  std::vector<std::unique_ptr<Handler>> retired_;
  int ticking_ = 0;
  SystemTimerService::Handle handle_ = 0;
  TickObserver* observer_ = nullptr;
};

}  // namespace jtx
