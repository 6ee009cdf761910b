// Scanvira's search, connection and device actions against scanner-sim's
// first-generation mode (and its second-generation mode for the host-link
// switch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ports.h"
#include "pty_pair.h"
#include "scan/comm_ini.h"
#include "scan/plain_api.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scanvira/connection.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_file.h"
#include "sim_fixture.h"
#include "sim_process.h"

using namespace kv::scanvira;
using kv::test::hex;
using kv::test::SimProcess;

namespace {

using SearchTest = sv_test::SimTest;

// Trace lines of the search with the port and rate it was trying, and the
// sleeps of every thread ("sleep MS"), in the order they came.
struct Attempt {
  uint64_t ms;
  std::string text;
  std::string port;
  int rate;
  std::thread::id thread;
  size_t at;  // place among all lines
};
std::mutex g_attempt_lock;
std::vector<Attempt> g_attempts;
void record(std::string text, std::string port, int rate) {
  std::lock_guard lk(g_attempt_lock);
  g_attempts.push_back({kv::clock::now_ms(), std::move(text), std::move(port), rate, std::this_thread::get_id(),
                        g_attempts.size()});
}
void record_attempt(const char* text) {
  const kv::scan::TestingPort t = kv::scan::testing_port();
  record(text, kv::text::to_utf8(t.name), t.rate);
}
void record_sleep(uint32_t ms, bool sleep) {
  if (sleep) record("sleep " + std::to_string(ms), "", 0);
}
std::vector<Attempt> attempts(const char* prefix) {
  std::lock_guard lk(g_attempt_lock);
  std::vector<Attempt> out;
  for (const Attempt& a : g_attempts)
    if (a.text.rfind(prefix, 0) == 0) out.push_back(a);
  return out;
}
// What the thread of `from` slept after `from` and before `to`.
std::vector<std::string> sleeps_between(const Attempt& from, const Attempt& to) {
  std::lock_guard lk(g_attempt_lock);
  std::vector<std::string> out;
  for (size_t i = from.at + 1; i < to.at; ++i)
    if (g_attempts[i].thread == from.thread && g_attempts[i].text.rfind("sleep ", 0) == 0)
      out.push_back(g_attempts[i].text);
  return out;
}

}  // namespace

TEST_F(SearchTest, AllPortsInNumberOrderAtBothRates) {
  SimProcess com3({"--first-gen", "--gen1-rate", "57600"}, 3, ports_);
  SimProcess com1({"--first-gen", "--gen1-rate", "9600"}, 1, ports_);
  ASSERT_TRUE(com1.running() && com3.running());
  const auto listed = kv::list_serial_ports();
  ASSERT_EQ(listed.size(), 2u) << "only the simulators' ports";

  {
    std::lock_guard lk(g_attempt_lock);
    g_attempts.clear();
  }
  set_trace_hook(record_attempt);
  kv::clock::set_wait_hook(record_sleep);
  ASSERT_EQ(SearchComPort(nullptr, 0), 0);
  const bool found = wait_search();
  kv::clock::set_wait_hook(nullptr);
  ASSERT_TRUE(found) << "error " << GetError();
  const auto tries = attempts("before SYSINF");
  ASSERT_EQ(tries.size(), 4u);
  const std::pair<const char*, int> order[] = {{"COM1", 115200}, {"COM3", 115200}, {"COM1", 57600}, {"COM3", 57600}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tries[i].port, order[i].first) << i;
    EXPECT_EQ(tries[i].rate, order[i].second) << i;
  }
  // After the second failed identity read: the port's close (1000 ms) and a
  // pause of 3000 ms before the next rate. Between the ports the search
  // sleeps only through the close: the pause it chose shows, not its length.
  const auto failures = attempts("get SYSINF fail");
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_GE(tries[2].ms - failures[1].ms, 4000u);
  EXPECT_EQ(sleeps_between(failures[1], tries[2]), (std::vector<std::string>{"sleep 1000", "sleep 3000"}));
  EXPECT_EQ(sleeps_between(failures[0], tries[1]), std::vector<std::string>{"sleep 1000"}) << "no pause between ports";

  EXPECT_EQ(ConnectionMarker(), 3);
  EXPECT_EQ(LastGoodRate(), 57600);
  EXPECT_EQ(kv::text::to_utf8(kv::scan::stored_port_text()), "COM3");
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(IfDirectUpgMode(), 0);
  EXPECT_EQ(kv::text::to_utf8(GetTestingComPortInfo()), "Testing:COM3 BPS:57600");
  // Each simulator heard the other rates as noise.
  EXPECT_NE(status(com1, "ignored").find("115200:"), std::string::npos);
  EXPECT_NE(status(com1, "ignored").find("57600:"), std::string::npos);
  EXPECT_NE(status(com3, "ignored").find("115200:"), std::string::npos);

  // Leaving host link: "--ENDHL" and its zero, then the port closes.
  ASSERT_EQ(ExitHostLinkMode(), 0);
  EXPECT_EQ(com3.host_frames().back(), hex("2D 2D 45 4E 44 48 4C 00"));
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(IsConneted(), 0);

  // The next search starts at the last good rate.
  {
    std::lock_guard lk(g_attempt_lock);
    g_attempts.clear();
  }
  ASSERT_EQ(SearchComPort(nullptr, 0), 0);
  ASSERT_TRUE(wait_search());
  const auto again = attempts("before SYSINF");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].port, "COM1");
  EXPECT_EQ(again[0].rate, 57600);
}

