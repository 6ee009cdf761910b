// Symbology, port and baud rules.
#include "editor_core/dialog_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kv::editor {

// Each row pairs a symbology radio-button id with its Code ID. The rows must stay in ascending
// order of control id, because LookupCodeId binary-searches them; a row out of order would make
// some lookups miss. Every button listed in SymbologyButtons has a row here, including
// kSymbologyNone (1097), whose Code ID is 0x00.
const CodeIdRow kCodeIdTable[] = {
    {1014, 0x01}, {1045, 0x31}, {1046, 0x02}, {1047, 0x32}, {1048, 0x42}, {1049, 0x03}, {1050, 0x33},
    {1051, 0x43}, {1052, 0x05}, {1053, 0x35}, {1054, 0x45}, {1055, 0x06}, {1056, 0x07}, {1057, 0xA0},
    {1058, 0xA1}, {1059, 0xA2}, {1060, 0xA3}, {1061, 0xA4}, {1062, 0xA5}, {1063, 0x21}, {1064, 0xB0},
    {1065, 0xB3}, {1066, 0xB4}, {1068, 0xB5}, {1069, 0xB6}, {1070, 0xB8}, {1071, 0x37}, {1072, 0x47},
    {1073, 0x38}, {1074, 0x48}, {1075, 0x58}, {1076, 0x68}, {1077, 0x08}, {1078, 0x09}, {1079, 0x10},
    {1080, 0x11}, {1081, 0x12}, {1082, 0x13}, {1083, 0x14}, {1085, 0x22}, {1086, 0x23}, {1087, 0x24},
    {1088, 0x15}, {1089, 0x16}, {1090, 0x17}, {1091, 0x25}, {1092, 0x18}, {1093, 0x19}, {1096, 0x20},
    {1097, 0x00}, {1102, 0x04}, {1103, 0x34}, {1104, 0x44},
};
// The row count (53), used as the upper bound of the search.
const size_t kCodeIdTableSize = sizeof kCodeIdTable / sizeof kCodeIdTable[0];

// Binary search over the half-open range [lo, hi). For 1014, the first probe is row 26 (1071), so
// hi becomes 26, and the search narrows until row 0 matches and gives 0x01. An id with no row
// gives -1. No row holds a negative Code ID, so callers can test for code < 0.
int32_t LookupCodeId(int32_t control) {
  size_t lo = 0, hi = kCodeIdTableSize;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kCodeIdTable[mid].control == control) return kCodeIdTable[mid].code_id;
    if (kCodeIdTable[mid].control < control) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

// Buttons in dialog order, not table order. Each text begins with the two-character Code ID and "
// | ", five characters that SymbologyLabel strips off.
const std::vector<SymbologyButton>& SymbologyButtons() {
  using F = SymbologyFrame;
  // Built once, on the first call; later calls return the same vector.
  static const std::vector<SymbologyButton> buttons = {
      {1014, "01 | Code 128", F::k1D},
      {1045, "31 | GS1-128", F::k1D},
      {1046, "02 | UPC-A", F::k1D},
      {1047, "32 | UPC-A with 2 supplement", F::k1D},
      {1048, "42 | UPC-A with 5 supplement", F::k1D},
      {1049, "03 | UPC-E", F::k1D},
      {1050, "33 | UPC-E with 2 supplement", F::k1D},
      {1051, "43 | UPC-E with 5 supplement", F::k1D},
      {1052, "05 | EAN-8", F::k1D},
      {1053, "35 | EAN-8 with 2 supplement", F::k1D},
      {1054, "45 | EAN-8 with 5 supplement", F::k1D},
      {1102, "04 | EAN-13", F::k1D},
      {1103, "34 | EAN-13 with 2 supplement", F::k1D},
      {1104, "44 | EAN-13 with 5 supplement", F::k1D},
      {1055, "06 | Codabar/NW-7", F::k1D},
      {1056, "07 | Code 39", F::k1D},
      {1071, "37 | Code 32", F::k1D},
      {1072, "47 | Trioptic Code 39", F::k1D},
      {1073, "38 | Matrix 2 of 5", F::k1D},
      {1074, "48 | Interleaved 2 of 5", F::k1D},
      {1075, "58 | China Postal Code", F::k1D},
      {1076, "68 | German Postal Code", F::k1D},
      {1077, "08 | Standard/Industrial 2 of 5", F::k1D},
      {1078, "09 | Code 93", F::k1D},
      {1079, "10 | Code 11", F::k1D},
      {1080, "11 | MSI/Plessey", F::k1D},
      {1081, "12 | UK/Plessey", F::k1D},
      {1082, "13 | Telepen", F::k1D},
      {1083, "14 | GS1 DataBar", F::k1D},
      {1085, "22 | GS1 DataBar Limited", F::k1D},
      {1086, "23 | GS1 DataBar Expanded", F::k1D},
      {1088, "15 | IATA", F::k1D},
      {1089, "16 | Coupon Code", F::k1D},
      {1087, "24 | Composite Codes", F::k2D},
      {1090, "17 | PDF417", F::k2D},
      {1091, "25 | Micro PDF417", F::k2D},
      {1092, "18 | Codablock F", F::k2D},
      {1093, "19 | Code 16K", F::k2D},
      {1096, "20 | Code 49", F::k2D},
      {1057, "A0 | QR Code/ Micro QR Code", F::k2D},
      {1058, "A1 | DataMatrix", F::k2D},
      {1059, "A2 | MaxiCode", F::k2D},
      {1060, "A3 | Aztec Code", F::k2D},
      {1061, "A4 | Chinese Sensible Code", F::k2D},
      {1062, "A5 | GS1 DataMatrix", F::k2D},
      {1063, "21 | Korea Post Code", F::kPostal},
      {1064, "B0 | Australian Post", F::kPostal},
      {1065, "B3 | Intelligent Mail Barcode", F::kPostal},
      {1066, "B4 | Japanese Post", F::kPostal},
      {1068, "B5 | KIX Post", F::kPostal},
      {1069, "B6 | Planet Code", F::kPostal},
      {1070, "B8 | Postnet Code", F::kPostal},
      {1097, "00 | None - Do not select any one", F::kNone},
  };
  return buttons;
}

