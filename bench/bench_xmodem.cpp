// The first-generation XMODEM sender against lrzsz's sx, into scanner-sim's
// XMODEM receiver with the line paced at 115200 baud (10 bits a byte; the
// receiver answers once the line could have carried a block).
//
// A file of whole blocks (256 KB by default) goes five times: xmsend with
// 1 KB blocks and CRC-16, the same with the slow pauses, 128-byte blocks with
// the 8-bit sum, then `sx -k` (1 KB) and `sx` (128 bytes). Both senders send
// the same bytes. The time is the receiver's, from the first byte of block 1
// to the EOT, so neither sender's start-up counts. Figures: seconds, the
// ratio to sx of the same block size, and the ratio to the wire time of the
// blocks and their ACKs.
//
//   bench_xmodem [--size BYTES] [--no-sx]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "pty_pair.h"
#include "scanvira/serial_layer.h"
#include "scanvira/xmodem_sender.h"
#include "sim_process.h"
#include "bench_report.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr int kPort = 31;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds the line needs for the blocks, their checks and one ACK each, and the EOT.
double wire_seconds(uint64_t size, uint64_t block, uint64_t check) {
  const uint64_t blocks = (size + block - 1) / block;
  return static_cast<double>(blocks * (3 + block + check + 1) + 1) * 10.0 / kBaud;
}

bool command(kv::test::SimProcess& sim, const std::string& line, std::vector<std::string>* reply = nullptr) {
  std::vector<std::string> r;
  if (sim.command(line, r)) {
    if (reply) *reply = r;
    return true;
  }
  std::fprintf(stderr, "bench_xmodem: simulator refused '%s':", line.c_str());
  for (const auto& l : r) std::fprintf(stderr, " %s", l.c_str());
  std::fprintf(stderr, "\n");
  return false;
}

// The receiver's outcome and its time from block 1 to the EOT, once the
// transfer has ended (at most `wait_s` seconds from now).
bool transfer_result(kv::test::SimProcess& sim, double wait_s, bool& ok, double& seconds) {
  const double end = now_s() + wait_s;
  for (;;) {
    std::vector<std::string> reply;
    if (!command(sim, "xmodem status", &reply)) return false;
    std::string outcome;
    for (const auto& l : reply) {
      if (l.rfind("transfer ", 0) == 0) outcome = l.substr(9);
      if (l.rfind("duration-ms ", 0) == 0) seconds = std::atof(l.c_str() + 12) / 1000.0;
    }
    if (outcome != "running" || now_s() > end) {
      ok = outcome == "ok";
      return true;
    }
    kv::clock::sleep(20);
  }
}

struct Run {
  const char* name;
  bool ours;
  bool crc;
  int slow;
  double seconds = 0;
  bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 256 * 1024;
  bool with_sx = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::strtoull(argv[++i], nullptr, 0);
    else if (!std::strcmp(argv[i], "--no-sx")) with_sx = false;
    else if (!std::strcmp(argv[i], "--short")) size = 8 * 1024, with_sx = false;
    else {
      std::fprintf(stderr, "usage: bench_xmodem [--size BYTES] [--no-sx] [--short]\n");
      return 2;
    }
  }
  size = (size + 1023) / 1024 * 1024;  // whole blocks of both sizes
  kv::test::SimProcess sim({"--pace", std::to_string(kBaud)}, kPort);
  if (!sim.running()) {
    std::fprintf(stderr, "bench_xmodem: scanner-sim did not start\n");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-bench-xm-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  const std::string file = dir + "/image.bin";
  kv::test::write_file(file, kv::test::pseudo_random_bytes(size, 31));
  const std::string port = "COM" + std::to_string(kPort);
  const std::string device = kv::port_device_path(kPort);

  Run runs[] = {
      {"xmsend 1 KB / CRC-16", true, true, 0},  {"xmsend 1 KB / CRC-16 slow", true, true, 1},
      {"xmsend 128 / sum", true, false, 0},     {"sx -k (1 KB / CRC-16)", false, true, 0},
      {"sx (128 / sum)", false, false, 0},
  };
  for (Run& r : runs) {
    if (!r.ours && !with_sx) continue;
    if (!command(sim, "xmodem stop") || !command(sim, "xmodem fault none")) return 1;
    if (r.ours) {
      if (kv::scanvira::SerialOpen(port.c_str(), kBaud) != 0) {
        std::fprintf(stderr, "bench_xmodem: cannot open %s\n", port.c_str());
        return 1;
      }
      if (!command(sim, std::string("xmodem receive ") + (r.crc ? "crc" : "sum"))) return 1;
      const int rc = kv::scanvira::xmsend(file.c_str(), r.slow);
      if (!transfer_result(sim, 10, r.ok, r.seconds)) return 1;
      r.ok = r.ok && rc >= 0;
      kv::scanvira::SerialClose();
    } else {
      const int tty = ::open(device.c_str(), O_RDWR | O_NOCTTY);
      std::vector<std::string> sx = {"sx", file};
      if (r.crc) sx.insert(sx.begin() + 1, "-k");
      const pid_t pid = tty < 0 ? -1 : kv::test::start_on_tty(tty, dir, sx, "sx.log");
      if (tty >= 0) ::close(tty);
      if (pid < 0) return 1;
      // sx empties its input as it starts; ask once it runs.
      kv::clock::sleep(300);
      if (!command(sim, std::string("xmodem receive ") + (r.crc ? "crc" : "sum") + " delay 0")) return 1;
      int st = 0;
      ::waitpid(pid, &st, 0);
      if (!transfer_result(sim, 10, r.ok, r.seconds)) return 1;
      r.ok = r.ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }
  }

  std::printf("XMODEM transfer of %llu bytes at %u baud into scanner-sim's receiver\n",
              static_cast<unsigned long long>(size), kBaud);
  std::printf("%-28s %10s %10s %10s %10s\n", "sender", "seconds", "wire s", "to wire", "to sx");
  const Run& sx1k = runs[3];
  const Run& sx128 = runs[4];
  for (const Run& r : runs) {
    if (!r.ours && !with_sx) continue;
    const double wire = wire_seconds(size, r.crc ? 1024 : 128, r.crc ? 2 : 1);
    const Run& sx = r.crc ? sx1k : sx128;
    char to_sx[32] = "-";
    if (r.ours && with_sx && sx.ok && sx.seconds > 0) std::snprintf(to_sx, sizeof to_sx, "%.4f", r.seconds / sx.seconds);
    std::printf("%-28s %10.3f %10.3f %10.4f %10s%s\n", r.name, r.seconds, wire, r.seconds / wire, to_sx,
                r.ok ? "" : "  FAILED");
  }
  if (with_sx && sx1k.ok && sx128.ok) {
    const double fast = runs[0].seconds / sx1k.seconds, slow = runs[1].seconds / sx1k.seconds,
                 small = runs[2].seconds / sx128.seconds;
    std::printf("targets: 1 KB %.4f (<= 1.05 %s), slow %.4f (<= 1.1 %s), 128 %.4f (<= 1.05 %s)\n", fast,
                fast <= 1.05 ? "met" : "missed", slow, slow <= 1.1 ? "met" : "missed", small,
                small <= 1.05 ? "met" : "missed");
  }
  kv::test::remove_tree(dir);
  for (const Run& r : runs)
    if (r.ours && !r.ok) return 1;  // a failed transfer measured nothing
  return 0;
}
