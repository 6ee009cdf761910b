/*
 * Checks whether a firmware file fits the connected scanner. DescrambleDeviceId validates a
 * boot-loader device-ID reply and keeps its texts under a lock, and ScannerDeviceId hands out a
 * copy of them. IsFirmwareCompatible compares the file against the host-link identity (custom-ID
 * text, hardware code, host text). CheckDirectIdentity compares it against the boot loader's texts
 * and reports the first mismatch through BootFailure. Both accept a file either through a
 * model-family crossing (ModelFamilyMatch) or through the engine's firmware version rule.
 */
#include "scanvira/boot_identity.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "package_scramble.h"
#include "platform/clock.h"
#include "scan/config_selection.h"
#include "scan/plain_errors.h"
#include "scanvira/boot_loader.h"
#include "scanvira/connection.h"

namespace kv::scanvira {

const char* const kWiredModelTable[kWiredModels] = {
    "KESTRAVON F084", "KESTRAVON F081", "KESTRAVON F814",  "KESTRAVON F811",  "KESTRAVON F314", "KESTRAVON F311",
    "KESTRAVON L814", "KESTRAVON L811", "KESTRAVON L314",  "KESTRAVON L311",  "KESTRAVON SE914", "KESTRAVON SE911",
    "OSVA 6474E+",    "OSVA 6584",      "OSVA6474E+",      "OSVA6584"};
const char* const kBluetoothModelTable[kBluetoothModels] = {
    "KESTRAVON F814BT", "KESTRAVON F811BT", "KESTRAVON F314BT", "KESTRAVON F311BT",
    "KESTRAVON L814BT", "KESTRAVON L811BT", "KESTRAVON L314BT", "KESTRAVON L311BT",
    "OSVA 6487",        "OSVA6487",         "OSVA 6587",        "OSVA6587"};

namespace {

using kv::scan::kPlainMismatch;
using kv::scan::kPlainOk;

std::mutex g_lock;
// The last accepted device-ID texts, written by DescrambleDeviceId and copied out by
// ScannerDeviceId, both under g_lock.
kv::DeviceIdTexts g_scanner;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool starts(const char* text, char c) { return text && text[0] == c; }

template <size_t N>
bool equals_row(const char* const (&table)[N], const std::string& model) {
  for (const char* row : table)
    if (model == row) return true;
  return false;
}

template <size_t N>
bool contains_row(const char* const (&table)[N], const std::string& model) {
  for (const char* row : table)
    if (contains(model, row)) return true;
  return false;
}

// Removes the first space only, so "AB CD EF" becomes "ABCD EF".
std::string without_first_blank(std::string s) {
  const size_t at = s.find(' ');
  if (at != std::string::npos) s.erase(at, 1);
  return s;
}

std::string without_blanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

// The second "_"-separated part, or "" when there is none.
std::string second_part(const std::string& s) {
  const size_t a = s.find('_');
  if (a == std::string::npos) return {};
  const size_t b = s.find('_', a + 1);
  return s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// There are three tries: an exact match; both texts with their first blank removed; and the second
// "_" part of the blank-free host against the model without its first blank. For example, model "A
// 1" and host "B_A1_C" give "A1" and "A1", a match.
bool model_matches_host(const std::string& model, const std::string& host) {
  if (model == host) return true;
  const std::string m = without_first_blank(model);
  if (m == without_first_blank(host)) return true;
  const std::string part = second_part(without_blanks(host));
  return !part.empty() && m == part;
}

}  // namespace

int DescrambleDeviceId(const uint8_t* reply, size_t n, bool newer_loader) {
  // The reply must end in CR LF, and the byte before them must equal DeviceIdSum of everything
  // ahead of it; otherwise the result is 0 and the kept identity is unchanged.
  if (!reply || n < kDeviceIdTrailer || reply[n - 2] != '\r' || reply[n - 1] != '\n') return 0;
  if (reply[n - 3] != DeviceIdSum(reply, n - 3)) return 0;
  const uint8_t* code7 = reply + n - kDeviceIdTrailer;
  char code9[9];
  make_check_code(code7, code9);
  const int key = CheckCodeToKey(code9);
  if (key < 0) return 0;
  kv::DeviceIdTexts texts;
  // Fields are read only from the part before the trailer, and g_scanner is replaced only after a
  // successful read.
  if (!ReadDeviceIdFields(reply, n - kDeviceIdTrailer, static_cast<uint8_t>(key), newer_loader, &texts)) return 0;
  std::lock_guard lk(g_lock);
  g_scanner = texts;
  return 1;
}

kv::DeviceIdTexts ScannerDeviceId() {
  std::lock_guard lk(g_lock);
  return g_scanner;
}

// The current tick goes into the code, so one key gives different codes over time; all 9 buffer
// bytes are returned.
std::string MakeCheckCode(uint8_t key) {
  char code9[9];
  BuildCheckCode(key, clock::tick(), code9);
  return std::string(code9, sizeof code9);
}

// A crossing is judged by the first characters of the versions: file '3' on scanner '2' needs an
// exact Bluetooth row; file '2' on scanner '1' needs an exact wired row, or a model with '-' that
// contains one; file '3' on scanner '1' needs one fixed module text. Every other pair, and a null
// version, gives 0.
int ModelFamilyMatch(const char* file_version, const char* scanner_version, const char* file_model) {
  const std::string model = file_model ? file_model : "";
  if (starts(file_version, '3') && starts(scanner_version, '2')) return equals_row(kBluetoothModelTable, model) ? 1 : 0;
  if (starts(file_version, '2') && starts(scanner_version, '1'))
    return equals_row(kWiredModelTable, model) || (contains(model, "-") && contains_row(kWiredModelTable, model)) ? 1
                                                                                                                  : 0;
  if (starts(file_version, '3') && starts(scanner_version, '1')) return contains(model, "FM214") ? 1 : 0;
  return 0;
}

int IsFirmwareCompatible(const char* vendor, const char* model, const char* version) {
  if (!vendor || !model || !version) return kPlainMismatch;
  if (!contains(CustomIdText(), vendor)) return kPlainMismatch;
  const std::string hardware = HardwareCode(), firmware = FirmwareVersion();
  if (ConnectedUses("HOST_AD_OLD")) {
    // The module follows the vendor in the old boards' hardware code.
    const size_t from = std::strlen(vendor) + 1;
    // For example, vendor "AB" with hardware "AB X1" gives from 3 and compares "X1". A hardware
    // code shorter than that is a mismatch.
    if (from > hardware.size() || hardware.substr(from) != model) return kPlainMismatch;
  } else if (!model_matches_host(model, HostText())) {
    return kPlainMismatch;
  }
  if (ModelFamilyMatch(version, firmware.c_str(), model) == 1) return kPlainOk;
  // This uses the engine rule with its third argument true, while CheckDirectIdentity passes
  // false.
  return kv::scan::FirmwareVersionRule(firmware, version, true) == kv::scan::FirmwareRule::kNone ? kPlainMismatch
                                                                                                  : kPlainOk;
}

// The texts are taken by value because the old-name rename below rewrites them.
int CheckDirectIdentity(std::string file_vendor, std::string file_model, const std::string& file_version,
                        bool* first_character_rule) {
  // The flag is cleared first, so any refusal leaves it false.
  if (first_character_rule) *first_character_rule = false;
  const kv::DeviceIdTexts s = ScannerDeviceId();
  const std::string custom = CustomIdText();
  if (!contains(custom, s.vendor) || !contains(custom, file_vendor)) return kPlainMismatch;
  // The old boards name the module F344 where the newer name it F384.
  const bool zevo = contains(file_vendor, "ZEVO");
  if (file_model == "F344" && zevo) {
    file_model = "F384";
    file_vendor = "ZEVO KESTRAVON";
  }
  std::string scanner_vendor = s.vendor, scanner_module = s.module;
  // The scanner side is renamed only when the file's vendor has the old family text, so that a
  // scanner using the old module name matches a file using the new one.
  if (scanner_module == "F344" && zevo) {
    scanner_module = "F384";
    scanner_vendor = "ZEVO KESTRAVON";
  }
  if (scanner_vendor != file_vendor) {
    BootFailure("Mismatch Custom ID.");
    return kPlainMismatch;
  }
  if (scanner_module != file_model) {
    BootFailure("Mismatch Module NO.");
    return kPlainMismatch;
  }
  if (ModelFamilyMatch(file_version.c_str(), s.software.c_str(), file_model.c_str()) == 1) return kPlainOk;
  const kv::scan::FirmwareRule rule = kv::scan::FirmwareVersionRule(s.software, file_version, false);
  if (rule == kv::scan::FirmwareRule::kNone) {
    BootFailure("Mismatch Software ID");
    return kPlainMismatch;
  }
  // The flag tells the caller that only the first-character version rule accepted the file.
  if (first_character_rule) *first_character_rule = rule == kv::scan::FirmwareRule::kFirstCharacter;
  return kPlainOk;
}

}  // namespace kv::scanvira
