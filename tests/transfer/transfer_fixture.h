// Fixture of the transfer tests: a temporary current directory, our shipped
// configuration map with one test model, and scanner-sim playing that model
// ("Kestravon" "A334", firmware KV2-1.00-1.00.05) on the global connection.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <platform/clock.h>
#include <platform/text.h>
#include <platform/thread.h>

#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/global_connection.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scan/upgrav_binding.h"
#include "sim_process.h"
#include "../sim/support/work_folder_test.h"

namespace transfer_test {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline std::string read_text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline Bytes read_bytes(const std::string& p) {
  std::string s = read_text(p);
  return Bytes(s.begin(), s.end());
}

inline void write_bytes(const std::string& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string hex_of(const Bytes& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s.push_back(kDigits[v >> 4]);
    s.push_back(kDigits[v & 15]);
  }
  return s;
}

inline Bytes bytes_of_hex(const std::string& text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    int v = std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Bytes that differ from their neighbours and from 0 and 0xFF.
inline Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(((i * 7 + seed) % 253) + 1);
  return b;
}

// The image checksum as the scanner checks it: the 16-bit sum of 2048 bytes
// with the two checksum bytes counted as FF FF.
inline uint16_t block_checksum(const Bytes& block) {
  uint16_t sum = 0;
  for (size_t i = 0; i < 2048; ++i) sum = static_cast<uint16_t>(sum + ((i == 0x6FE || i == 0x6FF) ? 0xFF : block[i]));
  return sum;
}

// The test model; its default image file name carries the process id, so
// tests running side by side do not share bin/<name>.
inline std::string model_sections(const std::string& image_name) {
  return "// ---- [Version]\n"
         "V_T10005,1.00.05," + image_name + ",TREE-2D,OFFSET_2D,HOST_AD,A3.05\n"
         "V_T200,2.00,ZEVO_1D_TRANSFER.bin,TREE-2D,OFFSET_2D,HOST_AD\n"
         "// ---- [Moduel]\n"
         "A334,none,V_T10005,V_T200,end\n"
         "// ---- [CUSTOM]\n"
         "Kestravon,A334,ZEVO\n"
         "Kestravon Test\n"
         "Kestravon 2D Scanners\n"
         "Configuration Utility\n"
         "// ---- [FullList]\n"
         "Kestravon,A334,end\n";
}

// The shipped map up to its model sections, then the test model.
inline std::string test_map_text(const std::string& image_name) {
  std::string map = read_text(KV_PARAM_MAP);
  size_t cut = map.find("[Version]");
  cut = map.rfind('\n', cut);
  return map.substr(0, cut + 1) + model_sections(image_name);
}

// Every upload progress value stored, in order (the library state's progress observer).
struct ProgressLog {
  std::mutex lock;
  std::vector<int32_t> values;
  std::function<void(int32_t)> hook;  // runs on the storing thread
};
inline ProgressLog& progress_log() {
  static ProgressLog log;
  return log;
}
inline void record_progress(int32_t value) {
  ProgressLog& log = progress_log();
  std::function<void(int32_t)> hook;
  {
    std::lock_guard<std::mutex> g(log.lock);
    log.values.push_back(value);
    hook = log.hook;
  }
  if (hook) hook(value);
}

class TransferTest : public kv::test::WorkFolderTest {
 protected:
  // A fresh library state (zero images) whose upload progress goes to the
  // progress log; Upgrav comes from `upgrav_dir` (empty: beside libscan.so).
  explicit TransferTest(std::string upgrav_dir = "")
      : WorkFolderTest("kv_transfer_"),
        state_({.progress_observer = record_progress, .upgrav_dir = std::move(upgrav_dir)}) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
    kv::clock::set_scale(1);
    kv::scan::ResetEngineState();
    ClearError();
    ResetUploadProgress();
    {
      std::lock_guard<std::mutex> g(progress_log().lock);
      progress_log().values.clear();
      progress_log().hook = nullptr;
    }
    threads_at_start_ = kv::running_thread_count();
    image_name_ = "ZEVO_2D_TRANSFER_" + std::to_string(getpid()) + ".bin";
    load_map();
  }

  void TearDown() override {
    kv::scan::DisconnectGlobal();
    kv::clock::set_scale(1);
    // A worker may still be on its way out after its last progress value (it
    // records that value into the progress log); without the scanner any
    // worker ends soon.
    EXPECT_TRUE(wait_workers_left()) << "a worker thread is still running";
    kv::scan::g_plain.ready = -1;
    sim_.reset();
    kv::clock::set_scale(1);
    std::error_code ec;
    std::filesystem::remove(bin_image_path(), ec);
    WorkFolderTest::TearDown();
  }

