#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace jtx::testing {

using Bytes = std::vector<std::uint8_t>;

// A Modbus TCP client of the tests' own on loopback, sending and reading raw frames, so that every
// byte on the wire can be checked.
class ModbusClient {
 public:
  explicit ModbusClient(std::uint16_t port);
  ~ModbusClient();
  ModbusClient(const ModbusClient&) = delete;
  ModbusClient& operator=(const ModbusClient&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const Bytes& bytes);
  // Without waiting: false once the socket takes no more.
  bool SendSome(const Bytes& bytes);
  // One answer: its header, then as many bytes as the header says; nothing on a timeout or a
  // closed connection.
  std::optional<Bytes> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<Bytes> Ask(const Bytes& request);
  // Whether the server closed the connection within `timeout` without answering anything.
  bool ClosedWithin(std::chrono::milliseconds timeout);
  // Goes at once, with a reset, whatever is unread.
  void Reset();

 private:
  bool ReadExactly(std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout);

  int fd_ = -1;
  bool connected_ = false;
};

// A request frame: transaction `transaction`, protocol 0, the length, `unit`, then the function
// code and its data.
Bytes Frame(std::initializer_list<int> pdu, int unit = 1, int transaction = 0x0102);
// The answer of an exception to a Frame of `function`.
Bytes ExceptionAnswer(int function, int code, int unit = 1, int transaction = 0x0102);
// The registers of a read answer (function 3 or 4); nothing when it is no such answer.
std::optional<std::vector<std::uint16_t>> RegistersOf(const std::optional<Bytes>& answer);

}  // namespace jtx::testing
