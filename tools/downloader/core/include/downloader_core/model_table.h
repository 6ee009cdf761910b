// Which scanners take which script packages: the model tables by vendor tag,
// and the model class of a scanner from its identity block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::downloader {

constexpr int kClass1D = 0;
constexpr int kClass2D = 1;
constexpr int kClassNone = 3;  // no table row fits

struct ModelRow {
  const char* name;      // compared as a prefix of the model text
  const char* firmware;  // minimum "M.mm"
  int model_class;
};

// The identity block of GetDeviceInfo: vendor tag at 0, model text at 64,
// firmware at 192, the engine revision character at 270.
constexpr size_t kIdentityBlockSize = 272;
constexpr size_t kModelOffset = 64;
constexpr size_t kMakerModelOffset = 74;  // past the maker's ten-character product line
constexpr size_t kFirmwareOffset = 192;
constexpr size_t kRevisionOffset = 270;

// True when `firmware` reaches `minimum`: a greater major number, or the same
// with a minor number (from the third character) at least as great.
bool FirmwareReaches(const char* firmware, const char* minimum);

// 0, 1, or kClassNone when no row of the vendor's table fits (or no table
// names the vendor). `block` holds kIdentityBlockSize bytes.
int LookupModelClass(const uint8_t* block);

}  // namespace kv::downloader
