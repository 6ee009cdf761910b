// Identifying a connected scanner as a new connection does it after the
// wake-up byte: the Get ID request with its reply read into the identity
// text and the model table (MatchModelName), and, when that fails, the
// Bluetooth base's list of connected scanners. The scanner is scripted
// (scripted_scanner.h); the input is its answers.
//
// What must hold afterwards: the identity text ends within its field, the
// model is an index of the table, and a Bluetooth link has its pauses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "scripted_scanner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A request nobody answers gives up after a few milliseconds.
  kv::clock::set_scale(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::ScriptedScanner scanner(data, size);
  kv::proto::ConnectionSlot& s = scanner.slot();
  s.nModel = 0;
  s.bBluetooth = 0;
  s.dwSeFmModel = 0;
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    std::memset(s.identity, 0, sizeof s.identity);
  }
  const bool known = kv::proto::IdentifyDevice(s) || kv::proto::IdentifyBluetoothBase(s);
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    if (strnlen(s.identity, sizeof s.identity) == sizeof s.identity) std::abort();
  }
  const int model = s.nModel.load();
  if (model < 0 || model > 37) std::abort();
  if (model != 0 && *kv::proto::model_name(model) == '\0') std::abort();
  if (known && s.bBluetooth.load() && (s.dwCmdPause.load() != 500 || s.dwNakPause.load() != 1500)) std::abort();
  return 0;
}
