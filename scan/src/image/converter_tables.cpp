// The value tables of the parameter converters, as the scanner's firmware
// defines them: list index k of a page's option list stores entry k.
#include "converter_tables.h"

namespace kv::scan::tables {
namespace {

// List index k stores entry k, so index 0 stores 2 and index 7 stores 40. A decode looks for the
// stored byte's first position in the list, so a byte that appears twice would always decode to
// its earlier index.
constexpr uint8_t kTriggerDelayValues[] = {2, 4, 8, 10, 15, 20, 30, 40};
constexpr uint8_t kKeyboardStyleValues[] = {0, 1, 6};
// Scanner baud codes: 0 = 300 ... 7 = 38400, 8 = 57600, 9 = 115200.
constexpr uint8_t kBaudrateValues[] = {7, 6, 5, 4, 3, 2, 1, 0, 8, 9};
constexpr uint8_t kUartDataFormatValues[] = {2, 8, 5, 10, 11, 9, 6, 3, 12, 13, 1, 7, 4, 14, 15};
constexpr uint8_t kSerialTimeoutValues[] = {1, 4, 9, 15, 18, 36, 79, 80, 72, 86, 90, 97};
constexpr uint8_t kPresentationValues[] = {2, 1};
constexpr uint8_t kAddonVotingValues[] = {0, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
// List order and stored order differ here: index 3 stores 6, index 5 stores 7 and index 7 stores
// 4. EncodeTriggerMode turns eAimerAutoOn off for exactly these three indices, so reordering this
// table changes which modes do that.
constexpr uint8_t kTriggerModeValues[] = {9, 0, 2, 6, 1, 7, 5, 4, 13};
// None, then the yen, euro, pound and cent signs in Windows-1252.
constexpr uint8_t kDollarSignValues[] = {0, 0xA5, 0x80, 0xA3, 0xA2};
// There are 17 entries for list indices 0..16. The stored bytes 17 and 99 are not in this list;
// DecodeKeyboardLayout handles them before it searches the list.
constexpr uint8_t kKeyboardLayoutValues[] = {0, 3, 4, 7, 11, 10, 2, 12, 9, 13, 5, 14, 8, 1, 6, 15, 16};
constexpr uint8_t kCodePageEncodeValues[] = {0,  16, 17, 18, 19, 20, 21, 22, 23, 24,
                                             25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                             35, 36, 37, 38, 39, 40, 41, 42, 43, 44};
constexpr uint8_t kCodePageOutputValues[] = {1,  2,  3,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                             27, 28, 29, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
constexpr uint8_t kComCodepageOutputValues[] = {0,  1,  2,  3,  16, 17, 18, 19, 144, 145, 146,
                                                147, 20, 21, 22, 23, 24, 25, 26, 27,  28,  29,
                                                48, 49, 50, 51, 52, 53, 54, 55, 56,  57};
// -20, -16, -12 and -8 as signed bytes.
constexpr uint8_t kRssiLevelValues[] = {0, 0xEC, 0xF0, 0xF4, 0xF8};

// These asserts fix the length of the three code-page lists. Adding or dropping an entry then
// fails the build, instead of shifting every later list index. map_code_page turns an index past
// the end into stored 0.
static_assert(sizeof kCodePageEncodeValues == 30);
static_assert(sizeof kCodePageOutputValues == 27);
static_assert(sizeof kComCodepageOutputValues == 32);

//  index  OI  NB  UM   IBM  LE  KL    SL
constexpr OutputRow kOutputOldRows[] = {
    {1, 0, -1, -1, -1, -1, -1, -1},
    {2, 4, -1, -1, -1, -1, -1, -1},
    // Row 18 is tested before row 3 when decoding: it differs only by KL.
    {18, 1, 1, -1, -1, -1, 0x10, -1},
    {3, 1, 1, -1, -1, -1, 0, -1},
    {4, 1, 0, -1, -1, -1, 0, -1},
    {5, 2, -1, 0, -1, -1, -1, -1},
    {6, 2, -1, 1, -1, -1, -1, -1},
    {7, 3, -1, -1, 0x70, -1, -1, -1},
    {8, 3, -1, -1, 0x71, -1, -1, -1},
    {9, 3, -1, -1, 0x72, -1, -1, -1},
    {10, 3, -1, -1, 0x73, -1, -1, -1},
    {11, 3, -1, -1, 0x74, -1, -1, -1},
    {12, 3, -1, -1, 0x75, -1, -1, -1},
    {13, 3, -1, -1, 0x76, -1, -1, -1},
    {14, 3, -1, -1, 0x77, -1, -1, -1},
    {15, 3, -1, -1, 0x78, -1, -1, -1},
    {16, 3, -1, -1, 0x79, -1, -1, -1},
    {17, 3, -1, -1, 0x80, -1, -1, -1},
};
// Read the columns as in the header above. A -1 field is neither compared when decoding nor
// written when encoding. Rows 4 and 5 differ only in SL, and row_matches compares SL wherever the
// row names it, so a stored SL of 1 selects row 5.
constexpr OutputRow kOutputAdRows[] = {
    {1, 0, -1, -1, -1, -1, -1, -1},
    {2, 4, -1, -1, -1, 0, -1, -1},
    {3, 1, 1, -1, -1, -1, 0, -1},
    {4, 1, 0, -1, -1, -1, 0, 0},
    {5, 1, 0, -1, -1, -1, 0, 1},
    {6, 4, -1, -1, -1, 1, -1, -1},
    {7, 2, -1, 0, -1, -1, -1, -1},
    {8, 2, -1, 1, -1, -1, -1, -1},
};
// Here list index 2 stores output interface byte 6. The other two tables store 4 for their index
// 2.
constexpr OutputRow kOutputOrdinaryRows[] = {
    {1, 0, -1, -1, -1, -1, -1, -1},
    {2, 6, -1, -1, -1, -1, -1, -1},
    {3, 1, 1, -1, -1, -1, 0, -1},
    {4, 1, 0, -1, -1, -1, 0, 0},
    {5, 1, 0, -1, -1, -1, 0, 1},
    {6, 2, -1, 0, -1, -1, -1, -1},
    {7, 2, -1, 1, -1, -1, -1, -1},
};

}  // namespace

// Each span takes its length from its array, so a list's size always follows its table. It needs
// no separate count.
const ValueList kTriggerDelay{kTriggerDelayValues};
const ValueList kKeyboardStyle{kKeyboardStyleValues};
const ValueList kBaudrate{kBaudrateValues};
const ValueList kUartDataFormat{kUartDataFormatValues};
const ValueList kSerialTimeout{kSerialTimeoutValues};
const ValueList kPresentation{kPresentationValues};
const ValueList kAddonVoting{kAddonVotingValues};
const ValueList kTriggerMode{kTriggerModeValues};
const ValueList kDollarSign{kDollarSignValues};
const ValueList kKeyboardLayout{kKeyboardLayoutValues};
const ValueList kCodePageEncode{kCodePageEncodeValues};
const ValueList kCodePageOutput{kCodePageOutputValues};
const ValueList kComCodepageOutput{kComCodepageOutputValues};
const ValueList kRssiLevels{kRssiLevelValues};

// Row order matters. DecodeOutputInterface returns the first row that matches, and
// EncodeOutputInterface uses the first row whose index is asked for.
const std::span<const OutputRow> kOutputOld{kOutputOldRows};
const std::span<const OutputRow> kOutputAd{kOutputAdRows};
const std::span<const OutputRow> kOutputOrdinary{kOutputOrdinaryRows};

}  // namespace kv::scan::tables
