#include "fieldbus/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <system_error>
#include <utility>

namespace jtx {
namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t Ns(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count();
}

// Reads exactly `size` bytes, allowing `pause` between them and none after `deadline_ns`.
bool ReadExactly(int fd, std::uint8_t* data, std::size_t size, std::int64_t pause_ns,
                 std::int64_t deadline_ns) {
  while (size > 0) {
    // What has come already is taken without a wait: a request usually comes whole.
    const ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
    if (got > 0) {
      data += got;
      size -= static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    const std::int64_t wait_ns = std::min(pause_ns, deadline_ns - NowNs());
    if (wait_ns <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>((wait_ns + 999999) / 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
  }
  return true;
}

// Reads one request into `frame`: waits for its first bytes as long as it takes (the acceptor
// ends idle connections), then reads the rest of the header and as much as its length says, each
// byte within `pause` of the one before and the whole within `whole` of the first. Returns its
// size, or 0 when the connection is to end: closed, too slow, or a header that cannot be.
std::size_t ReadRequest(int fd, std::uint8_t* frame, std::chrono::milliseconds pause,
                        std::chrono::milliseconds whole) {
  constexpr std::size_t kLengthEnd = 6;  // the header up to its length
  ssize_t first = 0;
  do {
    first = recv(fd, frame, kLengthEnd, 0);
  } while (first < 0 && errno == EINTR);
  if (first <= 0) return 0;
  const std::int64_t pause_ns = Ns(pause);
  const std::int64_t deadline_ns = NowNs() + Ns(whole);
  const auto got = static_cast<std::size_t>(first);
  if (!ReadExactly(fd, frame + got, kLengthEnd - got, pause_ns, deadline_ns)) return 0;
  const std::size_t size = DeclaredFrameSize({frame, kLengthEnd});
  if (size == 0) return 0;
  if (!ReadExactly(fd, frame + kLengthEnd, size - kLengthEnd, pause_ns, deadline_ns)) return 0;
  return size;
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// One connection's libmodbus context and its scratch mapping, which a read fills from the image
// before libmodbus builds the answer.
struct Session {
  modbus_t* context = nullptr;
  modbus_mapping_t* mapping = nullptr;
  ~Session() {
    if (mapping != nullptr) modbus_mapping_free(mapping);
    if (context != nullptr) modbus_free(context);
  }
};

void Fill(modbus_mapping_t& mapping, const RegisterImage& image) {
  for (std::size_t i = 0; i < image.coils.size(); ++i) mapping.tab_bits[i] = image.coils[i] ? 1 : 0;
  for (std::size_t i = 0; i < image.discrete.size(); ++i) {
    mapping.tab_input_bits[i] = image.discrete[i] ? 1 : 0;
  }
  std::copy(image.input.begin(), image.input.end(), mapping.tab_input_registers);
  std::copy(image.holding.begin(), image.holding.end(), mapping.tab_registers);
}

// The system's reason for a thread it did not start, without allocating: memory may be short.
const char* RefusalReason(const std::exception& refused, char* buffer, std::size_t size) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&refused)) {
    if (system->code().category() == std::generic_category() ||
        system->code().category() == std::system_category()) {
      return strerror_r(system->code().value(), buffer, size);
    }
  }
  if (dynamic_cast<const std::bad_alloc*>(&refused) != nullptr) return "out of memory";
  return refused.what();
}

int SendException(int fd, std::span<const std::uint8_t> request, std::uint8_t code) {
  const auto answer = ExceptionFrame(request, code);
  return SendAll(fd, answer.data(), answer.size()) ? static_cast<int>(answer.size()) : -1;
}

}  // namespace

std::unique_ptr<ModbusServer> ModbusServer::Listen(const BusAddress& address, std::string& error,
                                                   ServerLimits limits) {
  const std::string where = address.Text();
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  if (address.host.find(':') != std::string::npos) {
    family = AF_INET6;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) != 1) {
      error = "cannot listen on " + where + ": not an IPv6 address";
      return nullptr;
    }
    length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) != 1) {
      error = "cannot listen on " + where + ": not an IPv4 address";
      return nullptr;
    }
    length = sizeof(sockaddr_in);
  }
  auto fail = [&](int fd) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  };
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(fd);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) return fail(fd);
  if (listen(fd, static_cast<int>(limits.max_connections)) != 0) return fail(fd);
  socklen_t bound_length = sizeof storage;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &bound_length) != 0) return fail(fd);
  const std::uint16_t port =
      ntohs(family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                               : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail(fd);
  std::unique_ptr<ModbusServer> server(new ModbusServer(fd, wake, port, std::move(limits)));
  // The server's threads take no signals: they go to the program's own threads, and a client
  // that has gone makes a send fail with EPIPE instead of raising SIGPIPE. The threads inherit
  // the mask of the thread that creates them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    server->acceptor_ = server->StartThread([raw = server.get()] { raw->Accept(); });
  } catch (const std::exception& refused) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    char reason[128];
    error = "cannot serve on " + where + ": the system refused to start a thread (" +
            RefusalReason(refused, reason, sizeof reason) + ")";
    return nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return server;
}

