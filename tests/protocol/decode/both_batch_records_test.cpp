// Batch records: count, delete, and uploads to a file and a callback.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

#include "decode_fixture.h"
#include "temp_folder.h"
#include "watchdog.h"

using namespace kv::proto;
using namespace kv::proto::test;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class BatchSim : public DecodeSim {
 protected:
  void SetUp() override {
    DecodeSim::SetUp();
    dir = kv::test::make_temp_folder("kv-batch-");
    path = dir + "/records.bin";
  }
  void TearDown() override {
    DecodeSim::TearDown();
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  }
  // Waits for the upload's last call (no data, count 0).
  bool wait_end(uint32_t ms) {
    return wait_until(
        [&] {
          auto calls = got.snapshot();
          return !calls.empty() && calls.back().null_data && calls.back().data.empty();
        },
        ms);
  }
  // Every byte the callbacks were given with `user`, in order.
  std::string delivered_to(uint32_t user) {
    std::string all;
    for (const auto& call : got.snapshot())
      if (call.user == user) all += text(call.data);
    return all;
  }
  // Waits until the simulator has queued every upload it was asked for
  // (it answers its control lines between the writes of an upload).
  bool wait_sent(uint32_t ms) {
    const uint64_t until = now_ms() + ms;
    std::vector<std::string> reply;
    while (sim->command("batch show", reply) && !reply.empty()) {
      if (reply.back().size() >= 10 && reply.back().compare(reply.back().size() - 10, 10, " sending 0") == 0)
        return true;
      if (now_ms() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the simulator still sends an upload";
    return false;
  }
  // Stores `count` records of `size` letters each in the simulator: what an
  // upload of them brings.
  std::string add_letter_records(int count, size_t size) {
    std::string all;
    for (int k = 0; k < count; ++k) {
      std::vector<uint8_t> rec(size);
      for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>('a' + (i + k) % 26);
      sim_do("batch add " + kv::test::to_hex(rec));
      all += text(rec);
    }
    return all;
  }
  // Once the upload under way has ended: its file and its callback (the
  // one given `user`) hold exactly `want`.
  void expect_upload_whole(const std::string& file, uint32_t user, const std::string& want) {
    ASSERT_TRUE(wait_end(20000));
    EXPECT_TRUE(read_file(file) == want) << read_file(file).size() << " of " << want.size() << " bytes";
    EXPECT_TRUE(delivered_to(user) == want);
  }
  // Once the simulator has sent all it was asked for, a scan reaches the
  // caller's own notify (user 9) right after `before`, and nothing else does.
  void expect_caller_gets_the_next_scan(const std::string& before) {
    ASSERT_TRUE(wait_sent(30000));
    sim_do("decode plain 41 42 43 0D");
    EXPECT_TRUE(wait_until([&] { return delivered_to(9).size() >= before.size() + 4; }, 5000));
    EXPECT_EQ(delivered_to(9), before + "ABC\r") << "the caller's notify";
  }
  std::string dir, path;
  // A callback that keeps what the connection's last result says at the
  // upload's last call: how the upload ended.
  static inline std::atomic<int32_t> told{-1};
  static void telling(HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    if (!data) told = GetLastErrorCode(h);
    record_cb2(h, data, n, user);
  }
};

}  // namespace

TEST_F(BatchSim, RecordCountAndDelete) {
  ASSERT_TRUE(open());
  sim_do("batch count 300");
  uint32_t count = 0;
  EXPECT_EQ(BatchQueryRecordCount(h, &count), 0);
  EXPECT_EQ(count, 300u) << "01 2C";
  EXPECT_EQ(host_hex().back(), "7E D6 00 03 00 00 00 D5 7E");
  sim_do("batch count off");
  sim_do("batch add 31 32");
  EXPECT_EQ(BatchQueryRecordCount(h, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(BatchDeleteRecord(h), 0);
  EXPECT_EQ(host_hex().back(), "7E 80 5C 04 00 00 00 00 91 7E");  // 0x11 travels escaped
  EXPECT_EQ(BatchQueryRecordCount(h, &count), 0);
  EXPECT_EQ(count, 0u);
  // Failures leave the count alone.
  sim_do("fault nak 5 times 1");
  count = 99;
  EXPECT_EQ(BatchQueryRecordCount(h, &count), 6);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(BatchQueryRecordCount(h, nullptr), 2);
  EXPECT_EQ(BatchDeleteRecord(KV_INVALID_HCONNECT), 10);
}

TEST_F(BatchSim, UploadWritesExactlyTheRecordsToTheFileAndTheCallback) {
  ASSERT_TRUE(open());
  // Records that look like frames and escapes travel unchanged.
  const std::vector<std::string> records = {"30 31 32 0D 0A", "7E 5C 00 FF 41", "42 43 44 45 46 47 48 49"};
  for (const auto& r : records) sim_do("batch add " + r);
  sim_do("batch gap 300");  // each record a chunk of its own, well apart from the 50 ms gap on a busy machine
  sim_do("batch head-delay 300");
  std::atomic<int32_t> rc{-1};
  std::atomic<pid_t> tid{0};
  told = -1;
  std::thread starter([&] {
    tid = kv::test::thread_id();
    rc = BatchTransmitData(h, path.c_str(), 42, telling);
  });
  // The start waits for the head, which comes 300 ms after the request.
  EXPECT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  EXPECT_FALSE(exists(path)) << "no file before the head frame";
  starter.join();
  ASSERT_EQ(rc.load(), 0);
  EXPECT_EQ(host_hex().back(), "7E 80 5C 04 01 00 00 00 90 7E");
  ASSERT_TRUE(wait_end(6000));
  auto calls = got.snapshot();
  ASSERT_EQ(calls.size(), records.size() + 1);
  std::string want;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto bytes = kv::test::hex(records[i]);
    EXPECT_EQ(kv::test::to_hex(calls[i].data), records[i]);
    EXPECT_EQ(calls[i].user, 42u);
    EXPECT_EQ(calls[i].h, h);
    want += text(bytes);
  }
  EXPECT_EQ(calls.back().user, 42u);
  EXPECT_EQ(read_file(path), want);
  // The end frame ended it, not the watcher's 3 s of silence.
  EXPECT_EQ(told.load(), KV_OK);
  EXPECT_EQ(s->dwTranMode.load(), 0u);
}

// The head and end frames as a line's reads cut them: in two writes, cut
// after every one of their bytes, and on a line paced at 9600 baud, where
// the reads take a few bytes at a time. The file and the callback hold
// exactly the records (also those that begin like a frame), and the upload
// ends with 0 at the end frame.
TEST_F(BatchSim, HeadAndEndFramesCutByTheReadsAnywhere) {
  struct Case {
    uint32_t cut_head, cut_end;  // where the simulator cuts the frame (0: whole)
    uint32_t pace;               // the line's baud rate (0: unpaced)
  };
  std::vector<Case> cases;
  for (uint32_t k = 1; k <= 8; ++k) cases.push_back({k, 0, 0});
  for (uint32_t k = 1; k <= 8; ++k) cases.push_back({0, k, 0});
  cases.push_back({0, 0, 9600});
  const std::vector<std::string> records = {"31 32 33 7E 01 02", "00 00 7E 01 02 01 00 00 00 03 7E", "34 7E"};
  std::string want;
  for (const auto& r : records) want += text(kv::test::hex(r));
  ASSERT_TRUE(open());
  for (const Case& c : cases) {
    SCOPED_TRACE("head cut " + std::to_string(c.cut_head) + ", end cut " + std::to_string(c.cut_end) + ", pace " +
                 std::to_string(c.pace));
    if (c.pace) {
      Disconnect(h);
      h = KV_INVALID_HCONNECT;
      ASSERT_TRUE(open({"--pace", std::to_string(c.pace)}));
    }
    for (const auto& r : records) sim_do("batch add " + r);
    sim_do("batch cut " + std::to_string(c.cut_head) + " " + std::to_string(c.cut_end));
    // A few uploads on the paced line: where its reads cut the frames varies.
    for (int round = 0; round < (c.pace ? 3 : 1); ++round) {
      got.clear();
      told = -1;
      ASSERT_EQ(BatchTransmitData(h, path.c_str(), 7, telling), 0);
      ASSERT_TRUE(wait_end(10000));
      EXPECT_EQ(told.load(), KV_OK) << "ended by the end frame";
      std::string all;
      for (const auto& call : got.snapshot()) all += text(call.data);
      EXPECT_TRUE(all == want) << kv::test::to_hex(std::vector<uint8_t>(all.begin(), all.end()));
      EXPECT_TRUE(read_file(path) == want);
    }
    sim_do("batch clear");
  }
}

// Records that hold the head frame, whole or cut by the reads after 1, 4 or
// 8 of its bytes (each record a write of its own): once the upload's own
// head frame has come, those bytes are records like any others.
TEST_F(BatchSim, ARecordHoldingAHeadFrameReachesTheFileWhole) {
  told = -1;
  const std::string head = "7E 01 02 00 00 00 00 03 7E";
  const std::vector<std::string> records = {"31 " + head + " 32",
                                            "7E",
                                            "01 02 00 00 00 00 03 7E 33",
                                            "7E 01 02 00",
                                            "00 00 00 03 7E 34",
                                            "7E 01 02 00 00 00 00 03",
                                            "7E 35"};
  std::string want;
  ASSERT_TRUE(open());
  for (const auto& r : records) {
    sim_do("batch add " + r);
    want += text(kv::test::hex(r));
  }
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 7, telling), 0);
  ASSERT_TRUE(wait_end(10000));
  EXPECT_EQ(told.load(), KV_OK) << "ended by the end frame";
  std::string all;
  for (const auto& call : got.snapshot()) all += text(call.data);
  EXPECT_EQ(kv::test::to_hex(std::vector<uint8_t>(all.begin(), all.end())),
            kv::test::to_hex(std::vector<uint8_t>(want.begin(), want.end())));
  EXPECT_TRUE(read_file(path) == want) << read_file(path).size() << " of " << want.size() << " bytes";
}

