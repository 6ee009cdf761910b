// Loading, binding and switching the two scanner libraries.
#include "plenzo/binding/scan_binding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dynlib.h"
#include "platform/text.h"

namespace plenzo {

// Binds one of two scanner libraries into a slot table by name, caches the configuration tables it
// answers, and chooses or switches between the two libraries. All state sits in the BindingState
// that a ScopedScanBinding installs in g_installed, and every function reaches it through
// in_force(). With no binding in force, most functions return nothing bound, null tables or
// kMissing, while scan_binding() and port_error_text() abort. Loading binds the exports first and
// then runs init_scan_library, which calls through the freshly bound InitDLLConfig slot, so that
// order is required.
const char* const kScanBindingNames[kScanBindingSlots] = {
#define KV_SCAN_NAME(name, result, args) #name,
    KV_SCAN_BINDING_SLOTS(KV_SCAN_NAME)
#undef KV_SCAN_NAME
};

namespace {

#define KV_SCAN_COUNT(name, result, args) +1
// Each macro entry expands to "+1", so the sum "0 +1 +1 …" counts the entries and keeps the names
// array and the table at kScanBindingSlots (77) in step.
static_assert(0 KV_SCAN_BINDING_SLOTS(KV_SCAN_COUNT) == kScanBindingSlots);
#undef KV_SCAN_COUNT

const char* const kSecondGenerationOnly[] = {"KVNSetDateTime", "IfHandHeldMode", "get_BatchRule",
                                             "put_BatchRule",  "GetNakLastErr",  "DisConnectWithoutExitHostlink"};

constexpr char16_t kInvalidScan[] = u"Invalid scan.dll \r\nPlease reinstall software!";
constexpr char16_t kInvalidScanvira[] = u"Invalid scanvira.dll \r\nPlease reinstall software!";

}  // namespace

// remembered_2d starts at 1, so reload_remembered_library before any remember_library_kind binds
// scan; scan_init is written only by scan's first initialisation.
struct BindingState {
  explicit BindingState(BindingSettings s = {}) : settings(std::move(s)) {}
  ScanBindingTable table;
  PortErrorText port_error_text = nullptr;
  ScanTables tables;
  void* scan = nullptr;      // handles, kept for the life of the process
  void* scanvira = nullptr;
  LibraryKind current = LibraryKind::kNone;
  int scan_init = 0;
  int force_2d = 0;
  int remembered_2d = 1;
  BindingSettings settings;
};

namespace {

// ScopedScanBinding swaps its state in here and stores the previous pointer back on destruction,
// so nested bindings restore in stack order.
std::atomic<BindingState*> g_installed{nullptr};

// The binding a ScopedScanBinding put in force (null when none: every call
// then answers as if no library could be loaded).
BindingState* in_force() { return g_installed.load(std::memory_order_acquire); }

// The slot table and the port-error slot are handed out by reference, so
// they need a binding in force; without one that is a programming error.
BindingState& state_for(const char* what) {
  if (BindingState* s = in_force()) return *s;
  std::fprintf(stderr, "plenzo: %s without a scanner-library binding in force\n", what);
  std::abort();
}

constexpr ScanTables kNoTables{};

// A lookup given in the settings replaces kv::dynlib::symbol for every name, including
// GetPortErrorText.
void* lookup_symbol(const BindingState& s, void* library, const char* name) {
  SymbolLookup f = s.settings.lookup;
  return f != nullptr ? f(library, name) : kv::dynlib::symbol(library, name);
}

std::string folder(const BindingState& s) {
  const std::string& f = s.settings.folder;
  return f.empty() ? kv::dynlib::program_dir() : f;
}

// quiet suppresses both outputs; otherwise the box gets title "Error" and style 1, and without a
// box the UTF-16 text goes to stderr as UTF-8.
void show_invalid(const BindingState& s, const char16_t* text, bool quiet) {
  if (quiet) return;
  if (BindingMessageBox box = s.settings.message_box) {
    box(text, u"Error", 1);
    return;
  }
  std::string narrow = kv::text::to_utf8(text);
  std::fprintf(stderr, "%s\n", narrow.c_str());
}

// A library is usable only when it exports every name that both libraries
// share: plenzo calls those without looking at the slot first.
bool has_shared_names(const BindingState& s, void* library) {
  for (const char* name : kScanBindingNames)
    if (!is_second_generation_only(name) && lookup_symbol(s, library, name) == nullptr) return false;
  return true;
}

// handle is a pointer to member that picks the scan or scanvira field. A kept handle is rebound
// and its tables recached without InitDLLConfig. A refused library is not stored and the slots are
// left untouched, so the library bound before stays current. On an init failure the handle, the
// slots and current already belong to the new library, yet kInitFailed is returned.
LoadOutcome load_library(void* BindingState::*handle, const char* logical, LibraryKind kind,
                         const char16_t* invalid, bool quiet) {
  BindingState* s = in_force();
  if (s == nullptr) return LoadOutcome::kMissing;
  if (s->*handle != nullptr) {
    bind_scan_exports(s->*handle);
    cache_scan_tables();
    s->current = kind;
    return LoadOutcome::kBound;
  }
  void* h = kv::dynlib::load(logical, folder(*s));
  if (h == nullptr) return LoadOutcome::kMissing;
  if (!has_shared_names(*s, h)) {
    show_invalid(*s, invalid, quiet);
    return LoadOutcome::kRefused;
  }
  s->*handle = h;
  bind_scan_exports(h);
  s->current = kind;
  int r = init_scan_library();
  // This line is reached only on a library's first load, so scan_init holds scan's first
  // InitDLLConfig answer.
  if (kind == LibraryKind::kScan) s->scan_init = r;
  if (r != 0) {
    show_invalid(*s, invalid, quiet);
    return LoadOutcome::kInitFailed;
  }
  return LoadOutcome::kBound;
}

}  // namespace

int is_second_generation_only(const char* name) {
  if (name == nullptr) return 0;
  for (const char* n : kSecondGenerationOnly)
    if (std::strcmp(n, name) == 0) return 1;
  return 0;
}

ScanBindingTable& scan_binding() { return state_for("scan_binding").table; }
PortErrorText& port_error_text() { return state_for("port_error_text").port_error_text; }
const ScanTables& scan_tables() {
  const BindingState* s = in_force();
  return s != nullptr ? s->tables : kNoTables;
}

void bind_scan_exports(void* library) {
  BindingState* s = in_force();
  if (s == nullptr) return;
  ScanBindingTable& t = s->table;
// A null library writes null into all 77 slots and into GetPortErrorText, emptying the table.
#define KV_SCAN_BIND(name, result, args) \
  t.name = reinterpret_cast<result(*) args>(library != nullptr ? lookup_symbol(*s, library, #name) : nullptr);
  KV_SCAN_BINDING_SLOTS(KV_SCAN_BIND)
#undef KV_SCAN_BIND
  s->port_error_text =
      reinterpret_cast<PortErrorText>(library != nullptr ? lookup_symbol(*s, library, "GetPortErrorText") : nullptr);
}

void cache_scan_tables() {
  BindingState* s = in_force();
  if (s == nullptr) return;
  const ScanBindingTable& t = s->table;
  ScanTables& c = s->tables;
  // A table whose getter slot is empty is cached as null rather than keeping the old library's
  // pointer.
  c.versions = t.GetVersionData ? t.GetVersionData() : nullptr;
  c.families = t.GetFullData ? t.GetFullData() : nullptr;
  c.modules = t.GetModuelData ? t.GetModuelData() : nullptr;
  c.trees = t.GetTreeListData ? t.GetTreeListData() : nullptr;
  c.tabs = t.GetConfTabData ? t.GetConfTabData() : nullptr;
  c.settings = t.GetSettingData ? t.GetSettingData() : nullptr;
  c.barcodes = t.GetBarcodeData ? t.GetBarcodeData() : nullptr;
}

int init_scan_library() {
  const BindingState* s = in_force();
  // -3 covers both no binding and an empty slot; the map path is the folder plus "/param.mmap",
  // converted to UTF-16.
  if (s == nullptr || s->table.InitDLLConfig == nullptr) return -3;
  std::u16string path = kv::text::from_utf8(folder(*s) + "/param.mmap");
  int r = s->table.InitDLLConfig(path.c_str());
  if (r == 0) cache_scan_tables();
  return r;
}

LoadOutcome load_scan_library(bool quiet) {
  return load_library(&BindingState::scan, "scan.dll", LibraryKind::kScan, kInvalidScan, quiet);
}

LoadOutcome load_first_generation_library() {
  return load_library(&BindingState::scanvira, "scanvira.dll", LibraryKind::kScanvira, kInvalidScanvira, false);
}

void select_scan_library() {
  const BindingState* s = in_force();
  if (s == nullptr) return;
  // With the flag set, scan is bound without asking the scanner; a scan already loaded is only
  // rebound.
  if (s->force_2d != 0) {
    load_scan_library();
    return;
  }
  const ScanBindingTable& t = s->table;
  if (t.Check2DScanner == nullptr) return;
  int answer = t.Check2DScanner();
  if (answer == -2) return;  // the port does not open: keep what is bound
  // is_2d_library_loaded is also 0 when nothing is bound, so any non-zero answer other than -2
  // with an empty table loads scan.
  if (answer == 0) {
    if (is_2d_library_loaded()) load_first_generation_library();
  } else if (!is_2d_library_loaded()) {
    load_scan_library();
  }
}

void switch_scan_library() {
  const BindingState* s = in_force();
  if (s == nullptr) return;
  // Toggles between the libraries; an empty table counts as Scanvira current, so scan is loaded.
  if (s->force_2d != 0 || !is_2d_library_loaded())
    load_scan_library();
  else
    load_first_generation_library();
}

void remember_library_kind() {
  if (BindingState* s = in_force()) s->remembered_2d = is_2d_library_loaded();
}

void reload_remembered_library() {
  const BindingState* s = in_force();
  if (s == nullptr) return;
  if (s->remembered_2d != 0)
    load_scan_library();
  else
    load_first_generation_library();
}

void rebind_library(LibraryKind kind) {
  // With kNone, a current kNone returns here; otherwise neither branch matches, so nothing
  // changes.
  if (current_library() == kind) return;
  if (kind == LibraryKind::kScan)
    load_scan_library();
  else if (kind == LibraryKind::kScanvira)
    load_first_generation_library();
}

int is_2d_library_loaded() {
  const BindingState* s = in_force();
  // The answer depends only on this slot, so a test that replaces it changes which library counts
  // as current.
  return s != nullptr && s->table.DisConnectWithoutExitHostlink != nullptr ? 1 : 0;
}

LibraryKind current_library() {
  const BindingState* s = in_force();
  return s != nullptr ? s->current : LibraryKind::kNone;
}
int scan_init_status() {
  const BindingState* s = in_force();
  return s != nullptr ? s->scan_init : 0;
}

BindingSettings binding_settings() {
  const BindingState* s = in_force();
  return s != nullptr ? s->settings : BindingSettings{};
}

// state_ is declared before previous_, so state_.get() is already valid when the exchange installs
// it.
ScopedScanBinding::ScopedScanBinding(BindingSettings settings)
    : state_(std::make_unique<BindingState>(std::move(settings))),
      previous_(g_installed.exchange(state_.get(), std::memory_order_acq_rel)) {}

// The store in the body runs before the member destruction frees state_, so the pointer is never
// left pointing at freed state.
ScopedScanBinding::~ScopedScanBinding() { g_installed.store(previous_, std::memory_order_release); }

void ScopedScanBinding::set_force_2d(int flag) { state_->force_2d = flag; }
int ScopedScanBinding::force_2d() const { return state_->force_2d; }
void ScopedScanBinding::set_message_box(BindingMessageBox box) { state_->settings.message_box = box; }

}  // namespace plenzo
