// Upgrav's whole upgrade run (start_upgrade) against a scanner played from
// the input: the Get ID reply and the identity texts taken from it, their
// comparison with the package's, the block-size proposals, the answer to the
// sub-command, the YMODEM sender's handshake and its handling of the reply to
// every packet, and the final answer.
//
// Input: one byte choosing the file sent (upgrav_run_files.h), then the
// scanner's answers (scripted_line.h: each write that finds nothing unread
// gets the next chunk; an empty chunk is silence). Silence ends a wait at
// once (fake_upgrav_link.cpp).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_upgrav_link.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "upgrav/upgrade_run.h"
#include "upgrav/upgrav.h"
#include "upgrav_run_files.h"

namespace {

std::string g_paths[kv::fuzz::kUpgravFileKinds];

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::clock::set_scale(1);
  for (int kind = 0; kind < kv::fuzz::kUpgravFileKinds; ++kind) {
    const kv::fuzz::UpgravFile f = kv::fuzz::upgrav_run_file(static_cast<uint8_t>(kind));
    g_paths[kind] = kv::fuzz::scratch_file(f.name);
    kv::fuzz::write_file(g_paths[kind], f.bytes.data(), f.bytes.size());
  }
  setcom(5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kv::fuzz::set_upgrav_script(data + 1, size - 1);
  reset_upg_progress();
  const int r = start_upgrade(g_paths[data[0] % kv::fuzz::kUpgravFileKinds].c_str());
  // Only the documented results; a path is always given.
  check(r <= 0 && r >= kv::upg::kUpgTransferFailed && r != -1);
  const kv::upg::DeviceIdentity& id = kv::upg::upg_device();
  for (const char* field : {id.vendor, id.model, id.item2, id.firmware})
    check(std::memchr(field, 0, kv::upg::kIdFieldSize) != nullptr);
  return 0;
}
