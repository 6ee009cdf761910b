// The first-generation library's readers of scanner replies, over the fake
// serial layer (fake_serial.h): named blocks, the simple frame, the "SYSINF"
// identity, boot-loader command outputs and XMODEM answers.
//
// Input: one byte choosing the exchange, one byte of argument, then the
// scanner's script.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_serial.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "scanvira/boot_identity.h"
#include "scanvira/boot_loader.h"
#include "scanvira/connection.h"
#include "scanvira/identity_block.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/simple_frame.h"
#include "scanvira/xmodem_sender.h"

using namespace kv::scanvira;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Files the XMODEM sender sends: part of one block, several blocks, and a
// "BIN" file whose header is not sent.
std::string g_files[3];

void make_files() {
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const size_t sizes[3] = {100, 1300, 3000};
  for (int i = 0; i < 3; ++i) {
    g_files[i] = kv::fuzz::scratch_file("xm" + std::to_string(i) + ".bin");
    if (i == 2) std::memcpy(bytes.data(), "BIN\0", 4);
    kv::fuzz::write_file(g_files[i], bytes.data(), sizes[i]);
  }
}

void identity_texts() {
  const IdentityTexts id = IdentityRecord();
  check(FieldText(id.hardware_code).size() < sizeof id.hardware_code + 1);
  check(FieldText(id.host_text).size() < sizeof id.host_text + 1);
  check(FieldText(id.firmware_version).size() < sizeof id.firmware_version + 1);
}

void boot_output(uint8_t arg) {
  static const char* const kCommands[] = {"ver", "address", "addressex", "whoru", "erase 8000 10", "unlzma"};
  std::string out;
  if (!RunBootCommand(kCommands[arg % 6], &out)) return;
  check(out.size() <= kBootOutputMax);
  if (!EndsWithPrompt(out)) return;
  PromptAfter(out, "^_^");
  const std::string body = out.substr(0, out.size() - kBootPromptLength);
  for (size_t at = 0; at < body.size(); at += 8) ParseHexAddress(body.substr(at, 8).c_str());
  if (DescrambleDeviceId(reinterpret_cast<const uint8_t*>(body.data()), body.size(), arg & 0x80)) {
    const kv::DeviceIdTexts t = ScannerDeviceId();
    check(t.vendor.size() <= kv::kDeviceIdVendorSize && t.software.size() <= kv::kDeviceIdSoftwareMax);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every wait of the library ends at once; its sleeps take a real millisecond.
  kv::clock::set_scale(1e6);
  kv::fuzz::enter_scratch_dir();
  make_files();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t op = data[0], arg = data[1];
  kv::fuzz::set_serial_script(data + 2, size - 2);
  SerialOpen("COM7", 115200);
  switch (op % 8) {
    case 0: {
      const int n = ReadBlock("SYSINF", arg);
      check(n >= -5 && n <= static_cast<int>(kBlockBufferSize));
      if (n >= 0) {
        KeepIdentity(BlockBuffer());
        identity_texts();
      }
      break;
    }
    case 1: {
      std::memset(BlockBuffer(), arg, 300);
      const int n = WriteBlock(arg & 1 ? "SYSPRM" : "DFTMAS", arg & 1 ? 300 : 0);
      check(n >= -5 && n <= static_cast<int>(kBlockBufferSize));
      break;
    }
    case 2: {
      std::memset(BlockBuffer(), arg, 2048);
      const int n = WriteBlockAck("FERQIL", (arg & 0x7F) * 16, arg >> 7);
      check(n >= -3 && n <= 2048);
      break;
    }
    case 3: {
      const uint8_t payload[4] = {arg, 0x7E, 0x5C, 0x00};
      const int n = SendSimpleFrame(0x80, 0x05, arg & 3, payload, arg % 5);
      check(n >= -5 && n <= static_cast<int>(kBlockBufferSize));
      break;
    }
    case 4:
      check(ReadSimpleReply(0x80, 0x05, 0x00, nullptr, 0) >= -6);
      break;
    case 5:
      boot_output(arg);
      break;
    case 6:
      BootSendReturn();  // as the upload does: the receiver starts on it
      check(xmsend(g_files[arg % 3].c_str(), arg & 0x80) >= -1);
      break;
    case 7:
      ReadSysInf();
      identity_texts();
      break;
  }
  SerialClose();
  return 0;
}
