// The sheet flow's services over plenzo's binding and shell services.
#include "plenzo/binding/scan_binding.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/shell/services.h"
#include "sheets/flow_services.h"

namespace plenzo {
namespace {

// Copies seven binding entry points into the sheet code's call table exactly as the binding holds
// them.
kv::sheet::ScannerCalls bound_calls() {
  const ScanBindingTable& b = scan_binding();
  kv::sheet::ScannerCalls calls;
  calls.GetNulvo = b.GetNulvo;
  calls.GetConfigCodeTxt = b.GetConfigCodeTxt;
  calls.GetMask = b.GetMask;
  calls.GetDefaultParam = b.GetDefaultParam;
  calls.GetDefaultBuffer = b.GetDefaultBuffer;
  calls.GetCurrentParamBuffer = b.GetCurrentParamBuffer;
  calls.get_Ferroquill = b.get_Ferroquill;
  return calls;
}

}  // namespace

kv::sheet::FlowServices bound_flow_services() {
  kv::sheet::FlowServices services;
  // This stores bound_calls itself rather than its result, so the binding table is read again each
  // time the sheet code asks for the calls.
  services.scanner = &bound_calls;
  services.new_guid = &::plenzo::new_guid_bytes;
  services.sheet_path = &::plenzo::build_sheet_path;
  return services;
}

}  // namespace plenzo
