// Upload and download of a configuration against scanner-sim pacing the line
// at 115200 baud (11520 bytes/s) in both directions: its answers leave, and
// the host's bytes reach it, no faster than the line carries them. Each is
// compared with the wire time of every frame of the operation (both
// directions, 10 bits a byte) plus the pauses the protocol prescribes (50 ms
// after each NAK; the post-command pause is 0). Target: at most 1.15 times
// that sum.
//
// The simulator loses line time when it wakes late on a loaded machine, so
// the same block reads made one after the other on the caller's thread are
// timed as well: the upload's time over theirs is what the engine itself adds.
//
//   bench_transfer [--runs N] [--timeline] [--short]
//   (--timeline: the frames of the first run; --short: one run, for the tests)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "protocol/frame_codec.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/parameter_image.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/transfer.h"
#include "sim_process.h"
#include "bench_report.h"

namespace {

constexpr double kBytesPerSecond = 11520.0;
constexpr double kNakPauseMs = 50.0;
constexpr uint8_t kNakCommand = 0x0E;

using Clock = std::chrono::steady_clock;

std::string read_text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped map with one test model that the simulator plays.
std::string map_text() {
  std::string map = read_text(KV_PARAM_MAP);
  size_t cut = map.rfind('\n', map.find("[Version]"));
  return map.substr(0, cut + 1) +
         "// ---- [Version]\n"
         "V_T10005,1.00.05,ZEVO_2D_BENCH.bin,TREE-2D,OFFSET_2D,HOST_AD,A3.05\n"
         "// ---- [Moduel]\n"
         "A334,none,V_T10005,end\n"
         "// ---- [CUSTOM]\n"
         "Kestravon,A334,ZEVO\nKestravon Bench\nKestravon 2D Scanners\nConfiguration Utility\n"
         "// ---- [FullList]\n"
         "Kestravon,A334,end\n";
}

std::string hex_of(const std::vector<uint8_t>& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) s += {kDigits[v >> 4], kDigits[v & 15]};
  return s;
}

void preset_block(kv::test::SimProcess& sim, int n, uint8_t seed) {
  std::vector<uint8_t> b(2048);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 13 + seed) % 251 + 1);
  for (size_t at = 0; at < b.size(); at += 256)
    sim.command("block " + std::to_string(n) + " hex " + std::to_string(at) + " " +
                hex_of(std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 256))));
}

bool g_timeline = false;

struct Figure {
  double seconds = 0;
  size_t bytes = 0;
  int naks = 0;
  int error = 0;
};

