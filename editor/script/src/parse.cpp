/*
 * Checks the syntax of a script and records where its jumps land. ParseSourceText validates the
 * text, starts the scanner and the evaluator, then runs ParseProgram. ParseProgram reads one
 * statement per line and records a JumpEntry for each Call, If, ElseIf, Else and GoTo. An If stack
 * links each If to its next ElseIf, Else or End If. GoTos wait on a stack until End Sub, where
 * they are matched against that Sub's labels. Jumps still unset after the last line are matched
 * against the Sub table. The result is -1 after any error, otherwise the engine level.
 */
#include "parse.h"

#include <cstring>

#include "eval.h"
#include "tokenizer.h"

namespace kv::script {

namespace {

constexpr uint32_t kElseMark = 0x10000;  // If-stack cell: an Else was seen
constexpr size_t kMessageCut = 1023;     // longest text one AppendOutput gives

// Name bytes of the script, clipped to the text.
const uint8_t* name_bytes(Machine& m, uint16_t offset, uint16_t length, uint32_t* count) {
  ScriptToken t{};
  t.offset = offset;
  t.length = length;
  return token_bytes(m, t, count);
}

// Multiplies by 33 and adds each byte, read as signed. For example, "ab" gives 97, then 97*33+98 =
// 3299, which callers reduce modulo kSymbolBuckets. A byte at or above 0x80 adds a negative
// amount, and the sum wraps as uint32_t.
uint32_t hash_name(const uint8_t* p, uint32_t n) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < n; ++i) h = h * 33 + static_cast<uint32_t>(static_cast<int8_t>(p[i]));
  return h;
}

// Both the stored length and the clipped byte count must equal n, so an entry whose name runs past
// the end of the text never matches.
bool same_name(Machine& m, const SymbolEntry& e, const uint8_t* p, uint32_t n) {
  uint32_t k = 0;
  const uint8_t* q = name_bytes(m, e.name_offset, e.name_length, &k);
  return e.name_length == n && k == n && std::memcmp(p, q, n) == 0;
}

// Only the bucket array is zeroed. count starts at kSymbolBuckets, so collision entries go after
// the buckets, and a next of 0 can only mean the end of a chain.
void clear_table(Machine& m, SymbolTable* t, uint32_t at) {
  t->items = at;
  t->count = kSymbolBuckets;
  t->capacity = kSymbolCapacity;
  std::memset(m.at<SymbolEntry>(at), 0, kSymbolBuckets * sizeof(SymbolEntry));
}

bool is_main(Machine& m, const ScriptToken& t) {
  uint32_t n = 0;
  const uint8_t* p = token_bytes(m, t, &n);
  return t.length == 4 && n == 4 && std::memcmp(p, "Main", 4) == 0;
}

// ">>> Error at line (%d): <text> \"<name>\"\r\n", the name bounded.
void report_missing(Machine& m, const char* text, uint16_t line, uint16_t offset, uint16_t length) {
  uint32_t n = 0;
  const uint8_t* p = name_bytes(m, offset, length, &n);
  AppendOutput(m, ">>> Error at line (%d): %s \"", line, text);
  append_raw(m, p, n, kMessageCut);
  AppendOutput(m, "\"\r\n");
  m.ctx().error_flag = 1;
}

// Strength of an engine level: 2 over 6 over 1.
int strength(uint16_t v2) { return v2 == 2 ? 3 : v2 == 6 ? 2 : v2 == 1 ? 1 : 0; }

// Parse-only state for one ParseProgram call. The Sub and label tables live in the work area at
// fixed offsets. The two stacks hold JumpEntry indices.
struct ParseState {
  CellStack ifs{kIfStackAt, 0, kStackCells};
  CellStack gotos{kGoToStackAt, 0, kStackCells};
  SymbolTable subs{};
  SymbolTable labels{};
  bool in_sub = false;
  uint16_t best = 0;  // strongest CheckV2Limits sample
  bool abort = false;  // "Too many skip"

