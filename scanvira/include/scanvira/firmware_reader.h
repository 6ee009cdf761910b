// Reading first-generation firmware files for the configuration side: the
// header's texts, and the parameter block that serves as a default image.
// The file format is scan/firmware/firmware_file.h.
#pragma once
#include <cstdint>
#include <string>

#include "firmware_file.h"

namespace kv::scanvira {

// Reads the header of the file at `path` (UTF-8) and keeps it: 0, 4, 5, -1
// or the magic comparison's non-zero result. Each read clears the header
// marker first; only a successful one sets it.
int ReadFirmwareHeader(const std::string& path);
// The header kept by the last successful ReadFirmwareHeader.
kv::FirmwareHeader KeptFirmwareHeader();
// True when the last ReadFirmwareHeader succeeded.
bool FirmwareHeaderMarked();
// Vendor, model and version texts (128-byte outputs, any may be null): for a
// HOST_AD_OLD configuration with "ZEVO" in the vendor text, the vendor is its
// first two words and the model its third. 0 or the header's error.
int ReadFirmwareInfo(const std::string& path, char* vendor, char* model, char* version);
// The 4096-byte parameter block: at 9216 for a HOST_AD or HOST_AD_OLD
// configuration of the model's last word, else at 1024. 0, 4 or 5.
int ReadFirmwareParamBlock(const std::string& path, uint8_t* buffer);

constexpr size_t kParamBlockAtAd = 9216;

}  // namespace kv::scanvira