// A second upload started while the first is still arriving, on a line
// paced at 115200 baud, from a scanner that finishes the first upload before
// it answers the second request. The first file holds the records up to
// where the second start ended that upload, and nothing else; the second
// holds exactly the records: none of the first upload's rest, nor its end
// frame, nor its bytes taken as ordinary input.
TEST_F(BatchSim, ASecondStartWhileAnUploadArrivesLeavesBothFilesExact) {
  ASSERT_TRUE(open({"--pace", "115200"}));
  // Sixteen records of 400 bytes, about half a second on the line, with
  // escapes, flags and the start of frames among them.
  std::string want;
  for (int k = 0; k < 16; ++k) {
    std::vector<uint8_t> rec = {0x5C, 0x00, 0x7E, 0x01, 0x02, 0x00, 0x00};
    while (rec.size() < 400) rec.push_back(static_cast<uint8_t>(rec.size() * 31 + k * 7));
    sim_do("batch add " + kv::test::to_hex(rec));
    want += text(rec);
  }
  sim_do("batch queue on");
  const std::string second = dir + "/second.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_second{second};
  for (int delay_ms : {5, 60, 200}) {
    SCOPED_TRACE("second start " + std::to_string(delay_ms) + " ms after the first");
    got.clear();
    told = -1;
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, telling), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ASSERT_EQ(BatchTransmitData(h, second.c_str(), 2, telling), 0);
    ASSERT_TRUE(wait_end(10000));
    EXPECT_EQ(told.load(), KV_OK) << "the second upload ended by its end frame";
    const std::string first_calls = delivered_to(1), second_calls = delivered_to(2);
    const std::string first_file = read_file(path);
    EXPECT_TRUE(want.compare(0, first_file.size(), first_file) == 0)
        << "the first file is the records' first " << first_file.size() << " bytes";
    EXPECT_TRUE(first_calls == first_file) << first_calls.size() << " bytes to the first callback";
    EXPECT_TRUE(read_file(second) == want) << read_file(second).size() << " of " << want.size() << " bytes";
    EXPECT_TRUE(second_calls == want) << second_calls.size() << " bytes to the second callback";
    if (HasFailure()) return;
  }
}

// An upload longer than the upload's 0x80000-byte buffer, without a pause:
// every byte reaches the callback and the file, in order.
TEST_F(BatchSim, AnUploadLongerThanItsBufferLosesNothing) {
  ASSERT_TRUE(open());
  sim_do("batch end off");
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 0, record_cb2), 0);
  // Plain bytes during the upload are its records. In writes of 64 KiB: the
  // simulator logs each write before it sends it, and one log of the whole
  // stream kept it silent past the upload's 3 s on a busy machine.
  std::vector<std::string> reply;
  ASSERT_TRUE(sim->command("decode plain 30 31 32 33 34 35 36 37 38 39 repeat 52429 each 65536", reply));
  const size_t total = std::stoul(reply.back().substr(3));  // "ok N bytes in W writes"
  ASSERT_GT(total, 0x80000u);
  std::string want;
  for (size_t i = 0; i < total; ++i) want.push_back(static_cast<char>('0' + i % 10));
  ASSERT_TRUE(wait_end(20000));
  std::string all;
  for (const auto& call : got.snapshot()) {
    EXPECT_LE(call.data.size(), 0x80000u);
    all += text(call.data);
  }
  EXPECT_EQ(all.size(), total);
  EXPECT_TRUE(all == want) << "the bytes in order";
  EXPECT_TRUE(read_file(path) == want);
}

