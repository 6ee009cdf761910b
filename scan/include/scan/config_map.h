// The configuration engine's view of the configuration map: loading, the
// stored form, the name index, parameter ranges, the host-list test and the
// code-string helpers. The tables themselves are in config_tables.h.
//
// Calling order: InitDLLConfig (LoadConfigMap) once, then everything else
// reads the tables, ParamRange and the name index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/config_tables.h"

namespace kv::scan {

// ---- stored form ---------------------------------------------------------------
// Every byte of a stored line is the plain byte plus kMapShift (mod 256).
// With 0xF0 no byte below 0x10 and no byte 0x1A may appear in a plain map
// (they would become NUL or LF); text, tabs, CR and LF all survive.
inline constexpr uint8_t kMapShift = 0xF0;
// Longest line the map reader takes in one piece (without the end zero).
inline constexpr size_t kMapLineMax = 1023;
// Longest vendor-text line after a "[CUSTOM]" data line.
inline constexpr size_t kCustomLineMax = 511;

// Writes the stored form of the plain map at `plain_path` (UTF-8) to
// plain_path + ".mmap". CR LF counts as the line end. Returns false, and
// creates nothing, when the plain map cannot be opened; false also when the
// stored file cannot be written.
bool ConvertMapToMmap(const std::string& plain_path);
// The same with a stored file name of the caller's choice (build step).
bool WriteStoredMap(const std::string& plain_path, const std::string& stored_path);
void ShiftMapLine(char* line, size_t length);
void UnshiftMapLine(char* line, size_t length);

// Normalises a narrow line: leading and trailing white space and the line
// end go, runs of blanks shrink to one, a "//" comment ends the line. Writes
// the kept text to `out` (or over `text` when out is null) only when at
// least one character is kept; returns the kept length (at most 1023).
// `out` must hold kMapLineMax + 1 bytes.
int NormalizeMapLine(char* text, char* out);
// The same on a string: the kept text, or the input unchanged when nothing
// is kept. `kept` receives the kept length.
std::string NormalizeMapText(std::string_view text, int* kept = nullptr);

// ---- sections ------------------------------------------------------------------
enum class MapSection {
  kRange, kCells, kTabs, kTree, kOffsets, kHosts, kVersions, kModules,
  kCustom, kFullList, kBarcodes, kWfDefault,
};
// Searches a comment line for a section tag (first tag in table order wins).
// For "[TREE-", "[OFFSET_" and "[HOST_" `list_name` receives the text between
// the brackets. False when the line holds no tag.
bool FindSectionTag(std::string_view comment, MapSection* section, std::string* list_name);

// ---- name index ----------------------------------------------------------------
// One process-wide map from a narrow name (exact, case-sensitive) to an
// index. The first registration wins. Safe from several threads.
void AddNameIndex(std::string_view name, int32_t index);
// The stored index of name, registering it with `index` when it is new.
int32_t NameIndexFindOrAdd(std::string_view name, int32_t index);
// NameIndexFindOrAdd(name, 0).
int32_t LookupNameIndex(std::string_view name);
// True when `name` is registered; registers nothing (for checks and tests).
bool NameIndexContains(std::string_view name);
size_t NameIndexSize();
void ClearNameIndex();  // a new load starts a new index

// ---- parameter ranges ------------------------------------------------------------
struct ParamLimits {
  int16_t min;
  int16_t max;
};
// Range of a parameter index; {0, 0} outside 0..1023.
ParamLimits ParamRange(int index);
// Number of range lines read; every index below it is a valid parameter.
int32_t ParamCount();
// min <= value <= max as signed 16-bit numbers.
bool InParamRange(int index, int value);

// ---- offset and host lists of the engine's own tables -----------------------------
const int32_t* OffsetListOf(const VersionRow& v);  // nullptr when none
const int32_t* OffsetListNumber(int n);            // nullptr outside 0..7
int32_t TreeCount();
int32_t OffsetListCount();
int32_t HostListCount();

// ---- host-list test ----------------------------------------------------------------
// 1 when the first version entry that matches module and version uses the
// host list named list_name, else 0. Module texts compare after their first
// blank; versions whose name holds "above" match by their first three
// characters. Only versions whose family `family_counts` accepts count (all
// when it is null).
int32_t ModelUsesHostList(const char* list_name, const char* module, const char* version,
                          bool (*family_counts)(std::string_view family));
// scan's build (second-generation layer): only families holding "ZEVO_2D" or
// "ZEVO_FA" count. The core asks generation().model_has_feature instead.
int32_t ModelHasFeature(const char* list_name, const char* module, const char* version);

// ---- vendor texts ----------------------------------------------------------------
std::string CustomFamilyLine();       // at most 63 bytes
std::string CustomFamilyLineCopy();   // the second copy (configuration files)
std::string CustomTitleLine();        // at most 255 bytes
std::string CustomProductText();      // at most 255 bytes
// The family name: the CustomFamilyLine up to its first comma.
std::string FamilyNameOfMap();

// ---- loader ----------------------------------------------------------------------
// 0 loaded, -1 the map cannot be opened, -2 the family line lacks the
// vendor pattern. `path` is UTF-16; the caller's buffer is never changed.
int32_t LoadConfigMap(const char16_t* path);
// Zeroes the tables that a load refills (setting, tab, tree, version,
// module, family and offset tables).
void ClearConfigTables();
// Everything a load fills back as at library load: the tables, host lists,
// barcode rows, range texts, parameter ranges, list counters, vendor texts,
// the refused-line report and the name index. Every load starts with it.
void ClearLoadedMap();

// Map lines the last load refused or rejected, with the reason. A refused
// line wrote nothing; its row counts as taken.
struct RefusedMapLine {
  int line;            // number of the stored line (1-based)
  std::string text;    // the plain line as read
  std::string reason;
};
std::vector<RefusedMapLine> RefusedMapLines();

// ---- line parsers ------------------------------------------------------------------
// Each takes one normalised line and the current row. CopyPageCells,
// ParseOffsetLine and SkipWfDefaultLine return the next row; ParseCellLine
// returns -1 for a rejected line; the others 0. A line that would write past
// a table or field is refused (recorded in RefusedMapLines) and writes nothing.
int ParseRangeLine(const char* line, int row);
int ParseCellLine(const char* line, int row);
int CopyPageCells(const char* line, int row);
int ParseTabLine(const char* line, int row);
int ParseTreeLine(int tree, const char* line, int row);
int ParseVersionLine(const char* line, int row);
int ParseModuleLine(const char* line, int row);
int ParseFullListLine(const char* line, int row);
int ParseOffsetLine(int list, const char* line, int row);
int ParseHostLine(int list, const char* line, int row);
int ParseBarcodeLine(const char* line, int row);
int SkipWfDefaultLine(const char* line, int row);

// ---- code strings ------------------------------------------------------------------
// Hex digits into one byte, four bits at a time (older bits fall off); a
// blank or the end stops; any other character gives 0xFF.
uint8_t HexToByte(const char* text);
// Sum of twice each byte, modulo 256.
uint8_t CodeStringChecksum(const char* text);
// Hex digits into an int32; a blank or the end stops; any other character -1.
int32_t HexToInt(const char* text);
// Each pair of characters to one byte (an odd last character alone); writes
// at most out_size bytes; returns the bytes written.
size_t HexStringToBytes(const char* text, uint8_t* out, size_t out_size);
// Checks and splits "name-h1-h2-h3-h4-h5-h6CC": the name goes to name_out
// (at most 31 bytes and the end zero) and to the start of record_out; h1..h6
// go to record offsets 32, 80, 112, 128, 144 and 160. Nothing is written past
// record_size. 0, or -1 for a bad check or a null argument.
int32_t ParseCodeString(const char* code, char* name_out, uint8_t* record_out, size_t record_size);

// ---- remembered conflict choice (config.ini) -------------------------------------------
// config.ini in the user's data folder (kv::user_folders::open_data), not in
// the current folder, reached through the folder opened and checked, a link
// at its name not followed. Reads "conflict=%d" from it; a missing file or
// line gives 0, and so do a link and a data folder that is not the user's
// alone.
uint8_t ReadConflictChoice();
// Replaces it with the line "conflict=%d\n\r", making the data folder when
// missing; a file that cannot be written (a link at the name), or a data
// folder that is not the user's alone, is skipped.
void WriteConflictChoice(uint8_t choice);

// ---- tests -----------------------------------------------------------------------
// Puts the whole configuration state back as at library load: tables,
// parameter ranges, list counters, vendor texts, the name index, the
// refused-line report, the vendor pattern ("ZEVO") and the conflict choice.
void ResetEngineState();

}  // namespace kv::scan
