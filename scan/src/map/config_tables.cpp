// The nine exported configuration tables and their Get...Data exports.
#include <cstring>

#include "engine_state.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"

using namespace kv::scan;

// Definitions inside a linkage block: the block form defines, where the
// one-line form of KV_EXPORT would only declare.
#define KV_EXPORT_DATA __attribute__((visibility("default")))
extern "C" {
// Holds the cell rows and also range_texts, the slot array that number-input cells refer to by
// slot plus one; ClearConfigTables zeroes only the rows.
KV_EXPORT_DATA SettingTable g_aSetting;
KV_EXPORT_DATA ConfTab g_aConfTabList[kConfTabRows];
// All trees share one flat array: row r of tree t sits at t * kTreeRows + r, which is where
// ParseTreeLine stores it.
KV_EXPORT_DATA TreeRow g_aTreeList[kTreeCount * kTreeRows];
KV_EXPORT_DATA HostList g_aHostList[kHostListCount];
KV_EXPORT_DATA BarcodeRow g_BarCode[kBarcodeRows];
KV_EXPORT_DATA OffsetList g_aOffsetList[kOffsetListCount];
KV_EXPORT_DATA VersionRow g_VerList[kVersionRows];
KV_EXPORT_DATA ModuleRow g_ZevoModuelList[kModuleRows];
KV_EXPORT_DATA FullListRow g_FullList[kFullListRows];
}

KV_EXPORT SettingCell* GetSettingData() { return g_aSetting.rows; }
KV_EXPORT ConfTab* GetConfTabData() { return g_aConfTabList; }
KV_EXPORT TreeRow* GetTreeListData() { return g_aTreeList; }
// Returns the first name of host list 0; the lists lie end to end, so list n starts kHostListNames
// names further on.
KV_EXPORT HostName* GetHostInterfaceData() { return g_aHostList[0]; }
KV_EXPORT BarcodeRow* GetBarcodeData() { return g_BarCode; }
// Points at offset list 0; list n starts kOffsetListEntries values further on from the same
// pointer.
KV_EXPORT int32_t* GetOffsetData() { return g_aOffsetList[0]; }
KV_EXPORT VersionRow* GetVersionData() { return g_VerList; }
KV_EXPORT ModuleRow* GetModuelData() { return g_ZevoModuelList; }
KV_EXPORT FullListRow* GetFullData() { return g_FullList; }

namespace kv::scan {

// Only these tables: ClearLoadedMap clears the rest of a load's state.
void ClearConfigTables() {
  // The host lists, the barcodes and g_aSetting.range_texts are left as they are here.
  std::memset(g_aSetting.rows, 0, sizeof g_aSetting.rows);
  std::memset(g_aConfTabList, 0, sizeof g_aConfTabList);
  std::memset(g_aTreeList, 0, sizeof g_aTreeList);
  std::memset(g_VerList, 0, sizeof g_VerList);
  std::memset(g_ZevoModuelList, 0, sizeof g_ZevoModuelList);
  std::memset(g_FullList, 0, sizeof g_FullList);
  std::memset(g_aOffsetList, 0, sizeof g_aOffsetList);
}

const int32_t* OffsetListOf(const VersionRow& v) { return version_offsets(v, g_aOffsetList[0]); }

// Returns the start of list n, which holds kOffsetListEntries values, or nullptr when n is outside
// 0..kOffsetListCount-1.
const int32_t* OffsetListNumber(int n) {
  if (n < 0 || n >= kOffsetListCount) return nullptr;
  return g_aOffsetList[n];
}

// These counts come from the load state, not from the tables' capacities.
int32_t TreeCount() { return config_state().tree_count; }
int32_t OffsetListCount() { return config_state().offset_list_count; }
int32_t HostListCount() { return config_state().host_list_count; }

}  // namespace kv::scan