// A caller slower than the scanner's 3 s of silence: while it holds a chunk,
// the reader waits for it with a full ring, and that is no silence. The
// upload ends on the end frame, or on the scanner's own silence without one,
// with every byte in the file and the callback, and the last result tells
// which.
TEST_F(BatchSim, ACallerSlowerThanTheSilenceGetsTheWholeUploadAndHowItEnded) {
  ASSERT_TRUE(open());
  kv::clock::set_scale(10);  // the silence then lasts the peer floor of real time
  sim_do("batch end off");
  static std::atomic<int> chunks;
  static std::atomic<int32_t> told;
  auto slow = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    if (!data) told = GetLastErrorCode(h);
    record_cb2(h, data, n, user);
    // The first chunk takes longer than the watcher waits for silence.
    if (data && chunks++ == 0)
      std::this_thread::sleep_until(kv::clock::deadline(kBatchSilenceMs) + std::chrono::seconds(1));
  };
  struct Case {
    const char* name;
    bool end_frame;
    int32_t told;
  };
  const Case cases[] = {{"the end frame", true, KV_OK}, {"the scanner falls silent", false, KV_ERR_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    chunks = 0;
    told = -1;
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 0, slow), 0);
    // Over twice the upload's 0x80000-byte buffer: the ring fills while the
    // first chunk is held. In writes of 64 KiB: the simulator logs each write
    // before it sends it, and one log of the whole stream would keep it
    // silent for seconds on a busy machine.
    std::vector<std::string> reply;
    std::string letters;
    for (char b = 'a'; b <= 'z'; ++b) letters += " " + kv::test::to_hex({static_cast<uint8_t>(b)});
    ASSERT_TRUE(sim->command("decode plain" + letters + " repeat 45000 each 65536", reply));
    const size_t total = std::stoul(reply.back().substr(3));  // "ok N bytes in W writes"
    ASSERT_GT(total, 2u * 0x80000u);
    std::string want;
    for (size_t i = 0; i < total; ++i) want.push_back(static_cast<char>('a' + i % 26));
    EXPECT_TRUE(wait_until([&] { return got.bytes() >= total; }, 60000));
    if (c.end_frame) {
      EXPECT_FALSE(got.snapshot().back().null_data) << "not over before the end frame";
      sim_do("send 7E 01 02 01 00 00 00 02 7E");
    }
    ASSERT_TRUE(wait_end(30000));
    EXPECT_EQ(told.load(), c.told);
    std::string all;
    for (const auto& call : got.snapshot()) all += text(call.data);
    EXPECT_TRUE(all == want) << "every byte to the callback, in order";
    EXPECT_TRUE(read_file(path) == want) << "and to the file";
  }
}

TEST_F(BatchSim, UploadWithoutEndFrameEndsAfterThreeSecondsOfSilence) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32 33");
  sim_do("batch add 34 35");
  sim_do("batch end off");
  told = -1;
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 0, telling), 0);
  ASSERT_TRUE(wait_end(8000));
  auto calls = got.snapshot();
  ASSERT_GE(calls.size(), 2u);
  const uint64_t silence = calls.back().ms - calls[calls.size() - 2].ms;
  EXPECT_GE(silence, 2900u);
  EXPECT_EQ(told.load(), KV_ERR_TIMEOUT) << "ended by the silence";
  EXPECT_EQ(read_file(path), "12345");
}

TEST_F(BatchSim, ANakToTheStartGivesBackEverything) {
  ASSERT_TRUE(open());
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  sim_do("batch add 31");
  sim_do("fault nak 5 times 1");
  EXPECT_EQ(BatchTransmitData(h, path.c_str(), 1, record_cb2), 6);
  EXPECT_EQ(GetLastErrorCode(h), 6);
  EXPECT_EQ(s->dwTranMode.load(), 0u);
  EXPECT_FALSE(exists(path));
  DecodeSlot& d = decode_slot(*s);
  {
    std::lock_guard<std::mutex> lock(d.csBatch);
    EXPECT_FALSE(d.batchActive);
    EXPECT_EQ(d.pBatchTranBuf, nullptr);
    EXPECT_EQ(d.pfnBatch, nullptr);
    EXPECT_EQ(d.hBatchThread, nullptr);
  }
  // Notify is as it was: the caller's buffer and user value.
  sim_do("decode plain 41 42");
  ASSERT_TRUE(got.wait_count(1, 2000));
  auto calls = got.snapshot();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, 9u);
  EXPECT_EQ(text(calls[0].data), "AB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mine), 2), "AB");

  // No answer at all: 7 after the 3 s wait, the same undoing.
  sim_do("fault silence times 1");
  EXPECT_EQ(BatchTransmitData(h, path.c_str(), 1, nullptr), 7);
  EXPECT_EQ(s->dwTranMode.load(), 0u);
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(s->dwFlags.load() & kFlagNotify);
}

TEST_F(BatchSim, AFailedStartWithNotifyOffKeepsTheDecodeBufferSize) {
  ASSERT_TRUE(open());
  ASSERT_EQ(SetDecodeDataBufferSize(h, 1000), 0);
  ASSERT_EQ(EnableDecodeMessage(h, wnd, 1), 0);
  sim_do("fault nak 5 times 1");
  EXPECT_EQ(BatchTransmitData(h, nullptr, 1, record_cb2), 6);
  EXPECT_EQ(s->dwDecodeSize, 1000u);
  EXPECT_FALSE(s->dwFlags.load() & kFlagNotify);
  EXPECT_TRUE(s->dwFlags.load() & kFlagDecodeMessage);
  // Decode bytes go to the buffer and the window as before.
  sim_do("decode plain 41 42");
  ASSERT_TRUE(wait_until([&] { return buffered() == 2; }));
  EXPECT_TRUE(wait_until([&] { return recorder->count(kv::messages::WM_DECODE_BYTE) == 2; }));
  EXPECT_TRUE(got.snapshot().empty());
}

TEST_F(BatchSim, NotifySettingsAfterAnUpload) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32");
  uint8_t mine[64] = {};
  // With a callback: the earlier notify settings come back.
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  ASSERT_EQ(BatchTransmitData(h, nullptr, 1, record_cb2), 0);
  ASSERT_TRUE(wait_end(5000));
  got.clear();
  sim_do("decode plain 41");
  ASSERT_TRUE(got.wait_count(1, 2000));
  EXPECT_EQ(got.snapshot()[0].user, 9u);
  EXPECT_EQ(mine[0], 0x41);
  // A file-only upload leaves notify off.
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, nullptr), 0);
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard<std::mutex> lock(decode_slot(*s).csBatch);
        return !decode_slot(*s).batchActive;
      },
      5000));
  EXPECT_TRUE(wait_until([&] { return !(s->dwFlags.load() & kFlagNotify); }, 1000));
  EXPECT_EQ(read_file(path), "12");
}

