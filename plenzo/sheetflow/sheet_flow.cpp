// The programming sheet's list, the flow's hooks and the Nulvo button's build.
#include "plenzo/sheetflow/sheet_flow.h"

#include "libplenzo/host/host.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "scan/plain_errors.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

// The sheet lists what differs from the defaults; a rule tab and a batch
// element are listed whole.
class SheetListWriter : public ConfigurationListVisitor {
 public:
  explicit SheetListWriter(kv::sheet::SheetListSink& sink) : sink_(sink) {}

  // A tab's title is held back until its first setting that differs from the default. A tab with
  // no such setting leaves no title on the sheet.
  void tab(std::u16string_view heading) override {
    heading_ = heading;
    titled_ = false;
  }
  void setting(const kv::scan::SettingCell& cell) override {
    // A nonzero default_flag marks a setting at its default, and the sheet leaves it out.
    if (cell.default_flag != 0) return;
    if (!titled_) {
      sink_.tab_title(heading_);
      titled_ = true;
    }
    sink_.row(setting_caption(cell), listed_value(cell));
  }
  void rule_tab(std::u16string_view name, int k) override {
    // Rule 0 writes the held heading of the data-formatting tab, whatever its own settings showed.
    // Each rule's name then becomes a row with an empty value.
    if (k == 0) {
      sink_.tab_title(heading_);
      titled_ = true;
    }
    sink_.row(name, u"");
  }
  void rule_setting(const kv::scan::SettingCell& cell) override { sink_.row(setting_caption(cell), listed_value(cell)); }
  void batch_reading(std::u16string_view) override {}
  // The element title carries its own CR LF, which tab titles from headings do not.
  void element(int e) override { sink_.tab_title(element_heading(e) + u"\r\n"); }
  void element_setting(const kv::scan::SettingCell& cell) override { sink_.row(setting_caption(cell), listed_value(cell)); }

 private:
  kv::sheet::SheetListSink& sink_;
  std::u16string heading_;
  bool titled_ = false;
};

}  // namespace

int walk_sheet_configuration_list(const ConfigurationServices& s, kv::sheet::SheetListSink& sink) {
  BoundSettingRows rows;
  const ConfigurationListTables tables = bound_list_tables(s, rows);
  if (!tables.tab_list) {
    show_configuration_error(s, kPlainVersion);
    return -1;
  }
  // The shown values are stored and the default flags refreshed before the walk, so default_flag
  // matches the page. Without a tab list neither step happens.
  if (s.store_settings_to_device) s.store_settings_to_device();
  if (s.refresh_default_flags) s.refresh_default_flags();
  SheetListWriter writer(sink);
  walk_configuration_list(tables, writer);
  return 0;
}

kv::sheet::SheetFlow make_sheet_flow(const ConfigurationServices& services) {
  // Every hook captures this pointer, so `services` must outlive the returned flow.
  const ConfigurationServices* s = &services;
  kv::sheet::NulvoSheetHooks hooks;
  hooks.store_settings = [s] {
    if (s->store_settings_to_device) s->store_settings_to_device();
  };
  hooks.family_name = &full_data_name;
  hooks.model_text = [s] { return services_model_name(*s); };
  hooks.revision_text = [s] { return services_revision(*s); };
  hooks.came_from_scanner = [s] { return s->came_from_scanner ? s->came_from_scanner() : 0; };
  kv::sheet::SheetListSource source;
  source.walk = [s](kv::sheet::SheetListSink& sink) { return walk_sheet_configuration_list(*s, sink); };
  source.product_text = &full_data_product_name;
  return kv::sheet::SheetFlow(bound_flow_services(), std::move(hooks), std::move(source));
}

// The line is the path, a blank, then three digits: '2' or '1' for whether the 2D library is
// loaded, '1' or '0' for changed interface settings, and '0' or '1' for default_mode. For example,
// 1D, unchanged and default_mode 1 give the path followed by " 101".
std::u16string viewer_command_line(const ConfigurationServices& services, const std::u16string& sheet_path) {
  std::u16string text = sheet_path;
  text += u' ';
  text += is_2d_library_loaded() ? u'2' : u'1';
  const auto& changed = services.has_changed_interface_settings;
  text += changed && changed() ? u'1' : u'0';
  text += kv::sheet::sheet_options().default_mode == 0 ? u'0' : u'1';
  return text;
}

NulvoButtonResult run_nulvo_button(kv::sheet::SheetFlow& flow, const ConfigurationServices& services) {
  NulvoButtonResult result;
  const std::u16string path = flow.sheet_path_for(services_model_name(services));

  kv::sheet::SheetOptions& options = kv::sheet::sheet_options();
  if (is_2d_library_loaded()) {
    options.format = kv::sheet::kFormatDmLarge;
  } else {
    const auto& b = scan_binding();
    // Without the 2D library, a configuration read from a scanner cannot get a sheet when the
    // binding gives no defaults, meaning GetDefaultParam is absent or returns 0. In that case
    // kNotAvailable is returned before any option is changed.
    const bool no_defaults = !b.GetDefaultParam || !b.GetDefaultParam();
    const auto& from_scanner = services.came_from_scanner;
    if (no_defaults && from_scanner && from_scanner()) {
      result.kind = NulvoButtonResult::kNotAvailable;
      return result;
    }
    options.format = kv::sheet::kFormatPdfLarge;
  }
  // Every build that gets here resets these three modes. default_mode 1 makes the viewer line's
  // last digit '1'.
  options.list_mode = 0;
  options.model_mode = 0;
  options.default_mode = 1;

  // Only a written sheet starts the viewer. The file and symbol errors map to error codes 6 and 9,
  // and any other result becomes kShown.
  switch (flow.build_nulvo_sheet()) {
    case kv::sheet::kNulvoWritten:
      result.kind = NulvoButtonResult::kStartViewer;
      result.viewer_text = viewer_command_line(services, path);
      break;
    case kv::sheet::kNulvoNothing: result.kind = NulvoButtonResult::kNothingChanged; break;
    case kv::sheet::kNulvoFileError:
      result.kind = NulvoButtonResult::kError;
      result.error_code = 6;
      break;
    case kv::sheet::kNulvoTooManySymbols:
      result.kind = NulvoButtonResult::kError;
      result.error_code = 9;
      break;
    default: result.kind = NulvoButtonResult::kShown; break;
  }
  return result;
}

}  // namespace plenzo
