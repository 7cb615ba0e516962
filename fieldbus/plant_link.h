#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "fieldbus/register_map.h"
#include "fieldbus/request.h"

namespace jtx {

// What the server's threads share with the plant's thread. The plant stays on its own thread:
// the server reads only the image published after each run and hands writes over.

// The last published image. Both sides hold the lock only to copy it.
class RegisterSnapshot {
 public:
  void Publish(const RegisterImage& image);
  RegisterImage Get() const;

 private:
  mutable std::mutex mutex_;
  RegisterImage image_;
};

// Writes on their way to the plant's thread. A connection's thread submits the writes of one
// request and waits until the plant's thread has applied them, so that a read after the reply
// sees them; each connection has at most one request on the way.
class WriteRelay {
 public:
  enum class Outcome {
    kApplied,
    kBusy,    // not taken within the time given; withdrawn, nothing changed
    kClosed,  // the relay was closed; nothing changed
  };

  // `wake` is called, from the submitting thread, when writes start waiting in an empty relay;
  // it must only make the plant's thread call Drain soon.
  void SetWake(std::function<void()> wake);

  // The writes of one request of the client at `peer` ("127.0.0.1:50210"), which must stay as it
  // is until this returns.
  Outcome Submit(std::span<const BusWrite> writes, std::chrono::milliseconds timeout,
                 std::string_view peer = {});

  // On the plant's thread: applies every waiting write in order of submission and releases the
  // submitters. Returns how many requests were applied.
  using Apply = std::function<void(const BusWrite& write, std::string_view peer)>;
  std::size_t Drain(const Apply& apply);

  // Releases every submitter with kClosed; later submissions are refused at once.
  void Close();

 private:
  struct Pending {
    std::span<const BusWrite> writes;
    std::string_view peer;
    bool done = false;
  };

  std::mutex mutex_;
  std::condition_variable applied_;
  std::vector<Pending*> queue_;
  bool closed_ = false;
  std::function<void()> wake_;
};

}  // namespace jtx