  // Keeps the strongest level seen, ranked by strength(), so a later weaker sample cannot lower
  // it.
  void sample(Machine& m) {
    const uint16_t v = CheckV2Limits(m, subs, labels, ifs);
    if (strength(v) > strength(best)) best = v;
  }
};

// Count -1 from a table or the jump list. ParseProgram stops reading and skips the final
// resolution when abort is set.
void too_many_skip(Machine& m, ParseState& s, ScriptToken* tok) {
  ReportScriptError(m, "Too many skip", tok, kShowToken);
  s.abort = true;
}

// Points a jump at the name its source token names in the table, or reports it.
void resolve_jump(Machine& m, JumpEntry& e, const SymbolTable& table, const char* missing) {
  const int found = FindScriptSymbol(m, table, e.src_offset, e.length);
  // A missing name leaves dst_offset at 0, and the error shows the jump's own source line.
  if (found < 0) return report_missing(m, missing, e.line, e.src_offset, e.length);
  const SymbolEntry& target = m.at<SymbolEntry>(table.items)[found];
  // The jump now points at the defining name token. Its line becomes the line of the definition.
  e.dst_offset = target.name_offset;
  e.line = target.line;
}

void resolve_gotos(Machine& m, ParseState& s) {
  JumpEntry* jumps = m.at<JumpEntry>(kJumpTableAt);
  const uint32_t* cells = m.at<uint32_t>(s.gotos.items);
  // Every GoTo pushed since the last End Sub is resolved against the current label table, before
  // that table is cleared.
  for (uint32_t i = 0; i < s.gotos.top; ++i) resolve_jump(m, jumps[cells[i]], s.labels, "lable not found");
  s.gotos.top = 0;
}

// The condition of an If or ElseIf and its Then.
void check_condition(Machine& m, ScriptToken* tok) {
  NextToken(m, tok);
  // In check mode, 0 means the expression parsed, and tok is left on the token that ended it. That
  // token must be Then.
  if (EvalExpression(m, tok, kEvalNumber, nullptr, kModeCheck) == 0 && tok->type != kThen)
    ReportScriptError(m, "Missing \"Then\" before", tok, kShowToken);
}

void parse_sub(Machine& m, ParseState& s, ScriptToken* tok) {
  ScriptContext& c = m.ctx();
  // A Sub inside a Sub is reported without skipping, and the new Sub is still parsed. in_sub stays
  // true.
  if (s.in_sub) ReportScriptError(m, "End of method assumed.", tok, kNoSkip);
  NextToken(m, tok);
  if (tok->type != kIdentifier) {
    ReportScriptError(m, "Wrong function name", tok, kShowToken);
    return;
  }
  s.in_sub = true;
  // Main is stored in the context, not the Sub table, so a Call to Main is never found there. A
  // second Main is refused.
  if (is_main(m, *tok)) {
    if (c.main.offset != 0) {
      ReportScriptError(m, "Sub Main has multiple definitions with identical signatures", tok, 0);
      return;
    }
    c.main.offset = tok->offset;
    c.main.line = tok->line;
  } else {
    const int r = AddScriptSymbol(m, &s.subs, *tok);
    if (r == -1) return too_many_skip(m, s, tok);
    if (r == -2) {
      ReportScriptError(m, "Sub already has a body -", tok, kShowToken);
      return;
    }
  }
  s.sample(m);
  ExpectToken(m, tok, kEndOfLine);
}

