// A pseudo-terminal whose slave side is linked as COMn in a private port
// folder (KESTRAVON_PORT_DIR is set to it), and whose master side the test
// drives itself or hands to another program such as lrzsz's rb.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  int port_;
  int master_ = -1;
  int slave_ = -1;
  std::string dir_;
  std::string old_env_;
  bool had_env_ = false;
};

// A fresh temporary folder (removed by the caller with remove_tree).
std::string make_temp_dir(const char* tag);
void remove_tree(const std::string& dir);

}  // namespace kv::test