TEST_F(SearchTest, BootPromptNothingAnsweringAndTheStream) {
  SimProcess boot({"--first-gen", "--cmd", "boot-prompt on"}, 5, ports_);
  SimProcess silent({"--first-gen", "--gen1-rate", "9600"}, 6, ports_);
  ASSERT_TRUE(boot.running() && silent.running());

  // With the upgrade flag, a scanner at its boot prompt is taken as it is.
  ASSERT_EQ(SearchComPort(u"COM5", 1), 0);
  ASSERT_TRUE(wait_search());
  EXPECT_EQ(IfDirectUpgMode(), 1);
  EXPECT_EQ(IsConneted(), 1);
  EXPECT_EQ(status(boot, "exchanges"), "0") << "no SYSINF";
  EXPECT_EQ(ConnectionMarker(), 5);
  ExitHostLinkMode();
  EXPECT_EQ(IfDirectUpgMode(), 0);

  // With the flag, a scanner in host link is probed, then identified.
  ASSERT_TRUE(boot.command("boot-prompt off"));
  ASSERT_EQ(SearchComPort(u"COM5", 1), 0);
  ASSERT_TRUE(wait_search());
  EXPECT_EQ(IfDirectUpgMode(), 0);
  EXPECT_EQ(exchange_names(boot).back(), "SYSINF");
  ExitHostLinkMode();

  // Nothing answering on the given port, at either rate: 17, and the search
  // forgets the port and starts at 115200 again.
  SetLastGoodRate(57600);
  ASSERT_EQ(SearchComPort(u"COM6", 0), 0);
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(kv::scan::stored_port_text(), u"");
  EXPECT_EQ(LastGoodRate(), 115200);
  EXPECT_NE(status(silent, "ignored").find("57600:"), std::string::npos);
  EXPECT_NE(status(silent, "ignored").find("115200:"), std::string::npos);

  // A port that does not exist; the trace stream's name keeps only letters
  // and digits of the caller's port text.
  ClearError();
  SetTraceinfile(1);
  ASSERT_EQ(SearchComPort(u"COM../../x", 0), 0);
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
  SetTraceinfile(0);
  EXPECT_EQ(TraceStreamName(u"COM../../x"), "./_COM______x_.dbg");
  const std::string stream = sv_test::read_file(path("_COM______x_.dbg"));
  EXPECT_NE(stream.find("before COM../../x 115200"), std::string::npos) << stream;
}

TEST_F(SearchTest, IdentityPerPollButNoneDuringAnUpload) {
  SimProcess sim({"--first-gen", "--gen1-size", "2048"}, 4, ports_);
  ASSERT_TRUE(sim.running());
  EXPECT_EQ(IsConneted(), 0);
  ASSERT_EQ(SearchComPort(u"COM4", 0), 0);
  ASSERT_TRUE(wait_search());
  sim.clear_log();
  EXPECT_EQ(IsConneted(), 1);
  EXPECT_EQ(IsConneted(), 1);
  EXPECT_EQ(exchange_names(sim), (std::vector<std::string>{"SYSINF", "SYSINF"}));

  // While the upload owns the port, a poll answers from the marker alone.
  sim.clear_log();
  ResetUploadProgress();
  ASSERT_EQ(UploadConfig(), 0);
  // The worker holds the port from its first progress step (9) on.
  const uint64_t until = kv::clock::now_ms() + 120000;
  while (GetUploadProgress() == 10 && kv::clock::now_ms() < until) kv::clock::sleep(1);
  int polls = 0;
  while (GetUploadProgress() < 99999999 && kv::clock::now_ms() < until) {
    EXPECT_EQ(IsConneted(), 1);
    ++polls;
    kv::clock::sleep(40);
  }
  ASSERT_EQ(GetUploadProgress(), 99999999);
  EXPECT_GT(polls, 3);
  EXPECT_EQ(exchange_names(sim), (std::vector<std::string>{"SYSPRM", "FERQIL", "SYSDEF"}));

  // The identity changed behind the connection: the next poll sees it and
  // leaves host link for a model the custom-ID text does not hold.
  ASSERT_TRUE(sim.command("gen1 identity hardware OTHER"));
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(exchange_names(sim).back(), "--ENDH");
}

