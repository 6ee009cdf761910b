// A first-generation firmware header from outside: the four scrambled text
// fields, the image code, the main-image length and the section table. A
// header that parses must keep every text within its limit, and writing its
// texts again must give a header that parses to the same texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[kv::kFirmwareHeaderSize] = {};
  std::memcpy(header, data, size < sizeof header ? size : sizeof header);
  kv::FirmwareHeader h;
  if (kv::ParseFirmwareHeader(header, &h) != 0) return 0;
  if (h.vendor.size() > kv::kFirmwareVendorMax || h.model.size() > kv::kFirmwareModelMax ||
      h.identifier.size() > kv::kFirmwareIdentifierMax || h.version.size() > kv::kFirmwareVersionMax ||
      h.sections.size() > kv::kFirmwareSectionMax)
    std::abort();
  kv::FirmwareFileRecipe recipe;
  recipe.vendor = h.vendor;
  recipe.model = h.model;
  recipe.identifier = h.identifier;
  recipe.version = h.version;
  const auto again = kv::BuildFirmwareFile(recipe);
  kv::FirmwareHeader back;
  // Texts with bytes 1..12 read as hexadecimal letters; every other text comes back.
  if (!again.empty() && kv::ParseFirmwareHeader(again.data(), &back) == 0) {
    auto plain = [](const std::string& s) {
      for (unsigned char c : s)
        if (c >= 1 && c <= 12) return false;
      return true;
    };
    if (plain(h.vendor) && plain(h.model) && plain(h.identifier) && plain(h.version) &&
        (back.vendor != h.vendor || back.model != h.model || back.identifier != h.identifier ||
         back.version != h.version))
      std::abort();
  }
  return 0;
}
