// The expression evaluator: infix to postfix, the type check of the parse
// pass, evaluation in the run pass, the built-in functions and the Print and
// Indication statements.
#pragma once
#include <cstdint>

#include "work_area.h"

namespace kv::script {

// EvalExpression kinds.
enum EvalKind : int {
  kEvalStatement = 0,  // a statement call, result none (SetChr)
  kEvalNumber = 1,
  kEvalString = 2,
  kEvalPrintItem = 3,  // the built-in call of a Print item
  kEvalIndex = 4,      // an index or Indication argument
};
enum EvalMode : int { kModeCheck = 0, kModeRun = 1 };

// BuiltinTable rows named by the passes.
enum BuiltinRowId : int32_t {
  kRowPrint = 0,
  kRowLen = 1,
  kRowChr = 2,
  kRowMid = 3,
  kRowMid3 = 4,
  kRowInStr = 5,
  kRowInStr3 = 6,
  kRowStr = 7,
  kRowIndex = 8,
  kRowAsc = 9,
  kRowSetChr = 10,
  kRowRnd = 11,
  kRowIndication = 12,
};
constexpr int kBuiltinRows = 13;

// Argument and result types of a row.
enum : uint8_t { kArgNone = 0, kArgNumber = 1, kArgString = 2 };

using BuiltinHandler = int (*)(Machine& m, ScriptToken* token, OperationRecord* op);
struct BuiltinRow {
  BuiltinHandler handler;
  const char* name;
  uint8_t args;
  uint8_t overload;  // 1: the next row is an overload of the same name
  uint8_t result;
  uint8_t arg_types[5];
};
extern const BuiltinRow kBuiltinTable[kBuiltinRows];

int InitCalcMode(Machine& m);
// The token holds the expression's first token on entry and its terminating
// token on return. `out` (run mode): the number for kinds 1 and 4, the slot
// of a chunked string for kinds 2 and 3. 0 or -1.
int EvalExpression(Machine& m, ScriptToken* token, int kind, int32_t* out, int mode);
// -1: push the arriving operator; 1: pop the stacked one first.
int OperatorPrecedence(int32_t stacked, int32_t arriving);
// Type and parameter errors; ordinal 1-4 names an argument, 0 none.
void ReportOperandError(Machine& m, uint16_t line, const PostfixEntry& entry, int ordinal);

int Print_H(Machine& m, ScriptToken* token, int mode);
int Indication_H(Machine& m, ScriptToken* token, int mode);

// ---- Shared by the evaluator and the built-ins ----

// A string operand, flat (literal, system string, one character) or chunked.
struct StrView {
  int32_t type = kOpNone;
  uint32_t slot = 0;   // chunked: the slot
  uint32_t first = 0;  // chunked: its first node
  uint32_t ref = 0;    // flat: byte reference
  const uint8_t* flat = nullptr;
  uint32_t length = 0;
  bool chunked() const { return type == kOpChunked; }
};
int resolve_string(Machine& m, ScriptToken* token, const PostfixEntry& e, StrView* v);
int32_t number_of(Machine& m, const PostfixEntry& e);
bool is_string_type(int32_t type);
// Appends a string's bytes to a slot; -1 when nodes run out.
int append_view(Machine& m, uint32_t slot, const StrView& v);
// Calls f(bytes, count) for each piece of the string in order.
template <class F>
void for_each_piece(Machine& m, const StrView& v, F f) {
  if (!v.chunked()) {
    if (v.length) f(v.flat, v.length);
    return;
  }
  for (uint32_t n = v.first; n != 0;) {
    const StringNode* p = m.at<StringNode>(n);
    if (p->length) f(p->data, static_cast<uint32_t>(p->length));
    n = p->next;
  }
}
// Reports a run error (flags 0) with its code; -1.
int run_error(Machine& m, ScriptToken* token, const char* message, uint16_t code);
// A temporary for a result, or 0 after "Out of memory".
uint32_t new_temp(Machine& m, ScriptToken* token);

}  // namespace kv::script
