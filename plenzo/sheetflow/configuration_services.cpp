/*
 * Reads the optional ConfigurationServices entries so callers need no null checks. A missing entry
 * or a null text reads as empty, a missing tab list entry as null, and an error goes to the box,
 * or to stderr without one. Code 0 shows nothing.
 */
#include "plenzo/sheetflow/configuration_services.h"

#include <cstdio>

namespace plenzo {

const char16_t* services_model_name(const ConfigurationServices& services) {
  const char16_t* s = services.model_name ? services.model_name() : nullptr;
  return s ? s : u"";
}

const char16_t* services_revision(const ConfigurationServices& services) {
  const char16_t* s = services.revision ? services.revision() : nullptr;
  return s ? s : u"";
}

const kv::scan::TreeRow* services_tab_list(const ConfigurationServices& services) {
  return services.tab_list ? services.tab_list() : nullptr;
}

void show_configuration_error(const ConfigurationServices& services, int code) {
  if (code == 0) return;
  if (services.show_error_message)
    services.show_error_message(code);
  else
    std::fprintf(stderr, "Error %d\n", code);  // before the pages are up
}

}  // namespace plenzo