// Decodes still waiting for the caller's notify when an upload starts are no
// records: they reach neither the upload's file nor its callback.
TEST_F(BatchSim, DecodesWaitingForNotifyAreNoPartOfTheUpload) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32");
  static std::atomic<bool> held;
  held = true;
  auto holding = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    record_cb2(h, data, n, user);
    while (user == 9 && held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, KV_NOTIFY_START | KV_NOTIFY_NO_TERMINATOR | (50u << 16), mine, sizeof mine, 9,
                                holding),
            0);
  sim_do("decode plain 41");
  ASSERT_TRUE(got.wait_count(1, 5000));  // held in its callback
  sim_do("decode plain 42 43");
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard<std::mutex> rx(s->csRx);
        return s->dwNotifyCount == 2;
      },
      5000));
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, holding), 0);
  held = false;
  ASSERT_TRUE(wait_end(10000));
  std::string decodes, records;
  for (const auto& call : got.snapshot()) (call.user == 9 ? decodes : records) += text(call.data);
  EXPECT_EQ(decodes, "A");
  EXPECT_EQ(records, "12");
  EXPECT_EQ(read_file(path), "12");
}

// The same with decodes cut at CR LF, several of them sent at once: the
// parser stops at the second one's terminator while the first is held in
// the callback, and the others are still unread behind it. What was sent
// before the head frame is no record; the decodes that reach the caller
// come whole, each in a delivery of its own.
TEST_F(BatchSim, DecodesWaitingAtTheirTerminatorAreNoPartOfTheUpload) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32");
  static std::atomic<bool> held;
  held = true;
  struct Release {
    ~Release() { held = false; }  // also when a check below gives up
  } release;
  auto holding = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    record_cb2(h, data, n, user);
    while (user == 9 && held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::vector<uint8_t> buf(0x4000);
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x0A0D0021, buf.data(), static_cast<uint32_t>(buf.size()), 9, holding), 0);
  std::string decode, line = "decode plain";
  for (int i = 0; i < 1000; ++i) {
    const char b = i == 998 ? '\r' : i == 999 ? '\n' : static_cast<char>('a' + i % 26);
    decode.push_back(b);
    line += " " + kv::test::to_hex({static_cast<uint8_t>(b)});
  }
  sim_do(line + " repeat 5");
  ASSERT_TRUE(got.wait_count(1, 5000));  // the first, held in its callback
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard<std::mutex> rx(s->csRx);
        return s->bNotifyAckWanted && s->dwTermState == 2;
      },
      5000));
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, holding), 0);
  held = false;
  ASSERT_TRUE(wait_end(10000));
  std::string records;
  size_t decodes = 0;
  for (const auto& call : got.snapshot()) {
    if (call.user == 9) {
      EXPECT_TRUE(text(call.data) == decode) << "decode " << decodes << " whole: " << call.data.size() << " bytes";
      ++decodes;
    } else {
      records += text(call.data);
    }
  }
  EXPECT_GE(decodes, 1u);
  EXPECT_EQ(records, "12");
  EXPECT_EQ(read_file(path), "12");
}

// A fifo at the path is no file to write: the records go to the callback
// only and the fifo gets none (it is held open to read here, so a writer
// that took it for a file would leave its bytes in it rather than wait).
TEST_F(BatchSim, AFifoAtThePathGetsNothing) {
  ASSERT_TRUE(open());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  sim_do("batch add 31 32");
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 5, record_cb2), 0);
  ASSERT_TRUE(wait_end(5000));
  char buf[16];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);
  ::close(reader);
  std::string seen;
  for (const std::string& t : got.texts()) seen += t;
  EXPECT_EQ(seen, "12");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(BatchSim, RefusedStarts) {
  ASSERT_TRUE(open());
  EXPECT_EQ(BatchTransmitData(h, nullptr, 0, nullptr), 2);
  EXPECT_EQ(BatchTransmitData(h, "", 0, nullptr), 2);
  const std::string long_path = "/tmp/" + std::string(251, 'x');  // 256 units with its ending zero: 257
  EXPECT_EQ(BatchTransmitData(h, long_path.c_str(), 0, record_cb2), 2);
  EXPECT_TRUE(host_hex().empty()) << "nothing sent";
  EXPECT_FALSE(s->dwFlags.load() & kFlagNotify);
  EXPECT_EQ(BatchTransmitData(KV_INVALID_HCONNECT, path.c_str(), 0, nullptr), 10);
}

TEST_F(BatchSim, ClosingEndsTheUploadAndTheSlotIsFreeForTheNext) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32");
  sim_do("batch end off");
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 3, record_cb2), 0);
  ASSERT_TRUE(got.wait_count(1, 2000));
  EXPECT_EQ(Disconnect(h), h);
  // The upload ended with the connection: its last call came, the file is closed.
  ASSERT_TRUE(wait_end(500));
  EXPECT_EQ(read_file(path), "12");
  DecodeSlot& d = decode_slot(*s);
  {
    std::lock_guard<std::mutex> lock(d.csBatch);
    EXPECT_FALSE(d.batchActive);
    EXPECT_EQ(d.hBatchThread, nullptr);
  }

  // A new connection on the same slot runs its own upload; nothing of the
  // old one touches it.
  got.clear();
  std::string port = sim->port_name() + ":115200";
  h = SearchCOMA(port.c_str());
  ASSERT_EQ(slot_at_handle(h), s);
  sim_do("batch end on");
  ASSERT_EQ(BatchTransmitData(h, nullptr, 4, record_cb2), 0);
  ASSERT_TRUE(wait_end(5000));
  auto calls = got.snapshot();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(text(calls[0].data), "12");
  EXPECT_EQ(calls[1].user, 4u);
}

// The scanner's port hangs up in the middle of an upload (the simulator
// ends): the upload ends with the records it got, told as a closed
// connection rather than as the scanner's silence.
TEST_F(BatchSim, APortThatHangsUpMidUploadIsToldAsAClosedConnection) {
  told = -1;
  ASSERT_TRUE(open());
  sim_do("batch add 31 32 7E 01");  // ends like the start of a frame
  sim_do("batch end off");
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 0, telling), 0);
  ASSERT_TRUE(got.wait_count(1, 5000));  // the record's first bytes
  ASSERT_TRUE(sim->stop());
  ASSERT_TRUE(wait_end(10000));
  EXPECT_EQ(told.load(), KV_ERR_FAILED);
  EXPECT_EQ(read_file(path), "12\x7E\x01");
}

