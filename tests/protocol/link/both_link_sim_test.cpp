// The link against scanner-sim over a pseudo-terminal: opening and
// identification, transactions, acknowledgements, closing.
#include <algorithm>
#include <cstring>
#include <chrono>
#include <future>
#include <thread>

#include <filesystem>
#include <unistd.h>

#include "platform/serial.h"
#include "protocol/connection_info.h"
#include "protocol/port_failure.h"
#include "sim_fixture.h"
#include "watchdog.h"

using namespace kv::proto;
using namespace kv::proto::test;
using kv::test::SimProcess;

namespace {
#if KV_SCAN_BUILD
constexpr uint64_t kWakePause = 500;
#else
constexpr uint64_t kWakePause = 1000;
#endif

bool has_frame(SimProcess& sim, const std::string& hex_frame) {
  for (const auto& f : sim.host_frames())
    if (kv::test::to_hex(f) == hex_frame) return true;
  return false;
}
}  // namespace

TEST_F(SimLink, IdentificationSetsModelAndPauses) {
  struct Case {
    const char* id;
    int model;
    uint32_t cmd_pause, nak_pause;
    uint8_t bluetooth;
    uint32_t sefm;
  };
  const Case cases[] = {
      {"KESTRAVON F814BT", 17, 500, 1500, 1, 0},  // "F814" matches too; the later name wins
      {"KESTRAVON SE964", 27, 0, 50, 0, 1},
      {"KESTRAVON F814", 5, 0, 50, 0, 0},
      {"ACME THING", 0, 0, 50, 0, 0},  // no known model: still identified
      {"", 0, 0, 50, 0, 0},            // a reply that carries no text at all
  };
  kv::clock::set_scale(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SimProcess sim({"--id", c.id});
    HConnect h;
    ConnectionSlot* s = open(sim, h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetLastErrorCode(KV_INVALID_HCONNECT), 0);
    EXPECT_EQ(s->nModel.load(), c.model);
    EXPECT_EQ(s->dwCmdPause.load(), c.cmd_pause);
    EXPECT_EQ(s->dwNakPause.load(), c.nak_pause);
    EXPECT_EQ(s->bBluetooth.load(), c.bluetooth);
    EXPECT_EQ(s->dwSeFmModel.load(), c.sefm);
    EXPECT_EQ(IfConnected(h), 1);
    EXPECT_EQ(connection_model(h), c.model);
    EXPECT_EQ(connection_identity(h), c.id);
    // The host woke the engine, then asked Get ID exactly as on the wire.
    EXPECT_TRUE(has_frame(sim, "7E D6 00 01 00 00 04 00 01 00 00 D2 7E"));
    EXPECT_EQ(Disconnect(h), h);
    EXPECT_EQ(IfConnected(h), 0);
    s->dwSeFmModel = 0;  // flags are never cleared by identification
    s->bBluetooth = 0;
  }
}

TEST_F(SimLink, BluetoothBaseThatAnswersOnlyTheMacQuery) {
  kv::clock::set_scale(10);
  SimProcess sim({"--no-id", "--mac", "00:11:22:33:44:55"});
  HConnect h;
  ConnectionSlot* s = open(sim, h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->dwCmdPause.load(), 500u);
  EXPECT_EQ(s->dwNakPause.load(), 1500u);
  EXPECT_EQ(s->bBluetooth.load(), 1);
  EXPECT_TRUE(has_frame(sim, kv::test::to_hex(encode_frame({0xD6, 0xFF, 0xFF, 0x00}, {0xFF, 0, 0, 0}))));
  ScannerMacList list;
  std::memset(&list, 0xAA, sizeof list);
  EXPECT_EQ(GetConnectedScannerMAC(h, &list), 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.mac[0], 0x00);
  EXPECT_EQ(list.mac[5], 0x55);
  EXPECT_EQ(list.mac[6], 0x00);  // places beyond the reply are cleared
  EXPECT_EQ(list.mac[41], 0x00);
  EXPECT_EQ(GetConnectedScannerMAC(h, nullptr), 2);
  Disconnect(h);
  s->bBluetooth = 0;
}

