// The upgrade thread: the whole dialogue with the boot loader, from finding
// its prompt to "go".
#include "scanvira/boot_upgrade.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"
#include "scanvira/boot_identity.h"
#include "scanvira/boot_loader.h"
#include "scanvira/connection.h"
#include "scanvira/firmware_reader.h"
#include "scanvira/lookups.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"
#include "scanvira/xmodem_sender.h"

namespace kv::scanvira {

namespace {

using kv::scan::kPlainOk;

// What a failed step gives, the worker result the caller shows: the plain
// code where the meaning is the same, the boot loader's own codes otherwise.
enum BootResult : int {
  kBootMismatch = kv::scan::kPlainMismatch,             // identity or version refused
  kBootNoFile = kv::scan::kPlainNoFile,                 // the file does not open
  kBootBadFile = kv::scan::kPlainBadFile,               // small, without header, or a bad section
  kBootNoTempFile = kv::scan::kPlainCreateFailed,       // a staged copy cannot be made
  kBootNoVersion = 6,                                   // "ver" without the prompt
  kBootNoAddress = 7,                                   // "address" without the prompt
  kBootNoAddressEx = 8,                                 // "addressex" without the prompt
  kBootAddressLength = 9,                               // "address" of another length
  kBootNoPrompt = kv::scan::kPlainNotUpgradeMode,       // no boot prompt
  kBootEraseFailed = kv::scan::kPlainEraseFlash,        // erase failed
  kBootParamEraseFailed = kv::scan::kPlainEraseConfig,  // parameter-area erase failed
  kBootTransferFailed = kv::scan::kPlainUpgradeFailed,  // XMODEM failed, or a wrong prompt before "go"
  kBootNoId = kv::scan::kPlainNoId,                     // identity exchange failed or identity invalid
  kBootNoEcho = 15,                                     // a typed command was not echoed
  kBootNoGoPrompt = 16,                                 // no prompt before "go"
  kBootUnpackFailed = 18,                               // unlzma failed
};

constexpr int kAttempts = 3, kSeries = 3;
constexpr int kPromptReturns = 8;
constexpr uint32_t kReturnPauseMs = 5;
constexpr uint32_t kPromptRetryMs = 500;
constexpr uint32_t kLineDrainMs = 500;
constexpr size_t kGoDrainBytes = 256;
constexpr uint32_t kEraseFirstMs = 10000, kEraseThenMs = 1400;
constexpr uint32_t kSectionEraseFirstMs = 12000, kSectionEraseThenMs = 2000;
constexpr uint32_t kParamEraseMs = 1400;
constexpr uint32_t kUnlzmaByteMs = 5000;
constexpr uint32_t kSectionPauseMs = 300, kUnlzmaPauseMs = 100;
constexpr uint32_t kSettleMs = 4500;
constexpr size_t kAddressReply = 32 + kBootPromptLength;
constexpr uint32_t kNarrowParamArea = 0x8010000;
constexpr uint32_t kWideParamArea = 0x805C000, kWideEraseEnd = 0x8040000;
constexpr uint32_t kExtendedAbove = 0x4000;
constexpr uint64_t kHeaderSize = 1024;

std::string hex_command(const char* fmt, uint32_t a, uint64_t b = 0, uint64_t c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, static_cast<unsigned long long>(b), static_cast<unsigned long long>(c));
  return buf;
}

bool upper_type(uint32_t type) { return type >= 'A' && type <= 'Z'; }

// The configuration that decides the old boards' way: the connected
// scanner's, or at the boot prompt (no identity read) the selected one.
bool old_host_board() {
  return kv::scan::g_plain.direct_upgrade.load() != 0 ? SelectedUses("HOST_AD_OLD") : ConnectedUses("HOST_AD_OLD");
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Step 3: the prompt, up to three series of three attempts.
bool find_prompt() {
  for (int series = 0; series < kSeries; ++series) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      SerialFlush();
      for (int i = 0; i < kPromptReturns; ++i) {
        BootSendReturn();
        clock::sleep(kReturnPauseMs);
      }
      std::string got;
      while (got.size() < kBootPromptLength) {
        const int c = ReadCommData(kBootByteMs);
        if (c < 0) break;
        got.push_back(static_cast<char>(c));
      }
      if (got == kBootPrompt) return true;
      if (attempt < kAttempts - 1) clock::sleep(kPromptRetryMs);
    }
  }
  return false;
}

