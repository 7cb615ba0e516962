#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jtx {

// What an outside controller is told at a run of a branch's valve controller.
struct ControllerQuestion {
  std::uint64_t t_ms = 0;
  int branch = 1;                      // 1..3
  double temperature = 0;              // what the branch's controller would see
  std::string_view target;             // the target's text
  std::optional<double> target_value;  // when the text is a number
  std::int32_t opening = 0;
  std::uint32_t period = 0;  // of the branch's controller, ms
};

// What it answers: the opening to set, and maybe the period until its next run.
struct ControllerAnswer {
  std::int32_t opening = 0;
  std::optional<std::uint32_t> period;
};

// A student's controller program, run as `sh -c COMMAND` runs it, in lockstep with the plant: each
// question is one JSON line on its standard input, each answer one JSON line on its standard
// output; its standard error is the simulator's. The plant waits for every answer, so a run is
// the same however slow the program is.
class ControllerProcess {
 public:
  // The periods an answer may ask for, ms.
  static constexpr std::uint32_t kLeastPeriod = 100;
  static constexpr std::uint32_t kMostPeriod = 60000;
  // How long an answer may take, of the wall clock, unless told otherwise.
  static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

  // Starts the program; nothing and `error` when it cannot be started.
  static std::optional<ControllerProcess> Start(const std::string& command, std::string& error,
                                                std::chrono::milliseconds timeout = kAnswerTimeout);
  ControllerProcess(ControllerProcess&& other) noexcept;
  ControllerProcess& operator=(ControllerProcess&&) = delete;
  // Closes its input and waits a moment for it to end, then ends it.
  ~ControllerProcess();

  // One question and its answer; nothing and `error` ("the answer '…' is not a JSON object"; "the
  // controller ended with exit code 3 before it answered") when no usable answer comes.
  std::optional<ControllerAnswer> Ask(const ControllerQuestion& question, std::string& error);

 private:
  ControllerProcess(pid_t pid, int to_child, int from_child, std::chrono::milliseconds timeout)
      : pid_(pid), to_child_(to_child), from_child_(from_child), timeout_(timeout) {}
  std::string Ended();

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::chrono::milliseconds timeout_;
  std::string pending_;  // what the program wrote after its last answer's line
};

}  // namespace jtx