TEST_F(SimLink, SilentPortFailsAfterItsTimeOut) {
  kv::clock::set_scale(10);
  SimProcess sim({"--fault", "silence"});
  HConnect h;
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(open(sim, h), nullptr);
  uint64_t took = kv::clock::now_ms() - t0;
  EXPECT_EQ(h, -1);
  EXPECT_EQ(GetLastErrorCode(-1), 1);
  // Wake-up 50 ms, the wake pause, Get ID 3000 ms, the MAC query 4000 ms.
  const uint64_t expected = 50 + kWakePause + 3000 + 4000;  // 8050 tool, 7550 scan
  EXPECT_GE(took, expected);
  // Each of the two requests went out once: no retry stretched the wait.
  EXPECT_EQ(sim.host_frames().size(), 2u);
  // The port was closed again: it opens once more (here without identification).
  ConnectionHandshaking(0);
  ConnectionSlot* s = open(sim, h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetLastErrorCode(-1), 0);
  Disconnect(h);
}

// Why an open failed comes back to its caller: a name that leads to no
// serial port says so, a device that goes away while it is asked who it is
// says that, and a port that is not there adds nothing to the error code.
TEST_F(SimLink, AFailedOpenSaysWhyToItsCaller) {
  kv::clock::set_scale(10);
  SimProcess sim({"--fault", "silence"});
  const std::string device = kv::port_device_path(sim.port());
  const std::string null_port = "COM" + std::to_string(sim.port() + 1);
  // The planted link goes before the simulator's folder does.
  struct Planted {
    std::string path;
    ~Planted() { ::unlink(path.c_str()); }
  } planted{sim.port_dir() + "/" + null_port};
  std::filesystem::create_symlink("/dev/null", planted.path);
  std::string why = "left over";
  EXPECT_EQ(search_com(null_port.c_str(), why), KV_INVALID_HCONNECT);
  EXPECT_EQ(GetLastErrorCode(-1), 5);
  EXPECT_EQ(why, null_port + " (/dev/null) is not a serial port.");
  EXPECT_EQ(search_com("COM200", why), KV_INVALID_HCONNECT);
  EXPECT_EQ(why, "");
  // The silent device is unplugged once the host has asked it who it is.
  auto opening = std::async(std::launch::async, [&] {
    std::string said;
    const HConnect h = search_com((sim.port_name() + ":115200").c_str(), said);
    return std::make_pair(h, said);
  });
  ASSERT_TRUE(sim.wait_host_frames(1, 60000));
  sim.stop();
  const auto [h, said] = opening.get();
  EXPECT_EQ(h, KV_INVALID_HCONNECT);
  EXPECT_EQ(GetLastErrorCode(-1), 1);
  EXPECT_EQ(said, sim.port_name() + " (" + device + ") went away: the scanner was unplugged or switched off.");
}

// Each connection keeps why its own port stopped working: one scanner
// unplugged says so on its connection and leaves the other's untouched.
TEST_F(SimLink, EachConnectionKeepsWhyItsPortWentAway) {
  kv::clock::set_scale(10);
  SimProcess gone({}, 7);
  SimProcess stays({}, 8, gone.port_dir());
  const std::string device = kv::port_device_path(7);
  HConnect h_gone, h_stays;
  ASSERT_NE(open(gone, h_gone), nullptr);
  ASSERT_NE(open(stays, h_stays), nullptr);
  EXPECT_EQ(connection_port_failure(h_gone), "");
  gone.stop();
  // The reader meets the hang-up as soon as it runs again.
  while (connection_port_failure(h_gone).empty()) kv::clock::sleep(1);
  EXPECT_EQ(connection_port_failure(h_gone), "COM7 (" + device + ") went away: the scanner was unplugged or switched off.");
  EXPECT_EQ(connection_port_failure(h_stays), "");
  uint8_t info[272] = {};
  EXPECT_EQ(GetDeviceInfo(h_stays, info, 0x01), KV_OK);
  EXPECT_EQ(connection_port_failure(h_stays), "");
  EXPECT_EQ(connection_port_failure(KV_INVALID_HCONNECT), "");
  Disconnect(h_gone);
  Disconnect(h_stays);
}

