// Figures of the scanner link (printed, not asserted):
//  1. round trips per second of a small Get against scanner-sim answering at
//     once, and the median time beyond the post-command pause (target < 1 ms);
//  2. CPU time of an open, idle connection over 10 s (target 0: its threads block);
//  3. receive-parser throughput on 512 KB of mixed frames and plain bytes.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../protocol/src/link/connection.h"
#include "platform/clock.h"
#include "protocol/kestravon.h"
#include "sim_process.h"
#include "bench_report.h"

using namespace kv::proto;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool g_short = false;  // --short: a few round trips and one idle second

// False when the simulator cannot be opened or no Get succeeds.
bool round_trips() {
  kv::test::SimProcess sim({"--id", "KESTRAVON F814", "--mac", "00:11:22:33:44:55"});
  kv::clock::set_scale(20);  // the open's fixed pauses only
  HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
  kv::clock::set_scale(1);
  if (h == KV_INVALID_HCONNECT) {
    std::printf("round trips: cannot open the simulator (error %d)\n", GetLastErrorCode(h));
    return false;
  }
  ConnectionSlot* s = slot_from_handle(h);
  const uint32_t pause = s->dwCmdPause.load();
  const int n = g_short ? 50 : 2000;
  std::vector<double> us;
  us.reserve(n);
  ScannerMacList list;
  const auto t0 = Clock::now();
  int failures = 0;
  for (int i = 0; i < n; ++i) {
    const auto a = Clock::now();
    if (GetConnectedScannerMAC(h, &list) != 0) ++failures;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count() - pause * 1000.0);
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  std::sort(us.begin(), us.end());
  std::printf("round trips: %d Gets in %.2f s = %.0f per second (%d failed); post-command pause %u ms\n", n, secs,
              n / secs, failures, pause);
  std::printf("  time beyond the pause: median %.3f ms, 90%% %.3f ms, max %.3f ms (target: median < 1 ms)\n",
              us[us.size() / 2] / 1000, us[us.size() * 9 / 10] / 1000, us.back() / 1000);

  const double c0 = cpu_seconds();
  const uint32_t idle_ms = g_short ? 1000 : 10000;
  kv::clock::sleep(idle_ms);
  std::printf("idle connection: %.3f s CPU over %u s (target 0)\n", cpu_seconds() - c0, idle_ms / 1000);
  Disconnect(h);
  return failures < n;
}

void parser_throughput() {
  ConnectionSlot& s = slot_at(kSlotCount - 1);
  s.hReplyEvent = std::make_unique<kv::Event>(true, false);
  s.hTxEvent = std::make_unique<kv::Event>(true, false);
  s.hTxRoom = std::make_unique<kv::Event>(true, false);
  s.pTxBuf = std::make_unique<uint8_t[]>(kTxRingSize);
  s.pCells = std::make_unique<ReceiveCell[]>(kCellRingSize);
  s.pDecodeBuf = std::make_unique<uint8_t[]>(kDefaultDecodeSize);
  s.dwDecodeSize = kDefaultDecodeSize;
  ResetReceiveState(s);

  // Mixed: reply frames with stuffed bytes, decode-data frames, plain bytes.
  std::vector<uint8_t> block;
  std::vector<uint8_t> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);  // some need stuffing
  const auto reply = encode_frame({0x17, 0x00, 0x01, 0x00}, data);
  const auto decode = encode_frame({0x14, 0x00, 0x00, 0x00}, std::vector<uint8_t>(20, 0x41));
  const char* plain = "0123456789012\r\n";
  while (block.size() < 512 * 1024) {
    block.insert(block.end(), reply.begin(), reply.end());
    block.insert(block.end(), decode.begin(), decode.end());
    for (const char* p = plain; *p; ++p) block.push_back(static_cast<uint8_t>(*p));
  }
  const int rounds = g_short ? 2 : 20;
  const auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (size_t off = 0; off < block.size(); off += 4096)
      onCommReceiveData(s, block.data() + off, std::min<size_t>(4096, block.size() - off));
    s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("receive parser: %d x %zu bytes in 4 KB blocks: %.1f MB/s\n", rounds, block.size(),
              rounds * block.size() / secs / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  g_short = kv::bench::short_mode(argc, argv);
  parser_throughput();
  return round_trips() ? 0 : 1;
}
