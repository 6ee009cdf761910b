// The nine configuration tables that scan fills from the configuration map
// and its callers read in place through the Get...Data exports. Row layouts
// are fixed to the byte: scan writes them, other programs read them.
//
// Fields that other builds kept as 32-bit addresses hold 32-bit references
// into scan's own storage here, so the layout stays the same on a 64-bit
// build. Read them through the accessors at the end of this header:
//   SettingCell::range_text  - slot (1-based) in the range-text pool that
//                              follows the 1024 setting rows; 0 = none
//   VersionRow::offsets      - offset-list number + 1; 0 = none
//   VersionRow::hosts        - host-list number + 1; 0 = none
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace kv::scan {

// Table capacities.
inline constexpr int kSettingRows = 1024;
inline constexpr int kConfTabRows = 256;
inline constexpr int kTreeCount = 8;
inline constexpr int kTreeRows = 64;
inline constexpr int kOffsetListCount = 8;
inline constexpr int kOffsetListEntries = 1024;
inline constexpr int kHostListCount = 32;
inline constexpr int kHostListNames = 32;
inline constexpr int kHostNameChars = 128;
inline constexpr int kVersionRows = 128;
inline constexpr int kModuleRows = 128;
inline constexpr int kFullListRows = 64;
inline constexpr int kBarcodeRows = 128;
inline constexpr int kParamCapacity = 1024;
inline constexpr int kRangeTextChars = 8;  // 16 bytes: at most 7 characters
inline constexpr int kRangeTextSlots = kSettingRows;

// SettingCell::control_type.
enum SettingControlType : int32_t {
  kControlCombox = 0,
  kControlTextInput = 1,
  kControlNumInput = 2,
  kControlNumTextInput = 3,
  kControlOther = 4,
  kControlIpInput = 5,
  kControlDateInput = 6,
  kControlTimeInput = 7,
  kControlDateTimeInput = 8,
};

// One setting of the caller's pages. 5268 bytes.
struct SettingCell {
  int32_t id;                  // row + 1000 (ID_RULE_ keys shifted down); 0 = empty row
  char16_t caption[64];
  int32_t control_type;        // SettingControlType
  char16_t options[1024];      // COMBOX: option texts separated by "|"
  char16_t value_text[256];    // map's input text; caller's current value
  char16_t display_text[1024]; // caller's field
  char code_text[512];         // narrow, system code page
  uint8_t modified_flag;       // caller's field
  uint8_t keep_flag;           // 1 for "UNCHANGE PARAM" cells
  uint8_t default_flag;        // caller's field
  uint8_t reserved;
  int32_t param;               // parameter index; 0 = none
  uint32_t range_text;         // range-text slot + 1; 0 = none (setting_range_text)
};

// One page of cells. 388 bytes.
struct ConfTab {
  int32_t index;
  char16_t name[64];
  int32_t cells[64];  // SettingCell ids; 0 = empty slot and after the last
};

// One entry of a page tree. 136 bytes.
struct TreeRow {
  char16_t text[64];  // empty text ends the tree
  int32_t tab;        // ConfTab row; -1 = entry without a page
  int32_t value;      // non-zero: top-level entry
};

// One firmware version of a module. 656 bytes.
struct VersionRow {
  char16_t name[256];    // "above" in the name matches by the first three characters
  char16_t family[64];   // family tag and default-image file name
  int32_t tree;          // tree number in the tree table
  uint32_t offsets;      // offset-list number + 1 (version_offsets)
  uint32_t hosts;        // host-list number + 1 (version_hosts)
  uint8_t code[2];       // configuration code; {0, 0} when none
  uint8_t reserved[2];
};

// One scanner module. 896 bytes.
struct ModuleRow {
  char16_t name[256];   // the map key; empty name ends the table
  char16_t alias[64];   // picture name; empty for "none"
  int32_t versions[64]; // rows of the version table, -1 after the last
};

// One product family. 1856 bytes.
struct FullListRow {
  char16_t family_text[256];   // CustomFamilyLine when the row was read
  char16_t title_text[256];    // CustomTitleLine
  char16_t product_text[256];  // CustomProductText
  char16_t name[32];           // family key; empty name ends the table
  int32_t modules[64];         // rows of the module table, -1 after the last
};

// One barcode type of the data-formatting rules. 76 bytes.
struct BarcodeRow {
  char16_t name[36];
  int32_t value;  // readers stop at the first value <= 0
};

// One host-interface name; a host list is 32 of them.
using HostName = char16_t[kHostNameChars];
using HostList = HostName[kHostListNames];
using OffsetList = int32_t[kOffsetListEntries];

// The setting rows followed by the pool that holds the range texts of
// "NUMINPUT" cells. GetSettingData returns &rows[0].
struct SettingTable {
  SettingCell rows[kSettingRows];
  char16_t range_texts[kRangeTextSlots][kRangeTextChars];
};

// ---- layout pins -----------------------------------------------------------
static_assert(offsetof(SettingCell, id) == 0);
static_assert(offsetof(SettingCell, caption) == 4);
static_assert(offsetof(SettingCell, control_type) == 132);
static_assert(offsetof(SettingCell, options) == 136);
static_assert(offsetof(SettingCell, value_text) == 2184);
static_assert(offsetof(SettingCell, display_text) == 2696);
static_assert(offsetof(SettingCell, code_text) == 4744);
static_assert(offsetof(SettingCell, modified_flag) == 5256);
static_assert(offsetof(SettingCell, keep_flag) == 5257);
static_assert(offsetof(SettingCell, default_flag) == 5258);
static_assert(offsetof(SettingCell, reserved) == 5259);
static_assert(offsetof(SettingCell, param) == 5260);
static_assert(offsetof(SettingCell, range_text) == 5264);
static_assert(sizeof(SettingCell) == 5268);

static_assert(offsetof(ConfTab, index) == 0);
static_assert(offsetof(ConfTab, name) == 4);
static_assert(offsetof(ConfTab, cells) == 132);
static_assert(sizeof(ConfTab) == 388);

static_assert(offsetof(TreeRow, text) == 0);
static_assert(offsetof(TreeRow, tab) == 128);
static_assert(offsetof(TreeRow, value) == 132);
static_assert(sizeof(TreeRow) == 136);
static_assert(sizeof(TreeRow) * kTreeRows == 8704);

static_assert(sizeof(OffsetList) == 4096);
static_assert(sizeof(HostName) == 256);
static_assert(sizeof(HostList) == 8192);

static_assert(offsetof(VersionRow, name) == 0);
static_assert(offsetof(VersionRow, family) == 512);
static_assert(offsetof(VersionRow, tree) == 640);
static_assert(offsetof(VersionRow, offsets) == 644);
static_assert(offsetof(VersionRow, hosts) == 648);
static_assert(offsetof(VersionRow, code) == 652);
static_assert(offsetof(VersionRow, reserved) == 654);
static_assert(sizeof(VersionRow) == 656);

static_assert(offsetof(ModuleRow, name) == 0);
static_assert(offsetof(ModuleRow, alias) == 512);
static_assert(offsetof(ModuleRow, versions) == 640);
static_assert(sizeof(ModuleRow) == 896);

static_assert(offsetof(FullListRow, family_text) == 0);
static_assert(offsetof(FullListRow, title_text) == 512);
static_assert(offsetof(FullListRow, product_text) == 1024);
static_assert(offsetof(FullListRow, name) == 1536);
static_assert(offsetof(FullListRow, modules) == 1600);
static_assert(sizeof(FullListRow) == 1856);

static_assert(offsetof(BarcodeRow, name) == 0);
static_assert(offsetof(BarcodeRow, value) == 72);
static_assert(sizeof(BarcodeRow) == 76);

static_assert(offsetof(SettingTable, rows) == 0);

// ---- accessors for the 32-bit references -----------------------------------
// Each takes the table address that the matching Get...Data export returned,
// so a caller in another program resolves references the same way scan does.

// Range text of a "NUMINPUT" cell (NUL-terminated, at most 7 characters), or
// nullptr. `settings` is GetSettingData().
inline const char16_t* setting_range_text(const SettingCell* settings, const SettingCell& cell) {
  if (cell.range_text == 0 || cell.range_text > static_cast<uint32_t>(kRangeTextSlots)) return nullptr;
  const auto* table = reinterpret_cast<const SettingTable*>(settings);
  return table->range_texts[cell.range_text - 1];
}

// Offset list of a version (kOffsetListEntries entries), or nullptr.
// `offset_table` is GetOffsetData().
inline const int32_t* version_offsets(const VersionRow& v, const int32_t* offset_table) {
  if (v.offsets == 0 || v.offsets > static_cast<uint32_t>(kOffsetListCount)) return nullptr;
  return offset_table + static_cast<size_t>(v.offsets - 1) * kOffsetListEntries;
}

// Host list of a version (kHostListNames names), or nullptr.
// `host_table` is GetHostInterfaceData().
inline const HostName* version_hosts(const VersionRow& v, const HostName* host_table) {
  if (v.hosts == 0 || v.hosts > static_cast<uint32_t>(kHostListCount)) return nullptr;
  return host_table + static_cast<size_t>(v.hosts - 1) * kHostListNames;
}

// Number of the offset or host list a version uses, or -1.
inline int version_offset_list_number(const VersionRow& v) {
  return v.offsets == 0 ? -1 : static_cast<int>(v.offsets) - 1;
}
inline int version_host_list_number(const VersionRow& v) {
  return v.hosts == 0 ? -1 : static_cast<int>(v.hosts) - 1;
}

}  // namespace kv::scan