TEST_F(SimLink, BadPortTexts) {
  struct Case {
    const char* text;
    int32_t error;
  };
  for (Case c : {Case{"LPT1", 2}, Case{"COM0", 5}, Case{"COM256", 5}, Case{"", 2}, Case{"\\\\.\\COM3", 2},
                 Case{"COM9:bad", 5}}) {
    SCOPED_TRACE(c.text);
    ConnectionHandshaking(0);
    EXPECT_EQ(SearchCOMA(c.text), -1);
    EXPECT_EQ(GetLastErrorCode(-1), c.error);
  }
  EXPECT_EQ(SearchCOMA(nullptr), -1);
  EXPECT_EQ(GetLastErrorCode(-1), 2);
  EXPECT_EQ(SearchCOMW(nullptr), -1);
}

TEST_F(SimLink, LowerCasePortTextWithModeOpens) {
  kv::clock::set_scale(10);
  SimProcess sim({"--id", "KESTRAVON F814"});
  std::string text = "com" + std::to_string(sim.port()) + ":9600,";
  HConnect h = SearchCOMA(text.c_str());
  ASSERT_NE(h, -1);
  ConnectionSlot* s = slot_at_handle(h);
  EXPECT_EQ(s->hComm->mode().baud, 9600u);
  EXPECT_EQ(s->dwPort.load(), static_cast<uint32_t>(sim.port()));
  EXPECT_EQ(GetHCOMFromHConnect(h), sim.port());
  EXPECT_EQ(SetCurrentCommSpeed(h, 115200), 0);
  EXPECT_EQ(s->hComm->mode().baud, 115200u);
  EXPECT_EQ(SetCurrentCommState(h, 19200, 7, 2, 2), 0);
  EXPECT_EQ(s->hComm->mode().data_bits, 7);
  EXPECT_EQ(s->hComm->mode().parity, kv::Parity::Even);
  EXPECT_EQ(SetCurrentCommState(h, 19200, 9, 0, 0), 2);
  EXPECT_EQ(GetLastErrorCode(h), 2);
  Disconnect(h);
  EXPECT_EQ(GetHCOMFromHConnect(h), -1);
}

TEST_F(SimLink, TransactionsAgainstTheDevice) {
  kv::clock::set_scale(4);
  SimProcess sim({"--id", "KESTRAVON SE964"});
  HConnect h;
  ConnectionSlot* s = open(sim, h);
  ASSERT_NE(s, nullptr);
  const uint8_t req[4] = {0x00, 0x01, 0x00, 0x00};
  auto get_id = [&](uint32_t timeout, uint64_t* took = nullptr, std::string* text = nullptr) {
    uint8_t buf[256] = {};
    CommandDescriptor cmd = command("Get ID", req, 4);
    CommandDescriptor rep = reply("Get ID REPLY", buf, sizeof buf);
    uint64_t t0 = kv::clock::now_ms();
    int32_t rc = to_result_code(SendCommandAndWait(*s, cmd, &rep, timeout));
    if (took) *took = kv::clock::now_ms() - t0;
    if (text && rep.length >= 4) text->assign(reinterpret_cast<char*>(buf + 4), rep.length - 4);
    return rc;
  };

  // A NAK: result 6, its code kept, after the 50 ms NAK pause.
  ASSERT_TRUE(sim.command("fault nak 0x21 times 1"));
  uint64_t took;
  EXPECT_EQ(get_id(4000, &took), 6);
  EXPECT_EQ(s->dwNakCode.load(), 0x21u);
  EXPECT_GE(took, 50u);

  // The reply split over two writes.
  ASSERT_TRUE(sim.command("fault split 6 pause 100 times 1"));
  std::string text;
  EXPECT_EQ(get_id(4000, nullptr, &text), 0);
  EXPECT_EQ(text, "KESTRAVON SE964");

  // The reply behind an unrelated frame and plain bytes.
  ASSERT_TRUE(sim.command("unsolicited 17 00 02 00 01 02 03 next"));
  ASSERT_TRUE(sim.command("plain 41 42 0D next"));
  text.clear();
  EXPECT_EQ(get_id(4000, nullptr, &text), 0);
  EXPECT_EQ(text, "KESTRAVON SE964");

  // A reply with a bad check is discarded: no reply.
  ASSERT_TRUE(sim.command("fault badcheck times 1"));
  EXPECT_EQ(get_id(1000, &took), 7);

  // Silence: 7 at the time-out.
  ASSERT_TRUE(sim.command("fault silence times 1"));
  EXPECT_EQ(get_id(4000, &took), 7);
  EXPECT_GE(took, 4000u);

  // Still in step afterwards.
  EXPECT_EQ(get_id(4000), 0);
  Disconnect(h);
}

