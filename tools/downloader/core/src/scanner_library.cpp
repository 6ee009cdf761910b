/*
 * Binds one scanner library at a time by name. Each of the 67 names is looked up into a table in
 * the same order. Nine of them are also cast to typed pointers for the calls the downloader makes.
 * GetPortErrorText is looked up on its own as an optional extra. A missing one of the nine undoes
 * the binding, so a successful Bind leaves all nine set.
 */
#include "downloader_core/scanner_library.h"

#include <cstring>

#include "platform/dynlib.h"
#include "platform/text.h"

namespace kv::downloader {

// The order is the table's layout: table_[i] holds the address for kExportNames[i], and function()
// finds a slot by its position here.
const std::array<const char*, kBoundNames> kExportNames = {
    "Check2DScanner",       "InitDLLConfig",          "ExitHostLinkMode",
    "IsConneted",           "IfDirectUpgMode",        "IfHandHeldMode",
    "IsHostInterface_UNI",  "set_Layout",             "IfDefaultValue",
    "IfDefaultValueByName", "GetDefaultValue",        "get_ConfigParam",
    "put_ConfigParam",      "get_BatchRule",          "get_Ferroquill",
    "Get2ByteParam",        "get_UsrDefValue",        "get_eBTPINCode",
    "get_eBTDevName",       "get_eSeriRecordSuffix",  "get_eKBRecordSuffix",
    "get_eRecordSuffixUsrDefValue", "get_chars",      "put_BatchRule",
    "put_Ferroquill",       "Put2ByteParam",          "put_UsrDefValue",
    "put_eBTPINCode",       "put_eBTDevName",         "put_eSeriRecordSuffix",
    "put_eKBRecordSuffix",  "put_eRecordSuffixUsrDefValue", "put_chars",
    "IfEngine",             "get_CurrentConfInfo",    "OpenConfFile",
    "GetBarcodeData",       "GetSettingData",         "GetConfTabData",
    "GetTreeListData",      "GetModuelData",          "GetFullData",
    "GetVersionData",       "NewConfig",              "GetIDByName",
    "GetTabIDByName",       "get_ConfFileInfo",       "SoundBuzzer",
    "SplashLight",          "DownloadConfFile",       "Upgrade",
    "UploadConfig",         "GetError",               "GetUploadProgress",
    "GetUpgradeProgress",   "GetNakLastErr",          "IfTraceOn",
    "DisConnectWithoutExitHostlink", "ResetUpgradeProgress", "ResetUploadProgress",
    "ClearError",           "get_BinFileInfo",        "SetTraceinfile",
    "SaveConfigFileAs",     "SearchComPort",          "SetUpgradeCom",
    "get_MachineInfo",
};

bool ScannerLibrary::Bind(const std::string& logical, const std::string& folder) {
  // Binding the same name again keeps the binding as is, so repeated binds within one download
  // cost nothing.
  if (name_ == logical) return true;
  Drop();
  void* handle = dynlib::load(logical, folder);
  if (!handle) return false;
  // Names the library lacks leave null slots; only the nine checked below must be present.
  for (size_t i = 0; i < kBoundNames; ++i) table_[i] = dynlib::symbol(handle, kExportNames[i]);
  name_ = logical;
  search_ = reinterpret_cast<decltype(search_)>(function("SearchComPort"));
  is_connected_ = reinterpret_cast<decltype(is_connected_)>(function("IsConneted"));
  get_error_ = reinterpret_cast<decltype(get_error_)>(function("GetError"));
  clear_error_ = reinterpret_cast<decltype(clear_error_)>(function("ClearError"));
  set_upgrade_com_ = reinterpret_cast<decltype(set_upgrade_com_)>(function("SetUpgradeCom"));
  reset_progress_ = reinterpret_cast<decltype(reset_progress_)>(function("ResetUpgradeProgress"));
  upgrade_ = reinterpret_cast<decltype(upgrade_)>(function("Upgrade"));
  get_progress_ = reinterpret_cast<decltype(get_progress_)>(function("GetUpgradeProgress"));
  exit_host_link_ = reinterpret_cast<decltype(exit_host_link_)>(function("ExitHostLinkMode"));
  // GetPortErrorText is neither among the 67 nor among the required nine. A library without it
  // still binds, and PortErrorText then gives empty text.
  port_error_text_ = reinterpret_cast<decltype(port_error_text_)>(dynlib::symbol(handle, "GetPortErrorText"));
  // A library without one of the functions called is no use (and calling
  // an empty slot would crash).
  if (!search_ || !is_connected_ || !get_error_ || !clear_error_ || !set_upgrade_com_ || !reset_progress_ ||
      !upgrade_ || !get_progress_ || !exit_host_link_) {
    Drop();
    return false;
  }
  return true;
}

// Assigning a fresh object clears the name, so bound() turns false. It also nulls every slot and
// typed pointer at once.
void ScannerLibrary::Drop() { *this = ScannerLibrary{}; }

std::string ScannerLibrary::PortErrorText() const {
  if (!port_error_text_) return {};
  char16_t text[1024];
  // The buffer length goes over in characters, 1024. A result of zero or less means the library
  // has nothing to say.
  if (port_error_text_(text, sizeof text / sizeof text[0]) <= 0) return {};
  return text::to_utf8(text);
}

// A linear search by name. A name outside the 67 gives null even while a library is bound.
void* ScannerLibrary::function(const char* name) const {
  for (size_t i = 0; i < kBoundNames; ++i)
    if (std::strcmp(kExportNames[i], name) == 0) return table_[i];
  return nullptr;
}

size_t ScannerLibrary::bound_count() const {
  size_t n = 0;
  // Counts the non-null slots, so a library lacking some unused names binds with fewer than 67.
  for (void* p : table_) n += p != nullptr;
  return n;
}

}  // namespace kv::downloader