// The four 8-digit words of an "address" or "addressex" output.
void address_words(const std::string& out, uint32_t* w) {
  for (int i = 0; i < 4; ++i) w[i] = static_cast<uint32_t>(ParseHexAddress(out.substr(8 * i, 8).c_str()));
}

// A typed command whose echo failed.
int echo_failed(const std::string& command) {
  BootFailure(("Write \"" + command + "\" fail").c_str());
  return kBootNoEcho;
}

// Types a command and runs it; the output is read with the erase time-outs.
// kPlainOk, kBootNoEcho or `code`.
int erase(const std::string& command, uint64_t count, uint32_t first_ms, uint32_t then_ms, int code,
          const char* text) {
  if (!BootWriteCommand(command.c_str())) return echo_failed(command);
  BootSendReturn();
  const std::string out = ReadBootOutput(first_ms, static_cast<size_t>(std::min<uint64_t>(count + 3, kBootOutputMax)),
                                         then_ms);
  if (PromptAfter(out, "^_^")) return kPlainOk;
  BootFailure(text);
  return code;
}

// Types the upload command, then "\r" on an empty ring, and sends the staged
// file, or the file at `path` when nothing was staged.
int upload(const std::string& command, const StagedImage& staged, const std::string& path = {}) {
  if (!BootWriteCommand(command.c_str())) return echo_failed(command);
  SerialFlush();
  BootSendReturn();
  const int slow = Boot().slow ? 1 : 0;
  if ((staged.empty() ? xmsend(path.c_str(), slow) : xmsend_file(staged.file, slow)) < 0) {
    BootFailure("Upgrade not finish!!!");
    return kBootTransferFailed;
  }
  return kPlainOk;
}

// The getid exchange: kPlainOk, kBootNoEcho or kBootNoId.
int getid(uint8_t key) {
  const std::string code = MakeCheckCode(key);
  UpgradeProgressStep(1);
  if (!BootWriteCommand(code.c_str())) {
    BootFailure("Write \"getid\" fail");
    return kBootNoEcho;
  }
  Boot().getid_key = key;
  BootSendReturn();
  if (ReadBootOutput().find(kBootPrompt) != std::string::npos) return kPlainOk;
  BootFailure("Get scanner ID failed");
  return kBootNoId;
}

// Runs a loader command whose answer must end in the prompt: kPlainOk with
// the answer in `out`; kBootNoEcho when the command was not echoed; else
// `failure` is reported and `no_prompt` returned.
int ask_loader(const char* command, std::string& out, const char* failure, int no_prompt) {
  if (!RunBootCommand(command, &out)) return kBootNoEcho;
  if (EndsWithPrompt(out)) return kPlainOk;
  BootFailure(failure);
  return no_prompt;
}

// Step 6: the loader's version and addresses.
int learn_loader(uint64_t size) {
  BootState& b = Boot();
  std::string out;
  UpgradeProgressStep(0);
  if (const int rc = ask_loader("ver", out, "Get scanner version failed", kBootNoVersion)) return rc;
  if (!contains(out, "QUORVANEX")) {
    b.addr = kOlderLoader;
    b.newer_loader = false;
    trace_text("param_addr = 0x70000\n\r");
    return kPlainOk;
  }
  UpgradeProgressStep(0);
  if (!RunBootCommand("address", &out)) return kBootNoEcho;
  if (!EndsWithPrompt(out) || out.size() != kAddressReply) {
    BootFailure("Get scanner address failed");
    return EndsWithPrompt(out) ? kBootAddressLength : kBootNoAddress;
  }
  uint32_t w[4];
  address_words(out, w);
  b.addr.upload = w[0];
  b.addr.go = w[1];
  b.addr.erase_unit = w[2];
  b.addr.param_area = w[3];
  b.k1 = b.addr.param_area < kNarrowParamArea;
  b.erase_count = UnitsOf(size, b.addr.erase_unit);
  b.newer_loader = true;
  if ((b.addr.upload & 0xF000) > kExtendedAbove) {
    if (const int rc = ask_loader("addressex", out, "Get scanner address failed", kBootNoAddressEx)) return rc;
    // Another length leaves the extended addresses unset.
    if (out.size() == kAddressReply) {
      address_words(out, w);
      b.addr.ext_base = w[0];
      b.addr.ext_erase_unit = w[1];
      b.addr.lzma_scratch = w[2];
      b.addr.ext_word4 = w[3];
      b.k1 = true;
    }
  }
  if (b.script) b.addr.upload = kScriptUploadNewer;
  return kPlainOk;
}

