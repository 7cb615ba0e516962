// Polls a Modbus TCP server on 127.0.0.1 from N clients, each as fast as it can (a read of input
// registers 0..13, the controllers' view of the plant, after the answer to the last), for a given
// time, and prints what came of it:
//
//   jtx-bench-modbus-load PORT CLIENTS SECONDS
//   requests=N failed=N per_second=N p50_us=N p99_us=N max_us=N
#include <modbus/modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: jtx-bench-modbus-load PORT CLIENTS SECONDS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int clients = std::clamp(std::atoi(argv[2]), 1, 64);
  const double seconds = std::clamp(std::atof(argv[3]), 0.1, 600.0);
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<std::uint32_t>> latencies(clients);
  std::atomic<long> failed{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      modbus_t* context = modbus_new_tcp("127.0.0.1", port);
      if (context == nullptr || modbus_connect(context) != 0) {
        std::fprintf(stderr, "jtx-bench-modbus-load: cannot connect to 127.0.0.1:%d\n", port);
        std::exit(1);
      }
      modbus_set_slave(context, 1);
      std::uint16_t registers[14];
      latencies[c].reserve(1 << 20);
      ++ready;
      while (!go) std::this_thread::yield();
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      for (auto start = Clock::now(); start < end; start = Clock::now()) {
        if (modbus_read_input_registers(context, 0, 14, registers) != 14) {
          ++failed;
          continue;
        }
        latencies[c].push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()));
      }
      modbus_close(context);
      modbus_free(context);
    });
  }
  while (ready < clients) std::this_thread::yield();
  const auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<std::uint32_t> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) {
    return all.empty() ? 0u
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))];
  };
  std::printf("requests=%zu failed=%ld per_second=%.0f p50_us=%u p99_us=%u max_us=%u\n", all.size(),
              failed.load(), static_cast<double>(all.size()) / elapsed, at(0.5), at(0.99),
              all.empty() ? 0u : all.back());
  return 0;
}
