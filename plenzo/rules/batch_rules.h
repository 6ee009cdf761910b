// The batch-reading rule table: up to 16 elements, each a group of four
// settings (ID_BATRULE_NAME, ID_BATRULE_BARCODE, ID_BATRULE_LEN,
// ID_BATRULE_CHAR), the rows of element 0's ids + d k with d = id(CHAR) -
// id(NAME) + 1; element 16 is the edit slot of the element editor. The
// library keeps the table as the 256-byte area at byte 0x600 of the
// parameter image:
//   byte 0       element count N (0 to 16)
//   1 + 8k       symbology value, 0x99 = every symbology
//   2 + 8k       match length / 100 ) 0x63 0x63 = any length
//   3 + 8k       match length % 100 )
//   4 + 8k       character count (0 = none)
//   5 + 8k       four characters, 0xFF where unused
#pragma once
#include <cstdint>

#include "plenzo/rules/setting_rows.h"

namespace plenzo {

constexpr int kBatchAreaSize = 256;
constexpr int kBatchElements = 16;
constexpr int kBatchEditSlot = 16;
constexpr uint8_t kEverySymbology = 0x99;
constexpr uint8_t kAnyLengthByte = 0x63;

// The program-wide count of elements in use (0 to 16).
int batch_element_count();
void set_batch_element_count(int n);
// d, the rows between one element's settings and the next one's; 0 when the
// map lacks the batch settings in order.
int batch_group_size(SettingRows& rows);

// Builds the area from elements 0 to N - 1 into a buffer of at least 256
// bytes (cleared first); answers 1 + 8 N, 0 for null.
int encode_batch_rules(SettingRows& rows, uint8_t* buffer);
// Sets the element count and elements 0 to N - 1 from a 256-byte copy of the
// area, after clearing every element; null does nothing. A count above 16
// (an area never written holds 0xFF) decodes as no elements.
void decode_batch_rules(SettingRows& rows, const uint8_t* area);
// Copies the barcode, length and characters settings (current and user
// text) of one element onto another (0 to 16); the target's modified flags
// are set unless it is the edit slot.
void shift_batch_rules(SettingRows& rows, int from, int to);
// Clears the elements from `first` up to 15: modified flag set, user text
// emptied, option 0.
void store_batch_row(SettingRows& rows, int first);

}  // namespace plenzo
