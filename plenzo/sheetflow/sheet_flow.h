// plenzo's side of the programming sheet: the sheet's configuration list,
// the hooks of the sheet flow, and the Nulvo button without its widgets.
#pragma once
#include <string>

#include "plenzo/sheetflow/configuration_services.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/rtf_sheet.h"

namespace plenzo {

// The sheet's list: the shown values into the library, every at-default
// flag refreshed, then the walk listing changed settings only (the rule
// tabs and batch elements whole). -1 without a tab list (error 3 shown).
int walk_sheet_configuration_list(const ConfigurationServices& services, kv::sheet::SheetListSink& sink);

// plenzo's sheet flow: the flow services below, the header texts and the
// settings' store through the configuration services, the sheet's list
// (walk_sheet_configuration_list over them) and the product text. The
// services table outlives the flow (the page state holds both).
kv::sheet::SheetFlow make_sheet_flow(const ConfigurationServices& services);
// The bound scanner library, plenzo's GUIDs and its sheet path
// (build_sheet_path).
kv::sheet::FlowServices bound_flow_services();

// The Nulvo button's build (format by library, options reset, the sheet),
// for the configuration page to act on.
struct NulvoButtonResult {
  enum Kind {
    kNotAvailable,    // warning "This function is not available for your scanner"
    kNothingChanged,  // warning "No parameters been change !"
    kError,           // show_error_message(error_code): 6 or 9
    kShown,           // the build showed its own message (no tab list)
    kStartViewer,     // run_viewer("Docuvio.exe", viewer_text)
  };
  Kind kind = kNothingChanged;
  int error_code = 0;
  std::u16string viewer_text;  // the ViewerCommandLine
};
NulvoButtonResult run_nulvo_button(kv::sheet::SheetFlow& flow, const ConfigurationServices& services);

// The ViewerCommandLine of a sheet path: path, blank, generation digit
// ('2' scan, '1' Scanvira), interface digit, default digit.
std::u16string viewer_command_line(const ConfigurationServices& services, const std::u16string& sheet_path);

inline constexpr char16_t kNotAvailableText[] = u"This function is not available for your scanner";
inline constexpr char16_t kNothingChangedText[] = u"No parameters been change !";

}  // namespace plenzo
