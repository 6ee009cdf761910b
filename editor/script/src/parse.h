// The parse pass: checks a whole script, reports every error as a numbered
// line, and builds the jump table and the Sub Main record the run pass needs.
#pragma once
#include <cstdint>

#include "work_area.h"

namespace kv::script {

// Report flags.
constexpr int kShowToken = 1;  // show the token after the message
constexpr int kNoSkip = 2;     // do not skip the rest of the line

// One Sub or label table: 17 hash buckets, then overflow entries.
struct SymbolTable {
  uint32_t items;  // work offset
  uint16_t count;
  uint16_t capacity;
};
// A stack of 32-bit cells in the work area.
struct CellStack {
  uint32_t items;  // work offset
  uint16_t top;
  uint16_t capacity;
};

int ParseSourceText(Machine& m, const ScriptText* script);
int ParseProgram(Machine& m);
int AddScriptSymbol(Machine& m, SymbolTable* table, const ScriptToken& name);
int FindScriptSymbol(Machine& m, const SymbolTable& table, uint16_t name_offset, uint16_t name_length);
int AddJumpEntry(Machine& m, const ScriptToken& token);
JumpEntry* GetJmpOffset(Machine& m, uint16_t source_offset);
void ReportScriptError(Machine& m, const char* message, ScriptToken* token, int flags);
int ExpectToken(Machine& m, ScriptToken* token, int32_t kind);
uint16_t CheckV2Limits(Machine& m, const SymbolTable& subs, const SymbolTable& labels, const CellStack& ifs);

}  // namespace kv::script
