/*
 * Checks that ParseBusAddress accepts a bare port, IPv4 with a port or bracketed IPv6 with a port,
 * and answers anything else with no address and a printable error.
 */
#include "fieldbus/address.h"

#include <gtest/gtest.h>

namespace jtx {
namespace {

TEST(BusAddress, Forms) {
  const struct {
    const char* text;
    const char* host;
    std::uint16_t port;
    // What Text() gives back: a bare 1502 gains the loopback host, and ::1, held without brackets,
    // gets them again.
    const char* shown;
  } cases[] = {
      {"1502", "127.0.0.1", 1502, "127.0.0.1:1502"},
      {"127.0.0.1:502", "127.0.0.1", 502, "127.0.0.1:502"},
      {"0.0.0.0:65535", "0.0.0.0", 65535, "0.0.0.0:65535"},
      {"192.168.1.20:1", "192.168.1.20", 1, "192.168.1.20:1"},
      {"[::1]:1502", "::1", 1502, "[::1]:1502"},
      {"[::]:1502", "::", 1502, "[::]:1502"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto address = ParseBusAddress(c.text, error);
    ASSERT_TRUE(address.has_value()) << c.text << ": " << error;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->Text(), c.shown);
  }
}

TEST(BusAddress, BadValuesAreNamed) {
  for (const char* text :
       {"", "0", "65536", "99999999", "-1", "+1502", "15 02", "port", "127.0.0.1",
        "127.0.0.1:", ":1502", "localhost:1502", "1.2.3:1502", "256.0.0.1:1502", "::1:1502",
        "[::1]", "[127.0.0.1]:1502", "[::1:1502", "127.0.0.1:1502\n"}) {
    std::string error;
    EXPECT_FALSE(ParseBusAddress(text, error).has_value()) << text;
    EXPECT_NE(error.find('\''), std::string::npos) << "quoted: " << error;
    // The last case ends in a raw newline, which must not reach the message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(ParseBusAddress(std::string("127.0.0.1\0:1", 13), error));
  EXPECT_NE(error.find("\\x00"), std::string::npos) << error;
}

}  // namespace
}  // namespace jtx
