// A whole 2D script-package download through the downloader's thread, the
// real scan and Upgrav, to scanner-sim paced at 115200 baud (10 bits a byte,
// both directions), against the wire time of every byte of the download
// (the check's frames, the upgrade frames and the transfer, counted from the
// simulator's log) plus the fixed waits: the 1000 ms wake-up of the check's
// connection, the 5500 ms scan waits after a successful upgrade, and the two
// 1000 ms steps at the end. Target: at most 1.15 times that sum.
//
// The payload is 132104 bytes, what a package at the 128 KB limit carries.
// The simulator takes 4 KB blocks: a pseudo-terminal swallows a whole 128 KB
// block at once, so the sender's 3-second wait for its answer would start
// while most of the block is still on the simulated line (a real UART holds
// the sender back). Upgrav waits one second for a quiet line before its
// first block; that second is shown apart.
//
//   bench_download [--runs N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "downloader_core/downloader.h"
#include "scriptpkg/format.h"
#include "sim_process.h"
#include "bench_report.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr int kPort = 5;
constexpr size_t kPayload = 132104;
constexpr double kFixedWaits = 1.0 + 5.5 + 1.0 + 1.0;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times the log lines as they come.
class TimedView : public kv::downloader::DownloaderView {
 public:
  void Log(const std::string& text) override {
    std::lock_guard<std::mutex> l(m_);
    lines.push_back({now_s(), text});
  }
  void ClearLog() override {}
  void SetProgress(int) override {}
  void SetBusy(bool) override {}
  double at(const std::string& text) const {
    for (const auto& [t, s] : lines)
      if (s == text) return t;
    return 0;
  }
  std::vector<std::pair<double, std::string>> lines;

 private:
  std::mutex m_;
};

std::string Package() {
  kv::PackageHeader h;
  h.count = 1;
  h.payload_offset = kv::PayloadOffsetFor(1);
  h.platform = kv::kPlatform2D;
  std::string out(kv::PayloadOffsetFor(1), '\0');
  kv::EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  kv::PackageEntry e;
  e.body_size = static_cast<uint32_t>(kPayload - 1024 - 24 - 44 - 8);
  kv::EncodeEntry(e, reinterpret_cast<uint8_t*>(out.data()) + kv::kPackageHeaderSize);
  uint32_t x = 2024;
  for (size_t i = 0; i < kPayload; ++i) {
    x = x * 214013 + 2531011;
    out.push_back(static_cast<char>(x >> 16));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--short")) runs = 1;
    else {
      std::fprintf(stderr, "usage: bench_download [--runs N] [--short]\n");
      return 2;
    }
  }
  kv::test::SimProcess sim({"--pace", std::to_string(kBaud), "--vendor", "ZEVO", "--id", "KESTRAVON A334",
                            "--firmware", "2.05"},
                           kPort);
  if (!sim.running() || !sim.command("upgrade accept 4")) {
    std::fprintf(stderr, "bench_download: scanner-sim did not start\n");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-bench-dl-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string path = tmpl + "/limit.scp";
  {
    const std::string pkg = Package();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(pkg.data(), 1, pkg.size(), f) != pkg.size()) return 1;
    std::fclose(f);
  }
  std::printf("2D download of a %zu-byte payload at %u baud (scanner-sim pacing both directions)\n", kPayload, kBaud);
  std::printf("%4s %10s %10s %10s %10s %10s %8s\n", "run", "measured s", "check s", "transfer s", "wire s",
              "target s", "ratio");
  int failed = 0;
  for (int r = 1; r <= runs; ++r) {
    sim.clear_log();
    sim.command("upgrade reset");
    sim.command("upgrade accept 4");
    // The download before took the scanner out of host link at its end.
    sim.command("host-link on");
    TimedView view;
    kv::downloader::Downloader d(KV_TOOLS_DIR, false, view);
    kv::downloader::DownloadRequest rq;
    rq.package = *kv::downloader::BrowsePackage(path).package;
    rq.port = "COM" + std::to_string(kPort);
    rq.data_script = 1;
    const double t0 = now_s();
    const int rc = d.RunDownload(rq);
    const double took = now_s() - t0;
    uint64_t bytes = 0;
    for (const auto& f : sim.frames()) bytes += f.bytes.size();
    const double wire = static_cast<double>(bytes) * 10.0 / kBaud;
    const double target = wire + kFixedWaits;
    const double check = view.at("Load file...\r\n") - t0;
    const double transfer = view.at("Finish.") - view.at("Download...\r\n");
    std::printf("%4d %10.2f %10.2f %10.2f %10.2f %10.2f %8.4f%s\n", r, took, check, transfer, wire, target,
                took / target, rc == 0 ? "" : "  (download FAILED)");
    std::fflush(stdout);
    if (rc != 0)
      for (const auto& [t, s] : view.lines) std::printf("     %8.2f %s", t - t0, s.c_str());
    failed += rc != 0;
  }
  std::printf("target: at most 1.15 x (wire time + %.1f s of fixed waits); Upgrav's quiet-line second is in it\n",
              kFixedWaits);
  std::remove(path.c_str());
  ::rmdir(tmpl.c_str());
  return failed ? 1 : 0;
}
