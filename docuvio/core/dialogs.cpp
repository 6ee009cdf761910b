// What the viewer says through its dialogs seam.
#include "docuvio/core/dialogs.h"

namespace docuvio {

void tell_out_of_memory(Dialogs& dialogs) {
  try {
    dialogs.message(text::kOutOfMemory, program_title(), MessageIcon::Warning);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace docuvio
