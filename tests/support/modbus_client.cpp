/*
 * Speaks Modbus TCP over a plain blocking socket and builds or takes apart the frames as bytes.
 * Ask sends one request and reads one answer through Receive, which relies on ReadExactly to join
 * pieces that TCP delivers separately. Frame and ExceptionAnswer build bytes to send or compare,
 * and RegistersOf decodes a read answer.
 */
#include "support/modbus_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jtx::testing {

ModbusClient::ModbusClient(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  const int one = 1;
  // Small frames go out at once instead of being held back to be joined with later ones.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

ModbusClient::~ModbusClient() {
  if (fd_ >= 0) close(fd_);
}

bool ModbusClient::Send(const Bytes& bytes) {
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE. A send that took
  // only part of the bytes counts as failed.
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool ModbusClient::SendSome(const Bytes& bytes) {
  // True even when only part of the bytes was taken, so the last frame may be cut short.
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
}

std::optional<Bytes> ModbusClient::Receive(std::chrono::milliseconds timeout) {
  Bytes frame(6);
  if (!ReadExactly(frame.data(), 6, timeout)) return std::nullopt;
  // The length field counts what follows it: 0 and 5 mean five more bytes, a frame of 11. Each of
  // the two reads gets the full timeout.
  const std::size_t rest = static_cast<std::size_t>((frame[4] << 8) | frame[5]);
  frame.resize(6 + rest);
  if (!ReadExactly(frame.data() + 6, rest, timeout)) return std::nullopt;
  return frame;
}

std::optional<Bytes> ModbusClient::Ask(const Bytes& request) {
  if (!Send(request)) return std::nullopt;
  return Receive();
}

bool ModbusClient::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    std::uint8_t byte;
    // End of stream or an error means closed; a byte that arrives means the server answered, so
    // the result is false.
    return recv(fd_, &byte, 1, 0) <= 0;
  }
  return false;
}

void ModbusClient::Reset() {
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of the normal
  // goodbye.
  const linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd_);
  fd_ = -1;
}

bool ModbusClient::ReadExactly(std::uint8_t* data, std::size_t size,
                               std::chrono::milliseconds timeout) {
  // One deadline covers all pieces, so a server that trickles bytes can't stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = recv(fd_, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

Bytes Frame(std::initializer_list<int> pdu, int unit, int transaction) {
  // The length counts the unit and the pdu and is written to its low byte only, so a pdu may have
  // at most 254 bytes. Frame({3, 0, 0, 0, 2}) has length 6 and 12 bytes in all.
  Bytes f = {
      static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0, 0,
      static_cast<std::uint8_t>(pdu.size() + 1),   static_cast<std::uint8_t>(unit)};
  for (int b : pdu) f.push_back(static_cast<std::uint8_t>(b));
  return f;
}

// The length of 3 covers the unit, the function with its high bit set (3 becomes 0x83) and the
// code.
Bytes ExceptionAnswer(int function, int code, int unit, int transaction) {
  return {static_cast<std::uint8_t>(transaction >> 8),
          static_cast<std::uint8_t>(transaction),
          0,
          0,
          0,
          3,
          static_cast<std::uint8_t>(unit),
          static_cast<std::uint8_t>(function | 0x80),
          static_cast<std::uint8_t>(code)};
}

std::optional<std::vector<std::uint16_t>> RegistersOf(const std::optional<Bytes>& answer) {
  // Byte 7 is the function and byte 8 the count of data bytes from byte 9 on. Two registers make 9
  // + 4 = 13 bytes. The size is tested first so that both bytes exist when they are read.
  if (!answer || answer->size() < 9 || ((*answer)[7] != 3 && (*answer)[7] != 4) ||
      answer->size() != 9u + (*answer)[8]) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> words;
  for (std::size_t i = 9; i + 1 < answer->size(); i += 2) {
    words.push_back(static_cast<std::uint16_t>(((*answer)[i] << 8) | (*answer)[i + 1]));
  }
  return words;
}

}  // namespace jtx::testing