// The port hangs up after the upload's request, before its head frame or
// inside it: the start ends with 5, as for a closed connection, rather than
// waiting out the head frame's 3 s and telling 7.
TEST_F(BatchSim, APortThatHangsUpBeforeOrInsideTheHeadFrameEndsTheStartWith5) {
  const std::vector<uint8_t> head = kv::test::hex("7E 01 02 00 00 00 00 03 7E");
  for (size_t cut : {0u, 1u, 4u, 8u}) {
    SCOPED_TRACE("hung up after " + std::to_string(cut) + " bytes of the head frame");
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    h = KV_INVALID_HCONNECT;
    ASSERT_TRUE(open());
    sim_do("fault silence times 1");  // the test sends the head frame's start itself
    auto start = std::async(std::launch::async, [&] { return BatchTransmitData(h, path.c_str(), 0, record_cb2); });
    ASSERT_TRUE(sim->wait_host_frames(1, 5000));
    if (cut) {
      sim_do("send " + kv::test::to_hex(std::vector<uint8_t>(head.begin(), head.begin() + static_cast<long>(cut))));
      ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> rx(s->csRx);
        return s->batchHeldLen == cut;
      }));
    }
    ASSERT_TRUE(sim->stop());
    EXPECT_EQ(start.get(), KV_ERR_FAILED);
    EXPECT_EQ(s->dwTranMode.load(), 0u);
    EXPECT_FALSE(exists(path));
  }
}

TEST_F(BatchSim, ClosingWhileAChunkIsDeliveredKeepsItsBufferAlive) {
  ASSERT_TRUE(open());
  static std::atomic<bool> in_chunk{false};
  static std::string copied;
  static std::atomic<int> last_calls{0};
  in_chunk = false;
  copied.clear();
  last_calls = 0;
  auto slow = [](HConnect, uint8_t* data, uint32_t n, uint32_t) {
    if (n == 0) {
      ++last_calls;
      return;
    }
    in_chunk = true;
    // Still delivering when the close below begins; the close waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    copied.assign(reinterpret_cast<char*>(data), n);  // read after the close began
  };
  sim_do("batch add 41 42 43 44");
  sim_do("batch end off");
  ASSERT_EQ(BatchTransmitData(h, nullptr, 0, slow), 0);
  ASSERT_TRUE(wait_until([&] { return in_chunk.load(); }));
  EXPECT_EQ(Disconnect(h), h);
  EXPECT_EQ(copied, "ABCD") << "the chunk was complete before the upload ended";
  EXPECT_EQ(last_calls.load(), 1) << "the last call comes after the chunk";
}

// The end frame 20 ms after the record, before the record's chunk is
// delivered; or the whole upload in one write, as one USB packet brings a
// small one, which the reader may have parsed, end frame included, before
// the start has its watcher running.
TEST_F(BatchSim, TheEndFrameEndsTheUploadOnceItsLastChunkIsDelivered) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32 33");
  for (int gap : {20, 0}) {
    sim_do("batch gap " + std::to_string(gap));
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("gap " + std::to_string(gap) + ", round " + std::to_string(round));
      got.clear();
      ASSERT_EQ(BatchTransmitData(h, path.c_str(), 0, record_cb2), 0);
      ASSERT_TRUE(wait_end(5000));
      auto calls = got.snapshot();
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(text(calls[0].data), "123");
      // The silence counts from the chunk's delivery at the earliest: an end
      // by the watcher's time-out comes no sooner than that after it.
      EXPECT_LT(calls[1].ms - calls[0].ms, kBatchSilenceMs) << "ended by the end frame, not the watcher's time-out";
      EXPECT_EQ(read_file(path), "123");
    }
  }
}

// A second start while the first upload's callback holds a chunk for longer
// than the start waits for it: the records still waiting then are dropped
// with the rest of that upload. None reaches the caller's own notify, which
// is put back in between, and both files stay exact.
TEST_F(BatchSim, ASecondStartWhileTheCallbackHoldsAChunkGivesTheCallerNoRecord) {
  ASSERT_TRUE(open());
  const std::string want = add_letter_records(8, 200);
  sim_do("batch gap 100");  // each record a chunk of its own
  sim_do("batch queue on");
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  static std::atomic<int> first_chunks;
  first_chunks = 0;
  auto slow = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    record_cb2(h, data, n, user);
    // Longer than a second start waits for the chunks still to come.
    if (data && user == 1 && first_chunks++ == 0) std::this_thread::sleep_for(std::chrono::seconds(2));
  };
  const std::string second = dir + "/second.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_second{second};
  ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, slow), 0);
  // The first chunk is held, and records wait behind it.
  ASSERT_TRUE(wait_until([&] { return first_chunks.load() > 0; }, 10000));
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard<std::mutex> rx(s->csRx);
        return s->dwNotifyCount > 0;
      },
      10000));
  ASSERT_EQ(BatchTransmitData(h, second.c_str(), 2, telling), 0);
  ASSERT_TRUE(wait_end(10000));
  const std::string first_calls = delivered_to(1), second_calls = delivered_to(2);
  EXPECT_EQ(delivered_to(9).size(), 0u) << "records given to the caller's notify";
  const std::string first_file = read_file(path);
  EXPECT_TRUE(want.compare(0, first_file.size(), first_file) == 0) << "the first file is a prefix of the records";
  EXPECT_TRUE(first_calls == first_file);
  EXPECT_TRUE(read_file(second) == want) << read_file(second).size() << " of " << want.size() << " bytes";
  EXPECT_TRUE(second_calls == want);
}

// A chunk the notify thread took from the first upload, but could hand on
// only after a second start had begun the next upload (here: held at the
// delivery lock all that time), belongs to neither: it reaches neither
// upload's callback nor file, nor the caller's own notify, which runs on
// in between.
TEST_F(BatchSim, AChunkOfTheFirstUploadDeliveredAfterASecondStartGoesNowhere) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32 33");
  sim_do("batch add 34 35 36");
  sim_do("batch gap 100");
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  DecodeSlot& d = decode_slot(*s);
  const std::string second = dir + "/second.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_second{second};
  {
    // Taken in the order the library takes them; both are taken again by
    // the starts below, on this thread.
    std::unique_lock<std::recursive_mutex> end(d.batchEnd);
    std::unique_lock<std::recursive_mutex> deliver(d.batchDeliver);
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, record_cb2), 0);
    // The first record is taken for delivery, and waits for the lock.
    ASSERT_TRUE(wait_until(
        [&] {
          std::lock_guard<std::mutex> rx(s->csRx);
          return s->dwNotifyLen > 0;
        },
        10000));
    ASSERT_EQ(BatchTransmitData(h, second.c_str(), 2, record_cb2), 0);
  }
  ASSERT_TRUE(wait_end(10000));
  EXPECT_EQ(delivered_to(9), "");
  EXPECT_EQ(delivered_to(1), "");
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(delivered_to(2), "123456");
  EXPECT_EQ(read_file(second), "123456");
}