TEST_F(SimLink, DeviceFramesAskingForAcknowledgement) {
  kv::clock::set_scale(10);
  SimProcess sim;
  HConnect h;
  ASSERT_NE(open(sim, h), nullptr);
  sim.clear_log();
  ASSERT_TRUE(sim.command("frame 20 00 00 04 01 02"));
  ASSERT_TRUE(sim.wait_host_frames(1, 3000));
  EXPECT_EQ(hexs(sim.host_frames().at(0)), "7E 91 00 00 00 00 00 91 7E");
  sim.clear_log();
  ASSERT_TRUE(sim.command("frame badcheck 20 00 00 04 01 02"));
  ASSERT_TRUE(sim.wait_host_frames(1, 3000));
  EXPECT_EQ(hexs(sim.host_frames().at(0)), "7E 90 00 00 00 00 00 90 7E");
  Disconnect(h);
}

TEST_F(SimLink, OpeningTheSamePortTwiceReplacesTheConnection) {
  kv::clock::set_scale(20);
  SimProcess sim;
  const int threads0 = thread_count();
  HConnect h1, h2;
  ASSERT_NE(open(sim, h1), nullptr);
  const int threads1 = thread_count();
  EXPECT_GT(threads1, threads0);
  ConnectionSlot* s = open(sim, h2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(thread_count(), threads1);  // the first connection's threads are gone
  EXPECT_EQ(IfConnected(h1), 1);
  Disconnect(h2);
  EXPECT_EQ(thread_count(), threads0);
}

TEST_F(SimLink, OpenCloseCyclesLeaveNothingBehind) {
  kv::clock::set_scale(50);
  SimProcess sim;
  HConnect h;
  ASSERT_NE(open(sim, h), nullptr);  // first open: one-time allocations
  Disconnect(h);
  // The cycles skip identification, whose time-outs get short at this scale;
  // what they exercise is the port, the threads and the buffers.
  ConnectionHandshaking(0);
  const int threads0 = thread_count();
  const int fds0 = fd_count();
  for (int i = 0; i < 100; ++i) {
    ASSERT_NE(open(sim, h), nullptr) << i;
    ASSERT_EQ(Disconnect(h), h);
  }
  EXPECT_EQ(thread_count(), threads0);
  EXPECT_EQ(fd_count(), fds0);
  // A re-opened slot starts with an empty decode buffer of the default size.
  ASSERT_NE(open(sim, h), nullptr);
  ConnectionSlot* s = slot_at_handle(h);
  EXPECT_EQ(s->dwDecodeSize, kDefaultDecodeSize);
  EXPECT_EQ(s->nDecodeCount, 0);
  Disconnect(h);
  EXPECT_EQ(s->pDecodeBuf, nullptr);
}

TEST_F(SimLink, ClosingWhileTheDeviceTalksAndACallWaits) {
  // The device sends frames that ask for an answer and plain bytes while a
  // transaction waits on another thread; the close ends the wait at once and
  // leaves no thread or descriptor behind.
  kv::clock::set_scale(2);
  SimProcess sim({"--fault", "silence"});
  ConnectionHandshaking(0);
  HConnect h;
  ASSERT_NE(open(sim, h), nullptr);  // first open: one-time allocations
  Disconnect(h);
  const int threads0 = thread_count();
  const int fds0 = fd_count();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ConnectionSlot* s = open(sim, h);
    ASSERT_NE(s, nullptr);
    std::promise<void> queued;
    auto waiter = std::async(std::launch::async, [s, &queued] {
      const uint8_t req[4] = {0x00, 0x01, 0x00, 0x00};
      uint8_t buf[256];
      CommandDescriptor cmd = command("Get ID", req, 4);
      CommandDescriptor rep = reply("Get ID REPLY", buf, sizeof buf);
      queued.set_value();
      // A time-out of a day: only the close can end the wait.
      return SendCommandAndWait(*s, cmd, &rep, 86'400'000);
    });
    queued.get_future().wait();
    ASSERT_TRUE(sim.command("frame 20 00 00 04 01 02"));
    ASSERT_TRUE(sim.command("plain 41 42 43 0D"));
    ASSERT_TRUE(sim.command("frame 20 00 00 04 03 04"));
    ASSERT_EQ(Disconnect(h), h);
    const kv::test::Watchdog guard(120'000, "the close did not end the wait");
    EXPECT_NE(waiter.get(), TransactResult::Reply);
    EXPECT_EQ(IfConnected(h), 0);
  }
  EXPECT_EQ(thread_count(), threads0);
  EXPECT_EQ(fd_count(), fds0);
}

TEST_F(SimLink, HandshakeSwitches) {
  kv::clock::set_scale(25);
  SimProcess sim({"--fault", "silence"});
  HConnect h;
  // Skipping the check affects one open only.
  SetSearchComWithoutCheckScanner();
  ASSERT_NE(open(sim, h), nullptr);
  Disconnect(h);
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(open(sim, h), nullptr);
  EXPECT_GT(kv::clock::now_ms() - t0, 7000u);
  // Without handshaking every open succeeds, scanner or not.
  EXPECT_EQ(ConnectionHandshaking(0), 0);
  ASSERT_NE(open(sim, h), nullptr);
  Disconnect(h);
}

TEST_F(SimLink, OptionsAndStatusCalls) {
  kv::clock::set_scale(10);
  SimProcess sim;
  HConnect h;
  ConnectionSlot* s = open(sim, h);
  ASSERT_NE(s, nullptr);
  CommOption opt{1234, 7, 9};
  EXPECT_EQ(SetCommOption(h, &opt, 0x2), 0);
  EXPECT_EQ(s->dwCmdPause.load(), 7u);
  EXPECT_EQ(s->nReplyTimeout.load(), -1);
  EXPECT_EQ(SetCommOption(h, &opt, 0xFF), 0);  // undefined bits are ignored
  EXPECT_EQ(s->nReplyTimeout.load(), 1234);
  EXPECT_EQ(s->dwNakPause.load(), 9u);
  // A null record with a mask copies nothing and gives 2; mask 0 gives 0 whatever the pointer.
  EXPECT_EQ(SetCommOption(h, nullptr, 0x1), 2);
  EXPECT_EQ(GetLastErrorCode(h), 2);
  EXPECT_EQ(s->nReplyTimeout.load(), 1234);
  EXPECT_EQ(SetCommOption(h, nullptr, 0), 0);
  EXPECT_EQ(GetLastErrorCode(h), 0);

  EXPECT_STREQ(KVN_GetLibVersion(), "0.91.02");

  // The wake-up sends 0x99 and calls the callback on the caller's thread.
  static HConnect seen_h;
  static uint32_t seen_user;
  seen_h = 0;
  EXPECT_EQ(SetWakeupCallback(h, [](HConnect c, uint32_t u) { seen_h = c, seen_user = u; }, 77), h);
  sim.clear_log();
  EXPECT_EQ(WakeupScanEngine(h), 1);
  EXPECT_EQ(seen_h, h);
  EXPECT_EQ(seen_user, 77u);
  SetWakeupCallback(h, nullptr, 0);

  // Invalid handles: 10 in the global last error, which GetLastErrorCode leaves alone.
  const HConnect bad = 12345;
  EXPECT_EQ(SetCommOption(bad, &opt, 1), 10);
  EXPECT_EQ(GetLastErrorCode(bad), 10);
  EXPECT_EQ(IfConnected(bad), 0);
  EXPECT_EQ(GetHCOMFromHConnect(bad), -1);
  EXPECT_EQ(Disconnect(bad), 0);
  EXPECT_EQ(WakeupScanEngine(bad), 0);
  EXPECT_EQ(SetWakeupCallback(bad, nullptr, 0), 0);
  EXPECT_EQ(ReadDataChar(bad, 0), -1);
  EXPECT_EQ(EnableLowEndTunnel(bad, 1), 10);
  EXPECT_EQ(SendData(bad, nullptr, 0), 10);
  EXPECT_EQ(ClearCommBuffer(bad), 10);
  EXPECT_EQ(GetConnectedScannerMAC(bad, nullptr), 10);
  ConnectionHandshaking(1);  // clears the global last error
  EXPECT_EQ(GetLastErrorCode(bad), 0);
  Disconnect(h);
}

TEST_F(SimLink, SendDataAndTheTunnel) {
  kv::clock::set_scale(10);
  SimProcess sim;
  HConnect h;
  ASSERT_NE(open(sim, h), nullptr);
  EXPECT_EQ(ReadDataChar(h, 0), -1);  // tunnel off
  EXPECT_EQ(EnableLowEndTunnel(h, 1), 0);
  ASSERT_TRUE(sim.command("send 0D 0A 42 6F 6F 74 3E"));
  std::string got;
  for (int b; (b = ReadDataChar(h, 2000)) >= 0;) {
    got.push_back(static_cast<char>(b));
    if (got.size() == 7) break;
  }
  EXPECT_EQ(got, "\r\nBoot>");
  EXPECT_EQ(ReadDataChar(h, 100), -1);
  EXPECT_EQ(ClearCommBuffer(h), 0);
  EXPECT_EQ(EnableLowEndTunnel(h, 0), 0);
  // Unframed bytes reach the device as they are.
  sim.clear_log();
  const uint8_t raw[3] = {0x31, 0x32, 0x0D};
  EXPECT_EQ(SendData(h, raw, 3), 0);
  EXPECT_EQ(SendData(h, nullptr, 3), 2);
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    for (const auto& f : sim.frames())
      if (f.from_host && kv::test::to_hex(f.bytes) == "31 32 0D") seen = true;
    if (!seen) kv::clock::sleep(20);
  }
  EXPECT_TRUE(seen);
  Disconnect(h);
}

