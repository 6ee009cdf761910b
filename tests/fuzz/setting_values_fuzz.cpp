// plenzo's value pass over a configuration file (.conf: its header, the
// scanner's parameter image, the rule image and the keep flags), opened as
// the Open command opens one: OpenConfFile through plenzo's binding table,
// the information text made into the current model and revision, the page
// reset after a load, then load_settings_from_device for all tabs. The
// engine linked in decides the generation: scan's engine gives the
// second-generation pass, Scanvira's the first-generation one (its library
// lacks DisConnectWithoutExitHostlink).
//
// Each load leaves the map's own fields of every row as the map made them
// and every row text terminated within its field. When a page tree was
// found, one tab is loaded again by itself (as a special setting's handler
// does; the last input byte picks it), then every value is stored into the
// images and all are loaded once more. (What the rows show is not compared
// across the store: parameters that share image bytes, such as the two
// record suffixes or the good-read beep and the no-read beep, are written
// one after the other, so an image whose shared bytes disagree reads back
// otherwise.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/documents/documents.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
// The engine's exports, bound by name below.
#include "scan/comm_ini.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/text_params.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scan/upgrav_binding.h"

// Exports only scan has: with Scanvira's engine linked in they stay unbound.
#pragma weak KVNSetDateTime
#pragma weak IfHandHeldMode
#pragma weak get_BatchRule
#pragma weak put_BatchRule
#pragma weak GetNakLastErr
#pragma weak DisConnectWithoutExitHostlink

namespace {

using kv::scan::SettingCell;

// The binding's symbols from the engine linked into this program.
void* linked_symbol(void*, const char* name) {
#define KV_FUZZ_SYMBOL(n, result, args) \
  if (std::strcmp(name, #n) == 0) return reinterpret_cast<void*>(&::n);
  KV_SCAN_BINDING_SLOTS(KV_FUZZ_SYMBOL)
#undef KV_FUZZ_SYMBOL
  return nullptr;
}

struct Bound {
  plenzo::ScopedScanBinding binding{{.message_box = nullptr, .folder = {}, .lookup = linked_symbol}};
  plenzo::ValueErrorReporter quiet{[](int) {}};
  std::vector<SettingCell> rows;  // as the map made them
};
Bound* g_bound = nullptr;

SettingCell* live_rows() { return plenzo::scan_tables().settings; }

bool terminated(const char16_t* text, size_t capacity) {
  return std::char_traits<char16_t>::find(text, capacity, u'\0') != nullptr;
}

// The map's fields of each row are the map's (the keep flags come with a
// .conf file); the page's texts end in their fields.
void check_rows() {
  const SettingCell* live = live_rows();
  for (size_t r = 0; r < g_bound->rows.size(); ++r) {
    const SettingCell& was = g_bound->rows[r];
    const SettingCell& now = live[r];
    if (now.id != was.id || now.control_type != was.control_type || now.param != was.param ||
        now.range_text != was.range_text ||
        std::memcmp(now.caption, was.caption, sizeof now.caption) != 0 ||
        std::memcmp(now.options, was.options, sizeof now.options) != 0 ||
        std::memcmp(now.code_text, was.code_text, sizeof now.code_text) != 0)
      std::abort();
    if (!terminated(now.value_text, plenzo::kCurrentTextChars) ||
        !terminated(now.display_text, plenzo::kUserTextChars))
      std::abort();
  }
}

// The tab indices of the current page tree, in tree order.
std::vector<int> tree_tabs() {
  std::vector<int> tabs;
  const kv::scan::TreeRow* tree = plenzo::current_tab_list();
  for (int r = 0; tree != nullptr && r < kv::scan::kTreeRows && tree[r].text[0] != 0; ++r)
    if (tree[r].tab >= 0) tabs.push_back(tree[r].tab);
  return tabs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::fuzz::enter_scratch_dir();
  // A copy: loading a plain map writes its stored form beside it.
  std::filesystem::copy_file(KV_PARAM_MAP, "param.map", std::filesystem::copy_options::overwrite_existing);
  static Bound bound;
  g_bound = &bound;
  plenzo::bind_scan_exports(&bound);
  if (plenzo::scan_binding().InitDLLConfig(u"param.map") != 0) std::abort();
  plenzo::cache_scan_tables();
  const SettingCell* live = live_rows();
  int n = 0;
  while (n < kv::scan::kSettingRows && live[n].id > 0) ++n;
  bound.rows.assign(live, live + n);
  // The host-interface lists are found through the library's file; resolved
  // once here, not in the middle of a run.
  plenzo::host_interface_table();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::scan::ScopedLibraryState state;  // nothing selected, zero images
  std::copy(g_bound->rows.begin(), g_bound->rows.end(), live_rows());
  plenzo::set_current_configuration(u"", u"");
  const std::string file = kv::fuzz::scratch_file("fuzz.conf");
  kv::fuzz::write_file(file, data, size);
  const plenzo::ScanBindingTable& t = plenzo::scan_binding();
  if (t.OpenConfFile(kv::text::from_utf8(file).c_str()) != 0) return 0;

  char16_t info[512] = {};
  t.get_CurrentConfInfo(info);
  const plenzo::LoadedConfiguration c = plenzo::parse_loaded_configuration(info, plenzo::full_data_name());
  plenzo::set_current_configuration(c.model, c.revision);
  plenzo::refresh_after_load();
  const int loaded = plenzo::load_settings_from_device(-1);
  check_rows();
  if (loaded == kv::scan::kPlainVersion) return 0;
  if (loaded != 0) std::abort();

  const std::vector<int> tabs = tree_tabs();
  if (!tabs.empty() && size > 0) {
    if (plenzo::load_settings_from_device(tabs[data[size - 1] % tabs.size()]) != 0) std::abort();
    check_rows();
  }
  // What the page shows, written back as Save writes it, and read again.
  if (plenzo::store_settings_to_device() != 0 || plenzo::load_settings_from_device(-1) != 0) std::abort();
  check_rows();
  return 0;
}
