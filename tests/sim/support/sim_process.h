// Test-side handle on a running scanner-sim: starts the program on a fresh
// pseudo-terminal linked as COMn in a private port directory, sends it control
// commands, and reads its frame log.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peer_floor.h"

namespace kv::test {

struct LoggedFrame {
  uint64_t ms;                 // simulator's clock, ms since start
  bool from_host;              // true: the host sent it; false: the sim sent it
  std::vector<uint8_t> bytes;  // raw wire bytes as sent (stuffed, with flags)
  bool framed = true;          // false: loose bytes outside any frame (wake-up byte, plain data)
  bool check_ok = true;        // false: a host frame with a bad check, length or size
};

class SimProcess {
 public:
  // `args` are extra scanner-sim arguments (e.g. {"--id", "KESTRAVON A334"}).
  // Creates a temporary port directory, sets KESTRAVON_PORT_DIR in this
  // process to it, and starts the simulator on COM`port`. Its parameter and
  // default blocks start as all FF unless `args` give --defaults FILE.
  explicit SimProcess(std::vector<std::string> args = {}, int port = 7);
  // Same, but links COM`port` in an existing directory (kept afterwards), so
  // that several simulators can share one port directory.
  SimProcess(std::vector<std::string> args, int port, const std::string& port_dir);
  // Starts the simulator through `launcher`, a program that takes the
  // simulator's path and arguments and runs it with arguments of its own
  // (scripts/demo-scanner.sh: the demo's scanner). The simulator finds its
  // model's default image itself, as it does when the launcher starts it.
  static std::unique_ptr<SimProcess> launched_by(const std::string& launcher, std::vector<std::string> args = {},
                                                 int port = 7);
  ~SimProcess();  // stops the simulator and removes the port directory
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool running() const;
  int pid() const;                     // the simulator's process id, -1 once stopped
  int port() const;                    // n of COMn
  std::string port_name() const;       // "COMn"
  const std::string& port_dir() const;

  // Sends one control line (see scanner-sim --help) and waits for its "ok".
  // Returns false when the simulator answered an error or did not answer.
  bool command(const std::string& line);
  // Same, and returns the data lines and the final "ok ..."/"error ..." line
  // in `reply` (the final line last).
  bool command(const std::string& line, std::vector<std::string>& reply);

  // Everything logged so far.
  std::vector<LoggedFrame> frames();
  // Host frames only, in order.
  std::vector<std::vector<uint8_t>> host_frames();
  // Frames the simulator sent, in order.
  std::vector<std::vector<uint8_t>> sim_frames();
  // Waits (real time, up to timeout_ms) until at least n host frames are logged.
  bool wait_host_frames(size_t n, uint32_t timeout_ms);
  void clear_log();
  // Stops the simulator now (the destructor does it too); true when it ended cleanly.
  bool stop();
  const std::string& log_path() const;

 private:
  SimProcess(const std::string& launcher, std::vector<std::string> args, int port, const std::string& port_dir);
  PeerFloorGuard floor_;
  struct Impl;
  Impl* p_;
};

// Hex helpers for readable assertions: "7E D6 00" <-> bytes.
std::vector<uint8_t> hex(const std::string& spaced_hex);
std::string to_hex(const std::vector<uint8_t>& bytes);

// One internal-block page the simulator recorded as written.
struct PageWrite {
  int area = 0;
  int page = 0;
  std::vector<uint8_t> data;
};
// The data lines of the simulator's "block-writes" ("AREA PAGE HEX"), in the
// order the pages were written.
std::vector<PageWrite> parse_page_writes(const std::vector<std::string>& lines);

}  // namespace kv::test
