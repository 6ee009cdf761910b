// State of scan's plain layer: the one global connection, the polled results
// and progress and the engine comm settings (process-wide, g_plain); the
// port texts, the identity of the connected scanner, the vendor pattern and
// the device block buffer (held by the library state in force,
// library_state.h). Worker threads write the values that callers poll, so
// those are atomics; texts sit behind a small lock and are copied out.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::scan {

// The global connection holds an HConnect of the protocol library: 0 or -1
// mean none.
constexpr int32_t kNoHandle = -1;

// Identity of the connected scanner (identification texts 0, 1, 3 and 4),
// kept from the last identity read until the next one.
struct ScannerIdentity {
  char module[48] = {};   // text 0 (32 bytes taken)
  char host[48] = {};     // text 1, cut at "-<non-digit>" by the search
  char version[32] = {};  // text 3, "x-y-1.00.05"
  uint8_t code[2] = {};   // from text 4, {0,0} when the scanner gives none
};

// Serial settings of a scan engine kept for outside callers (INI functions).
struct EngineCommState {
  std::atomic<int32_t> port{1};
  std::atomic<int32_t> rate{9600};
  std::atomic<int32_t> data_bits{8};
  std::atomic<int32_t> parity{0};     // 0 n, 1 o, 2 e, 3 m, 4 s
  std::atomic<int32_t> stop_code{0};  // 0 one stop bit, 1 two
  std::atomic<int32_t> engine_flag{0};
};

struct PlainState {
  std::atomic<int32_t> connection{0};     // global HConnect
  std::atomic<int32_t> ready{0};          // -1 while no usable connection exists
  std::atomic<int32_t> plain_error{0};    // PlainErrorCode of the last plain call
  std::atomic<int32_t> worker_result{0};  // result of the upload/download/upgrade thread
  std::atomic<int32_t> upload_progress{0};
  std::atomic<uint8_t> conflict_choice{0};
  std::atomic<int32_t> last_nak{0};
  std::atomic<int32_t> trace_on{0};
  std::atomic<int32_t> direct_upgrade{0};  // the last search met the boot prompt
  std::atomic<int32_t> com_change{0};      // g_bComChange: the port list changed
  EngineCommState comm;
};

extern PlainState g_plain;

// Search rate used for every port the engine opens.
constexpr int32_t kSearchRate = 115200;
// Capacity in characters (with the end zero) of the stored and search port texts.
constexpr size_t kPortTextChars = 32;

// The port text with rate ("COM3:115200") used to reopen the port; set by
// SetUpgradeCom and by a successful search. Cut to 31 characters.
std::u16string stored_port_text();
void set_stored_port_text(std::u16string_view text);

// The port and rate that a search tries now (GetTestingComPortInfo): empty
// and 115200 until a search sets them.
struct TestingPort {
  std::u16string name;
  int32_t rate = kSearchRate;
};
TestingPort testing_port();
void set_testing_port(std::u16string_view name, int32_t rate);

// Identity of the connected scanner; an empty module text means none is known.
ScannerIdentity scanner_identity();
void set_scanner_identity(const ScannerIdentity& id);

// The vendor text that the configuration map's family line must contain
// ("ZEVO" from the start; "NOTHING" accepts every map).
std::string vendor_pattern();
void set_vendor_pattern(std::string_view pattern);

// Why the port that the last search or reopen tried could not be used, as
// the user is to be told (kv::PortResult::describe, UTF-8), when no
// connection stands for it: the port could not be opened, or went away before
// the search was done. Empty after an open that succeeded and when a search
// starts. GetPortErrorText answers it, else the connection's own cause.
std::string port_failure();
void set_port_failure(std::string_view text);

// The 4096-byte buffer through which every named device block passes. Used
// by one engine thread at a time.
constexpr size_t kDeviceBlockSize = 4096;
uint8_t* device_block_buffer();

// True when the global connection is usable: a handle that is neither 0 nor
// -1 and a ready marker that is not negative (IsConneted).
bool is_connected();

}  // namespace kv::scan
