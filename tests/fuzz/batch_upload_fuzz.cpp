// The batch upload's delivery: the start request answered by a scripted
// scanner (scripted_scanner.h), then the stream the scanner sends on its own
// (the head frame, records as plain bytes, the end frame, or anything else)
// through the borrowed decode notify to a file and a callback, until the end
// frame or the silence ends the upload.
//
// Input: a byte of flags (bit 0 a file, bit 1 a callback; neither: both),
// the scanner's answer to the start (a control byte and a chunk), then the
// stream as steps of a pause byte (virtual milliseconds, times 8) and a
// chunk of wire bytes.
//
// What must hold: the upload ends, the caller's last call comes once and
// last, a failed start makes no file and gives the callback nothing, and the
// file holds exactly the bytes the callback was given from the head frame on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "decode_state.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "protocol/api_decode.h"
#include "scripted_scanner.h"

namespace {

struct Delivered {
  std::mutex m;
  std::vector<uint8_t> bytes;
  int last_calls = 0;
  bool after_last = false;
};
Delivered g_got;

void on_chunk(HConnect, uint8_t* data, uint32_t count, uint32_t) {
  std::lock_guard lk(g_got.m);
  if (g_got.last_calls) g_got.after_last = true;
  if (!data) {
    ++g_got.last_calls;
    return;
  }
  g_got.bytes.insert(g_got.bytes.end(), data, data + count);
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool upload_active(kv::proto::ConnectionSlot& s) {
  kv::proto::DecodeSlot& d = kv::proto::decode_slot(s);
  std::lock_guard<std::mutex> lock(d.csBatch);
  return d.batchActive;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The 3000 ms of silence pass in 30 real milliseconds, the 50 ms gap in
  // half of one.
  kv::clock::set_scale(100);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = (data[0] & 3) ? data[0] : 3;
  const std::string path = kv::fuzz::scratch_file("records.bin");
  std::remove(path.c_str());
  {
    std::lock_guard lk(g_got.m);
    g_got.bytes.clear();
    g_got.last_calls = 0;
    g_got.after_last = false;
  }
  kv::fuzz::ScriptedScanner scanner(data + 1, size - 1);
  kv::proto::ConnectionSlot& s = scanner.slot();
  const bool to_file = flags & 1, to_callback = flags & 2;
  const int32_t rc = BatchTransmitData(s.handle(), to_file ? path.c_str() : nullptr, 7,
                                       to_callback ? &on_chunk : nullptr);
  if (rc == 0) {
    // The stream, fed as a reader thread hands over what the port gave.
    for (;;) {
      uint32_t pause;
      std::vector<uint8_t> chunk;
      {
        std::lock_guard lk(scanner.lock());
        kv::fuzz::Input& in = scanner.input();
        if (in.empty()) break;
        pause = in.byte() * 8u;
        size_t n = 0;
        const uint8_t* p = in.chunk(n);
        chunk.assign(p, p + n);
      }
      kv::clock::sleep(pause);
      if (!chunk.empty()) kv::proto::onCommReceiveData(s, chunk.data(), chunk.size());
    }
    // The end frame or the silence ends it; a hang is a fault the run reports.
    while (upload_active(s)) kv::clock::sleep(50);
  }
  kv::proto::BatchOnClose(s);
  // Notify off, as a closing connection leaves it.
  SetDecodeNotify(s, -1, KV_NOTIFY_STOP, nullptr, 0, 0, nullptr, 0);
  if (upload_active(s)) std::abort();
  std::lock_guard lk(g_got.m);
  if (g_got.after_last || g_got.last_calls > 1) std::abort();
  if (rc == 0 && to_callback && g_got.last_calls != 1) std::abort();
  // A failed start makes no file and calls nobody; after the head frame the file gets every
  // chunk the callback gets (the callback also what came before it).
  const std::vector<uint8_t> file = read_all(path);
  if (rc != 0 && (std::filesystem::exists(path) || !g_got.bytes.empty() || g_got.last_calls)) std::abort();
  if (rc == 0 && to_file && to_callback &&
      (file.size() > g_got.bytes.size() || !std::equal(file.rbegin(), file.rend(), g_got.bytes.rbegin())))
    std::abort();
  return 0;
}