ModbusServer::ModbusServer(int listen_fd, int wake_fd, std::uint16_t port, ServerLimits limits)
    : listen_fd_(listen_fd), wake_fd_(wake_fd), port_(port), limits_(std::move(limits)) {}

ModbusServer::~ModbusServer() {
  Stop();
  if (listen_fd_ >= 0) close(listen_fd_);
  close(wake_fd_);
}

std::thread ModbusServer::StartThread(std::function<void()> body) const {
  if (limits_.start_thread) return limits_.start_thread(std::move(body));
  return std::thread(std::move(body));
}

void ModbusServer::Start(const RegisterSnapshot& snapshot, WriteRelay& writes, BusOptions options) {
  options_ = options;
  if (started_ || stopping_) return;
  snapshot_ = &snapshot;
  writes_ = &writes;
  started_.store(true, std::memory_order_release);
  Wake();
}

void ModbusServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (writes_ != nullptr) writes_->Close();
  Wake();
  if (acceptor_.joinable()) acceptor_.join();
  close(listen_fd_);
  listen_fd_ = -1;
}

void ModbusServer::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void ModbusServer::Notice(const char* text) const noexcept {
  try {
    if (limits_.notice) {
      limits_.notice(text);
      return;
    }
  } catch (...) {
  }
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text);
}

void ModbusServer::Accept() {
  const std::int64_t idle_ns = Ns(limits_.idle);
  while (!stopping_) {
    // Connections whose threads have ended are joined; idle ones are shut, which ends their
    // threads' waits.
    const std::int64_t now = NowNs();
    std::int64_t next_deadline = -1;
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->finished) {
        it->thread.join();
        close(it->fd);
        it = connections_.erase(it);
        continue;
      }
      const std::int64_t deadline = it->last_request_ns + idle_ns;
      if (!it->shut && deadline <= now) {
        shutdown(it->fd, SHUT_RDWR);
        it->shut = true;
      } else if (!it->shut && (next_deadline < 0 || deadline < next_deadline)) {
        next_deadline = deadline;
      }
      ++it;
    }
    const int timeout_ms =
        next_deadline < 0 ? -1 : static_cast<int>((next_deadline - now) / 1000000 + 1);
    // Until Start there is nothing to serve: connections wait in the queue.
    const bool started = started_.load(std::memory_order_acquire);
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    if (poll(fds, started ? 2 : 1, timeout_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    if (stopping_ || !started || !(fds[1].revents & POLLIN)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the pending connection stays queued; try again a little later
      // instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        poll(nullptr, 0, 100);
      }
      continue;
    }
    Admit(fd);
  }
  // Every connection is ended: its thread notices the shut socket, or a closed relay.
  for (Connection& connection : connections_) shutdown(connection.fd, SHUT_RDWR);
  for (Connection& connection : connections_) {
    connection.thread.join();
    close(connection.fd);
  }
  connections_.clear();
}

