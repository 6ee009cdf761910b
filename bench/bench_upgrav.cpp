// Upgrade transfer time against the wire time of its bytes.
//
// scanner-sim paces the line at 115200 baud (10 bits a byte) in both
// directions. For each negotiated pair (128 KB / 64-bit, 4 KB / 32-bit,
// 1 KB / CRC-16) a package of --size bytes (1 MB by default) is sent by the
// YMODEM sender; then lrzsz's `sb --ymodem -k` (1 KB blocks) sends the same
// file to the same receiver. Figures: seconds, and the ratio to the wire time.
// The sender's fixed one-second drain before block 0 is shown apart.
//
// A pseudo-terminal takes tens of kilobytes at once, so a plain write of a
// 128 KB block would return seconds before a real line had carried it, and
// the receiver's paced ACK would then miss the sender's 3-second reply wait.
// Our sender therefore writes through the transfer's write callback at the
// line rate, as a UART with a small queue would let it; sb writes freely.
//
//   bench_upgrav [--size BYTES] [--no-sb]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "package_writer.h"
#include "platform/serial.h"
#include "sim_process.h"
#include "upgrav/serial_link.h"
#include "upgrav/ymodem_sender.h"
#include "bench_report.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr int kPort = 6;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Bytes on the line for one file: block 0, the data blocks (a tail of 128
// bytes or less as a 128-byte block), EOT, the empty block 0, and one answer
// byte per block plus the 'C's.
uint64_t wire_bytes(uint64_t size, uint64_t block, int bits) {
  const uint64_t check = static_cast<uint64_t>(bits) / 8;
  uint64_t host = 2 * (3 + 128 + check) + 1;
  uint64_t answers = 2 /*C after handshake and block 0*/ + 2 /*block 0, EOT*/ + 1 /*end*/;
  for (uint64_t left = size; left;) {
    uint64_t n = left > block ? block : (left > 128 ? block : 128);
    host += 3 + n + check;
    ++answers;
    left -= left > block ? block : left;
  }
  return host + answers;
}

// Write callback of the transfer: hands bytes to the link no faster than the
// line carries them, one 256-byte step ahead of the line, as a UART's queue
// would. The receiver times the line itself from what it has been handed, so
// a step handed over while the one before is still on the line costs no time
// for this thread's late wake-ups.
std::chrono::steady_clock::time_point g_line_free;
int paced_write(kv::upg::YmodemSession&, const uint8_t* bytes, size_t len) {
  constexpr size_t kStep = 256;
  const auto byte_time = std::chrono::nanoseconds(10ull * 1000000000ull / kBaud);
  // An idle line (waiting for an answer) starts afresh.
  const auto now = std::chrono::steady_clock::now();
  if (now > g_line_free) g_line_free = now;
  for (size_t off = 0; off < len;) {
    const size_t n = std::min<size_t>(kStep, len - off);
    std::this_thread::sleep_until(g_line_free - byte_time * kStep);
    kv::upg::WriteToComm(bytes + off, n);
    g_line_free += byte_time * n;
    off += n;
  }
  return 1;
}

int send_paced(const std::string& file, uint32_t block, int bits) {
  auto s = std::make_unique<kv::upg::YmodemSession>();
  s->path = file;
  s->block_size = block;
  s->check_bits = bits;
  kv::upg::ym_use_serial_link(*s);
  s->write_bytes = paced_write;
  const int r = kv::upg::ymodem_send(*s);
  if (s->file) std::fclose(s->file);
  return r;
}

double wire_seconds(uint64_t bytes) { return static_cast<double>(bytes) * 10.0 / kBaud; }

bool command(kv::test::SimProcess& sim, const std::string& line) {
  std::vector<std::string> reply;
  if (sim.command(line, reply)) return true;
  std::fprintf(stderr, "bench_upgrav: simulator refused '%s':", line.c_str());
  for (const auto& l : reply) std::fprintf(stderr, " %s", l.c_str());
  std::fprintf(stderr, "\n");
  return false;
}

