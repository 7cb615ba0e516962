#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace jtx {

// Turns SIGTERM, SIGHUP and SIGINT into a call on the user-interface thread, through a pipe
// watched by the event loop (a signal handler may do nothing but write to it). One instance at
// a time; the previous dispositions come back when it is destroyed.
class QuitSignals : public QObject {
 public:
  explicit QuitSignals(std::function<void(int signal)> on_signal);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool Installed() const { return installed_; }

 private:
  void Drain();

  std::function<void(int)> on_signal_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool installed_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace jtx