void parse_end(Machine& m, ParseState& s, ScriptToken* tok) {
  // A copy of the End token, so that End If points its jump at End, not at the If token that
  // follows it.
  const ScriptToken end = *tok;
  NextToken(m, tok);
  if (tok->type == kSub) {
    if (!s.in_sub) {
      ReportScriptError(m, "'End Sub' must be preceded by a matching 'Sub'", tok, 0);
      return;
    }
    s.in_sub = false;
    // Ifs left open at End Sub are reported and dropped, so they cannot pair with an End If in a
    // later Sub.
    if (s.ifs.top != 0) {
      ReportScriptError(m, "Missing End If", tok, 0);
      s.ifs.top = 0;
    }
    resolve_gotos(m, s);
    clear_table(m, &s.labels, kLabelTableAt);  // labels belong to one Sub
  } else if (tok->type == kIf) {
    if (s.ifs.top == 0) {
      ReportScriptError(m, "'End If' must be preceded by a matching 'If'", tok, 0);
      return;
    }
    // The low 16 bits of a cell hold the jump index, and the kElseMark bit sits above them.
    const uint32_t cell = m.at<uint32_t>(s.ifs.items)[--s.ifs.top];
    JumpEntry& e = m.at<JumpEntry>(kJumpTableAt)[cell & 0xFFFF];
    e.dst_offset = end.offset;
    e.line = end.line;
  } else {
    ReportScriptError(m, "Syntax error", tok, kShowToken);
  }
}

void parse_else(Machine& m, ParseState& s, ScriptToken* tok) {
  const bool is_else = tok->type == kElse;
  uint32_t* cells = m.at<uint32_t>(s.ifs.items);
  // An empty stack, or a top cell that already saw an Else, rejects any further ElseIf or Else.
  if (s.ifs.top == 0 || (cells[s.ifs.top - 1] & kElseMark)) {
    ReportScriptError(m, is_else ? "Illegal 'Else' without matching 'If'" : "Illegal 'ElseIf' without matching 'If'",
                      tok, 0);
    return;
  }
  // Chains the branches. For example, an If whose entry is 3 followed by an Else at offset 50 sets
  // entry 3's target to 50. The Else then pushes its own entry, say 4|kElseMark, and the matching
  // End If later fills in entry 4.
  JumpEntry& open = m.at<JumpEntry>(kJumpTableAt)[cells[--s.ifs.top] & 0xFFFF];
  open.dst_offset = tok->offset;
  open.line = tok->line;
  const int index = AddJumpEntry(m, *tok);
  if (index < 0) return too_many_skip(m, s, tok);
  cells[s.ifs.top++] = static_cast<uint32_t>(index) | (is_else ? kElseMark : 0);
  if (is_else) {
    s.sample(m);
    ExpectToken(m, tok, kEndOfLine);
  } else {
    check_condition(m, tok);
  }
}

void parse_identifier(Machine& m, ParseState& s, ScriptToken* tok) {
  ScriptToken name = *tok;
  NextToken(m, tok);
  switch (tok->type) {
    // Only "name:" inside a Sub defines a label. Labels are per Sub, so the same name may appear
    // again in another Sub.
    case kColon: {
      if (!s.in_sub) {
        ReportScriptError(m, "Out of sub", &name, kShowToken);
        *tok = name;
        return;
      }
      const int r = AddScriptSymbol(m, &s.labels, name);
      if (r == -1) return too_many_skip(m, s, &name);
      if (r == -2) {
        ReportScriptError(m, "label redefined", &name, kShowToken);
        *tok = name;
        return;
      }
      s.sample(m);
      ExpectToken(m, tok, kEndOfLine);
      return;
    }
    case kEqual:
      ReportScriptError(m, "illegal variable", &name, kShowToken);
      break;
    case kLeftParen:
      ReportScriptError(m, "This function is not supported", &name, kShowToken);
      break;
    case kEndOfLine:
      ReportScriptError(m, "illegal word", &name, kShowToken | kNoSkip);
      return;  // the line end is already read
    default:
      ReportScriptError(m, "illegal word", &name, kShowToken);
      break;
  }
  *tok = name;  // skipped to the line end
}

