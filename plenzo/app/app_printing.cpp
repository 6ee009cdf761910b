// The print dialog prints through the sheet generator's printing library;
// page headers take the printing date and time from the host.
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "plenzo/app/app.h"
#include "print/print.h"

namespace plenzo {

namespace {

kv::print::PrintHeaderTexts printed_header() {
  kv::print::PrintHeaderTexts texts;
  char16_t date[32] = {};
  format_printed_date_time(date);
  texts.printed_at = date;
  return texts;
}

}  // namespace

void install_printing() {
  kv::ui::set_print_services(&kv::print::print_services());
  kv::print::set_print_header_source(&printed_header);
}

}  // namespace plenzo
