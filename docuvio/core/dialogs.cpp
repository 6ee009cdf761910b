// What the viewer says through its dialogs seam.
#include "docuvio/core/dialogs.h"

#include "platform/replace_file.h"

namespace docuvio {

// The caught bad_alloc keeps the report of memory running out from throwing out of its own
// handler.
void tell_out_of_memory(Dialogs& dialogs) {
  try {
    dialogs.message(text::kOutOfMemory, program_title(), MessageIcon::Warning);
  } catch (const std::bad_alloc&) {
  }
}

void tell_old_copy(Dialogs& dialogs, const QString& path, bool saved) {
  // An empty path names no file, so there is no old copy to look for.
  if (path.isEmpty()) return;
  using kv::replace_file::Told;
  // An empty note means nothing is told.
  const std::string note = kv::replace_file::old_copy_note(path.toStdString(), saved ? Told::Saved : Told::Open);
  if (!note.empty()) dialogs.message(QString::fromStdString(note), program_title(), MessageIcon::Warning);
}

}  // namespace docuvio