// Step 14: the sections after the main image.
int send_sections(const std::string& path, const kv::FirmwareHeader& h) {
  BootState& b = Boot();
  uint64_t pos = kHeaderSize + h.main_length;
  int stage = 2;
  for (const kv::FirmwareSection& s : h.sections) {
    if (s.type == kv::kFirmwareSectionEnd) break;
    if (s.length == 0) {
      if (stage == 2) return kPlainOk;
      BootFailure("Zero-length section");
      return kBootBadFile;
    }
    const bool erase_only = s.type == 'c' || s.type == 'C';
    const bool upper = upper_type(s.type);
    uint64_t count = 0;
    StagedImage staged;
    if (s.type == 'c') {
      count = UnitsOf(s.size, b.addr.ext_erase_unit);
    } else if (s.type == 'C') {
      count = UnitsOf(s.size, b.addr.erase_unit);
    } else {
      staged = StageTempImage(path, pos, s.length, b.k1, upper ? b.addr.erase_unit : b.addr.ext_erase_unit);
      if (staged.empty()) {
        char text[80];
        std::snprintf(text, sizeof text, "Cannot create temporary file when upgrade stage %d", stage);
        BootFailure(text);
        return kBootNoTempFile;
      }
      count = b.erase_count;
    }
    clock::sleep(kSectionPauseMs);
    SerialFlush();
    if (b.getid_key >= 0) {
      const int r = getid(static_cast<uint8_t>(b.getid_key));
      if (r != kPlainOk) return r;
    }
    if (s.type == 'z') count = UnitsOf(s.size, b.addr.ext_erase_unit);
    const uint32_t extended = b.addr.ext_base + s.address;
    const std::string erase_cmd =
        upper ? hex_command("erase %x %llx", s.address, count) : hex_command("eraseex %x %llx", extended, count);
    int r = erase(erase_cmd, count, kSectionEraseFirstMs, kSectionEraseThenMs, kBootEraseFailed,
                  "Erase Flash failed");
    if (r != kPlainOk) return r;
    if (!erase_only) {
      UpgradeProgressStep(1);
      std::string cmd;
      if (upper) cmd = hex_command(b.k1 ? "uploadex %x" : "upload %x", s.address);
      else if (s.type == 'z') cmd = hex_command("uploadex %x", b.addr.lzma_scratch);
      else cmd = hex_command("uploadex %x", extended);
      r = upload(cmd, staged);
      if (r != kPlainOk) return r;
    }
    if (s.type == 'z') {
      clock::sleep(kUnlzmaPauseMs);
      SerialFlush();
      UpgradeProgressStep(1);
      const std::string cmd = hex_command("unlzma %x %llx %llx", extended, b.addr.lzma_scratch, b.staged_size);
      if (!BootWriteCommand(cmd.c_str())) return echo_failed(cmd);
      SetProgressUnit(b.addr.ext_erase_unit);
      SerialFlush();
      BootSendReturn();
      std::string out;
      int step = 2;
      while (out.size() < kBootOutputMax) {
        const int c = ReadCommData(kUnlzmaByteMs);
        if (c < 0) break;
        out.push_back(static_cast<char>(c));
        if (c == '.') UpgradeProgressStep(step++);
      }
      if (!PromptAfter(out, "0")) {
        BootFailure("unlzma failed");
        return kBootUnpackFailed;
      }
    }
    if (!erase_only) pos += s.length;
    ++stage;
  }
  return kPlainOk;
}