// A decode that follows the end frame at once, in the same write or in the
// next: it is no record. The upload's file and callback end with the
// records, and the caller's own notify, given back as the upload ends, gets
// the decode.
TEST_F(BatchSim, ADecodeRightAfterTheEndFrameGoesToTheCallersNotify) {
  ASSERT_TRUE(open());
  sim_do("batch end off");  // the head frame only: the test sends the rest
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  const std::string records = "31 32 5C 00 7E 33", end = "7E 01 02 01 00 00 00 02 7E";
  const std::string decode = "0123456789ABCDEF\r\n";
  const std::string decode_hex = kv::test::to_hex(std::vector<uint8_t>(decode.begin(), decode.end()));
  for (bool same_write : {true, false}) {
    SCOPED_TRACE(same_write ? "in the end frame's write" : "in the next write");
    got.clear();
    told = -1;
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, telling), 0);
    if (same_write) {
      sim_do("send " + records + " " + end + " " + decode_hex);
    } else {
      sim_do("send " + records + " " + end);
      sim_do("send " + decode_hex);
    }
    ASSERT_TRUE(wait_end(10000));
    EXPECT_EQ(told.load(), KV_OK);
    EXPECT_TRUE(wait_until([&] { return delivered_to(9).size() >= decode.size(); }, 5000));
    const std::string want = text(kv::test::hex(records));
    EXPECT_EQ(delivered_to(1), want) << "the upload's callback";
    EXPECT_EQ(read_file(path), want) << "the upload's file";
    EXPECT_EQ(delivered_to(9), decode) << "the caller's notify";
    if (HasFailure()) return;
  }
}

TEST_F(BatchSim, NotifyGivenBackRunsEvenIfStoppedDuringTheUpload) {
  ASSERT_TRUE(open());
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0xFF0D0021, mine, sizeof mine, 9, record_cb2), 0);
  sim_do("batch add 31");
  sim_do("batch head-delay 0");
  sim_do("batch gap 200");
  ASSERT_EQ(BatchTransmitData(h, nullptr, 1, record_cb2), 0);
  ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);  // the caller stops notify meanwhile
  ASSERT_TRUE(wait_end(5000));
  got.clear();
  // The earlier settings are back, with a thread that answers the terminator.
  sim_do("decode plain 41 0D");
  ASSERT_TRUE(got.wait_count(1, 2000));
  EXPECT_EQ(got.snapshot()[0].user, 9u);
  EXPECT_EQ(got.texts(), std::vector<std::string>{"A\r"});
}

TEST_F(BatchSim, TheWatcherWaitsOutAHolderOfTheEndLockInsteadOfGivingUp) {
  ASSERT_TRUE(open());
  sim_do("batch add 31 32");
  sim_do("batch end off");
  ASSERT_EQ(BatchTransmitData(h, nullptr, 5, record_cb2), 0);
  ASSERT_TRUE(got.wait_count(1, 2000));
  DecodeSlot& d = decode_slot(*s);
  {
    // Held past the watcher's 3 s of silence, as a start still on its way
    // out holds it: the watcher must end the upload once it is free.
    std::lock_guard<std::recursive_mutex> busy(d.batchEnd);
    // Real time: the watcher's wait runs on the unscaled clock here.
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    auto calls = got.snapshot();
    EXPECT_EQ(calls.size(), 1u) << "not ended while the lock is held";
  }
  ASSERT_TRUE(wait_end(1500));
  std::lock_guard<std::mutex> lock(d.csBatch);
  EXPECT_FALSE(d.batchActive);
}

// A start that gets no head frame within its 3 s returns 7, but the scanner
// may still answer it: late, or after the rest of an upload that start
// ended. No byte of either upload reaches the caller's own notify, which
// runs on, though the records open frames, escape and begin data frames
// where ordinary input would take them as such; and the next decode reaches
// it whole. A start made again at once takes its own upload, not the one
// still owed.
TEST_F(BatchSim, AStartThatTimesOutGivesTheCallerNoByteOfAnyUpload) {
  ASSERT_TRUE(open());
  std::string want;
  for (int k = 0; k < 12; ++k) {
    const std::vector<uint8_t> rec = {0x31, 0x32, 0x7E, 0x14, 0x00, 0x00, 0x00, 0x5C, static_cast<uint8_t>('a' + k),
                                      0x0D, 0x33};
    sim_do("batch add " + kv::test::to_hex(rec));
    want += text(rec);
  }
  sim_do("batch queue on");
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  const std::string second = dir + "/second.bin", third = dir + "/third.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_second{second}, remove_third{third};
  enum class Late { Answer, AfterAnUpload, AnswerThenStartAgain };
  for (Late late : {Late::Answer, Late::AfterAnUpload, Late::AnswerThenStartAgain}) {
    SCOPED_TRACE(late == Late::Answer          ? "a start answered late"
                 : late == Late::AfterAnUpload ? "a second start while an upload arrives"
                                               : "a start answered late, and one made again at once");
    got.clear();
    ::unlink(path.c_str());
    if (late == Late::AfterAnUpload) {
      sim_do("batch head-delay 0");
      sim_do("batch gap 500");  // what is left of it outlasts the second start's 3 s
      ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, record_cb2), 0);
      ASSERT_TRUE(got.wait_count(1, 10000));
      ASSERT_EQ(BatchTransmitData(h, second.c_str(), 2, record_cb2), KV_ERR_TIMEOUT);
      sim_do("batch gap 0");  // the upload it asked for comes in one write
    } else {
      // Late enough to miss the start's 3 s, early enough for a start made
      // again at once to get its own within its 3 s, both on a busy machine.
      sim_do("batch gap 20");
      sim_do("batch head-delay 4300");
      ASSERT_EQ(BatchTransmitData(h, second.c_str(), 2, record_cb2), KV_ERR_TIMEOUT);
    }
    if (late == Late::AnswerThenStartAgain) {
      // Asked while the late upload is still to come: answered after it.
      sim_do("batch head-delay 0");
      ASSERT_EQ(BatchTransmitData(h, third.c_str(), 3, record_cb2), 0);
      expect_upload_whole(third, 3, want);
    }
    expect_caller_gets_the_next_scan("");
    EXPECT_EQ(delivered_to(2), "");
    EXPECT_FALSE(exists(second));
    const std::string first_file = read_file(path);
    EXPECT_TRUE(want.compare(0, first_file.size(), first_file) == 0) << "the first file is a prefix of the records";
    EXPECT_TRUE(delivered_to(1) == first_file);
    if (HasFailure()) return;
  }
}