TEST_F(SearchTest, BeeperLightAndTheOldHostBoard) {
  constexpr uint32_t kLogWaitMs = 60000;  // real time; only a broken link waits it out
  EXPECT_EQ(SoundBuzzer("0102", 1), 17) << "no port";
  EXPECT_EQ(SplashLight(1, 1), 17);
  SimProcess sim({"--first-gen"}, 4, ports_);
  ASSERT_EQ(SearchComPort(u"COM4", 0), 0);
  ASSERT_TRUE(wait_search());

  sim.clear_log();
  ASSERT_EQ(SoundBuzzer("0102030405060708", 2), 0);
  // 01..08, 56 x FF, sum 37 EC.
  std::vector<uint8_t> block = hex("53 59 53 53 4E 44 00 40 01 02 03 04 05 06 07 08");
  block.resize(8 + 64, 0xFF);
  block.push_back(0x37);
  block.push_back(0xEC);
  // The calls return once the blocks are written, not once the simulator
  // has logged them; on a busy machine that takes a while.
  EXPECT_TRUE(sim.wait_host_frames(2, kLogWaitMs));
  EXPECT_EQ(sim.host_frames(), (std::vector<std::vector<uint8_t>>{block, block}));

  // Short texts go in 8-byte blocks; a text of any length gives at most 1024 tones.
  sim.clear_log();
  ASSERT_EQ(SoundBuzzer("AB", 1), 0);
  EXPECT_TRUE(sim.wait_host_frames(1, kLogWaitMs));
  EXPECT_EQ(sim.host_frames().back(), hex("53 59 53 53 4E 44 00 08 AB FF FF FF FF FF FF FF 07 A4"));
  sim.clear_log();
  ASSERT_EQ(SoundBuzzer(std::string(4000, '1').c_str(), 1), 0);
  EXPECT_TRUE(sim.wait_host_frames(17, kLogWaitMs));
  EXPECT_EQ(sim.host_frames().size(), 17u) << "1024 tones, 63 a block";
  EXPECT_EQ(SoundBuzzer("", 3), 0);
  EXPECT_EQ(SoundBuzzer(nullptr, 3), 0);

  sim.clear_log();
  ASSERT_EQ(SplashLight(4, 1), 0);
  EXPECT_TRUE(sim.wait_host_frames(2, kLogWaitMs));
  EXPECT_EQ(sim.host_frames(), (std::vector<std::vector<uint8_t>>{hex("53 59 53 4C 45 44 00 02 04 01 00 05"),
                                                                    hex("53 59 53 4C 45 44 00 02 04 00 00 04")}));
  ExitHostLinkMode();

  // An old host board has no beeper or light blocks.
  ASSERT_TRUE(sim.command("gen1 identity hardware ZEVO KESTRAVON F344"));
  ASSERT_TRUE(sim.command("gen1 identity host F344"));
  ASSERT_EQ(SearchComPort(u"COM4", 0), 0);
  ASSERT_TRUE(wait_search());
  EXPECT_EQ(SoundBuzzer("0102", 1), 18);
  EXPECT_EQ(SplashLight(1, 1), 18);
}

TEST_F(SearchTest, HostLinkSwitchOnTheEnginePort) {
  SimProcess second_gen({}, 8, ports_);
  SimProcess first_gen({"--first-gen"}, 9, ports_);
  ASSERT_TRUE(second_gen.running() && first_gen.running());
  char out[kCommParamChars];
  sv_test::write_text(path("engine.ini"), "COMPORT=8\r\nBPS=115200\r\n");
  ASSERT_EQ(SetEngineCommStateByINI(kv::text::from_utf8(path("engine.ini")).c_str(), out), 1);
  EXPECT_EQ(ActiveHostLinkMode(), 0);
  const auto frames = second_gen.host_frames();
  ASSERT_EQ(frames.size(), 2u);
  // The identity request with its 12 data bytes, then the host-link command.
  const auto request = hex("7E D6 00 01 00 00 0C 00 00 00 00 00 01 00 00 00 03 00 00");
  ASSERT_GE(frames[0].size(), request.size());
  EXPECT_TRUE(std::equal(request.begin(), request.end(), frames[0].begin())) << kv::test::to_hex(frames[0]);
  EXPECT_EQ(frames[1], hex("7E 80 05 00 00 00 00 85 7E"));
  EXPECT_FALSE(SerialIsOpen());

  sv_test::write_text(path("engine.ini"), "COMPORT=9\r\nBPS=115200\r\n");
  ASSERT_EQ(SetEngineCommStateByINI(kv::text::from_utf8(path("engine.ini")).c_str(), out), 1);
  EXPECT_EQ(ActiveHostLinkMode(), 32) << "nothing answers the frames";
  sv_test::write_text(path("engine.ini"), "COMPORT=77\r\nBPS=115200\r\n");
  ASSERT_EQ(SetEngineCommStateByINI(kv::text::from_utf8(path("engine.ini")).c_str(), out), 1);
  EXPECT_EQ(ActiveHostLinkMode(), 17);
}