int run_sb(const std::string& device, const std::string& file) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::execlp("sb", "sb", "--ymodem", "-k", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 1024 * 1024;
  bool with_sb = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::strtoull(argv[++i], nullptr, 0);
    else if (!std::strcmp(argv[i], "--no-sb")) with_sb = false;
    else if (!std::strcmp(argv[i], "--short")) size = 16 * 1024, with_sb = false;
    else {
      std::fprintf(stderr, "usage: bench_upgrav [--size BYTES] [--no-sb] [--short]\n");
      return 2;
    }
  }
  kv::test::SimProcess sim({"--pace", std::to_string(kBaud)}, kPort);
  if (!sim.running()) {
    std::fprintf(stderr, "bench_upgrav: scanner-sim did not start\n");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-bench-upg-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  const std::string file = dir + "/FW1MB.PKG";
  const auto data = kv::test::pseudo_random_bytes(size, 2024);
  kv::test::write_file(file, data);
  const std::string port = "COM" + std::to_string(kPort);

  std::printf("upgrade transfer of %llu bytes at %u baud (scanner-sim pacing both directions)\n",
              static_cast<unsigned long long>(size), kBaud);
  std::printf("%-28s %10s %10s %10s %8s\n", "sender", "measured s", "less drain", "wire s", "ratio");
  struct Pair {
    uint32_t block;
    int bits;
  };
  const Pair pairs[] = {{131072, 64}, {4096, 32}, {1024, 16}};
  double ours_1k = 0;
  int failed = 0;
  for (const Pair& p : pairs) {
    sim.clear_log();
    if (!command(sim, "upgrade reset") ||
        !command(sim, "upgrade receive " + std::to_string(p.block) + " " + std::to_string(p.bits)))
      return 1;
    if (kv::upg::upg_open_port(port.c_str(), kBaud) != 0) {
      std::fprintf(stderr, "bench_upgrav: cannot open %s\n", port.c_str());
      return 1;
    }
    const double t0 = now_s();
    const int r = send_paced(file, p.block, p.bits);
    const double took = now_s() - t0;
    kv::upg::upg_close_port();
    const double wire = wire_seconds(wire_bytes(size, p.block, p.bits));
    const double less_drain = took - 1.0;  // the sender waits for one second of silence before block 0
    char name[64];
    std::snprintf(name, sizeof name, "ymodem %u KB / %d-bit%s", p.block / 1024, p.bits, r == 0 ? "" : " FAILED");
    std::printf("%-28s %10.2f %10.2f %10.2f %8.4f\n", name, took, less_drain, wire, less_drain / wire);
    std::fflush(stdout);
    if (p.block == 1024) ours_1k = took;
    failed += r != 0;
  }
  if (with_sb) {
    if (!command(sim, "upgrade reset") || !command(sim, "upgrade receive 1024 16")) return 1;
    const std::string device = kv::port_device_path(kPort);
    const double t0 = now_s();
    const int rc = run_sb(device, file);
    const double took = now_s() - t0;
    const double wire = wire_seconds(wire_bytes(size, 1024, 16));
    std::vector<std::string> reply;
    sim.command("upgrade status", reply);
    bool ok = false;
    for (const auto& l : reply) ok = ok || l == "transfer ok";
    std::printf("%-28s %10.2f %10s %10.2f %8.4f%s\n", "lrzsz sb --ymodem -k", took, "-", wire, took / wire,
                rc == 0 && ok ? "" : "  (sb or the transfer failed)");
    std::printf("1 KB / CRC-16: ours %.2f s, sb %.2f s (%s)\n", ours_1k, took,
                ours_1k <= took ? "ours no slower" : "ours slower");
  }
  std::remove(file.c_str());
  ::rmdir(dir.c_str());
  return failed ? 1 : 0;
}
