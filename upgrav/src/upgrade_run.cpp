/*
 * Runs one firmware upgrade over a serial link. For files other than scripts it first reads the
 * package's vendor, model and version texts, then opens the port named through upg_set_port_text,
 * asks the device for its identity and compares the two before anything is sent. Package, script
 * and other files share one transfer path: drain input, negotiate block size and check width,
 * announce the file with an upgrade subcommand, hand the file to the YMODEM sender, then wait for
 * a final acknowledgement. The port text, the device identity and the last message are file-scope
 * state, so each call overwrites what the previous one left.
 */
#include "upgrav/upgrade_run.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "firmware_package.h"
#include "upgrav/file_access.h"
#include "upgrav/serial_link.h"
#include "upgrav/ymodem_sender.h"

namespace kv::upg {

namespace {

DeviceIdentity g_device;
char g_port_text[64];
char g_last_message[1024];

constexpr uint8_t kUpgradeCmd = 0x80;
constexpr uint8_t kUpgradeSub = 0x19;
// These values go out as sub2 of the upgrade frame. Only kSubScript carries a payload with
// meaning, the file size.
constexpr uint8_t kSubPackage = 0, kSubOther = 1, kSubProposal = 2, kSubScript = 3;
constexpr uint32_t kAckWaitMs = 2000;
constexpr uint32_t kGetIdWaitMs = 2000;
// The total wait after a transfer is kFinalWaitMs times final_waits: 240 × 500 ms = 120 s for
// packages, and 30 × 500 ms = 15 s for script and other files.
constexpr uint32_t kFinalWaitMs = 500;

void set_last_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // vsnprintf truncates to 1023 characters and always terminates the text.
  std::vsnprintf(g_last_message, sizeof g_last_message, fmt, ap);
  va_end(ap);
}

void send_subcommand(uint8_t sub, const uint8_t* data, uint16_t len) {
  CommandDescriptor d;
  d.name = "Upgrade";
  d.cmd = kUpgradeCmd;
  d.sub = kUpgradeSub;
  d.sub2 = sub;
  d.length = len;
  d.data = data;
  dth_send_frame(d);
}

void send_proposal(uint32_t kb, int bits) {
  // Payload is the block size in KiB as a 16-bit big-endian value, then the check width; 128 KiB
  // with 64 bits gives {0x00, 0x80, 0x40}.
  const uint8_t data[3] = {static_cast<uint8_t>(kb >> 8), static_cast<uint8_t>(kb), static_cast<uint8_t>(bits)};
  send_subcommand(kSubProposal, data, 3);
}

bool equals_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The final component's extension from its last ".", or "".
std::string extension_of(const char* path) {
  // base moves past the last separator, so a dot in a directory name is ignored: "a.b/file" gives
  // "" rather than ".b/file".
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  return dot ? std::string(dot) : std::string();
}

int leading_number(const std::string& s, bool& ok) {
  size_t i = 0;
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000) v = v * 10 + (s[i++] - '0');
  ok = i > 0;
  return static_cast<int>(v);
}

// The shared steps of the three senders.
int send_file(const char* path, uint8_t sub, uint64_t limit, int final_waits) {
  int64_t size = upg_file_size(path);
  // A limit of 0 means no cap. A negative size means the size could not be read.
  if (size < 0 || (limit && static_cast<uint64_t>(size) > limit)) {
    upg_log("file %s refused, size %lld", path, static_cast<long long>(size));
    return -1;
  }
  upg_drain_input();
  uint32_t block = 1024;
  int bits = 16;
  // Negotiation always writes both values, falling back to 1024 and 16 when no proposal is
  // acknowledged.
  upg_negotiate_block(&block, &bits);
  if (sub == kSubScript) {
    // The script subcommand carries the size as 32-bit big-endian; 0x12345 becomes {0x00, 0x01,
    // 0x23, 0x45}.
    const uint8_t data[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    send_subcommand(sub, data, 4);
  } else {
    const uint8_t data[2] = {0, 0};
    send_subcommand(sub, data, 2);
  }
  int code = 0;
  // No acknowledgement returns 0, not the -1 used for a refused file; upg_run treats anything but
  // 1 as failure.
  if (dth_wait_ack(kAckWaitMs, &code) != 1) return 0;
  if (ymodem_send_file(path, block, bits) != 0) return 0;
  // A result of 1 is acceptance and 0 is a rejection with a code. Any other result means nothing
  // arrived, so the loop waits again, at most final_waits times.
  for (int i = 0; i < final_waits; ++i) {
    int r = dth_wait_ack(kFinalWaitMs, &code);
    if (r == 1) return 1;
    if (r == 0) {
      set_last_message("Programming Flash Fail, error=%d", code);
      return 0;
    }
  }
  return 0;
}

}  // namespace

DeviceIdentity& upg_device() { return g_device; }

void upg_set_port_text(const char* text) {
  std::snprintf(g_port_text, sizeof g_port_text, "%s", text ? text : "");
}
const char* upg_port_text() { return g_port_text; }
const char* upg_last_message() { return g_last_message; }

int upg_open_named_port(const char* text) {
  if (!text || !*text) {
    set_last_message("Invalid com port name.");
    return -1;
  }
  if (upg_open_port(text, 115200) != 0) {
    set_last_message("Cannot open this com port.");
    return -1;
  }
  return 0;
}

int upg_negotiate_block(uint32_t* block_size, int* check_bits) {
  struct Proposal {
    uint32_t bytes;
    int bits;
  };
  // Proposals are tried largest first, and the first acknowledged one is used.
  static const Proposal kProposals[2] = {{131072, 64}, {4096, 32}};
  uint32_t bs = 1024;
  int bits = 16;
  for (const Proposal& p : kProposals) {
    send_proposal(p.bytes / 1024, p.bits);
    int code = 0;
    if (dth_wait_ack(kAckWaitMs, &code) == 1) {
      bs = p.bytes;
      bits = p.bits;
      break;
    }
  }
  if (block_size) *block_size = bs;
  if (check_bits) *check_bits = bits;
  return 0;
}

