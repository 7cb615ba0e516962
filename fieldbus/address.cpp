/*
 * Converts the listen address between text and its parts. ParseBusAddress splits at the last
 * colon, lets inet_pton judge the host and ParsePort the rest; only numeric hosts pass, so no name
 * is looked up.
 */
#include "fieldbus/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "plant/characters.h"

namespace jtx {
namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // Five digits keep the sum at 99999 or less, so it cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t port = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::string BusAddress::Text() const {
  // Only an IPv6 host contains a colon, and it needs its brackets back to keep the port apart.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<BusAddress> ParseBusAddress(std::string_view text, std::string& error) {
  const std::string quoted = QuotedForMessage(text);
  BusAddress address;
  std::string_view port = text;
  // The last colon separates the port even in "[::1]:1502". Text without a colon is all port and
  // keeps the default host.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    bool v6 = false;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
      v6 = true;
    }
    const std::string host_text(host);
    unsigned char parsed[sizeof(in6_addr)];
    // inet_pton stops at a NUL, so characters after one would otherwise go unchecked.
    if (host.empty() || host_text.find('\0') != std::string::npos ||
        inet_pton(v6 ? AF_INET6 : AF_INET, host_text.c_str(), parsed) != 1) {
      error = quoted +
              " does not start with a numeric IPv4 address or an IPv6 address in [], "
              "followed by ':'";
      return std::nullopt;
    }
    address.host = host_text;
  }
  const auto number = ParsePort(port);
  if (!number) {
    error = quoted + " does not end in a port number 1-65535";
    return std::nullopt;
  }
  address.port = *number;
  return address;
}

}  // namespace jtx