void ModbusServer::Admit(int fd) {
  // A place is held by each connection not shut here whose thread goes on; when all are, the
  // newcomer takes the place of the one idle longest, a request in progress notwithstanding, so
  // that no client keeps a place by always having a request half sent.
  std::size_t held = 0;
  Connection* idlest = nullptr;
  for (Connection& c : connections_) {
    if (c.shut || c.finished) continue;
    ++held;
    if (idlest == nullptr || c.last_request_ns < idlest->last_request_ns) idlest = &c;
  }
  Connection* evicted = nullptr;
  if (held >= limits_.max_connections) {
    // Those shut are still ending; a newcomer does not add a thread beyond twice the places.
    if (idlest == nullptr || connections_.size() >= 2 * limits_.max_connections) {
      close(fd);
      return;
    }
    evicted = idlest;
  }
  try {
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    connection.last_request_ns = NowNs();
    try {
      connection.thread = StartThread([this, &connection] { Serve(connection); });
    } catch (...) {
      connections_.pop_back();
      throw;
    }
  } catch (const std::exception& refused) {
    // Once for each run of refusals, not for each connection refused.
    if (!refusing_) {
      char reason[128];
      char text[320];
      std::snprintf(text, sizeof text,
                    "Modbus: refusing new connections: the system refused to start a thread for "
                    "one (%s); the limit on processes or on memory is too low",
                    RefusalReason(refused, reason, sizeof reason));
      Notice(text);
    }
    refusing_ = true;
    close(fd);
    return;
  }
  refusing_ = false;
  if (evicted != nullptr) {
    shutdown(evicted->fd, SHUT_RDWR);
    evicted->shut = true;
  }
}

namespace {

// Where the client of a connection is: "127.0.0.1:50210", "[::1]:50210"; empty when unknown.
std::string PeerOf(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  char host[INET6_ADDRSTRLEN] = {};
  std::uint16_t port = 0;
  bool bracketed = false;
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    bracketed = true;
  } else {
    return {};
  }
  char peer[INET6_ADDRSTRLEN + 16];
  std::snprintf(peer, sizeof peer, bracketed ? "[%s]:%u" : "%s:%u", host, unsigned{port});
  return peer;
}

}  // namespace

void ModbusServer::Serve(Connection& connection) {
  const int fd = connection.fd;
  const std::string peer = PeerOf(fd);
  Session session;
  session.context = modbus_new_tcp(nullptr, 0);
  session.mapping = modbus_mapping_new_start_address(0, kCoilCount, 0, kDiscreteInputCount, 0,
                                                     kHoldingRegisterCount, 0, kInputRegisterCount);
  if (session.context != nullptr && session.mapping != nullptr &&
      modbus_set_socket(session.context, fd) == 0) {
    // Requests are read here, into this fixed buffer, their size checked by the header before
    // their data is read; libmodbus builds the answers.
    std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
    static_assert(sizeof frame == kMaxFrameSize);
    while (!stopping_) {
      const std::size_t size = ReadRequest(fd, frame, limits_.byte_timeout, limits_.request);
      // A frame that ends before what its function asks for has no place in the stream: the
      // connection goes.
      if (size == 0 || size < FunctionFrameSize({frame, size})) break;
      connection.last_request_ns = NowNs();

      const Request request = DecodeRequest({frame, size}, options_);
      int sent = -1;
      switch (request.kind) {
        case Request::Kind::kMalformed:
          break;
        case Request::Kind::kException:
          sent = SendException(fd, {frame, size}, request.exception);
          break;
        case Request::Kind::kRead:
          Fill(*session.mapping, snapshot_->Get());
          sent = modbus_reply(session.context, frame, static_cast<int>(size), session.mapping);
          break;
        case Request::Kind::kWrite:
          if (const std::uint8_t refused = RefusedByThePlant(request, snapshot_->Get())) {
            sent = SendException(fd, {frame, size}, refused);
            break;
          }
          switch (writes_->Submit({request.writes.data(), request.write_count},
                                  limits_.write_timeout, peer)) {
            case WriteRelay::Outcome::kApplied:
              // libmodbus echoes the request; what it stores in the scratch mapping is
              // overwritten before the next read.
              sent = modbus_reply(session.context, frame, static_cast<int>(size), session.mapping);
              break;
            case WriteRelay::Outcome::kBusy:
              sent = SendException(fd, {frame, size}, kServerBusy);
              break;
            case WriteRelay::Outcome::kClosed:
              break;
          }
          break;
      }
      if (sent < 0) break;
    }
  }
  // The client learns at once that the connection is over; the descriptor stays this
  // connection's until the acceptor has joined the thread and closes it, so that nothing can
  // shut a descriptor the number of which has been given out again.
  shutdown(fd, SHUT_RDWR);
  connection.finished = true;
  Wake();
}

}  // namespace jtx
