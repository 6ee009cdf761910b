// Firmware packages (.pkg): the reader's info, configuration, version and
// section calls, the version texts Upgrav takes from the info data, and the
// engine's file information and default image.
//
// Inputs long enough for the header get the magic "GKPC" and a correct
// CRC-32 written over their first eight bytes, so that mutations reach the
// header and the sections behind the checksum. The last eight bytes also
// pick a section read: a position (little-endian 32 bits) and a count (up
// to 4096).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "firmware_package.h"
#include "fuzz_support.h"
#include "package_scramble.h"
#include "platform/text.h"
#include "scan/conf_file.h"

namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> pkg(data, data + size);
  if (pkg.size() >= kv::kPackageHeaderEnd) {
    std::memcpy(pkg.data(), "GKPC", 4);
    const uint32_t crc = kv::Crc32(pkg.data() + kv::kPackageBase, pkg.size() - kv::kPackageBase);
    for (int i = 0; i < 4; ++i) pkg[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  const std::string path = kv::fuzz::scratch_file("fuzz.pkg");
  kv::fuzz::write_file(path, pkg.data(), pkg.size());

  static uint8_t info[kv::kInfoReadSize];
  int flag = -1;
  const int n = kv::ReadPackageInfo(path.c_str(), info, sizeof info, &flag);
  if (n > static_cast<int>(sizeof info)) std::abort();
  kv::VersionTexts texts;
  kv::version_texts_from_info(info, n, texts);

  static uint8_t config[kv::scan::kPackageConfigMax];
  if (kv::ReadPackageConfig(path.c_str(), config, sizeof config) > static_cast<int>(sizeof config)) std::abort();

  char vendor[128], model[128], version[128];
  kv::ReadPackageVersion(path.c_str(), vendor, model, version);
  char16_t text[256];
  get_BinFileInfo(kv::text::from_utf8(path).c_str(), text);

  if (size >= 8 && kv::LoadPackage(path.c_str()) >= 0) {
    static uint8_t section[4096];
    const uint8_t* tail = data + size - 8;
    kv::ReadPackageSection(section, le32(tail), le32(tail + 4) % (sizeof section + 1));
    kv::FreePackage();
  }

  // The engine's default image from a package leaves a .bin beside it.
  static uint8_t image[kv::scan::kPackageConfigMax];
  kv::scan::ReadDefaultImageFile(path, image);
  std::remove(kv::fuzz::scratch_file("fuzz.bin").c_str());
  return 0;
}
