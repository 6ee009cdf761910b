// The content of a programming sheet's symbols, built from the bound scanner
// library: the parameter bytes that differ from the defaults and the
// data-formatting rule list, cut into slots of one symbol each.
//
// Record (kPayloadBytes, the caller's): byte 0 the slot count N, bytes 1.. the
// slot lengths (16-bit little-endian), slot i at 256 + 1024 i. A slot:
//   "~~vrohlan~~", outer length | 0x8000 (big-endian), 'i', '!', 0x40 or 0x42
//   (default mode 1), inner length, sequence (0x00 for one slot, else i + 1,
//   N and the sheet's 16-byte GUID), device header (when GetNulvo is bound:
//   its length, model byte, configuration code, "host-v" text and NUL; else
//   the model byte alone), then the slot's share of the stream:
//   data block (form 1: triples, form 0: 256-byte bitmap and values) and
//   rule block (0x02, R, the rule list up to its closing 0xFF 0xFF).
// All multi-byte numbers inside a slot are big-endian.
#pragma once
#include <cstdint>

#include "sheets/flow_services.h"
#include "sheets/sheet_pictures.h"

namespace kv::sheet {

inline constexpr int kMaskBytes = 2048;
inline constexpr int kComparedPositions = 1792;  // positions 0 .. 0x6FF
inline constexpr int kTripleCapacity = 256;
inline constexpr int kBitmapBytes = 256;
inline constexpr int kBitmapValueBytes = 2304;
inline constexpr uint8_t kDataBlockTriples = 1;
inline constexpr uint8_t kDataBlockBitmap = 0;
inline constexpr uint8_t kRuleBlock = 2;

// The changes of the last collection into it.
struct ChangedParameterList {
  uint8_t triples[3 * kTripleCapacity]{};      // {p >> 8, p & 0xFF, current}, the first 256 changes
  uint8_t bitmap_values[kBitmapValueBytes]{};  // bitmap (MSB = lowest position), then every value
  int count = 0;                               // n
};

// The defaults a configuration's changes count from: those of the
// configuration it was made from, which the scanner reading the sheet
// returns to first.
enum class DefaultsOf {
  // Made new or opened from a file: the defaults of its model and revision
  // (GetDefaultBuffer), whatever scanner was read before.
  kConfiguration,
  // Read from a scanner: that scanner's own (GetDefaultParam), else the map's.
  kScanner,
};

// Compares the current parameter image (of the library `services` bind) with
// the defaults `from` names at every position of the mask below 1792 and
// fills the list; answers n. In a PDF417 format a 0x00 <-> 0xFF change counts
// only from 1104 to 1135.
int collect_changed_parameters(const FlowServices& services, ChangedParameterList& list, DefaultsOf from);

// Fills a 16384-byte record from the current options, the changes and the
// rule list (the changes, counted from `from`, collected into `changes`). A
// payload of more than 15 slots gets its true count in byte 0 but only slots
// 0 to 14, so nothing is written past the record.
void build_programming_payload(const FlowServices& services, uint8_t* record, ChangedParameterList& changes,
                               DefaultsOf from);

}  // namespace kv::sheet
