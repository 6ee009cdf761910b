// The scanner-library binding: plenzo links neither scanner library. It loads
// scan ("scan.dll", second generation) or Scanvira ("scanvira.dll", first
// generation) from its own folder and reaches every scanner and
// configuration function through one table of 77 slots bound by name. scan
// is the current library exactly when the slot of
// DisConnectWithoutExitHostlink is bound.
//
// Single-threaded: binding and switching run on plenzo's thread between
// device operations. Libraries are never unloaded.
//
// The binding's state (slots, tables, loaded handles, flags, settings) lives
// in a ScopedScanBinding: plenzo's Program holds the one of the run, a test
// makes a fresh one for a scope, so every test starts from the state at
// program start. With none in force the functions below answer as if no
// library could be loaded (empty tables, nothing bound, loads kMissing);
// only scan_binding() and port_error_text(), which hand out a slot to
// write, need one and stop the program without it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "scan/config_tables.h"

namespace plenzo {

// The 77 exports in binding order: X(name, result, (arguments)).
#define KV_SCAN_BINDING_SLOTS(X)                                                                   \
  X(KVNSetDateTime, int32_t, (int32_t, int32_t, int32_t, int32_t, int32_t, int32_t))               \
  X(ConverParamByDefault, void, ())                                                                \
  X(GetNulvo, char*, ())                                                                           \
  X(GetConfigCodeTxt, const char*, ())                                                             \
  X(GetConfigCodeBuf, uint8_t*, ())                                                                \
  X(GetDefaultParam, uint8_t*, ())                                                                 \
  X(GetMask, int32_t, (uint8_t*, int32_t, int32_t))                                                \
  X(Check2DScanner, int, ())                                                                       \
  X(InitDLLConfig, int32_t, (const char16_t*))                                                     \
  X(ExitHostLinkMode, int, ())                                                                     \
  X(IsConneted, int, ())                                                                           \
  X(IfDirectUpgMode, int, ())                                                                      \
  X(IfHandHeldMode, int32_t, ())                                                                   \
  X(IsHostInterface_UNI, int32_t, (const char16_t*, const char16_t*, const char16_t*))             \
  X(set_Layout, int32_t, (const char16_t*))                                                        \
  X(IfDefaultValue, int32_t, (int32_t, int32_t))                                                   \
  X(IfDefaultValueByName, int32_t, (const char16_t*, int32_t))                                     \
  X(GetDefaultValue, uint8_t*, (int32_t))                                                          \
  X(get_ConfigParam, int32_t, (int32_t))                                                           \
  X(put_ConfigParam, int32_t, (int32_t, int32_t))                                                  \
  X(get_BatchRule, uint8_t*, ())                                                                   \
  X(get_Ferroquill, uint8_t*, ())                                                                  \
  X(Get2ByteParam, int32_t, (int32_t))                                                             \
  X(get_UsrDefValue, int32_t, (int32_t))                                                           \
  X(get_eBTPINCode, uint8_t*, ())                                                                  \
  X(get_eBTDevName, char*, ())                                                                     \
  X(get_eSeriRecordSuffix, int32_t, ())                                                            \
  X(get_eKBRecordSuffix, int32_t, ())                                                              \
  X(get_eRecordSuffixUsrDefValue, int32_t, ())                                                     \
  X(get_chars, uint8_t*, (const char16_t*))                                                        \
  X(put_BatchRule, int32_t, (const uint8_t*, int32_t))                                             \
  X(put_Ferroquill, int32_t, (const uint8_t*, int32_t))                                            \
  X(Put2ByteParam, int32_t, (int32_t, int32_t))                                                    \
  X(put_UsrDefValue, int32_t, (int32_t, int32_t))                                                  \
  X(put_eBTPINCode, int32_t, (const uint8_t*))                                                     \
  X(put_eBTDevName, int32_t, (const char*))                                                        \
  X(put_eSeriRecordSuffix, int32_t, (int32_t))                                                     \
  X(put_eKBRecordSuffix, int32_t, (int32_t))                                                       \
  X(put_eRecordSuffixUsrDefValue, int32_t, (int32_t))                                              \
  X(put_chars, int32_t, (const char16_t*, const uint8_t*, int32_t))                                \
  X(IfEngine, int, ())                                                                             \
  X(get_CurrentConfInfo, int, (char16_t*))                                                         \
  X(OpenConfFile, int32_t, (const char16_t*))                                                      \
  X(GetBarcodeData, kv::scan::BarcodeRow*, ())                                                     \
  X(GetSettingData, kv::scan::SettingCell*, ())                                                    \
  X(GetConfTabData, kv::scan::ConfTab*, ())                                                        \
  X(GetTreeListData, kv::scan::TreeRow*, ())                                                       \
  X(GetModuelData, kv::scan::ModuleRow*, ())                                                       \
  X(GetFullData, kv::scan::FullListRow*, ())                                                       \
  X(GetVersionData, kv::scan::VersionRow*, ())                                                     \
  X(NewConfig, int32_t, (const char16_t*, const char16_t*, const char16_t*, const char16_t*))      \
  X(GetIDByName, int32_t, (const char16_t*))                                                       \
  X(GetTabIDByName, int32_t, (const char16_t*))                                                    \
  X(get_ConfFileInfo, int32_t, (const char16_t*, char16_t*))                                       \
  X(SoundBuzzer, int, (const char*, int))                                                          \
  X(SplashLight, int, (int, int))                                                                  \
  X(DownloadConfFile, int, (const char16_t*))                                                      \
  X(Upgrade, int, (const char16_t*))                                                               \
  X(UploadConfig, int, ())                                                                         \
  X(GetError, int, ())                                                                             \
  X(GetUploadProgress, int, ())                                                                    \
  X(GetUpgradeProgress, int, ())                                                                   \
  X(GetNakLastErr, int, ())                                                                        \
  X(IfTraceOn, int, ())                                                                            \
  X(DisConnectWithoutExitHostlink, int, ())                                                        \
  X(ResetUpgradeProgress, int, ())                                                                 \
  X(ResetUploadProgress, void, ())                                                                 \
  X(ClearError, void, ())                                                                          \
  X(get_BinFileInfo, int32_t, (const char16_t*, char16_t*))                                        \
  X(SetTraceinfile, int, (int))                                                                    \
  X(SaveConfigFileAs, int32_t, (const char16_t*))                                                  \
  X(SearchComPort, int, (const char16_t*, int))                                                    \
  X(SetUpgradeCom, int, (int))                                                                     \
  X(get_MachineInfo, int, (char16_t*))                                                             \
  X(GetDefaultBuffer, uint8_t*, ())                                                                \
  X(GetCurrentParamBuffer, uint8_t*, ())                                                           \
  X(SetParamConflictChoice, void, (int))

// One slot per export, empty (null) until bound. Binding overwrites all 77,
// so the slots always belong to one library.
struct ScanBindingTable {
#define KV_SCAN_SLOT(name, result, args) result(*name) args = nullptr;
  KV_SCAN_BINDING_SLOTS(KV_SCAN_SLOT)
#undef KV_SCAN_SLOT
};

constexpr int kScanBindingSlots = 77;
// The exported names in binding order.
extern const char* const kScanBindingNames[kScanBindingSlots];
// 1 for the six names that the first-generation library does not export
// (KVNSetDateTime, IfHandHeldMode, get_BatchRule, put_BatchRule,
// GetNakLastErr, DisConnectWithoutExitHostlink); a library is refused when
// it lacks any of the other 71.
int is_second_generation_only(const char* name);

// The seven tables that the configuration pages read in place, as the
// current library answered them at the last (re)binding.
struct ScanTables {
  kv::scan::VersionRow* versions = nullptr;     // GetVersionData
  kv::scan::FullListRow* families = nullptr;    // GetFullData
  kv::scan::ModuleRow* modules = nullptr;       // GetModuelData
  kv::scan::TreeRow* trees = nullptr;           // GetTreeListData
  kv::scan::ConfTab* tabs = nullptr;            // GetConfTabData
  kv::scan::SettingCell* settings = nullptr;    // GetSettingData
  kv::scan::BarcodeRow* barcodes = nullptr;     // GetBarcodeData
};

// The binding table and cached tables of the binding in force. Tests may
// replace single slots; the next (re)binding overwrites them. Without a
// binding in force the tables are all null.
ScanBindingTable& scan_binding();
const ScanTables& scan_tables();

// Beside the table, bound with it: the library's GetPortErrorText, why the
// port it last tried to open could not be opened (null when the library has
// none). Tests may replace it.
using PortErrorText = int (*)(char16_t* out, int capacity);
PortErrorText& port_error_text();

enum class LibraryKind { kNone, kScan, kScanvira };
// Outcome of the last load_scan_library / load_first_generation_library.
enum class LoadOutcome {
  kBound,       // bound (initialised on its first load)
  kMissing,     // the file is not in plenzo's folder: nothing changed
  kRefused,     // it lacks one of the 71 shared names: nothing bound, message shown
  kInitFailed,  // bound, but InitDLLConfig answered non-zero: message shown
};

// Fills the 77 slots from `library` (a handle of kv::dynlib::load); a name it
// does not export leaves its slot empty.
void bind_scan_exports(void* library);
// InitDLLConfig with the folder + "param.mmap"; on 0 the tables are cached.
// Answers InitDLLConfig's result (-1 no map, -2 another vendor's map; -3
// when the slot is empty).
int init_scan_library();
// Fetches the seven table pointers in the order GetVersionData, GetFullData,
// GetModuelData, GetTreeListData, GetConfTabData, GetSettingData,
// GetBarcodeData.
void cache_scan_tables();

// Binds scan: re-binds it when it was loaded before, else loads it from
// plenzo's folder, binds it and initialises it. "Invalid scan.dll \r\nPlease
// reinstall software!" when it lacks a shared name or its InitDLLConfig fails,
// unless `quiet` (start-up, which says what it decides itself).
LoadOutcome load_scan_library(bool quiet = false);
// The same for Scanvira ("Invalid scanvira.dll \r\nPlease reinstall
// software!"); when it cannot be used, the library bound before stays.
LoadOutcome load_first_generation_library();
// Chooses the library for the scanner on the upgrade port (SetUpgradeCom
// must have named it): "2D!!" keeps scan; Check2DScanner -2 keeps the
// current library, 0 with scan current binds Scanvira, any other answer
// with Scanvira current binds scan.
void select_scan_library();
// Binds the other library: scan when the flag is set or Scanvira is current,
// else Scanvira.
void switch_scan_library();
void remember_library_kind();
void reload_remembered_library();
// Binds the library of that kind again when the other one is current (after
// a trial with it); kNone changes nothing.
void rebind_library(LibraryKind kind);
// 1 when DisConnectWithoutExitHostlink is bound (scan is current), else 0.
int is_2d_library_loaded();
// The library whose exports fill the table now.
LibraryKind current_library();
// InitDLLConfig's answer at the first load of scan (0 until then).
int scan_init_status();

// What the program sets up before the first load.
// The message box for the two "Invalid ..." texts (title "Error", button
// style 1). Without one the text goes to standard error.
using BindingMessageBox = void (*)(const char16_t* text, const char16_t* title, int style);
// How names are looked up in a library (tests; default kv::dynlib::symbol).
using SymbolLookup = void* (*)(void* library, const char* name);
struct BindingSettings {
  BindingMessageBox message_box = nullptr;
  // plenzo's folder, where the libraries and param.mmap are taken from
  // (UTF-8, without a trailing '/'); empty: the running program's folder.
  std::string folder;
  SymbolLookup lookup = nullptr;
};
// The settings of the binding in force (empty when none); they are given
// when the binding is made.
BindingSettings binding_settings();

// A fresh binding in force for this object's life (nothing loaded, empty
// slots and tables, flags as at program start, the given settings); the
// binding before it comes back afterwards. A library loaded before stays
// mapped, so binding it again here initialises it again. plenzo's Program
// holds the one of the run; tests make their own.
struct BindingState;
class ScopedScanBinding {
 public:
  explicit ScopedScanBinding(BindingSettings settings = {});
  ~ScopedScanBinding();
  ScopedScanBinding(const ScopedScanBinding&) = delete;
  ScopedScanBinding& operator=(const ScopedScanBinding&) = delete;

  // The force-second-generation flag ("2D!!"): select_scan_library and
  // switch_scan_library then always bind scan.
  void set_force_2d(int flag);
  int force_2d() const;
  // The box for the two "Invalid ..." texts from now on.
  void set_message_box(BindingMessageBox box);

 private:
  std::unique_ptr<BindingState> state_;
  BindingState* previous_;
};

}  // namespace plenzo