void parse_assignment(Machine& m, ParseState& s, ScriptToken* tok, int kind) {
  // Statements that assign to a variable or system string are only legal inside a Sub. A read-only
  // target is rejected before its expression is checked.
  if (!s.in_sub) return ReportScriptError(m, "out of sub", tok, kShowToken);
  if (tok->read_only) return ReportScriptError(m, "Const object", tok, kShowToken);
  ScriptToken target = *tok;
  NextToken(m, tok);
  if (tok->type != kEqual) return;  // the token is passed over
  NextToken(m, tok);
  // Done when the evaluator failed, or when it stopped cleanly at the line end. Otherwise extra
  // tokens follow the expression.
  if (EvalExpression(m, tok, kind, nullptr, kModeCheck) != 0 || tok->type == kEndOfLine) return;
  if (kind == kEvalString) {
    // A string error names the assignment target instead of the stray token. tok is then skipped
    // by hand, because the report runs on a copy.
    ReportScriptError(m, "Unexpected token", &target, kShowToken | kNoSkip);
    SkipLine(m, tok);
  } else {
    ReportScriptError(m, "Unexpected token", tok, kShowToken);
  }
}

void parse_statement(Machine& m, ParseState& s, ScriptToken* tok) {
  switch (tok->type) {
    case kSub:
      return parse_sub(m, s, tok);
    case kCall:
      NextToken(m, tok);
      if (tok->type != kIdentifier) return ReportScriptError(m, "Wrong function name", tok, kShowToken);
      // Calls are resolved against the Sub table only after the whole text is read, so a Sub may
      // be defined after its Call.
      if (AddJumpEntry(m, *tok) < 0) return too_many_skip(m, s, tok);
      s.sample(m);
      ExpectToken(m, tok, kEndOfLine);
      return;
    case kEnd:
      return parse_end(m, s, tok);
    case kIf: {
      if (!s.in_sub) return ReportScriptError(m, "Out of sub", tok, kShowToken);
      const int index = AddJumpEntry(m, *tok);
      if (index < 0) return too_many_skip(m, s, tok);
      // When the If stack is full, the jump is still recorded but not stacked, so no End If or
      // Else will update it.
      if (s.ifs.top < s.ifs.capacity) m.at<uint32_t>(s.ifs.items)[s.ifs.top++] = static_cast<uint32_t>(index);
      return check_condition(m, tok);
    }
    case kElseIf:
    case kElse:
      return parse_else(m, s, tok);
    case kGoTo: {
      if (!s.in_sub) return ReportScriptError(m, "Out of sub", tok, kShowToken);
      NextToken(m, tok);
      if (tok->type != kIdentifier) return ReportScriptError(m, "Unexpected token", tok, kShowToken);
      const int index = AddJumpEntry(m, *tok);
      if (index < 0) return too_many_skip(m, s, tok);
      if (s.gotos.top < s.gotos.capacity) m.at<uint32_t>(s.gotos.items)[s.gotos.top++] = static_cast<uint32_t>(index);
      return;
    }
    case kNumericVariable:
      return parse_assignment(m, s, tok, kEvalNumber);
    case kSystemString:
    case kStringVariable:
      return parse_assignment(m, s, tok, kEvalString);
    case kBuiltin:
      // Only Print, Indication and SetChr may stand as statements. Other built-ins are value
      // functions and are reported as syntax errors.
      switch (tok->value) {
        case kRowPrint:
          Print_H(m, tok, kModeCheck);
          return;
        case kRowIndication:
          Indication_H(m, tok, kModeCheck);
          return;
        case kRowSetChr:
          EvalExpression(m, tok, kEvalStatement, nullptr, kModeCheck);
          return;
        default:
          return ReportScriptError(m, "Syntax error", tok, kShowToken);
      }
    case kIdentifier:
      return parse_identifier(m, s, tok);
    case kIllegal:
      return ReportScriptError(m, "illegal word", tok, kShowToken);
    // Empty lines and Return need no parse work.
    case kEndOfLine:
    case kReturn:
      return;
    default:
      return ReportScriptError(m, "Syntax error", tok, kShowToken);
  }
}

}  // namespace

