// A pseudo-terminal whose slave side is linked as COMn in a private port
// folder (KESTRAVON_PORT_DIR is set to it), and whose master side the test
// drives itself or hands to another program such as lrzsz's rb.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "peer_floor.h"

namespace kv::test {

class PtyPair {
 public:
  explicit PtyPair(int port = 9);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& port_dir() const { return dir_; }
  std::string port_name() const { return "COM" + std::to_string(port_); }

  bool write(const std::vector<uint8_t>& bytes);
  // Reads what arrives until `count` bytes or `timeout_ms` (real) pass.
  std::vector<uint8_t> read(size_t count, uint32_t timeout_ms);

 private:
  PeerFloorGuard floor_;  // the peer on the master side answers in real time
  int port_;
  int master_ = -1;
  int slave_ = -1;
  std::string dir_;
  std::string old_env_;
  bool had_env_ = false;
};

// A second pseudo-terminal, raw, for a program such as lrzsz that runs on its
// slave side. False when none can be had.
bool open_raw_pty(int& master, int& slave);

// Copies bytes between two pseudo-terminal masters: toward `b` paced at `baud`
// (10 bits a byte), as a real line would carry them, toward `a` at once.
class PacedBridge {
 public:
  PacedBridge(int a, int b, uint32_t baud);
  ~PacedBridge();
  PacedBridge(const PacedBridge&) = delete;
  PacedBridge& operator=(const PacedBridge&) = delete;

 private:
  void run();
  int a_, b_;
  uint64_t byte_ns_;
  std::atomic<bool> stop_{false};
  std::thread t_;
};

// Starts `argv` in `dir` with `tty` as its standard input and output and
// dir/`log_name` as its standard error. The child's id, or -1.
pid_t start_on_tty(int tty, const std::string& dir, const std::vector<std::string>& argv, const char* log_name);

// Waits up to `timeout_ms` (real) for a child process, then kills it. Its
// exit status, 128 + the signal that ended it, or -1 when it was killed.
int wait_child(pid_t pid, uint32_t timeout_ms);

// A fresh temporary folder (removed by the caller with remove_tree).
std::string make_temp_dir(const char* tag);
void remove_tree(const std::string& dir);

}  // namespace kv::test
