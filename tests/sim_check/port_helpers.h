// Reading whole frames from a port the simulator answers on.
#pragma once
#include <platform/serial.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim_process.h"

namespace simcheck {

// Reads until `frames` complete frames (counted by their flags) have
// arrived, or `timeout_ms` passes without a byte. Loose bytes are kept too.
inline std::vector<uint8_t> read_frames(kv::SerialPort& port, int frames, uint32_t timeout_ms) {
  std::vector<uint8_t> got;
  int flags = 0;
  uint8_t buf[4096];
  while (flags < 2 * frames) {
    const int n = port.read(buf, sizeof buf, timeout_ms).count();
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      got.push_back(buf[i]);
      if (buf[i] == 0x7E) ++flags;
    }
  }
  return got;
}

inline std::unique_ptr<kv::SerialPort> open_port(const kv::test::SimProcess& sim) {
  return kv::SerialPort::open(sim.port_name() + ":115200");
}

inline bool write_all(kv::SerialPort& port, const std::vector<uint8_t>& bytes) {
  return port.write(bytes.data(), bytes.size(), 1000).count() == static_cast<int>(bytes.size());
}

}  // namespace simcheck
