// The cell section: one SettingCell per line, and "#PAGECOPY#" lines that
// repeat a run of rows.
#include <cstring>
#include <string>
#include <string_view>

#include "engine_state.h"
#include "map_fields.h"
#include "scan/config_map.h"
#include "scan/generation.h"

namespace kv::scan {
namespace {

// A cell's id is its row plus this base, and tab cell lists use the same numbering.
constexpr int kCellIdBase = 1000;

// Views into the caller's line, so they are valid only while that line is.
struct CellFields {
  std::string_view key, caption, type, options, param, input, extra;
};

// key,caption,type,options,param[,input[,extra]]. In a line holding a double
// quote the options run between quotes and may hold commas.
bool split_cell(std::string_view line, CellFields* f) {
  size_t pos = 0;
  auto to_comma = [&](std::string_view* out) {
    size_t c = line.find(',', pos);
    if (c == std::string_view::npos) return false;
    *out = line.substr(pos, c - pos);
    pos = c + 1;
    return true;
  };
  auto to_comma_or_end = [&](std::string_view* out) {
    size_t c = line.find(',', pos);
    size_t end = c == std::string_view::npos ? line.size() : c;
    *out = line.substr(pos, end - pos);
    pos = c == std::string_view::npos ? line.size() : c + 1;
  };
  if (!to_comma(&f->key) || !to_comma(&f->caption) || !to_comma(&f->type)) return false;

  // A quote anywhere in the line switches to quoted options, and the opening quote is skipped when
  // the options start with it.
  if (line.find('"') != std::string_view::npos) {
    if (pos < line.size() && line[pos] == '"') ++pos;
    size_t q = line.find('"', pos);
    if (q == std::string_view::npos) return false;  // no parameter after the options
    f->options = line.substr(pos, q - pos);
    pos = q + 1;
    while (pos < line.size() && (line[pos] == '"' || line[pos] == ',')) ++pos;
    size_t end = line.find_first_of(",\"", pos);
    if (end == std::string_view::npos) end = line.size();
    f->param = line.substr(pos, end - pos);
    pos = end < line.size() ? end + 1 : end;
  } else {
    if (!to_comma(&f->options)) return false;
    to_comma_or_end(&f->param);
  }
  // Input and extra are optional. Example: K,Cap,combo,"a,b",P,in gives options "a,b", parameter
  // "P" and input "in", and leaves extra empty.
  if (pos < line.size()) to_comma_or_end(&f->input);
  if (pos < line.size()) to_comma_or_end(&f->extra);
  // Input and extra may be empty; the other five fields may not.
  return !f->key.empty() && !f->caption.empty() && !f->type.empty() && !f->options.empty() &&
         !f->param.empty();
}

// Copies the bytes unchanged into a narrow field of cap bytes, NUL included. Returns false,
// writing nothing, when the text would not fit.
bool copy_narrow(char* field, size_t cap, std::string_view text) {
  if (text.size() >= cap) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = 0;
  return true;
}

}  // namespace

// Returns 0 once row is stored. Returns -1 when the line is refused, and then the row and the key
// index are left untouched.
int ParseCellLine(const char* line, int row) {
  if (row < 0 || row >= kSettingRows) {
    refuse_current_line("more than 1024 cells");
    return -1;
  }
  CellFields f;
  if (!split_cell(line, &f)) {
    refuse_current_line("cell line without key, caption, type, options or parameter");
    return -1;
  }
  std::string key = NormalizeMapText(f.key);
  std::string param_name = NormalizeMapText(f.param);
  std::string options(f.options);
  // Only the first 0x01 byte in the options is turned into a comma.
  size_t soh = options.find('\x01');
  if (soh != std::string::npos) options[soh] = ',';
  int32_t type = generation().cell_control_type(f.type);
  bool text_kind = type == kControlTextInput || type == kControlNumTextInput || type == kControlIpInput;
  bool has_input = !f.input.empty();
  bool has_extra = !f.extra.empty();

  // Build the row aside: a line that does not fit writes nothing.
  SettingCell cell{};
  cell.id = row + kCellIdBase;
  // A key containing ID_RULE_ and ending in digit n gets an id 8*n lower: row 20 with ID_RULE_2
  // gets 1020 - 16 = 1004.
  if (key.find("ID_RULE_") != std::string::npos) {
    char last = key.empty() ? 0 : key.back();
    int n = (last >= '0' && last <= '9') ? last - '0' : 0;
    cell.id = row + kCellIdBase - 8 * n;
  }
  const char* too_long = nullptr;
  if (!put_text(cell.caption, 64, f.caption)) too_long = "caption longer than 63 characters";
  // Options of "none" are not stored, unless the control is one of the text kinds.
  if ((options != "none" || text_kind) && !put_text(cell.options, 1024, options))
    too_long = "options longer than 1023 characters";
  // Every type first gets the input in code_text; for text kinds and number inputs, a non-empty
  // extra overwrites it below.
  if (has_input && !copy_narrow(cell.code_text, sizeof cell.code_text, f.input))
    too_long = "input text longer than 511 bytes";
  cell.control_type = type;
  if (text_kind) {
    if (has_input && !put_text(cell.value_text, 256, f.input)) too_long = "input text longer than 255 characters";
    if (has_extra && !copy_narrow(cell.code_text, sizeof cell.code_text, f.extra))
      too_long = "extra text longer than 511 bytes";
  } else if (type == kControlNumInput) {
    // For a number input, the input is its range text; it is only checked here and is stored
    // further down, after every check has passed.
    if (!text_fits(kRangeTextChars, f.input)) too_long = "range text longer than 7 characters";
    if (has_extra && !copy_narrow(cell.code_text, sizeof cell.code_text, f.extra))
      too_long = "extra text longer than 511 bytes";
  }
  ConfigMapState& s = config_state();
  // A number input needs a free range-text slot, and running out refuses the line before anything
  // is written.
  if (too_long == nullptr && type == kControlNumInput && s.range_text_count >= kRangeTextSlots)
    too_long = "no room for another range text";
  if (too_long != nullptr) {
    refuse_current_line(too_long);
    return -1;
  }

  // The key is registered only after every check has passed, so a refused line leaves no key
  // behind.
  AddNameIndex(key, row);
  if (type == kControlNumInput) {
    uint32_t slot = s.range_text_count++;
    put_text(g_aSetting.range_texts[slot], kRangeTextChars, f.input);
    // Stored as the slot plus one, so a range_text of 0 means the cell has none.
    cell.range_text = slot + 1;
  }
  // The parameter is looked up among the keys registered so far.
  cell.param = LookupNameIndex(param_name);
  if (f.caption == "UNCHANGE PARAM") cell.keep_flag = 1;
  g_aSetting.rows[row] = cell;
  return 0;
}

// Copies rows first..last, named by key, count times into the rows from row on, and returns the
// next free row. Malformed or refused lines return row unchanged. Example: first at 3, last at 5,
// count 2 at row 10 fill rows 10 to 15 and return 16.
int CopyPageCells(const char* line, int row) {
  auto f = split_fields(line);
  if (f.size() < 4) return row;
  int32_t first = LookupNameIndex(f[1]);
  int32_t last = LookupNameIndex(f[2]);
  int32_t count = parse_decimal(f[3]);
  if (last < first || count <= 0) return row;
  // Worked out in 64 bits, so that run * count cannot overflow before it is checked against
  // kSettingRows.
  int64_t run = static_cast<int64_t>(last) - first + 1;
  if (first < 0 || last >= kSettingRows || row < 0 ||
      row + run * count > static_cast<int64_t>(kSettingRows)) {
    refuse_current_line("page copy past the 1024 cell rows");
    return row;
  }
  // Copies keep id, texts, flags, parameter and the shared range text.
  for (int32_t c = 0; c < count; ++c)
    for (int32_t r = first; r <= last; ++r) g_aSetting.rows[row++] = g_aSetting.rows[r];
  return row;
}

}  // namespace kv::scan
