// The seam between the configuration engine's generation-neutral core and the
// generation layer that a library adds to it: scan's second-generation layer
// (scan/gen2) or Scanvira's first-generation one. Each library fills one
// table when it is loaded; wherever the core needs a function that the two
// generations build differently, it calls through this table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::scan {

struct GenerationLayer {
  // ---- configuration map --------------------------------------------------------
  // Control type of a cell's type word (ParseCellLine).
  int32_t (*cell_control_type)(std::string_view word);
  // True when [Version] lines carry a configuration code as their seventh field.
  bool version_code_field;
  // True when LoadConfigMap first takes the remembered conflict choice from config.ini
  // (ReadConflictChoice).
  bool conflict_choice_at_load;
  // Called on every name-index lookup or registration; may be null.
  void (*name_lookup_note)();

  // ---- lookups ---------------------------------------------------------------------
  // 1 when the configuration of module and version uses the host list `list_name`.
  int32_t (*model_has_feature)(const char* list_name, const char* module, const char* version);
  // The parameter of the Bluetooth device name whose keep flag a .conf carries.
  const char* bt_name_param;
  // The word before "def:" that names the configuration's default in conflict.log.
  const char* conflict_default_tag;

  // ---- trace ---------------------------------------------------------------------------
  // Writes one formatted trace text; a null text only lets the writer open its log.
  void (*trace_text)(const char* text);
  // SetTraceinfile switched tracing on (1) or off (0).
  void (*trace_switched)(int on);

  // ---- connection, workers and files --------------------------------------------------
  // Starts the search thread (SearchComPort has cleared the plain error).
  void (*start_port_search)(std::u16string port_name, int flag);
  // True while a connection is held (no exchange with the scanner).
  bool (*connected)();
  // UploadConfig's model check of the connected scanner: 0 or the error.
  int (*check_connected_model)();
  // The upload worker's body (on its own thread).
  void (*upload_worker)();
  // get_MachineInfo.
  int (*machine_info)(char16_t* out);
  // GetPortErrorText: why the port of the connection at hand could not be
  // opened or stopped working, in the user's words (UTF-8); empty when
  // nothing failed.
  std::string (*port_failure)();
  // Vendor, model and version texts of a firmware file for get_BinFileInfo
  // (128-byte outputs): 0 or the reader's error.
  int (*bin_file_texts)(const char16_t* path, char* vendor, char* model, char* version);
  // Reads a default image file (UTF-8 path) into `image` (4096 bytes): 0 or
  // the reader's error.
  int (*read_default_image)(const std::string& path, uint8_t* image);
};

// Fills the seam; the library's layer calls it once at load.
void InstallGeneration(const GenerationLayer& layer);
// The installed layer. A library without one stops the process with a message.
const GenerationLayer& generation();

}  // namespace kv::scan
