// The program's services the sheet flow reads through.
#include "sheets/flow_services.h"

namespace kv::sheet {

ScannerCalls scanner_calls(const FlowServices& services) {
  return services.scanner ? services.scanner() : ScannerCalls{};
}

}  // namespace kv::sheet
