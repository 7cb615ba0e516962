#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace jtx {

// Takes SIGTERM, SIGHUP and SIGINT for the whole process. While no QuitSignals listens, a quit
// signal ends the process at once with exit code 0 from within the handler: before the event
// loop runs nothing could take the request, and a start-up that is stuck must still end. Call it
// first thing in main; calling it again changes nothing.
void HaltOnQuitSignals();

// Until EndStartUpLimit, a start-up that has not ended after `seconds` ends the program with exit
// code 1 and one line on stderr: it waits for something that does not come (an X server that
// takes the connection and never answers, a thread the toolkit waits for). Takes the quit signals
// as HaltOnQuitSignals does.
void LimitStartUp(unsigned seconds);
void EndStartUpLimit();
inline constexpr unsigned kStartUpLimitSeconds = 60;

// Turns the quit signals into a call on the user-interface thread, through a pipe watched by the
// event loop (a signal handler may do nothing but write to it), from the first pass of the event
// loop after Listen until StopListening or destruction; outside that time a quit signal halts at
// once as under HaltOnQuitSignals. Should the program not have ended kQuitGraceSeconds after the
// first quit signal (a thread stuck where the toolkit waits for ever, a shutdown that hangs), it
// halts then with exit code 0. One instance at a time. An instance that had to take the signals
// itself gives the previous dispositions back when it is destroyed, and the grace with them.
class QuitSignals : public QObject {
 public:
  static constexpr unsigned kQuitGraceSeconds = 5;

  explicit QuitSignals(std::function<void(int signal)> on_signal);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool Installed() const { return installed_; }
  // Starts listening on the event loop's next pass, so that a signal that comes before the loop
  // runs still halts at once.
  void Listen();
  void StopListening();
  bool Listening() const;

 private:
  void Drain();

  std::function<void(int)> on_signal_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool installed_ = false;
  bool took_signals_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace jtx
