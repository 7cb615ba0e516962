#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fieldbus/address.h"
#include "fieldbus/plant_link.h"

namespace jtx {

struct ServerLimits {
  // Connections served at once; the next is accepted and closed at once.
  std::size_t max_connections = 16;
  // A connection without a complete request for this long is closed: an idle client, and also
  // one that sends a request a byte at a time.
  std::chrono::milliseconds idle{60000};
  // The longest pause between two bytes of one request; a client that stalls mid-request loses
  // its connection after it.
  std::chrono::milliseconds byte_timeout{1000};
  // How long a write may wait for the plant's thread before it is answered "busy" (exception 6).
  std::chrono::milliseconds write_timeout{5000};
};

// A Modbus TCP server of the register map on libmodbus. One thread accepts connections and
// closes idle ones; each connection has a thread of its own, so a slow or stalled client holds up
// nobody else. Reads are answered from the snapshot, writes handed to the relay; nothing a client
// sends reaches anything else.
class ModbusServer {
 public:
  // Listens at once, so that an address that cannot be had is known before anything starts.
  // Nothing and `error` ("cannot listen on 127.0.0.1:502: Permission denied") on failure.
  static std::unique_ptr<ModbusServer> Listen(const BusAddress& address, std::string& error,
                                              ServerLimits limits = {});
  ~ModbusServer();
  ModbusServer(const ModbusServer&) = delete;
  ModbusServer& operator=(const ModbusServer&) = delete;

  void Start(const RegisterSnapshot& snapshot, WriteRelay& writes);
  // Closes the relay, every connection and the listening socket, and waits for the threads.
  void Stop();

  // The port listened on (the one the system chose when 0 was asked for, in tests).
  std::uint16_t Port() const { return port_; }
  std::size_t OpenConnections() const { return open_.load(); }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<std::int64_t> last_activity_ns{0};
    std::atomic<bool> finished{false};
    bool shut = false;
  };

  ModbusServer(int listen_fd, int wake_fd, std::uint16_t port, ServerLimits limits);
  void Accept();
  void Serve(Connection& connection);
  void Wake();

  int listen_fd_;
  int wake_fd_;
  std::uint16_t port_;
  ServerLimits limits_;
  const RegisterSnapshot* snapshot_ = nullptr;
  WriteRelay* writes_ = nullptr;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> open_{0};
  std::list<Connection> connections_;  // the acceptor's alone
};

}  // namespace jtx
