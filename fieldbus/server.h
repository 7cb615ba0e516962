#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fieldbus/address.h"
#include "fieldbus/plant_link.h"

namespace jtx {

struct ServerLimits {
  // Connections served at once. When every place is taken, a new one takes the place of the
  // connection idle longest, which is closed.
  std::size_t max_connections = 16;
  // A connection without a complete request for this long is closed.
  std::chrono::milliseconds idle{60000};
  // The longest a request may take from its first byte to its last: on a LAN a request comes in
  // one go, and a client that trickles one loses its connection after this.
  std::chrono::milliseconds request{2000};
  // The longest pause between two bytes of one request; a client that stalls mid-request loses
  // its connection after it.
  std::chrono::milliseconds byte_timeout{1000};
  // How long a write may wait for the plant's thread before it is answered "busy" (exception 6).
  std::chrono::milliseconds write_timeout{5000};

  // Starts one of the server's threads, throwing std::system_error when the system refuses, as
  // std::thread does (the default when empty). Tests refuse threads here.
  std::function<std::thread(std::function<void()>)> start_thread;
  // Takes what the operator should know, one line without its end; stderr after the program's
  // name when empty.
  std::function<void(std::string_view)> notice;
};

// A Modbus TCP server of the register map on libmodbus. One thread accepts connections, closes
// idle ones and makes room for newcomers; each connection has a thread of its own, so a slow or
// stalled client holds up nobody else. Reads are answered from the snapshot, writes handed to the
// relay; nothing a client sends reaches anything else. A connection whose thread the system refuses
// is closed, and the server goes on with the others.
class ModbusServer {
 public:
  // Listens at once and starts the thread that accepts, so that an address that cannot be had,
  // or a thread the system refuses, is known before anything starts. Nothing and `error`
  // ("cannot listen on 127.0.0.1:502: Permission denied") on failure.
  static std::unique_ptr<ModbusServer> Listen(const BusAddress& address, std::string& error,
                                              ServerLimits limits = {});
  ~ModbusServer();
  ModbusServer(const ModbusServer&) = delete;
  ModbusServer& operator=(const ModbusServer&) = delete;

  // Serves the map of `options`.
  void Start(const RegisterSnapshot& snapshot, WriteRelay& writes, BusOptions options = {});
  // Closes the relay, every connection and the listening socket, and waits for the threads.
  void Stop();

  // The port listened on (the one the system chose when 0 was asked for, in tests).
  std::uint16_t Port() const { return port_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    // When its last request was complete (or it was accepted): what its idleness counts from.
    std::atomic<std::int64_t> last_request_ns{0};
    std::atomic<bool> finished{false};
    bool shut = false;  // the acceptor's: closed by it, no longer holding a place
  };

  ModbusServer(int listen_fd, int wake_fd, std::uint16_t port, ServerLimits limits);
  void Accept();
  void Admit(int fd);
  void Serve(Connection& connection);
  std::thread StartThread(std::function<void()> body) const;
  void Wake();
  void Notice(const char* text) const noexcept;

  int listen_fd_;
  int wake_fd_;
  std::uint16_t port_;
  ServerLimits limits_;
  const RegisterSnapshot* snapshot_ = nullptr;
  WriteRelay* writes_ = nullptr;
  BusOptions options_;
  std::thread acceptor_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  bool refusing_ = false;  // the acceptor's: the last thread of a connection was refused
  std::list<Connection> connections_;  // the acceptor's alone
};

}  // namespace jtx
