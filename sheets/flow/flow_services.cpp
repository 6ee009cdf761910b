// The program's services the sheet flow reads through.
#include "sheets/flow_services.h"

namespace kv::sheet {

namespace {

FlowServices g_services;

}  // namespace

void set_flow_services(const FlowServices& services) { g_services = services; }
const FlowServices& flow_services() { return g_services; }

ScannerCalls scanner_calls() { return g_services.scanner ? g_services.scanner() : ScannerCalls{}; }

}  // namespace kv::sheet
