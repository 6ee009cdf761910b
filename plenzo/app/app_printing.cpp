// Page headers of the print jobs (the sheet generator's printing library)
// carry the loaded configuration's family, model and revision,
// the map's product text, the document's file name and the printing date
// and time from the host.
#include "plenzo/app/app.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/document_state.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/configuration.h"
#include "print/print.h"

namespace plenzo {

using namespace kv::host;

kv::print::PrintHeaderTexts printed_header_texts() {
  kv::print::PrintHeaderTexts texts;
  texts.family = plenzo::full_data_name();
  texts.model = plenzo::current_model_name();
  texts.revision = plenzo::current_revision();
  texts.product_text = plenzo::full_data_product_name();
  texts.document_name = plenzo::document_file_name();
  char16_t date[32] = {};
  format_printed_date_time(date);
  texts.printed_at = date;
  return texts;
}

}  // namespace plenzo
