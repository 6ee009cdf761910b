// What the sheet builders read from a ProgrammingPayload and what they hand
// to a sheet writer: the pictures of all slots, one BitmapRecord after another.
#pragma once
#include <cstdint>
#include <functional>

namespace kv::sheet {

// ProgrammingPayload: byte 0 the slot count N, bytes 1.. the slot lengths
// (16-bit little-endian), slot i at 256 + 1024 i.
inline constexpr int kPayloadBytes = 16384;
inline constexpr int kPayloadSlotOffset = 256;
inline constexpr int kPayloadSlotBytes = 1024;
inline constexpr int kPayloadMaxSlots = 15;

// The builders' picture buffer (one per SheetGenerator).
inline constexpr uint32_t kPictureBufferBytes = 0x28000;

// Builder results besides a writer's own: nothing to program, and a payload
// with a slot that cannot be encoded or pictured (no sheet is written then).
inline constexpr int kSheetNothing = 0;
inline constexpr int kSheetUnencodable = -9;

// Sheet formats.
inline constexpr int kFormatDmSmall = 0;
inline constexpr int kFormatDmLarge = 1;
inline constexpr int kFormatPdfSmall = 2;
inline constexpr int kFormatPdfLarge = 3;

struct SheetPictures {
  const uint8_t* records;  // `count` BitmapRecords, back to back
  uint32_t bytes;          // bytes they take
  int count;               // one picture per slot, in slot order
};

// Writes the sheet file for the pictures; its result is the builder's. The
// program's writer carries its list source along.
using SheetWriter = std::function<int(const SheetPictures& pictures, const char* path, const char* line1,
                                      const char* line2)>;

// The slot count of a payload (byte 0).
int payload_slot_count(const uint8_t* payload);
// Slot i's bytes and content length; false for a slot outside the record.
bool payload_slot(const uint8_t* payload, int index, const uint8_t** data, int* length);

class SheetGenerator;

// A picture buffer of kPictureBufferBytes, gathered one picture at a time.
class PictureCollector {
 public:
  explicit PictureCollector(uint8_t* buffer);
  uint8_t* next() const;         // where the next record goes
  uint32_t room() const;         // bytes left
  void add(uint32_t written);    // a record of that size was stored
  SheetPictures pictures() const;

 private:
  uint8_t* buffer_;
  uint32_t used_ = 0;
  int count_ = 0;
};

}  // namespace kv::sheet
