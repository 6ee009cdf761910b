/*
 * Keeps the model name and revision of the loaded configuration in one process-wide state. It
 * looks up, in the bound library's module and version tables, the version row for a model and
 * revision; the page tree and the host-interface list both come from that row. current_tab_list
 * and current_host_list repeat the lookup for the stored pair on every call, so they follow any
 * later set_current_configuration. The host-list table is fetched once for each bound
 * GetVersionData. Value errors go to the handler of the ValueErrorReporter made last, chained
 * through previous_, and otherwise to standard error.
 */
#include "plenzo/values/configuration.h"

#include <cstdio>
#include <string>

#include "platform/dynlib.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/shell/services/living.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

using kv::scan::ConfTab;
using kv::scan::HostName;
using kv::scan::ModuleRow;
using kv::scan::TreeRow;
using kv::scan::VersionRow;

const char16_t kNoTabListText[] =
    u"The configuration version is not compatible with your product's firmware . Please select the compatible one.";

namespace {

struct ConfigurationState {
  std::u16string model;
  std::u16string revision;
  ValueErrorReporter* reporter = nullptr;  // the one that lives now (the last made)
};

// A function-local static, so the state exists from its first use whatever order static objects
// are built in.
ConfigurationState& state() {
  static ConfigurationState s;
  return s;
}

// wcscmp / wcsncmp over fields that need not be terminated within `cap`.
int compare(const char16_t* a, size_t cap, const char16_t* b, size_t n) {
  // Characters at or past `cap` read as zero, so a field filled to capacity compares as if it were
  // terminated there. Passing n as the length plus one makes the match exact; a smaller n makes it
  // a prefix match.
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = i < cap ? a[i] : u'\0';
    char16_t cb = b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

bool contains_above(const VersionRow& v) {
  // The name field need not hold a terminator, so the view spans the whole array and is then cut
  // at the first zero, if there is one.
  std::u16string_view name(v.name, sizeof v.name / sizeof(char16_t));
  name = name.substr(0, name.find(u'\0'));
  return name.find(u"above") != std::u16string_view::npos;
}

constexpr size_t kModuleNameChars = sizeof(ModuleRow::name) / sizeof(char16_t);
constexpr size_t kVersionNameChars = sizeof(VersionRow::name) / sizeof(char16_t);

// The first version of the model that matches the revision: an "above"
// version on its first `above_chars` characters, any other exactly.
const VersionRow* find_version(const char16_t* model, const char16_t* revision, size_t above_chars) {
  const ScanTables& t = scan_tables();
  if (model == nullptr || revision == nullptr || t.modules == nullptr || t.versions == nullptr) return nullptr;
  size_t model_len = kv::text::u16len(model);
  size_t revision_len = kv::text::u16len(revision);
  for (int m = 0; m < kv::scan::kModuleRows; ++m) {
    const ModuleRow& row = t.modules[m];
    // An empty name, or a module whose first version index is negative, ends the table; no rows
    // after it are read.
    if (row.name[0] == 0 || row.versions[0] < 0) break;
    // model_len + 1 includes the model's terminator, so "A334" does not match a module named
    // "A334X".
    if (compare(row.name, kModuleNameChars, model, model_len + 1) != 0) continue;
    // A module lists at most 64 version indexes and a negative index ends the list. An index
    // beyond the version table is skipped, not trusted.
    for (int k = 0; k < 64 && row.versions[k] >= 0; ++k) {
      int index = row.versions[k];
      if (index >= kv::scan::kVersionRows) continue;
      const VersionRow& v = t.versions[index];
      // Example with above_chars 4: a version named "1.00 and above" matches the revision
      // "1.00.05", because only "1.00" is compared.
      bool match = contains_above(v) ? compare(v.name, kVersionNameChars, revision, above_chars) == 0
                                     : compare(v.name, kVersionNameChars, revision, revision_len + 1) == 0;
      if (match) return &v;
    }
  }
  return nullptr;
}

void default_error_text(int code) {
  if (code == kPlainVersion) {
    std::fprintf(stderr, "%s\n", kv::text::to_utf8(kNoTabListText).c_str());
  } else {
    std::fprintf(stderr, "error %d\n", code);
  }
}

}  // namespace

void set_current_configuration(std::u16string_view model, std::u16string_view revision) {
  state().model.assign(model);
  state().revision.assign(revision);
}

const std::u16string& current_model_name() { return state().model; }
const std::u16string& current_revision() { return state().revision; }

const TreeRow* find_model_tab_list(const char16_t* model, const char16_t* revision) {
  const VersionRow* v = find_version(model, revision, 4);
  const TreeRow* trees = scan_tables().trees;
  if (v == nullptr || trees == nullptr || v->tree < 0 || v->tree >= kv::scan::kTreeCount) return nullptr;
  // Each tree occupies kTreeRows consecutive rows, so tree number n starts at row n × kTreeRows.
  return trees + static_cast<size_t>(v->tree) * kv::scan::kTreeRows;
}

const HostName* find_model_version_data(const char16_t* model, const char16_t* revision) {
  const VersionRow* v = find_version(model, revision, 3);
  if (v == nullptr) return nullptr;
  const HostName* table = host_interface_table();
  return table != nullptr ? kv::scan::version_hosts(*v, table) : nullptr;
}

const TreeRow* current_tab_list() {
  return find_model_tab_list(state().model.c_str(), state().revision.c_str());
}

const HostName* current_host_list() {
  return find_model_version_data(state().model.c_str(), state().revision.c_str());
}

const HostName* host_interface_table() {
  // The version rows refer to host lists by number; the lists themselves
  // are a table that the binding does not fetch, so it is taken from the
  // library that serves the bound GetVersionData.
  static const void* resolved_for = nullptr;
  static const HostName* table = nullptr;
  auto get_versions = scan_binding().GetVersionData;
  const void* key = reinterpret_cast<const void*>(get_versions);
  if (key == nullptr) return nullptr;
  // The cache is keyed on the address of the bound GetVersionData, so a new binding causes a new
  // fetch. A null table is cached too, so the library is not loaded again for the same binding.
  if (key == resolved_for) return table;
  const char* logical = is_2d_library_loaded() ? "scan.dll" : "scanvira.dll";
  void* library = kv::dynlib::load(logical, kv::dynlib::module_dir(key));
  using GetHosts = HostName* (*)();
  auto get_hosts = reinterpret_cast<GetHosts>(kv::dynlib::symbol(library, "GetHostInterfaceData"));
  table = get_hosts != nullptr ? get_hosts() : nullptr;
  resolved_for = key;
  return table;
}

const ConfTab* conf_tab(int tab) {
  const ConfTab* tabs = scan_tables().tabs;
  if (tabs == nullptr || tab < 0 || tab >= kv::scan::kConfTabRows) return nullptr;
  return tabs + tab;
}

int tab_index_by_name(const char16_t* key) {
  auto f = scan_binding().GetTabIDByName;
  if (f == nullptr || key == nullptr) return -1;
  int tab = f(key);
  // Zero and negative answers both become -1.
  return tab > 0 ? tab : -1;
}

ValueErrorReporter::ValueErrorReporter(ValueErrorHandler handler)
    : handler_(handler), previous_(enter_living(state().reporter, this)) {}

ValueErrorReporter::~ValueErrorReporter() { leave_living(state().reporter, this, &ValueErrorReporter::previous_); }

void report_value_error(int code) {
  // Code 0 means success and is never reported.
  if (code == 0) return;
  const ValueErrorReporter* r = state().reporter;
  if (ValueErrorHandler h = r != nullptr ? r->handler_ : nullptr)
    h(code);
  else
    default_error_text(code);
}

}  // namespace plenzo
