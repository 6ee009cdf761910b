// Upgrav's reply frames: bytes put into its receive ring as its reader thread
// puts them, then read back by the frame reader, the reply wait or the Get
// ID exchange. No port is open, so what Upgrav sends goes nowhere.
//
// Input: one byte that picks the reader (0 Get ID, 1 waiting for ACK or
// NAK, 2 frames one after the other until none is left), then the received
// bytes (at most the ring's 4095).
//
// The waits end on the clock: it runs 10000 times faster here, so each wait
// for more bytes at the end of the input costs about a millisecond, while a
// byte that is there is read at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_frames.h"

using namespace kv::upg;

namespace {

constexpr uint32_t kWait = 10000;  // virtual ms: 1 ms of real time

void check(bool ok) {
  if (!ok) std::abort();
}

void check_field(const char* f) { check(std::memchr(f, 0, kIdFieldSize) != nullptr); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::clock::set_scale(10000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::Input in(data, size);
  const uint8_t which = in.byte() % 3;
  size_t count = 0;
  const uint8_t* bytes = in.take(kRingSize - 1, count);
  upg_clear_ring();
  upg_on_receive(bytes, count);

  if (which == 0) {
    char fields[4][kIdFieldSize];
    for (auto& f : fields) std::memset(f, 'x', sizeof f - 1), f[sizeof f - 1] = 0;
    dth_get_id(fields[0], fields[1], fields[2], fields[3], kWait);
    for (auto& f : fields) check_field(f);
  } else if (which == 1) {
    int refusal = -1;
    dth_wait_ack(kWait, &refusal);
  } else {
    FrameRead f;
    while (dth_read_frame(&f, kWait) == 0) {
      check(f.data_count + 9 <= kFrameBufferSize);
      check(dth_check_frame(f.data - 7, f.data_count + 9) == 1);
    }
  }
  upg_clear_ring();
  return 0;
}
