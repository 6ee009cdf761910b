// The receive parser of the protocol library, fed as the reader thread feeds
// it, on the link tests' detached slot (open, but without port or threads).
//
// Input: one byte of modes, then blocks, each a length byte (1 + low six
// bits) and that many received bytes. Mode bits: 0 transparent (tunnel)
// mode, 1 batch mode, 2 decode notify with a CR LF terminator, 3 a waiting
// GetDecodeData with a 64-byte buffer, 4 a 16-byte decode buffer (wraps
// soon), 5 image mode and 6 a pending image capture (tool build).
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "connection.h"
#include "detached_slot.h"
#include "fuzz_support.h"

using namespace kv::proto;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The link tests' detached slot with the modes of the input's first byte.
ConnectionSlot& prepare(uint8_t modes, uint8_t* get_dest) {
  ConnectionSlot& s = kv::proto::test::set_up_detached_slot();
  s.dwTunnelMode = modes & 0x01;
  const uint32_t decode_size = (modes & 0x10) ? 16 : kDefaultDecodeSize;
  if (s.dwDecodeSize != decode_size) {
    s.pDecodeBuf = std::make_unique<uint8_t[]>(decode_size);
    s.dwDecodeSize = decode_size;
  }
  s.dwTranMode = (modes & 0x02) ? 1 : 0;
  s.hBatchActivity = (modes & 0x02) ? std::make_unique<kv::Event>(false, false) : nullptr;
  uint32_t flags = 0;
  // Without hNotifyAck the parser never waits for a notify thread.
  s.hNotifyEvent = (modes & 0x04) ? std::make_unique<kv::Event>(false, false) : nullptr;
  s.hNotifyAck.reset();
  s.bTerm[0] = 0x0D;
  s.bTerm[1] = 0x0A;
  s.dwTermState = 0;
  s.dwNotifyOut = s.dwNotifyCount = 0;
  if (modes & 0x04) flags |= kFlagNotify;
  s.pGetDest = (modes & 0x08) ? get_dest : nullptr;
  s.dwWantLen = 64;
  s.nGotLen = 0;
  s.hGetDone = std::make_unique<kv::Event>(true, false);
  if (modes & 0x08) flags |= kFlagGetWaiting;
#if !KV_SCAN_BUILD
  s.hImageReady = std::make_unique<kv::Event>(false, false);
  s.hImageNotify = std::make_unique<kv::Event>(false, false);
  s.hImageDone = std::make_unique<kv::Event>(false, false);
  s.pImageBuf.reset();
  s.dwImageCap = s.dwImageRecv = s.dwImageLen = 0;
  if (modes & 0x20) flags |= kFlagImageMode;
  if (modes & 0x40) flags |= kFlagImagePending;
#endif
  s.dwFlags = flags;
  s.dwNakPause = 0;
  return s;
}

// What the parser leaves must stay inside its rings and buffers.
void check_state(ConnectionSlot& s) {
  check(s.nCellIn >= 0 && s.nCellIn < static_cast<int32_t>(kCellRingSize));
  check(s.nCellOut >= 0 && s.nCellOut < static_cast<int32_t>(kCellRingSize));
  check(s.nFrameStart >= 0 && s.nFrameStart < static_cast<int32_t>(kCellRingSize));
  check(s.nDecodeCount >= 0 && static_cast<uint32_t>(s.nDecodeCount) <= s.dwDecodeSize);
  check(s.nDecodeIn >= 0 && static_cast<uint32_t>(s.nDecodeIn) < s.dwDecodeSize);
  check(s.dwNotifyOut < s.dwDecodeSize && s.dwNotifyCount <= s.dwDecodeSize);
  check(s.nGotLen >= 0 && s.nGotLen <= 64);
  check(s.dwTunnelIn < s.dwTunnelSize && s.dwTunnelOut < s.dwTunnelSize);
#if !KV_SCAN_BUILD
  check(s.dwImageRecv == 0 || (s.dwImageRecv <= s.dwImageLen && s.dwImageLen <= s.dwImageCap));
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::Input in(data, size);
  uint8_t get_dest[64];
  ConnectionSlot& s = prepare(in.byte(), get_dest);
  while (!in.empty()) {
    size_t got = 0;
    const uint8_t* block = in.take(1 + (in.byte() & 0x3F), got);
    if (got == 0) break;
    onCommReceiveData(s, block, got);
    check_state(s);
    // The writer thread's part: acknowledgements leave the ring.
    std::lock_guard<std::mutex> tx(s.csTx);
    s.dwTxOut = s.nTxIn;
  }
  s.pGetDest = nullptr;
  kv::proto::test::release_detached_slot(s);
  return 0;
}