// The report always ends with "\r\n" and sets error_flag. Without kNoSkip, the token is advanced
// to the end of its line.
void ReportScriptError(Machine& m, const char* message, ScriptToken* token, int flags) {
  const int line = token->line;
  if (!(flags & kShowToken)) {
    AppendOutput(m, ">>> Error at line (%d): %s \r\n", line, message);
  } else if (token->type == kEndOfLine) {
    AppendOutput(m, ">>> Error at line (%d): %s '%s'\r\n", line, message, "ENDLINE");
  } else {
    // The token's own bytes, bounded like one AppendOutput.
    const bool quotes = token->type != kStringLiteral;
    uint32_t n = 0;
    const uint8_t* p = token_bytes(m, *token, &n);
    AppendOutput(m, ">>> Error at line (%d): %s ", line, message);
    // String literal tokens are printed without added quotes. Their bytes are clipped to
    // kMessageCut.
    if (quotes) AppendOutput(m, "'");
    append_raw(m, p, n, kMessageCut);
    if (quotes) AppendOutput(m, "'");
    AppendOutput(m, "\r\n");
  }
  m.ctx().error_flag = 1;
  if (!(flags & kNoSkip)) SkipLine(m, token);
}

int ExpectToken(Machine& m, ScriptToken* token, int32_t kind) {
  NextToken(m, token);
  if (token->type == kind) return 0;
  ReportScriptError(m, "Unexpected token", token, kShowToken);
  return -1;
}

int AddScriptSymbol(Machine& m, SymbolTable* table, const ScriptToken& name) {
  // Refuses when full even if the target bucket is free. -1 therefore means the table is full, and
  // -2 means a duplicate.
  if (table->count >= table->capacity) return -1;
  uint32_t n = 0;
  const uint8_t* p = token_bytes(m, name, &n);
  SymbolEntry* e = m.at<SymbolEntry>(table->items);
  uint32_t at = hash_name(p, n) % kSymbolBuckets;
  // An occupied bucket means a chain. Walking it both finds a duplicate and reaches the last link,
  // where the new entry is attached.
  if (e[at].name_length != 0) {
    for (;;) {
      if (same_name(m, e[at], p, n)) return -2;
      if (e[at].next == 0) break;
      at = e[at].next;
    }
    e[at].next = table->count;
    at = table->count++;
  }
  // A free bucket is filled in place and count does not grow, so count only tracks collision
  // entries.
  e[at] = SymbolEntry{name.offset, name.line, name.length, 0};
  return 0;
}

int FindScriptSymbol(Machine& m, const SymbolTable& table, uint16_t name_offset, uint16_t name_length) {
  uint32_t n = 0;
  const uint8_t* p = name_bytes(m, name_offset, name_length, &n);
  // A name clipped by the end of the text, or an empty name, is never looked up.
  if (n != name_length || n == 0) return -1;
  const SymbolEntry* e = m.at<SymbolEntry>(table.items);
  uint32_t at = hash_name(p, n) % kSymbolBuckets;
  if (e[at].name_length == 0) return -1;
  // The walk is capped at kSymbolCapacity steps, so a corrupt next cycle cannot loop forever.
  for (uint32_t steps = 0; steps < kSymbolCapacity; ++steps) {
    if (same_name(m, e[at], p, n)) return static_cast<int>(at);
    if (e[at].next == 0) break;
    at = e[at].next;
  }
  return -1;
}

int AddJumpEntry(Machine& m, const ScriptToken& token) {
  ScriptContext& c = m.ctx();
  if (c.jumps.count >= c.jumps.capacity) return -1;
  // The target starts as 0, which ParseProgram reads as not yet resolved.
  m.at<JumpEntry>(c.jumps.items)[c.jumps.count] = JumpEntry{token.offset, token.length, token.line, 0};
  return c.jumps.count++;
}

