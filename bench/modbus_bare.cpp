// The reference of the Modbus figures: a bare libmodbus server answering the plant's register map
// from constants, one thread per connection like the plant's server, with nothing between
// libmodbus's receive and its reply. Listens on 127.0.0.1, on a port the system picks, which it
// prints; runs until it is killed.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

int main() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("jtx-bench-modbus-bare");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  while (true) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd] {
      modbus_t* context = modbus_new_tcp(nullptr, 0);
      // The same tables as the plant's map, filled with constants.
      modbus_mapping_t* mapping = modbus_mapping_new_start_address(0, 0, 0, 6, 0, 16, 0, 28);
      for (int i = 0; i < 28; ++i) mapping->tab_input_registers[i] = static_cast<std::uint16_t>(i);
      modbus_set_socket(context, fd);
      std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
      while (true) {
        const int received = modbus_receive(context, frame);
        if (received <= 0 || modbus_reply(context, frame, received, mapping) < 0) break;
      }
      close(fd);
      modbus_mapping_free(mapping);
      modbus_free(context);
    }).detach();
  }
}
