#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jtx {

// Where the Modbus server listens: a numeric IPv4 address or an IPv6 address in brackets, and a
// port. The host is 127.0.0.1 unless the user names another.
struct BusAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;

  // "127.0.0.1:1502", "[::1]:1502".
  std::string Text() const;
  bool operator==(const BusAddress&) const = default;
};

// "[HOST:]PORT": "1502", "127.0.0.1:1502", "0.0.0.0:502", "[::1]:1502". On error `error` says
// what is wrong, naming the value quoted for a message.
[[nodiscard]] std::optional<BusAddress> ParseBusAddress(std::string_view text, std::string& error);

}  // namespace jtx