// Runs one operation until its progress passes 9998 or it reports an error.
template <typename Start>
Figure measure(kv::test::SimProcess& sim, Start start) {
  ClearError();
  ResetUploadProgress();
  sim.clear_log();
  Figure f;
  const auto t0 = Clock::now();
  f.error = start();
  const bool worker = f.error != -1;  // -1: finished on this thread
  if (!worker) f.error = 0;
  while (worker && f.error == 0 && GetUploadProgress() <= 9998) {
    if (GetError() != 0) {
      f.error = GetError();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto frames = sim.frames();
  for (const auto& frame : frames) {
    if (g_timeline)
      std::printf("  %6llu ms %s %4zu bytes %02X %02X %02X\n", static_cast<unsigned long long>(frame.ms - frames[0].ms),
                  frame.from_host ? "host" : "sim ", frame.bytes.size(), frame.bytes.size() > 1 ? frame.bytes[1] : 0,
                  frame.bytes.size() > 2 ? frame.bytes[2] : 0, frame.bytes.size() > 3 ? frame.bytes[3] : 0);
    f.bytes += frame.bytes.size();
    if (!frame.from_host && frame.framed) {
      auto d = kv::proto::decode_frame(frame.bytes.data(), frame.bytes.size());
      if (d && d->head.cmd == kNakCommand) ++f.naks;
    }
  }
  return f;
}

// The upload's three block reads (parameters, formatting, defaults), one
// after the other on this thread. (The benchmark calls no protocol function
// itself: the tool build linked into every benchmark would take its place.)
Figure protocol_reads(kv::test::SimProcess& sim) {
  static uint8_t buffer[kv::scan::kImageSize];
  return measure(sim, [] {
    if (kv::scan::ReadDeviceBlock("SYSPRM", 2048) < 0 || kv::scan::ReadDeviceBlock("FERQIL", 2048) < 0 ||
        kv::scan::ReadScannerDefaults(buffer) != 0)
      return 16;
    return -1;  // done at once: not a worker
  });
}

// False when a run failed: nothing was measured.
bool report(const char* name, const std::vector<Figure>& runs) {
  double worst = 0, sum = 0;
  for (const Figure& f : runs) {
    if (f.error != 0) {
      std::printf("%s: failed with error %d\n", name, f.error);
      return false;
    }
    const double budget = f.bytes / kBytesPerSecond + f.naks * kNakPauseMs / 1000.0;
    worst = std::max(worst, f.seconds / budget);
    sum += f.seconds;
  }
  const Figure& f = runs.front();
  const double wire = f.bytes / kBytesPerSecond;
  const double pauses = f.naks * kNakPauseMs / 1000.0;
  std::printf("%s: %zu wire bytes = %.3f s, %d NAK pause(s) = %.3f s; measured mean %.3f s over %zu runs; "
              "worst ratio %.3f (target <= 1.15)\n",
              name, f.bytes, wire, f.naks, pauses, sum / static_cast<double>(runs.size()), runs.size(), worst);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--timeline") == 0) g_timeline = true;
  }
  if (kv::bench::short_mode(argc, argv)) runs = 1;

  std::string tmpl = (std::filesystem::temp_directory_path() / "kv_bench_transfer_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  std::filesystem::current_path(dir);
  std::ofstream(dir + "/param.map", std::ios::binary) << map_text();
  if (kv::scan::LoadConfigMap(kv::text::from_utf8(dir + "/param.map").c_str()) != 0) {
    std::printf("cannot load the map\n");
    return 1;
  }

  int status = 0;
  {
    kv::test::SimProcess sim({"--vendor", "Kestravon", "--id", "A334", "--firmware", "KV2-1.00-1.00.05", "--pace",
                              "115200"});
    preset_block(sim, 1, 1);
    preset_block(sim, 2, 2);
    preset_block(sim, 7, 1);  // the scanner's defaults: the download merges without a conflict
    SearchComPort(kv::text::from_utf8(sim.port_name()).c_str(), 0);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (IsConneted() != 1 && GetError() == 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (IsConneted() != 1) {
      std::printf("search failed with %d\n", GetError());
      status = 1;
    } else {
      std::vector<Figure> up, down, reads;
      const std::u16string conf = kv::text::from_utf8(dir + "/bench.conf");
      for (int i = 0; i < runs; ++i) {
        reads.push_back(protocol_reads(sim));
        up.push_back(measure(sim, [] { return UploadConfig(); }));
        if (i == 0 && SaveConfigFileAs(conf.c_str()) != 0) {
          std::printf("cannot save the configuration (upload error %d, %.3f s)\n", up.back().error, up.back().seconds);
          status = 1;
          break;
        }
        down.push_back(measure(sim, [&] { return DownloadConfFile(conf.c_str()); }));
        g_timeline = false;
      }
      if (status == 0) {
        const bool measured = report("upload", up) & report("download", down) &
                              report("the same block reads alone", reads);
        if (!measured) status = 1;
        double up_sum = 0, reads_sum = 0;
        for (const Figure& f : up) up_sum += f.seconds;
        for (const Figure& f : reads) reads_sum += f.seconds;
        std::printf("upload time over the time of its block reads alone: %.3f\n", up_sum / reads_sum);
      }
      ExitHostLinkMode();
    }
  }
  std::error_code ec;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir, ec);
  return status;
}
