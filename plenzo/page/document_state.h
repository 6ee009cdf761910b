// The document state the configuration page reads and the document commands
// set: the model and revision of the loaded configuration (kept with the
// setting values, set_current_configuration), the current document name,
// the came-from-scanner flag, and the temporary configuration file that
// Apply writes and the download page sends.
#pragma once
#include <string>
#include <string_view>

namespace plenzo {

// The file of the configuration being edited (a UTF-16 path, kept whole),
// empty when it has none yet.
void set_document_name(std::u16string_view path);
const std::u16string& document_name();
// The last path component of the document name ('/' or '\'), empty without one.
std::u16string document_file_name();

// 1 after a configuration was read from a scanner, 0 after an open or an
// off-line new configuration.
void set_came_from_scanner(int flag);
int came_from_scanner();

// Keeps `path` as the temporary configuration file / deletes that file and
// forgets it.
void remember_temp_config(std::u16string_view path);
void delete_temp_config();
const std::u16string& temp_config();

// Creates a new, empty temporary configuration file, readable by its owner
// only, whose name ends in "_temp_.conf", in a new folder of its own (mode
// 0700) in the temporary folder ($TMPDIR, else /tmp); never an existing
// file. Answers its path, empty when none could be made. Deleting the file
// (delete_temp_config) removes that folder too.
std::u16string create_temp_config_file();

}  // namespace plenzo