TEST_F(SimLink, NoFreeSlot) {
  // Every slot taken: the next open fails with 5 and leaves the slots alone.
  for (int i = 0; i < kSlotCount; ++i) slot_at(i).nState = kSlotAllocated;
  ConnectionHandshaking(0);
  EXPECT_EQ(SearchCOMA("COM9"), -1);
  EXPECT_EQ(GetLastErrorCode(-1), 5);
  for (int i = 0; i < kSlotCount; ++i) slot_at(i).nState = kSlotFree;
}

TEST_F(SimLink, HandleOfAClosedSlot) {
  kv::clock::set_scale(10);
  SimProcess sim;
  HConnect h;
  ConnectionSlot* s = open(sim, h);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(Disconnect(h), h);
#if KV_SCAN_BUILD
  // The scan build accepts only handles of open slots.
  EXPECT_EQ(GetConnectedScannerMAC(h, nullptr), 10);
  EXPECT_EQ(Disconnect(h), 0);
  EXPECT_EQ(GetLastErrorCode(h), 10);
#else
  // The tool build keeps the handle valid; the first command fails with 5.
  ScannerMacList list;
  EXPECT_EQ(GetConnectedScannerMAC(h, &list), 5);
  EXPECT_EQ(GetLastErrorCode(h), 5);
  EXPECT_EQ(Disconnect(h), h);
  EXPECT_EQ(GetLastErrorCode(h), 0);
#endif
}