// A GetDecodeData that waits while an upload arrives takes none of its
// records: the upload's file and callback hold every one, and the call goes
// on waiting, through the records' pauses too, for the next decode.
TEST_F(BatchSim, AGetDecodeDataWaitingThroughAnUploadTakesNoneOfIt) {
  ASSERT_TRUE(open());
  const std::string want = add_letter_records(6, 500);
  // The gap first: a gap counts from the last byte, even one before the call.
  for (int32_t gap_ms : {100, 0}) {
    SCOPED_TRACE("GetDecodeData with gap " + std::to_string(gap_ms));
    sim_do("batch gap " + std::to_string(gap_ms == 0 ? 0 : 300));  // pauses longer than the call's gap
    got.clear();
    PurgeDecodeData(h);  // nothing of an earlier round waits
    uint8_t taken[4] = {};
    auto get = std::async(std::launch::async, [&] { return GetDecodeData(h, taken, sizeof taken, 60000, gap_ms); });
    ASSERT_TRUE(wait_until([&] { return (s->dwFlags.load() & kFlagGetWaiting) != 0; }, 5000));
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, record_cb2), 0);
    ASSERT_TRUE(wait_end(20000));
    EXPECT_TRUE(read_file(path) == want) << read_file(path).size() << " of " << want.size() << " bytes in the file";
    EXPECT_TRUE(delivered_to(1) == want) << delivered_to(1).size() << " bytes to the callback";
    sim_do("decode plain 41 42 43 0D");
    EXPECT_EQ(get.get(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken), sizeof taken), "ABC\r");
    if (HasFailure()) return;
  }
}

// A callback that starts an upload while the caller's thread starts one or
// closes the connection. From an upload's chunk the start is refused at once
// with 2: that upload's end, which the caller's call makes, waits for the
// chunk. From a decode callback it gives up with 5 when the close stops
// notify, whether it waits for the end lock (the close ends a file-only
// upload) or for its head frame. Every call returns.
TEST_F(BatchSim, AStartFromACallbackHoldsUpNoCall) {
  enum class Beside { Start, Close };
  struct Case {
    const char* what;
    bool from_chunk;  // else from the caller's own decode callback
    bool file_only;   // a file-only upload runs, which the caller's close ends
    Beside beside;
    int32_t inner;  // what the callback's start returns
  };
  const Case cases[] = {
      {"an upload's chunk, beside a start", true, false, Beside::Start, KV_ERR_ARGUMENT},
      {"an upload's chunk, beside a close", true, false, Beside::Close, KV_ERR_ARGUMENT},
      {"a decode callback, beside the close of a file-only upload", false, true, Beside::Close, KV_ERR_FAILED},
      {"a decode callback waiting for its head frame, beside a close", false, false, Beside::Close,
       KV_ERR_FAILED},
  };
  static DecodeSlot* slot;
  static std::atomic<int> entered;
  static std::atomic<bool> go;
  static std::atomic<bool> after_end_lock;
  static std::atomic<int32_t> inner;
  // Once the caller's thread makes its call and holds the end lock in it
  // (or at once), starts an upload.
  auto start_inside = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    record_cb2(h, data, n, user);
    if (!data || entered++ > 0) return;
    for (int i = 0; i < 60000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 60000 && after_end_lock; ++i) {
      if (!slot->batchEnd.try_lock()) break;
      slot->batchEnd.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    inner = BatchTransmitData(h, nullptr, 3, record_cb2);
  };
  const std::string second = dir + "/second.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_second{second};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    h = KV_INVALID_HCONNECT;
    ASSERT_TRUE(open());
    slot = &decode_slot(*s);
    entered = 0;
    go = !c.from_chunk && !c.file_only;
    after_end_lock = c.from_chunk || c.file_only;
    inner = -1;
    got.clear();
    sim_do("batch add 31 32 33");
    sim_do("batch add 34 35 36");
    sim_do("batch gap 100");
    // The rest of the first upload, passed over, comes before the answer.
    sim_do("batch queue on");
    uint8_t mine[64] = {};
    if (c.from_chunk) {
      ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, start_inside), 0);
    } else {
      ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, start_inside), 0);
      if (!c.file_only) sim_do("fault silence times 1");
      sim_do("decode plain 41 42 43");
      ASSERT_TRUE(wait_until([&] { return entered.load() > 0; }, 10000));
      if (c.file_only) {
        ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, nullptr), 0);  // takes notify over from the callback
      } else {
        // The callback's start has asked, and waits for an answer.
        const std::string request = "7E 80 5C 04 01 00 00 00 90 7E";
        ASSERT_TRUE(wait_until([&] { return !host_hex().empty() && host_hex().back() == request; }, 10000));
      }
    }
    ASSERT_TRUE(wait_until([&] { return entered.load() > 0; }, 10000));
    {
      const kv::test::Watchdog hang_guard(120000, std::string("a call still waits: ") + c.what);
      go = true;
      if (c.beside == Beside::Start) {
        EXPECT_EQ(BatchTransmitData(h, second.c_str(), 2, record_cb2), 0);
        EXPECT_TRUE(wait_end(10000));
      } else {
        EXPECT_EQ(Disconnect(h), h);
        h = KV_INVALID_HCONNECT;
      }
      ASSERT_TRUE(wait_until([&] { return inner.load() != -1; }, 60000));
    }
    EXPECT_EQ(inner.load(), c.inner);
    if (HasFailure()) return;
  }
}

