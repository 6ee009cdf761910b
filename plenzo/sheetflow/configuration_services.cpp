#include "plenzo/sheetflow/configuration_services.h"

#include <cstdio>

namespace plenzo {
namespace {
ConfigurationServices g_services;
}  // namespace

void set_configuration_services(const ConfigurationServices& services) { g_services = services; }
const ConfigurationServices& configuration_services() { return g_services; }

const char16_t* services_model_name() {
  const char16_t* s = g_services.model_name ? g_services.model_name() : nullptr;
  return s ? s : u"";
}

const char16_t* services_revision() {
  const char16_t* s = g_services.revision ? g_services.revision() : nullptr;
  return s ? s : u"";
}

const kv::scan::TreeRow* services_tab_list() { return g_services.tab_list ? g_services.tab_list() : nullptr; }

void show_configuration_error(int code) {
  if (code == 0) return;
  if (g_services.show_error_message)
    g_services.show_error_message(code);
  else
    std::fprintf(stderr, "Error %d\n", code);  // before the pages are up
}

}  // namespace plenzo
