// scan's second-generation layer in the engine's seam, filled when the
// library is loaded.
#include <string_view>

#include "firmware_package.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/global_connection.h"
#include "scan/generation.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"

namespace kv::scan {
namespace {

// Matching is exact and case-sensitive, so any other word, "combox" included, becomes
// kControlOther.
int32_t control_type_of(std::string_view word) {
  if (word == "COMBOX") return kControlCombox;
  if (word == "TEXTINPUT") return kControlTextInput;
  if (word == "NUMINPUT") return kControlNumInput;
  if (word == "NUMTEXTINPUT") return kControlNumTextInput;
  if (word == "IPINPUT") return kControlIpInput;
  if (word == "DATEINPUT") return kControlDateInput;
  if (word == "TIMEINPUT") return kControlTimeInput;
  if (word == "DATETIMEINPUT") return kControlDateTimeInput;
  return kControlOther;
}

bool connected() { return is_connected(); }

// The texts of a firmware package's version block; any failure is -1.
int package_texts(const char16_t* path, char* vendor, char* model, char* version) {
  // Any nonzero result of ReadPackageVersion, negative or positive, becomes -1.
  return kv::ReadPackageVersion(path, vendor, model, version) != 0 ? -1 : 0;
}

// The entries are positional and must follow GenerationLayer's declared order; "BTDevName2D" is
// the same parameter name the parameter exports use for the Bluetooth name.
const GenerationLayer kScanLayer = {
    control_type_of,
    /*version_code_field=*/true,
    /*conflict_choice_at_load=*/true,
    /*name_lookup_note=*/nullptr,
    ModelHasFeature,
    "BTDevName2D",
    "dk",
    trace2file,
    SwitchProtocolTrace,
    StartPortSearch,
    connected,
    CheckConnectedModel,
    UploadWorker,
    FormatMachineInfo,
    GlobalPortFailure,
    package_texts,
    ReadDefaultImageFile,
};

// Runs InstallGeneration during static initialization; the comma expression only gives the call a
// variable to initialize.
const bool g_installed = (InstallGeneration(kScanLayer), true);

}  // namespace
}  // namespace kv::scan
