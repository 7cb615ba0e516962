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
#include <cstring>
#include <utility>

namespace jtx {
namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads exactly `size` more bytes, allowing `pause` between them.
bool ReadRest(int fd, std::uint8_t* data, std::size_t size, std::chrono::milliseconds pause) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(pause.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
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
  for (std::size_t i = 0; i < image.discrete.size(); ++i) {
    mapping.tab_input_bits[i] = image.discrete[i] ? 1 : 0;
  }
  std::copy(image.input.begin(), image.input.end(), mapping.tab_input_registers);
  std::copy(image.holding.begin(), image.holding.end(), mapping.tab_registers);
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
  return std::unique_ptr<ModbusServer>(new ModbusServer(fd, wake, port, limits));
}

ModbusServer::ModbusServer(int listen_fd, int wake_fd, std::uint16_t port, ServerLimits limits)
    : listen_fd_(listen_fd), wake_fd_(wake_fd), port_(port), limits_(limits) {}

ModbusServer::~ModbusServer() {
  Stop();
  if (listen_fd_ >= 0) close(listen_fd_);
  close(wake_fd_);
}

void ModbusServer::Start(const RegisterSnapshot& snapshot, WriteRelay& writes) {
  if (acceptor_.joinable() || stopping_) return;
  snapshot_ = &snapshot;
  writes_ = &writes;
  // The server's threads take no signals: they go to the program's own threads, and a client
  // that has gone makes a send fail with EPIPE instead of raising SIGPIPE. The threads inherit
  // the mask of the thread that creates them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  acceptor_ = std::thread([this] { Accept(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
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

void ModbusServer::Accept() {
  const std::int64_t idle_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.idle).count();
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
      const std::int64_t deadline = it->last_activity_ns + idle_ns;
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
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    if (stopping_ || !(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the pending connection stays queued; try again a little later
      // instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        poll(nullptr, 0, 100);
      }
      continue;
    }
    if (open_ >= limits_.max_connections) {
      close(fd);
      continue;
    }
    ++open_;
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    connection.last_activity_ns = NowNs();
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
  // Every connection is ended: its thread notices the shut socket, or a closed relay.
  for (Connection& connection : connections_) shutdown(connection.fd, SHUT_RDWR);
  for (Connection& connection : connections_) {
    connection.thread.join();
    close(connection.fd);
  }
  connections_.clear();
}

void ModbusServer::Serve(Connection& connection) {
  const int fd = connection.fd;
  Session session;
  session.context = modbus_new_tcp(nullptr, 0);
  session.mapping = modbus_mapping_new_start_address(0, 0, 0, kDiscreteInputCount, 0,
                                                     kHoldingRegisterCount, 0, kInputRegisterCount);
  if (session.context != nullptr && session.mapping != nullptr &&
      modbus_set_socket(session.context, fd) == 0) {
    const auto pause = limits_.byte_timeout;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    modbus_set_byte_timeout(session.context, static_cast<std::uint32_t>(seconds.count()),
                            static_cast<std::uint32_t>((pause - seconds).count() * 1000));
    // Waiting for a request has no limit of its own: the acceptor ends idle connections.
    modbus_set_indication_timeout(session.context, 0, 0);

    // libmodbus reads a request as its function code says, into this fixed buffer, and refuses
    // one longer than a frame can be before reading it.
    std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
    static_assert(sizeof frame == kMaxFrameSize);
    while (!stopping_) {
      const int received = modbus_receive(session.context, frame);
      if (received <= 0) break;
      // The header's length decides where the frame ends; libmodbus reads no further than the
      // function code of one it does not know, so the rest is read here. A frame that ends
      // before what libmodbus has read has no place in the stream: the connection goes.
      const std::size_t got = static_cast<std::size_t>(received);
      const std::size_t size = DeclaredFrameSize({frame, got});
      if (size == 0 || size < got) break;
      if (size > got && !ReadRest(fd, frame + got, size - got, pause)) break;

      const Request request = DecodeRequest({frame, size});
      int sent = -1;
      switch (request.kind) {
        case Request::Kind::kMalformed:
          break;
        case Request::Kind::kException:
          sent = modbus_reply_exception(session.context, frame, request.exception);
          break;
        case Request::Kind::kRead:
          Fill(*session.mapping, snapshot_->Get());
          sent = modbus_reply(session.context, frame, static_cast<int>(size), session.mapping);
          break;
        case Request::Kind::kWrite:
          switch (writes_->Submit({request.writes.data(), request.write_count},
                                  limits_.write_timeout)) {
            case WriteRelay::Outcome::kApplied:
              // libmodbus echoes the request; what it stores in the scratch mapping is
              // overwritten before the next read.
              sent = modbus_reply(session.context, frame, static_cast<int>(size), session.mapping);
              break;
            case WriteRelay::Outcome::kBusy:
              sent = modbus_reply_exception(session.context, frame, kServerBusy);
              break;
            case WriteRelay::Outcome::kClosed:
              break;
          }
          break;
      }
      if (sent < 0) break;
      connection.last_activity_ns = NowNs();
    }
  }
  // The client learns at once that the connection is over; the descriptor stays this
  // connection's until the acceptor has joined the thread and closes it, so that nothing can
  // shut a descriptor the number of which has been given out again.
  shutdown(fd, SHUT_RDWR);
  --open_;
  connection.finished = true;
  Wake();
}

}  // namespace jtx