// A binary search over src_offset. It relies on entries being appended as tokens are met in text
// order, so offsets ascend.
JumpEntry* GetJmpOffset(Machine& m, uint16_t source_offset) {
  ScriptContext& c = m.ctx();
  JumpEntry* e = m.at<JumpEntry>(c.jumps.items);
  int low = 0;
  int high = static_cast<int>(c.jumps.count) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (e[middle].src_offset == source_offset) return &e[middle];
    if (source_offset < e[middle].src_offset) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

uint16_t CheckV2Limits(Machine& m, const SymbolTable& subs, const SymbolTable& labels, const CellStack& ifs) {
  ScriptContext& c = m.ctx();
  // Any table or the If stack reaching these sizes raises the level to 2. Otherwise the stored
  // level is returned unchanged.
  if (c.jumps.count >= 128 || subs.count >= 128 || labels.count >= 128 || ifs.top >= 256) c.v2_flag = 2;
  return c.v2_flag;
}

int ParseProgram(Machine& m) {
  ScriptContext& c = m.ctx();
  ParseState s;
  clear_table(m, &s.subs, kSubTableAt);
  clear_table(m, &s.labels, kLabelTableAt);
  c.error_flag = 0;
  c.parse_ok = 0;
  c.main.offset = 0;
  c.main.line = 0;

  ScriptToken tok{};
  NextToken(m, &tok);
  while (tok.type != kEndOfText) {
    parse_statement(m, s, &tok);
    // An abort skips the final Sub resolution and the last sample. Error checks and the Main check
    // still run.
    if (s.abort) break;
    NextToken(m, &tok);
  }

  if (!s.abort) {
    if (s.in_sub) ReportScriptError(m, "End of method assumed.", &tok, 0);
    JumpEntry* jumps = m.at<JumpEntry>(c.jumps.items);
    for (uint32_t i = 0; i < c.jumps.count; ++i) {
      // Only unset jumps are resolved here, which are mainly Calls. Jumps already given a target
      // by End If, Else or a found label are left alone.
      if (jumps[i].dst_offset == 0) resolve_jump(m, jumps[i], s.subs, "sub not found");
    }
    // A variable of the extended engine after the last Sub line, Call, label
    // or Else still counts.
    s.sample(m);
  }

  // parse_ok records the statement errors only. A missing Main is reported after it, so parse_ok
  // can be 1 while the result is -1.
  if (!c.error_flag) c.parse_ok = 1;
  if (c.main.offset == 0) {
    AppendOutput(m, ">>> Error : Main not found !\r\n");
    c.error_flag = 1;
  }
  if (c.error_flag) return -1;
  // A zero best means no sample was taken, so the level set before parsing stands.
  c.v2_flag = s.best ? s.best : c.v2_flag;
  return c.v2_flag;
}

int ParseSourceText(Machine& m, const ScriptText* script) {
  if (!script) {
    AppendOutput(m, ">>> Script pointer error !\r\n");
    return -1;
  }
  if (m.work_size < kMinWorkSize) {
    AppendOutput(m, ">>> InitMemory failed !\r\n");
    return -1;
  }
  ScriptContext& c = m.ctx();
  // A refused text leaves no earlier parse to run.
  m.store_ready = false;
  // These are reset before the data and length checks, so a refused text leaves no earlier Main to
  // run.
  c.parse_ok = 0;
  c.main.offset = 0;
  c.main.line = 0;
  if (!script->data) {
    AppendOutput(m, ">>> InitScanToken failed !\r\n");
    return -1;
  }
  // Token offsets and lengths are uint16_t, so a longer text could not be addressed.
  if (script->length > 0xFFFF) {
    AppendOutput(m, ">>> Script is too long !\r\n");
    return -1;
  }
  InitScanToken(m, reinterpret_cast<const uint8_t*>(script->data), static_cast<uint16_t>(script->length));
  if (InitCalcMode(m) != 0) {
    AppendOutput(m, ">>> InitCalcMode failed !\r\n");
    return -1;
  }
  // Starts at level 1. The jump list restarts empty at its fixed place in the work area for each
  // parse.
  c.v2_flag = 1;
  c.jumps.items = kJumpTableAt;
  c.jumps.capacity = kJumpCapacity;
  c.jumps.count = 0;
  return ParseProgram(m);
}

}  // namespace kv::script