int upg_send_package(const char* path) {
  // An empty path returns 0 here, while the script and other senders return -1.
  if (!path || !*path) return 0;
  return send_file(path, kSubPackage, 0, 240);
}

int upg_send_script(const char* path) {
  if (!path || !*path) return -1;
  return send_file(path, kSubScript, 0x40000, 30);
}

int upg_send_other(const char* path) {
  if (!path || !*path) return -1;
  return send_file(path, kSubOther, 0x800000, 30);
}

// For "A-B-C-D", nth_hyphen 2 gives "C-D" and 0 gives the whole string. With too few hyphens it
// returns false and leaves part untouched.
bool upg_version_part(const std::string& version, int nth_hyphen, std::string& part) {
  size_t pos = 0;
  for (int i = 0; i < nth_hyphen; ++i) {
    size_t h = version.find('-', pos);
    if (h == std::string::npos) return false;
    pos = h + 1;
  }
  part = version.substr(pos);
  return true;
}

// Parts fit when their first characters match. Otherwise they fit only when the device part has
// '9' right after its first dot and the package's leading number is one higher: "3.9" and "4.0"
// fit, "3.8" and "4.0" do not.
bool upg_parts_fit(const std::string& dev, const std::string& pkg) {
  if (dev.empty() || pkg.empty()) return false;
  if (dev[0] == pkg[0]) return true;
  size_t dot = dev.find('.');
  if (dot == std::string::npos || dot + 1 >= dev.size() || dev[dot + 1] != '9') return false;
  bool ok_dev = false, ok_pkg = false;
  int d = leading_number(dev, ok_dev);
  int p = leading_number(pkg, ok_pkg);
  return ok_dev && ok_pkg && p == d + 1;
}

int upg_check_versions(const std::string& device, const std::string& package, bool os_check) {
  std::string dev_fw, pkg_fw;
  // -6 reports a missing or mismatched firmware part; -5 does the same for the os part.
  if (!upg_version_part(device, 2, dev_fw) || !upg_version_part(package, 2, pkg_fw)) return -6;
  upg_log("sc_get_device_info pHW:%s pFW:%s \n", dev_fw.c_str(), pkg_fw.c_str());
  if (!upg_parts_fit(dev_fw, pkg_fw)) return -6;
  if (os_check) {
    std::string dev_os, pkg_os;
    if (!upg_version_part(device, 1, dev_os) || !upg_version_part(package, 1, pkg_os)) return -5;
    upg_log("os pHW:%s pFW:%s \n", dev_os.c_str(), pkg_os.c_str());
    if (!upg_parts_fit(dev_os, pkg_os)) return -5;
  }
  return 0;
}

int upg_run(const char* path) {
  g_last_message[0] = '\0';
  if (!path) return -1;
  const size_t len = std::strlen(path);
  // The script check is case-insensitive on the last four characters, so "UPD.SCP" counts.
  const bool script = len >= 4 && strcasecmp(path + len - 4, ".scp") == 0;

  VersionTexts pkg;
  int info_flag = 0;
  if (!script) {
    // Checked before use: a package that cannot be read is refused as a
    // foreign vendor's, never compared with stale bytes.
    uint8_t info[kInfoReadSize] = {};
    std::string fs_path = upg_fs_path(path);
    // info_flag 0 turns on the os comparison in upg_check_versions.
    int n = ReadPackageInfo(fs_path.c_str(), info, static_cast<int>(sizeof info), &info_flag);
    if (n < 0 || !version_texts_from_info(info, n, pkg)) return -3;
    if (pkg.vendor != "ZEVO") return -3;
    if (pkg.model.find("KESTRAVON ") == std::string::npos) return -4;
  }
  const std::string ext = extension_of(path);

  // The port is opened only after the package checks pass, and every later return closes it.
  if (upg_open_named_port(g_port_text) != 0) return -2;
  // A previous device's texts must not take part in this comparison.
  g_device = DeviceIdentity{};
  if (dth_get_id(g_device.vendor, g_device.model, g_device.item2, g_device.firmware, kGetIdWaitMs) != 0) {
    upg_close_port();
    return -2;
  }
  if (!script) {
    int r = 0;
    if (pkg.vendor != g_device.vendor) r = -3;
    else if (pkg.model != g_device.model) r = -4;
    else r = upg_check_versions(g_device.firmware, pkg.version, info_flag == 0);
    if (r != 0) {
      upg_close_port();
      return r;
    }
  }

  int sent = 0;
  if (equals_nocase(ext, ".pkg") || equals_nocase(ext, ".bin")) {
    // A failed magic check leaves sent at 0, reported as a failed transfer without sending
    // anything.
    if (upg_package_magic_ok(path) == 0) sent = upg_send_package(path);
  } else if (script) {
    sent = upg_send_script(path);
  } else {
    sent = upg_send_other(path);
  }
  upg_close_port();
  // Refusal, a missing acknowledgement and a failed transfer all map to kUpgTransferFailed.
  return sent == 1 ? 0 : kUpgTransferFailed;
}

// Sends the largest proposal. An acknowledgement, or a rejection carrying code 0xB0, returns 1.
int upg_probe_2d() {
  upg_clear_ring();
  send_proposal(128, 64);
  int code = 0;
  int r = dth_wait_ack(kAckWaitMs, &code);
  if (r == 1) return 1;
  if (r == 0 && code == 0xB0) return 1;
  return 0;
}

}  // namespace kv::upg
