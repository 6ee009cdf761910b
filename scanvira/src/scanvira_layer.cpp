// Scanvira's first-generation layer in the engine's seam, filled when the
// library is loaded.
#include <string>

#include "platform/text.h"
#include "scan/generation.h"
#include "scan/plain_state.h"
#include "scanvira/connection.h"
#include "scanvira/firmware_reader.h"
#include "scanvira/lookups.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_file.h"
#include "scanvira/trace_hook.h"
#include "scanvira/workers.h"

namespace kv::scanvira {

namespace {

// The standard-output print of each name lookup goes to the trace.
void note_lookup() { trace_text("find\n"); }

void trace_line(const char* text) {
  if (text) trace_text(text);
}

bool connected() { return Connected(); }

int firmware_texts(const char16_t* path, char* vendor, char* model, char* version) {
  return ReadFirmwareInfo(text::to_utf8(path), vendor, model, version);
}

int default_image(const std::string& path, uint8_t* image) { return ReadFirmwareParamBlock(path, image); }

const kv::scan::GenerationLayer kLayer = {
    CellControlType,
    /*version_code_field=*/false,
    /*conflict_choice_at_load=*/false,
    note_lookup,
    ModelHasFeature,
    "BTDevName",
    "pt",
    trace_line,
    SwitchTraceHook,
    StartSearch,
    connected,
    CheckConnectedModel,
    UploadWorker,
    FormatMachineInfo,
    SerialFailure,
    firmware_texts,
    default_image,
};

const bool g_installed = (kv::scan::InstallGeneration(kLayer), true);

}  // namespace

}  // namespace kv::scanvira
