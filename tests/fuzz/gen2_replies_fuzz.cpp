// The second-generation library's Get calls against a scripted scanner
// (scripted_scanner.h): the decoders of their replies, behind the
// transaction that finds the reply.
//
// Input: one byte setting the model, then up to 40 steps: a byte choosing the
// Get call, one choosing its mask, then the scanner's answers to its
// requests (scripted_scanner.h).
#include <cstdint>
#include <cstdlib>

#include "gen2_calls.h"
#include "platform/clock.h"
#include "scripted_scanner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A request nobody answers gives up after 4 ms.
  kv::clock::set_scale(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::ScriptedScanner scanner(data, size);
  kv::proto::ConnectionSlot& s = scanner.slot();
  {
    std::lock_guard lk(scanner.lock());
    s.nModel = scanner.input().byte() % 38;
  }
  // At most 40 calls: an input of silences must not run into the time limit.
  for (int call = 0; call < 40; ++call) {
    uint8_t pick, mask;
    {
      std::lock_guard lk(scanner.lock());
      scanner.drop_unanswered();
      if (scanner.input().left() < 2) break;
      pick = scanner.input().byte();
      mask = scanner.input().byte();
    }
    const int32_t rc = kv::fuzz::kGen2Calls[pick % kv::fuzz::kGen2CallCount](s.handle(), kv::fuzz::gen2_mask(mask));
    if (rc < 0 || rc > 255) std::abort();
  }
  return 0;
}
