// The upgrade procedure behind start_upgrade and CheckIf2D: package checks,
// Get ID and the identity tests, block-size negotiation, the three senders and
// the scanner's final answer.
#pragma once
#include <cstdint>
#include <string>

#include "upgrav/upgrade_frames.h"

namespace kv::upg {

// Results of upg_run besides 0: -1 no path, -2 no port or no Get ID reply,
// -3 vendor, -4 model, -5 OS part, -6 firmware part, and
// -7: nothing was sent or the transfer did not succeed (file refused in the
// transfer stage, sub-command refused, YMODEM failure, final NAK or silence).
constexpr int kUpgTransferFailed = -7;

struct DeviceIdentity {
  char vendor[kIdFieldSize];
  char model[kIdFieldSize];
  char item2[kIdFieldSize];
  char firmware[kIdFieldSize];
};
DeviceIdentity& upg_device();

// The port text kept by setcom (at most 63 characters).
void upg_set_port_text(const char* text);
const char* upg_port_text();
// Last message (1024-byte field; no export returns it).
const char* upg_last_message();

int upg_open_named_port(const char* text);
int upg_run(const char* path);
int upg_probe_2d();
// Fixes 128 KB / 64-bit, 4 KB / 32-bit or 1 KB / 16-bit; returns 0.
int upg_negotiate_block(uint32_t* block_size, int* check_bits);
// 1 success, 0 failed / refused / silent, -1 no path or over its size limit.
int upg_send_package(const char* path);
int upg_send_script(const char* path);
int upg_send_other(const char* path);

// The text after the n-th hyphen of a version; false when it has fewer.
bool upg_version_part(const std::string& version, int nth_hyphen, std::string& part);
// The version rule: equal first characters, or a step from x.9y to x+1.
// Malformed parts (empty, device part without ".") never fit.
bool upg_parts_fit(const std::string& device_part, const std::string& package_part);
// 0, -6 (firmware part) or -5 (OS part, only when os_check).
int upg_check_versions(const std::string& device, const std::string& package, bool os_check);

}  // namespace kv::upg
