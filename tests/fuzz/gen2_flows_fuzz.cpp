// The second-generation engine's whole operations against a scripted scanner
// (scripted_scanner.h) on the global connection, with the shipped map: the
// connection check with its identity read ("SYSINF"), the upload worker
// (identity, parameter, formatting and default blocks, then the selection of
// the scanner's configuration), the download worker (master defaults, the
// merge with the default-conflict check, both blocks written and stored), and
// a plain write with the device-test actions.
//
// Input: one byte choosing the operation, one byte of argument, then the
// scanner's answers to the engine's requests.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "gen2_flows.h"
#include "platform/clock.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scripted_scanner.h"

using namespace kv::scan;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A request nobody answers gives up after a few milliseconds.
  kv::clock::set_scale(1000);
  kv::fuzz::enter_scratch_dir();
  // A copy: loading a plain map writes its stored form beside it.
  std::filesystem::copy_file(KV_PARAM_MAP, "param.map", std::filesystem::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t op = data[0], arg = data[1];
  ScopedLibraryState state;  // each input from the library as at load
  kv::fuzz::ScriptedScanner scanner(data + 2, size - 2);
  g_plain.connection = scanner.slot().handle();
  g_plain.ready = 0;
  g_plain.worker_result = kPlainOk;
  kv::fuzz::run_gen2_flow(op, arg);
  const int32_t result = g_plain.worker_result.load();
  if (result < 0 || result > 255) std::abort();
  // The connection check may have closed the slot; either way it is ours no more.
  g_plain.connection = 0;
  return 0;
}