// Steps 1 to 14; the caller closes the port on a failure.
int boot_upgrade(const std::string& path) {
  SetProgressCounter(0);
  // A failed upgrade's steps must not count in this one's kilobytes.
  UpgradeProgressStep(-1);
  ResetBootState();
  BootState& b = Boot();
  b.script = kv::scan::EndsWithNoCase(path, ".scp");
  std::FILE* f = kv::named_file::fopen_read(path.c_str(), kv::kFirmwareFileMax);
  if (!f) {
    BootFailure("Cannot open file");
    return kBootNoFile;
  }
  std::fseek(f, 0, SEEK_END);
  const long end = std::ftell(f);
  std::fclose(f);
  const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
  if (!b.script && size < static_cast<uint64_t>(kFirmwareMinBytes)) {
    BootFailure("Firmware file too small");
    return kBootBadFile;
  }
  b.block_count = UnitsOf(size, 128);
  b.erase_count = UnitsOf(size, 4096);
  SetProgressUnit(128);

  if (!find_prompt()) {
    BootFailure("Scanner is not connected or not in upgrade mode");
    return kBootNoPrompt;
  }
  SerialDrain(kLineDrainMs);
  int r = learn_loader(size);
  if (r != kPlainOk) return r;

  const bool header_ok = ReadFirmwareHeader(path) == 0;
  const kv::FirmwareHeader h = KeptFirmwareHeader();
  StagedImage send;  // empty: the whole file at `path` goes
  bool main_staged = false;
  bool old_board_image = false;
  if (!b.script) {
    if (!header_ok) {
      BootFailure("Invalid firmware header");
      return kBootBadFile;
    }
    std::string out;
    UpgradeProgressStep(0);
    if (const int rc = ask_loader("whoru", out, "Get scanner ID failed", kBootNoId)) return rc;
    const size_t record = out.size() - kBootPromptLength;
    if (!DescrambleDeviceId(reinterpret_cast<const uint8_t*>(out.data()), record, b.newer_loader)) {
      if (!old_host_board()) {
        BootFailure("Got a invalid scanner ID");
        return kBootNoId;
      }
      // The old boards' loader: the descrambled image at its old addresses, without getid.
      send = StageDescrambledImage(path, h.image_key);
      if (send.empty()) {
        BootFailure("Cannot create temporary file");
        return kBootNoTempFile;
      }
      b.addr = kOlderLoader;
      b.newer_loader = false;
      old_board_image = true;
    } else {
      char vendor[128], model[128], version[128];
      if (ReadFirmwareInfo(path, vendor, model, version) != 0) {
        BootFailure("Invalid firmware header");
        return kBootBadFile;
      }
      const bool direct = kv::scan::g_plain.direct_upgrade.load() != 0;
      bool first_character = false;
      if (direct && CheckDirectIdentity(vendor, model, version, &first_character) != kPlainOk)
        return kBootMismatch;
      const std::string m = h.model;
      if ((!direct || first_character) && (contains(m, "BT") || contains(m, "ORV527") || contains(m, "ORV587")))
        b.slow = true;
      r = getid(h.image_key);
      if (r != kPlainOk) return r;
    }
  }

  if (!old_board_image) {
    if (!b.script && h.main_length != kv::kFirmwareNoMainImage) {
      // 64 bits: a length near 4 GiB must not wrap to a small staging.
      send = StageTempImage(path, 0, static_cast<uint64_t>(h.main_length) + kHeaderSize, b.k1, b.addr.erase_unit);
      if (send.empty()) {
        BootFailure("Cannot create temporary file");
        return kBootNoTempFile;
      }
      main_staged = true;
    } else {
      b.block_count = UnitsOf(size, b.k1 ? 1024 : 128);
      b.erase_count = UnitsOf(size, b.addr.erase_unit);
      SetProgressUnit(b.k1 ? 1024 : 128);
    }
  }

  if (!b.script && b.addr.param_area == kWideParamArea && b.addr.upload < kWideEraseEnd && b.addr.erase_unit != 0)
    b.erase_count = std::max<uint64_t>(b.erase_count, (kWideEraseEnd - b.addr.upload) / b.addr.erase_unit);
  UpgradeProgressStep(1);
  r = erase(hex_command("erase %x %llx", b.addr.upload, b.erase_count), b.erase_count, kEraseFirstMs, kEraseThenMs,
            kBootEraseFailed, "Erase Flash failed");
  if (r != kPlainOk) return r;
  if (!b.script) {
    const char* fmt = b.addr.param_area < kNarrowParamArea ? "erase %x 1" : "erase %x 8";
    r = erase(hex_command(fmt, b.addr.param_area), 0, kParamEraseMs, kParamEraseMs, kBootParamEraseFailed,
              "Erase parameter area failed");
    if (r != kPlainOk) return r;
  }
  UpgradeProgressStep(1);
  tracef("crc %d upload? %x\n\r", b.k1 ? 1 : 0, b.addr.upload);
  r = upload(hex_command(b.k1 ? "uploadex %x" : "upload %x", b.addr.upload), send, path);
  if (r != kPlainOk) return r;
  SetLastFailureText("Upgrade is completed successfully.");
  if (main_staged && !h.sections.empty()) return send_sections(path, h);
  return kPlainOk;
}