// The None button gives "None" instead of its stripped text "None - Do not select any one". For
// other buttons, "02 | UPC-A" gives "UPC-A". An id with no button gives an empty string.
std::string SymbologyLabel(int32_t control) {
  if (control == kSymbologyNone) return "None";
  for (const SymbologyButton& b : SymbologyButtons()) {
    if (b.control != control) continue;
    std::string text = b.text;
    // Drops the five-character prefix and keeps at most 64 characters. EncodeSettings stores at
    // most 63 of them.
    return text.size() > 5 ? text.substr(5, 64) : std::string();
  }
  return {};
}

// Returns nullopt, changing nothing, when the selection is unchanged or has no Code ID. The lookup
// runs before any assignment, so an unknown id leaves the settings as they were. Otherwise the id,
// Code ID and label are updated together, and the new label is returned for display.
std::optional<std::string> SaveSymbology(EditorSettings& settings, int32_t selected) {
  if (selected == settings.symbology_id) return std::nullopt;
  const int32_t code = LookupCodeId(selected);
  if (code < 0) return std::nullopt;
  settings.code_id = code;
  settings.symbology_id = selected;
  settings.code_label = SymbologyLabel(selected);
  return settings.code_label;
}

// Keeps only names that begin with "COM" in any letter case, in the order given. The first one
// whose number matches the stored port is selected; for example, "COM12" gives atoi("12") = 12.
ListChoice ListComPorts(const std::vector<kv::PortInfo>& ports, int32_t stored_port) {
  ListChoice c;
  for (const kv::PortInfo& p : ports) {
    const std::string& name = p.name;
    bool com = name.size() >= 3;
    for (size_t i = 0; com && i < 3; ++i) com = std::toupper(static_cast<unsigned char>(name[i])) == "COM"[i];
    if (!com) continue;
    // The index is taken before push_back, so it is the position the name is about to get; the
    // selected < 0 test makes the first match win.
    if (c.selected < 0 && std::atoi(name.c_str() + 3) == stored_port) c.selected = static_cast<int>(c.entries.size());
    c.entries.push_back(name);
  }
  // With no COM port, one empty entry is listed and selected; NoPortListed recognizes this
  // placeholder. A list with no match selects its first port.
  if (c.entries.empty()) {
    c.entries.push_back("");
    c.selected = 0;
  } else if (c.selected < 0) {
    c.selected = 0;
  }
  return c;
}

// The first entry (115200) stays selected when the stored baud matches none of the rates.
ListChoice FillBaudList(int32_t stored_baud) {
  ListChoice c;
  c.entries = {"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"};
  c.selected = 0;
  for (size_t i = 0; i < c.entries.size(); ++i)
    if (std::atoi(c.entries[i].c_str()) == stored_baud) c.selected = static_cast<int>(i);
  return c;
}

// True both for an empty list and for the single empty placeholder that ListComPorts adds.
bool NoPortListed(const ListChoice& ports) {
  return ports.entries.empty() || (ports.entries.size() == 1 && ports.entries[0].empty());
}

// Turning live input off only clears the flag and keeps the earlier port and baud.
void StoreInputSource(EditorSettings& settings, bool enabled, const std::string& port_text,
                      const std::string& baud_text) {
  settings.live_input = enabled ? 1 : 0;
  if (!enabled) return;
  // "COM3" gives atoi("3") = 3. Text of three characters or fewer, such as "COM" or the empty
  // placeholder, gives 0.
  settings.com_port = port_text.size() > 3 ? std::atoi(port_text.c_str() + 3) : 0;
  settings.baud = baud_text.empty() ? 0 : std::atoi(baud_text.c_str());
}

// Port 3 at 9600 baud gives "COM3:9600,".
std::string LivePortText(int32_t port, int32_t baud) {
  return "COM" + std::to_string(port) + ":" + std::to_string(baud) + ",";
}

}  // namespace kv::editor