  void load_map() {
    std::filesystem::create_directories(path("map"));
    std::ofstream(path("map/param.map"), std::ios::binary) << test_map_text(image_name_);
    ASSERT_EQ(kv::scan::LoadConfigMap(kv::text::from_utf8(path("map/param.map")).c_str()), 0);
    ASSERT_TRUE(kv::scan::RefusedMapLines().empty()) << kv::scan::RefusedMapLines()[0].reason;
  }

  static std::u16string wide(const std::string& s) { return kv::text::from_utf8(s); }
  std::string bin_image_path() const { return kv::scan::GetExeDirectory() + "bin/" + image_name_; }

  // Starts scanner-sim as the test model (firmware text `firmware`) and
  // searches it like the configuration program.
  void connect(const std::string& firmware = "KV2-1.00-1.00.05") {
    sim_ = std::make_unique<kv::test::SimProcess>(
        std::vector<std::string>{"--vendor", "Kestravon", "--id", "A334", "--firmware", firmware});
    ASSERT_TRUE(sim_->running());
    ClearError();  // a worker result left from before would read as a failed search
    ASSERT_EQ(SearchComPort(wide(sim_->port_name()).c_str(), 0), 0);
    ASSERT_TRUE(wait_until([] { return IsConneted() == 1 || GetError() != 0; }, 30000));
    ASSERT_EQ(IsConneted(), 1) << "search failed with " << GetError();
    ClearError();
  }

  void disconnect() {
    kv::scan::DisconnectGlobal();
    kv::scan::g_plain.ready = -1;
    sim_.reset();
  }

  static bool wait_until(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  // Until every thread the library started during the test has returned
  // (the global connection's are gone once it is closed).
  bool wait_workers_left() const {
    for (int i = 0; i < 60000 && kv::running_thread_count() > threads_at_start_; ++i) kv::clock::sleep(1);
    return kv::running_thread_count() <= threads_at_start_;
  }

  // Until a worker finished (progress above 9998) or reported an error other
  // than a waiting conflict.
  static bool wait_worker(int ms = 30000) {
    return wait_until(
        [] { return GetUploadProgress() > 9998 || (GetError() != 0 && GetError() != kv::scan::kPlainConflictWait); },
        ms);
  }

  std::vector<int32_t> progress_values() {
    std::lock_guard<std::mutex> g(progress_log().lock);
    return progress_log().values;
  }
  void set_progress_hook(std::function<void(int32_t)> hook) {
    std::lock_guard<std::mutex> g(progress_log().lock);
    progress_log().hook = std::move(hook);
  }

  void sim_command(const std::string& line) { ASSERT_TRUE(sim_->command(line)) << line; }

  std::vector<std::string> sim_lines(const std::string& line) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim_->command(line, reply)) << line;
    if (!reply.empty()) reply.pop_back();  // the final "ok" line
    return reply;
  }

  // Presets internal block n (2048 bytes) of the simulator.
  void set_block(int n, const Bytes& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 256) {
      Bytes part(bytes.begin() + static_cast<long>(at),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 256)));
      sim_command("block " + std::to_string(n) + " hex " + std::to_string(at) + " " + hex_of(part));
    }
  }

  Bytes block(int n) {
    Bytes out;
    for (const auto& line : sim_lines("block " + std::to_string(n) + " show")) {
      Bytes b = bytes_of_hex(line);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }

  // The internal-block pages the simulator recorded as written, in order.
  std::vector<kv::test::PageWrite> page_writes() { return kv::test::parse_page_writes(sim_lines("block-writes")); }

  // The 2048 bytes last written to area 0 pages `first` and `first` + 1;
  // empty when either page was not written.
  Bytes written_block(int first_page) {
    Bytes pages[2];
    for (const auto& w : page_writes())
      if (w.area == 0 && (w.page == first_page || w.page == first_page + 1)) pages[w.page - first_page] = w.data;
    if (pages[0].size() != 1024 || pages[1].size() != 1024) return {};
    Bytes out = pages[0];
    out.insert(out.end(), pages[1].begin(), pages[1].end());
    return out;
  }

  // "key value" of the simulator's device-show.
  std::string device_value(const std::string& key) {
    for (const auto& line : sim_lines("device-show"))
      if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "";
  }

  static Bytes image(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

  kv::scan::ScopedLibraryState state_;
  std::string image_name_;
  int threads_at_start_ = 0;
  std::unique_ptr<kv::test::SimProcess> sim_;
};

}  // namespace transfer_test
