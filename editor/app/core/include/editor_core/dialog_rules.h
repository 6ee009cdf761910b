// The rules behind the simulation dialogs: the Code ID table of the
// Symbology Selection dialog, the port and baud lists of Input Source, and
// what their OK and Save buttons store.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_core/settings.h"
#include "platform/ports.h"

namespace kv::editor {

// CodeIdTable: {radio-button control id, Code ID}, sorted by control id.
struct CodeIdRow {
  int32_t control;
  int32_t code_id;
};
extern const CodeIdRow kCodeIdTable[];
extern const size_t kCodeIdTableSize;
// Binary search by control id; -1 when the id has no row.
int32_t LookupCodeId(int32_t control);

// One radio button of the Symbology Selection dialog.
enum class SymbologyFrame { k1D, k2D, kPostal, kNone };
struct SymbologyButton {
  int32_t control;
  const char* text;  // "18 | Codablock F": the Code ID, " | ", the name
  SymbologyFrame frame;
};
// The 53 buttons in dialog order.
const std::vector<SymbologyButton>& SymbologyButtons();
// The label stored for a button: "None" for 1097, else its text from the
// sixth character (the name), at most 64 characters.
std::string SymbologyLabel(int32_t control);
// Save in the Symbology Selection dialog: when the selection differs from the
// stored one and has a Code ID, the settings take it and the label is
// returned (the caller saves the settings); otherwise nullopt.
std::optional<std::string> SaveSymbology(EditorSettings& settings, int32_t selected);

// A filled list box: its entries and the selected row (-1 none).
struct ListChoice {
  std::vector<std::string> entries;
  int selected = -1;
};
// The ports whose name begins with "COM" (any case); the stored port's entry
// is selected, else the first; no port gives one empty entry, selected.
ListChoice ListComPorts(const std::vector<kv::PortInfo>& ports, int32_t stored_port);
// "115200" ... "1200"; the stored rate selected, else the first.
ListChoice FillBaudList(int32_t stored_baud);
// True when the port list holds no port (only its empty entry, or nothing).
bool NoPortListed(const ListChoice& ports);
// OK in Input Source: the enable flag, and when enabled the port number after
// the first three characters of the port text and the rate in the baud text
// (0 for an empty text).
void StoreInputSource(EditorSettings& settings, bool enabled, const std::string& port_text,
                      const std::string& baud_text);
// The text SearchCOMA opens: "COM%d:%d,".
std::string LivePortText(int32_t port, int32_t baud);

}  // namespace kv::editor