// ---- scan's exports ----------------------------------------------------------
// Plain C names. Each table function returns the address of row 0 of its
// table, the same on every call, valid while scan is loaded.

// Loads the configuration map. `path` (UTF-16, NUL-terminated) names either a
// stored map ("...param.mmap") or a plain map, which is first converted into
// a stored map beside it named path + ".mmap". 0 loaded, -1 the map cannot be
// opened, -2 the family line lacks the vendor pattern.
KV_EXPORT int32_t InitDLLConfig(const char16_t* path);

KV_EXPORT kv::scan::SettingCell* GetSettingData();
KV_EXPORT kv::scan::ConfTab* GetConfTabData();
KV_EXPORT kv::scan::TreeRow* GetTreeListData();        // tree n starts at row 64 * n
KV_EXPORT kv::scan::HostName* GetHostInterfaceData();  // list n starts at name 32 * n
KV_EXPORT kv::scan::BarcodeRow* GetBarcodeData();
KV_EXPORT int32_t* GetOffsetData();                    // list n starts at entry 1024 * n
KV_EXPORT kv::scan::VersionRow* GetVersionData();
KV_EXPORT kv::scan::ModuleRow* GetModuelData();
KV_EXPORT kv::scan::FullListRow* GetFullData();

// Name queries; names are converted to the system code page, at most 63 bytes.
// A name the map never registered is registered with index 0.
KV_EXPORT int32_t GetIDByName(const char16_t* name);     // index + 1000; 0 for a null name
KV_EXPORT int32_t GetTabIDByName(const char16_t* name);  // index; -1 for a null name
// 1 when the version entry matching module and version uses the host list
// named list_name (for example HOST_AD); module texts compare after their
// first blank.
KV_EXPORT int32_t IsHostInterface_UNI(const char16_t* list_name, const char16_t* module,
                                      const char16_t* version);

// The tables as data symbols.
KV_EXPORT kv::scan::SettingTable g_aSetting;
KV_EXPORT kv::scan::ConfTab g_aConfTabList[kv::scan::kConfTabRows];
KV_EXPORT kv::scan::TreeRow g_aTreeList[kv::scan::kTreeCount * kv::scan::kTreeRows];
KV_EXPORT kv::scan::HostList g_aHostList[kv::scan::kHostListCount];
KV_EXPORT kv::scan::BarcodeRow g_BarCode[kv::scan::kBarcodeRows];
KV_EXPORT kv::scan::OffsetList g_aOffsetList[kv::scan::kOffsetListCount];
KV_EXPORT kv::scan::VersionRow g_VerList[kv::scan::kVersionRows];
KV_EXPORT kv::scan::ModuleRow g_ZevoModuelList[kv::scan::kModuleRows];
KV_EXPORT kv::scan::FullListRow g_FullList[kv::scan::kFullListRows];