// A start the scanner leaves unanswered returns 7, with no file and nothing
// given to its callback. The line is ordinary input again at once: the
// user's scans at any pace, a reply to the next command, and a retry, which
// gets its upload whole. An answer that comes late is passed over from its
// head frame to its end frame, also when its records end in the first bytes
// of a head frame, and the decode after it reaches the caller.
TEST_F(BatchSim, AfterAStartThatTimesOutTheLineCarriesScansRepliesAndRetries) {
  struct Case {
    const char* what;
    bool late;           // the scanner answers after the start's 3 s; else never
    int scans;           // the user scans this often after the 7
    uint32_t pace_ms;    // this far apart
    bool reply;          // then a command that the scanner answers
    bool retry;          // then the start again
  };
  const Case cases[] = {
      {"never answered, scans every 0.5 s", false, 4, 500, false, false},
      {"never answered, scans every 2 s", false, 3, 2000, false, false},
      {"never answered, a reply, a retry at once", false, 0, 0, true, true},
      {"never answered, scans every 1 s, then a retry", false, 2, 1000, false, true},
      {"answered late, its records ending in a head frame's first bytes", true, 0, 0, false, false},
  };
  ASSERT_TRUE(open());
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  const std::string unanswered = dir + "/unanswered.bin";
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove_unanswered{unanswered};
  sim_do("batch gap 20");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    ::unlink(path.c_str());
    sim_do("batch clear");
    std::vector<std::vector<uint8_t>> records = {{0x31, 0x7E, 0x14, 0x00, 0x00, 0x00, 0x5C, 0x0D},
                                                 {0x7E, 0x01, 0x02, 0x7E, 0x32, 0x33}};
    if (c.late) records.push_back({0x34, 0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03});
    std::string want;
    for (const auto& rec : records) {
      sim_do("batch add " + kv::test::to_hex(rec));
      want += text(rec);
    }
    if (c.late) {
      sim_do("batch head-delay 4300");
    } else {
      sim_do("batch head-delay 0");
      sim_do("fault silence times 1");
    }
    ASSERT_EQ(BatchTransmitData(h, unanswered.c_str(), 1, record_cb2), KV_ERR_TIMEOUT);
    sim_do("batch head-delay 0");
    std::string scans;
    for (int k = 0; k < c.scans; ++k) {
      if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pace_ms));
      const std::string scan = "S" + std::to_string(k) + "\r";
      sim_do("decode plain " + kv::test::to_hex(std::vector<uint8_t>(scan.begin(), scan.end())));
      scans += scan;
    }
    if (c.scans > 0) {
      EXPECT_TRUE(wait_until([&] { return delivered_to(9).size() >= scans.size(); }, 5000));
    }
    if (c.reply) {
      uint32_t count = 0;
      EXPECT_EQ(BatchQueryRecordCount(h, &count), 0);
      EXPECT_EQ(count, records.size());
    }
    if (c.retry) {
      ASSERT_EQ(BatchTransmitData(h, path.c_str(), 2, record_cb2), 0);
      expect_upload_whole(path, 2, want);
    }
    expect_caller_gets_the_next_scan(scans);
    EXPECT_FALSE(exists(unanswered));
    EXPECT_EQ(delivered_to(1), "") << "the callback of the start that returned 7";
    if (HasFailure()) return;
  }
}

// A head frame that comes as the start's wait gives up, while the command's
// pause still runs: the start either takes the upload, returning 0 with it
// whole, or returns 7 with no file and nothing given to its callback, the
// upload passed over. Never both, and the caller's notify gets none of it.
TEST_F(BatchSim, AStartAtItsTimeOutsEdgeHasItsUploadWholeOrNone) {
  ASSERT_TRUE(open());
  uint8_t mine[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
  std::string want;
  for (const char* rec : {"31 32 33", "7E 5C 34", "35 0D"}) {
    sim_do(std::string("batch add ") + rec);
    want += text(kv::test::hex(rec));
  }
  sim_do("batch gap 20");
  // The wait gives up at 3 s and the pause after it ends at 5 s: the head
  // frame comes between the two, a second from either on a busy machine.
  sim_do("batch head-delay 4000");
  s->dwCmdPause = 2000;
  const int32_t rc = BatchTransmitData(h, path.c_str(), 1, record_cb2);
  s->dwCmdPause = 0;
  ASSERT_TRUE(rc == KV_OK || rc == KV_ERR_TIMEOUT) << rc;
  if (rc == KV_OK) expect_upload_whole(path, 1, want);
  expect_caller_gets_the_next_scan("");
  if (rc == KV_ERR_TIMEOUT) {
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(delivered_to(1), "");
  }
}

// GetDecodeData takes no record of an upload: neither a thread that reads
// scans in a loop while the upload arrives, with the caller's notify on or
// off, nor a read after it, which gets the scans on either side of it. The
// upload's file and callback get every record.
TEST_F(BatchSim, GetDecodeDataTakesOnlyTheScansAroundAnUpload) {
  struct Case {
    const char* what;
    bool polling;  // a thread reads throughout; else one read after the upload
    bool notify_on;
  };
  // The read after the upload first: notify given a smaller buffer leaves
  // the decode buffer that size, and a start that sizes it again empties it.
  const Case cases[] = {
      {"one read after the upload", false, false},
      {"a reader polling, the caller's notify off", true, false},
      {"a reader polling, the caller's notify on", true, true},
  };
  ASSERT_TRUE(open());
  const std::string want = add_letter_records(8, 200);
  sim_do("batch gap 60");
  uint8_t mine[64] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    PurgeDecodeData(h);
    if (c.notify_on) {
      ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, mine, sizeof mine, 9, record_cb2), 0);
    }
    std::mutex read_lock;
    std::string read;
    auto read_so_far = [&] {
      std::lock_guard<std::mutex> lock(read_lock);
      return read;
    };
    struct Reader {
      std::atomic<bool> stop{false};
      std::thread thread;
      ~Reader() {
        stop = true;
        if (thread.joinable()) thread.join();
      }
    } reader;
    if (c.polling) {
      reader.thread = std::thread([&] {
        uint8_t buf[64];
        while (!reader.stop) {
          const int32_t n = GetDecodeData(h, buf, sizeof buf, 20, 0);
          std::lock_guard<std::mutex> lock(read_lock);
          if (n > 0) read.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
      });
    }
    sim_do("decode plain 53 0D");
    if (c.polling) {
      ASSERT_TRUE(wait_until([&] { return read_so_far() == "S\r"; }, 5000));
    } else {
      ASSERT_TRUE(wait_until([&] { return buffered() == 2; }, 5000));
    }
    ASSERT_EQ(BatchTransmitData(h, path.c_str(), 1, record_cb2), 0);
    ASSERT_TRUE(wait_end(20000));
    EXPECT_EQ(buffered(), c.polling ? 0 : 2) << "no record waits for GetDecodeData";
    sim_do("decode plain 41 42 43 0D");
    if (c.polling) {
      EXPECT_TRUE(wait_until([&] { return read_so_far().size() >= 6; }, 5000));
      reader.stop = true;
      reader.thread.join();
    } else {
      EXPECT_TRUE(wait_until([&] { return buffered() == 6; }, 5000));
      uint8_t buf[64];
      const int32_t n = GetDecodeData(h, buf, sizeof buf, 0, 0);
      read.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(std::max(n, 0)));
    }
    EXPECT_EQ(read, "S\rABC\r");
    EXPECT_TRUE(read_file(path) == want) << read_file(path).size() << " of " << want.size() << " bytes in the file";
    EXPECT_TRUE(delivered_to(1) == want);
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
    if (HasFailure()) return;
  }
}