// The thread's work; the caller holds the exchange lock.
void run_upgrade(const std::u16string& path) {
  int result = BootUpgrade(text::to_utf8(path));
  if (result == kPlainOk) result = BootGo();
  // The staged copies go before the end is published: a caller may exit on it.
  RemoveStagedFiles();
  if (result == kPlainOk) {
    kv::scan::set_worker_result(result);
    if (FirmwareHeaderMarked()) {
      const kv::FirmwareHeader h = KeptFirmwareHeader();
      SelectConfiguration(h.vendor.c_str(), h.model.c_str(), h.version.c_str());
    }
    // The scanner restarts into the new firmware before it can answer again.
    clock::sleep(kSettleMs);
    SetProgressCounter(kUpgradeFinished);
    UpgradeProgressStep(-1);
    tracef("after ui_progress tick : %d  \n\r", static_cast<int>(clock::tick()));
  } else {
    SerialClose();
    SetConnectionMarker(-1);
    kv::scan::set_worker_result(result);
  }
}

}  // namespace

int BootUpgrade(const std::string& path) {
  const int r = boot_upgrade(path);
  if (r != kPlainOk) SerialClose();
  return r;
}

int BootGo() {
  ReadBootOutput(kBootByteMs, 0, kBootByteMs, kGoDrainBytes);
  SerialFlush();
  BootSendReturn();
  std::string got;
  while (got.size() < kBootPromptLength) {
    const int c = ReadCommData(kBootByteMs);
    if (c < 0) {
      BootFailure("No prompt before go");
      return kBootNoGoPrompt;
    }
    got.push_back(static_cast<char>(c));
  }
  if (got != kBootPrompt) {
    BootFailure("Wrong prompt before go");
    return kBootTransferFailed;
  }
  const std::string cmd = hex_command("go %x", Boot().addr.go);
  tracef("%s tick : %d  \n\r", cmd.c_str(), static_cast<int>(clock::tick()));
  if (!BootWriteCommand(cmd.c_str())) {
    tracef("Write \"%s\" fail tick:%d\n\r", cmd.c_str(), static_cast<int>(clock::tick()));
    return kBootNoEcho;
  }
  tracef("after go cmd tick : %d  \n\r", static_cast<int>(clock::tick()));
  tracef("before last r tick : %d  \n\r", static_cast<int>(clock::tick()));
  SerialFlush();
  BootSendReturn();
  tracef("after last r tick : %d  \n\r", static_cast<int>(clock::tick()));
  return kPlainOk;
}

void StartUpgradeThread(const char16_t* path) {
  std::u16string copy = path ? std::u16string(path) : std::u16string();
  SpawnHoldingExchange([copy](ExchangeLock&) { run_upgrade(copy); });
}

}  // namespace kv::scanvira
