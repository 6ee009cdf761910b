#include "eval.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "parse.h"
#include "string_store.h"
#include "tokenizer.h"

namespace kv::script {

namespace {

int precedence(int32_t op) {
  switch (op) {
    case kPower: return 14;
    case kUnaryMinus: return 13;
    case kMultiply: return 12;
    case kIntDivide: return 11;
    case kMod: return 10;
    case kPlus:
    case kMinus: return 9;
    case kEqual:
    case kLess:
    case kGreater:
    case kLessEqual:
    case kGreaterEqual:
    case kNotEqual: return 8;
    case kNot: return 7;
    case kAnd: return 6;
    case kOr: return 5;
    case kXor: return 4;
    case kEqv: return 3;
    case kImp: return 2;
    default: return 1;  // '(' on the stack
  }
}

const char* operator_name(int32_t op) {
  switch (op) {
    case kEqual: return "=";
    case kLess: return "<";
    case kGreater: return ">";
    case kLessEqual: return "<=";
    case kGreaterEqual: return ">=";
    case kNotEqual: return "<>";
    case kPlus: return "+";
    case kMinus: return "-";
    case kMultiply: return "*";
    case kIntDivide: return "\\";
    case kPower: return "^";
    case kMod: return "Mod";
    case kAnd: return "And";
    case kOr: return "Or";
    case kNot: return "Not";
    case kXor: return "Xor";
    case kEqv: return "Eqv";
    case kImp: return "Imp";
    case kUnaryMinus: return "[-]";
    default: return "?";
  }
}

bool is_operand_token(int32_t kind) {
  return kind == kNumber || kind == kNumericVariable || kind == kStringLiteral || kind == kStringVariable ||
         kind == kSystemString || kind == kConstant;
}

int32_t operand_type(int32_t kind) {
  switch (kind) {
    case kNumber: return kOpNumber;
    case kNumericVariable: return kOpNumericVar;
    case kStringLiteral: return kOpLiteral;
    case kStringVariable: return kOpChunked;
    case kSystemString: return kOpSystem;
    default: return kOpTruth;
  }
}

bool is_open_paren(const PostfixEntry& e) { return e.type == kOpOperator && e.value == kLeftParen; }

// Type classes of the check.
enum Class { kClassNumber, kClassString, kClassTruth, kClassNone };
Class class_of(int32_t type) {
  switch (type) {
    case kOpNumber:
    case kOpNumericVar: return kClassNumber;
    case kOpLiteral:
    case kOpChunked:
    case kOpSystem:
    case kOpChar: return kClassString;
    case kOpTruth: return kClassTruth;
    default: return kClassNone;
  }
}

// Infix to postfix into the postfix array; the count in *count.
int to_postfix(Machine& m, ScriptToken* tok, int kind, uint32_t* count) {
  PostfixEntry* out = m.at<PostfixEntry>(kPostfixAt);
  PostfixEntry* st = m.at<PostfixEntry>(kEvalStackAt);
  uint32_t n = 0;
  uint32_t top = 0;
  bool expect_operand = true;
  bool indexable = false;  // the last token was a string variable or system string
  int depth = 0;
  int32_t argc = 0;
  bool full = false;
  auto emit = [&](int32_t value, int32_t type) {
    if (n >= kPostfixCapacity) {
      full = true;
      return;
    }
    out[n++] = PostfixEntry{value, type};
  };
  auto push = [&](int32_t value, int32_t type) {
    if (top >= kEvalEntries) {
      full = true;
      return;
    }
    st[top++] = PostfixEntry{value, type};
  };
  auto fail = [&](const char* message, int flags) {
    ReportScriptError(m, message, tok, flags);
    return -1;
  };

  for (;;) {
    const int32_t k = tok->type;
    bool now_indexable = false;
    if (is_operand_token(k)) {
      if (!expect_operand) return fail("Syntax error", kShowToken);
      emit(tok->value, operand_type(k));
      expect_operand = false;
      now_indexable = k == kStringVariable || k == kSystemString;
    } else if (k >= kEqual && k <= kImp) {
      if (expect_operand) {
        if (k == kMinus) {
          push(kUnaryMinus, kOpOperator);
        } else if (k == kNot) {
          push(kNot, kOpOperator);
        } else {
          return fail("Syntax error", kShowToken);
        }
      } else {
        if (k == kNot) return fail("Syntax error", kShowToken);
        while (top > 0 && st[top - 1].type == kOpOperator && OperatorPrecedence(st[top - 1].value, k) > 0) {
          emit(st[top - 1].value, kOpOperator);
          --top;
        }
        push(k, kOpOperator);
        expect_operand = true;
      }
    } else if (k == kLeftParen) {
      if (expect_operand) {
        push(kLeftParen, kOpOperator);
      } else if (indexable) {
        if (depth > 0) push(argc, kOpArgCount);
        push(kRowIndex, kOpCall);
        push(kLeftParen, kOpOperator);
        ++depth;
        argc = 2;
        expect_operand = true;
      } else {
        return fail("Syntax error", kShowToken);
      }
    } else if (k == kBuiltin && expect_operand) {
      const int32_t row = tok->value;
      if (row < 0 || row >= kBuiltinRows || !kBuiltinTable[row].handler)
        return fail("function under construction", kShowToken);
      if (kBuiltinTable[row].args == 0) {
        emit(row, kOpCall);
        NextToken(m, tok);
        if (tok->type != kLeftParen) return fail("Missing \"(\"", 0);
        NextToken(m, tok);
        if (tok->type != kRightParen) return fail("Unexpected token", 0);
        expect_operand = false;
      } else {
        if (depth > 0) push(argc, kOpArgCount);
        push(row, kOpCall);
        push(kLeftParen, kOpOperator);
        ++depth;
        argc = 1;
        NextToken(m, tok);
        if (tok->type != kLeftParen) return fail("Missing \"(\"", 0);
      }
    } else if (k == kComma) {
      if (depth == 0 || expect_operand) return fail("Syntax error", kShowToken);
      ++argc;
      while (top > 0 && st[top - 1].type == kOpOperator && !is_open_paren(st[top - 1])) {
        emit(st[top - 1].value, kOpOperator);
        --top;
      }
      expect_operand = true;
    } else if (k == kRightParen) {
      if (expect_operand) return fail("Syntax error", kShowToken);
      bool matched = false;
      while (top > 0 && st[top - 1].type == kOpOperator) {
        if (is_open_paren(st[top - 1])) {
          matched = true;
          --top;
          break;
        }
        emit(st[top - 1].value, kOpOperator);
        --top;
      }
      if (matched && top > 0 && st[top - 1].type == kOpCall) {
        const int32_t row = st[top - 1].value;
        int32_t chosen = row;
        if (argc != kBuiltinTable[row].args) {
          chosen = -1;
          for (int32_t r = row; kBuiltinTable[r].overload && r + 1 < kBuiltinRows;) {
            ++r;
            if (kBuiltinTable[r].args == argc) {
              chosen = r;
              break;
            }
          }
        }
        if (chosen < 0) {
          ReportOperandError(m, tok->line, PostfixEntry{row, kOpCall}, 0);
          SkipLine(m, tok);
          return -1;
        }
        --top;
        emit(chosen, kOpCall);
        --depth;
        if (depth > 0 && top > 0 && st[top - 1].type == kOpArgCount) argc = st[--top].value;
      }
      expect_operand = false;
      if ((kind == kEvalPrintItem || kind == kEvalIndex) && depth == 0) break;
      if (!matched) {
        if (kind == kEvalIndex) break;
        return fail("Missing \"(\"", 0);
      }
    } else {
      if (!expect_operand) break;
      if (k == kIdentifier) return fail("unknow word", kShowToken);
      if (k == kIllegal) return fail("illegal word", kShowToken);
      return fail("Syntax error", kShowToken);
    }
    if (full) return fail("the calculation is too complicated", kShowToken);
    indexable = now_indexable;
    NextToken(m, tok);
  }

  while (top > 0) {
    const PostfixEntry e = st[--top];
    if (e.type != kOpOperator || is_open_paren(e)) return fail("Missing \")\"", 0);
    emit(e.value, kOpOperator);
  }
  if (full) return fail("the calculation is too complicated", kShowToken);
  *count = n;
  return 0;
}

int type_error(Machine& m, ScriptToken* tok) {
  ReportScriptError(m, "type error", tok, 0);
  return -1;
}

int check_types(Machine& m, ScriptToken* tok, uint32_t n, int kind) {
  const PostfixEntry* in = m.at<PostfixEntry>(kPostfixAt);
  PostfixEntry* st = m.at<PostfixEntry>(kEvalStackAt);
  uint32_t top = 0;
  auto operand_error = [&](const PostfixEntry& e, int ordinal) {
    ReportOperandError(m, tok->line, e, ordinal);
    SkipLine(m, tok);
    return -1;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const PostfixEntry& e = in[i];
    if (e.type == kOpOperator) {
      const int32_t op = e.value;
      if (op == kUnaryMinus || op == kNot) {
        if (top < 1) return type_error(m, tok);
        if (class_of(st[top - 1].type) != kClassNumber) return operand_error(e, 0);
        st[top - 1] = PostfixEntry{0, kOpNumber};
        continue;
      }
      if (top < 2) return type_error(m, tok);
      const Class r = class_of(st[--top].type);
      const Class l = class_of(st[--top].type);
      bool ok;
      int32_t result = kOpNumber;
      if (op == kEqual || op == kNotEqual) {
        ok = (l == kClassString) == (r == kClassString);
      } else if (op == kPlus) {
        ok = l == r && l != kClassTruth;
        if (l == kClassString && r == kClassString) result = kOpChunked;
      } else {
        ok = l == kClassNumber && r == kClassNumber;
      }
      if (!ok) return operand_error(e, 0);
      st[top++] = PostfixEntry{0, result};
    } else if (e.type == kOpCall) {
      const BuiltinRow& row = kBuiltinTable[e.value];
      if (top < row.args) return type_error(m, tok);
      for (int a = row.args - 1; a >= 0; --a) {
        const Class c = class_of(st[--top].type);
        const bool ok = row.arg_types[a] == kArgNumber ? c == kClassNumber : c == kClassString;
        if (!ok) return operand_error(e, a + 1);
      }
      const int32_t result = row.result == kArgNumber ? kOpNumber : row.result == kArgString ? kOpChunked : kOpNone;
      st[top++] = PostfixEntry{0, result};
    } else {
      st[top++] = PostfixEntry{0, e.type};
    }
  }
  if (top != 1) return type_error(m, tok);
  const Class c = class_of(st[0].type);
  bool ok = false;
  switch (kind) {
    case kEvalStatement: ok = c == kClassNone; break;
    case kEvalNumber: ok = c == kClassNumber || c == kClassTruth; break;
    case kEvalIndex: ok = c == kClassNumber; break;
    default: ok = c == kClassString; break;
  }
  return ok ? 0 : type_error(m, tok);
}

int32_t arithmetic(int32_t op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (op) {
    case kPlus: return static_cast<int32_t>(ua + ub);
    case kMinus: return static_cast<int32_t>(ua - ub);
    case kMultiply: return static_cast<int32_t>(ua * ub);
    case kIntDivide: return a == INT32_MIN && b == -1 ? INT32_MIN : a / b;
    case kMod: return a == INT32_MIN && b == -1 ? 0 : a % b;
    case kPower: {
      const double p = std::trunc(std::pow(static_cast<double>(a), static_cast<double>(b)));
      return p >= -2147483648.0 && p < 2147483648.0 ? static_cast<int32_t>(p) : INT32_MIN;
    }
    case kEqual: return a == b ? -1 : 0;
    case kLess: return a < b ? -1 : 0;
    case kGreater: return a > b ? -1 : 0;
    case kLessEqual: return a <= b ? -1 : 0;
    case kGreaterEqual: return a >= b ? -1 : 0;
    case kNotEqual: return a != b ? -1 : 0;
    case kAnd: return a & b;
    case kOr: return a | b;
    case kXor: return a ^ b;
    case kEqv: return ~(a ^ b);
    case kImp: return ~a | b;
    default: return 0;
  }
}

bool same_content(Machine& m, const StrView& a, const StrView& b) {
  if (a.length != b.length) return false;
  // Walk both strings piece by piece.
  uint32_t an = a.chunked() ? a.first : 0, bn = b.chunked() ? b.first : 0;
  const uint8_t* ap = a.chunked() ? nullptr : a.flat;
  const uint8_t* bp = b.chunked() ? nullptr : b.flat;
  uint32_t aleft = a.chunked() ? 0 : a.length, bleft = b.chunked() ? 0 : b.length;
  uint32_t remaining = a.length;
  while (remaining > 0) {
    while (aleft == 0 && an != 0) {
      const StringNode* p = m.at<StringNode>(an);
      ap = p->data;
      aleft = p->length;
      an = p->next;
    }
    while (bleft == 0 && bn != 0) {
      const StringNode* p = m.at<StringNode>(bn);
      bp = p->data;
      bleft = p->length;
      bn = p->next;
    }
    if (aleft == 0 || bleft == 0) return false;
    const uint32_t k = aleft < bleft ? aleft : bleft;
    if (std::memcmp(ap, bp, k) != 0) return false;
    ap += k;
    bp += k;
    aleft -= k;
    bleft -= k;
    remaining -= k;
  }
  return true;
}

void free_if_temp(Machine& m, const PostfixEntry& e) {
  if (e.type == kOpChunked) FreeTempString(m, static_cast<uint32_t>(e.value));
}

int eval_postfix(Machine& m, ScriptToken* tok, uint32_t n, int kind, int32_t* out) {
  ScriptContext& c = m.ctx();
  const PostfixEntry* in = m.at<PostfixEntry>(kPostfixAt);
  PostfixEntry* st = m.at<PostfixEntry>(kEvalStackAt);
  uint32_t top = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const PostfixEntry& e = in[i];
    if (e.type == kOpOperator) {
      const int32_t op = e.value;
      if (op == kUnaryMinus || op == kNot) {
        if (top < 1) return type_error(m, tok);
        const int32_t v = number_of(m, st[top - 1]);
        st[top - 1] = PostfixEntry{op == kNot ? ~v : static_cast<int32_t>(0u - static_cast<uint32_t>(v)), kOpNumber};
        continue;
      }
      if (top < 2) return type_error(m, tok);
      const PostfixEntry r = st[--top];
      const PostfixEntry l = st[--top];
      if (is_string_type(l.type) && is_string_type(r.type)) {
        StrView a, b;
        if (resolve_string(m, tok, l, &a) < 0 || resolve_string(m, tok, r, &b) < 0) return -1;
        PostfixEntry result{0, kOpNumber};
        if (op == kPlus) {
          const uint32_t t = AllocTempString(m);
          if (t == 0 || append_view(m, t, a) < 0 || append_view(m, t, b) < 0)
            return run_error(m, tok, "out of memory", kRunErrorOutOfMemory);
          result = PostfixEntry{static_cast<int32_t>(t), kOpChunked};
        } else if (op == kEqual || op == kNotEqual) {
          const bool same = same_content(m, a, b);
          result.value = (op == kEqual) == same ? -1 : 0;
        }
        free_if_temp(m, l);
        free_if_temp(m, r);
        st[top++] = result;
        continue;
      }
      const int32_t a = number_of(m, l);
      const int32_t b = number_of(m, r);
      if (op == kIntDivide && b == 0) return run_error(m, tok, "Divide by zero", kRunErrorDivideByZero);
      if (op == kMod && b == 0) return run_error(m, tok, "Mod by zero", kRunErrorModByZero);
      st[top++] = PostfixEntry{arithmetic(op, a, b), kOpNumber};
    } else if (e.type == kOpCall) {
      const BuiltinRow& row = kBuiltinTable[e.value];
      if (top < row.args) return type_error(m, tok);
      for (int a = row.args - 1; a >= 0; --a) c.op.args[a] = st[--top];
      c.op.result = PostfixEntry{0, kOpNone};
      if (row.handler(m, tok, &c.op) != 0) {
        if (e.value != kRowIndex) AppendOutput(m, "--- in function: \"%s\"\r\n", row.name);
        return -1;
      }
      for (int a = 0; a < row.args; ++a) free_if_temp(m, c.op.args[a]);
      st[top++] = c.op.result;
    } else {
      st[top++] = e;
    }
  }
  if (top != 1) return type_error(m, tok);
  const PostfixEntry result = st[0];
  switch (kind) {
    case kEvalNumber:
    case kEvalIndex:
      if (out) *out = number_of(m, result);
      return 0;
    case kEvalString:
    case kEvalPrintItem: {
      if (result.type == kOpChunked) {
        if (out) *out = result.value;
        return 0;
      }
      StrView v;
      if (resolve_string(m, tok, result, &v) < 0) return -1;
      const uint32_t t = new_temp(m, tok);
      if (t == 0) return -1;
      if (append_view(m, t, v) < 0) return run_error(m, tok, "Out of memory", kRunErrorOutOfMemory);
      if (out) *out = static_cast<int32_t>(t);
      return 0;
    }
    default:
      return 0;
  }
}

// Appends a string's bytes to the output pane.
void print_view(Machine& m, const StrView& v) {
  for_each_piece(m, v, [&](const uint8_t* p, uint32_t k) { append_raw(m, p, k); });
}

}  // namespace

int InitCalcMode(Machine& m) {
  ScriptContext& c = m.ctx();
  c.stack.items = kEvalStackAt;
  c.stack.top = 0;
  c.stack.capacity = kStackCells;
  c.stack.cells_per_entry = 2;
  c.postfix = kPostfixAt;
  c.postfix_capacity = kPostfixCapacity;
  return 0;
}

int OperatorPrecedence(int32_t stacked, int32_t arriving) {
  return precedence(stacked) >= precedence(arriving) ? 1 : -1;
}

void ReportOperandError(Machine& m, uint16_t line, const PostfixEntry& entry, int ordinal) {
  static const char* const kOrdinals[] = {"", "1st", "2nd", "3rd", "4th"};
  if (entry.type == kOpCall) {
    AppendOutput(m, ">>> Error at line (%d): The %s parameter of \"%s()\" error\r\n", line,
                 kOrdinals[ordinal >= 0 && ordinal <= 4 ? ordinal : 0], kBuiltinTable[entry.value].name);
  } else {
    AppendOutput(m, ">>> Error at line (%d): \"%s\": illegal on the type of the operand\r\n", line,
                 operator_name(entry.value));
  }
  m.ctx().error_flag = 1;
}

int EvalExpression(Machine& m, ScriptToken* token, int kind, int32_t* out, int mode) {
  uint32_t n = 0;
  if (to_postfix(m, token, kind, &n) != 0) return -1;
  if (mode == kModeCheck) return check_types(m, token, n, kind);
  return eval_postfix(m, token, n, kind, out);
}

bool is_string_type(int32_t type) { return class_of(type) == kClassString; }

int32_t number_of(Machine& m, const PostfixEntry& e) {
  if (e.type == kOpNumericVar) return m.cell(static_cast<uint32_t>(e.value));
  if (e.type == kOpNumber || e.type == kOpTruth) return e.value;
  return 0;
}

int resolve_string(Machine& m, ScriptToken* token, const PostfixEntry& e, StrView* v) {
  *v = StrView{};
  v->type = e.type;
  switch (e.type) {
    case kOpLiteral: {
      // The text runs from after the opening quote to the next quote.
      const uint32_t start = ref_offset(static_cast<uint32_t>(e.value)) + 1;
      const uint32_t size = m.ctx().size;
      uint32_t end = start;
      while (end < size && m.script[end] != '"') ++end;
      v->ref = byte_ref(kSpaceScript, start);
      v->length = end > start ? end - start : 0;
      v->flat = read_bytes(m, v->ref, v->length);
      break;
    }
    case kOpSystem: {
      const FlatString* f = m.at<FlatString>(static_cast<uint32_t>(e.value));
      v->ref = f->ref;
      v->length = f->length;
      v->flat = read_bytes(m, v->ref, v->length);
      break;
    }
    case kOpChar:
      v->ref = static_cast<uint32_t>(e.value);
      v->length = 1;
      v->flat = read_bytes(m, v->ref, 1);
      break;
    case kOpChunked:
      v->slot = static_cast<uint32_t>(e.value);
      v->first = slot_first(m, v->slot);
      if (v->first == 0) return run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
      v->length = chunk_length(m, v->first);
      return 0;
    default:
      return run_error(m, token, "Parameter error", kRunErrorParameter);
  }
  if (!v->flat) return run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
  return 0;
}

int append_view(Machine& m, uint32_t slot, const StrView& v) {
  int rc = 0;
  for_each_piece(m, v, [&](const uint8_t* p, uint32_t k) {
    if (rc == 0) rc = append_chunks(m, slot, p, k);
  });
  return rc;
}

int run_error(Machine& m, ScriptToken* token, const char* message, uint16_t code) {
  ReportScriptError(m, message, token, 0);
  m.ctx().run_error = code;
  return -1;
}

uint32_t new_temp(Machine& m, ScriptToken* token) {
  const uint32_t t = AllocTempString(m);
  if (t == 0) run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
  return t;
}

int Print_H(Machine& m, ScriptToken* tok, int mode) {
  const bool run = mode == kModeRun;
  NextToken(m, tok);
  if (tok->type != kLeftParen) {
    ReportScriptError(m, "Unexpected token", tok, kShowToken);
    return -1;
  }
  for (;;) {
    NextToken(m, tok);
    switch (tok->type) {
      case kStringLiteral: {
        // From its opening quote, as any literal operand: the token's offset
        // and length leave out the bytes the tokenizer passes over.
        if (run) {
          StrView v;
          if (resolve_string(m, tok, PostfixEntry{tok->value, kOpLiteral}, &v) < 0) return -1;
          print_view(m, v);
        }
        NextToken(m, tok);
        break;
      }
      case kSystemString:
      case kStringVariable: {
        const PostfixEntry item{tok->value, tok->type == kSystemString ? kOpSystem : kOpChunked};
        NextToken(m, tok);
        if (tok->type == kLeftParen) {
          NextToken(m, tok);
          int32_t index = 0;
          if (EvalExpression(m, tok, kEvalIndex, &index, mode) != 0) return -1;
          if (tok->type != kRightParen) {
            ReportScriptError(m, "Syntax error", tok, kShowToken);
            return -1;
          }
          if (run) {
            StrView v;
            if (resolve_string(m, tok, item, &v) < 0) return -1;
            if (index < 0 || static_cast<uint32_t>(index) >= v.length)
              return run_error(m, tok, "The specified index is out of bounds", kRunErrorIndex);
            uint32_t at = static_cast<uint32_t>(index);
            bool shown = false;
            for_each_piece(m, v, [&](const uint8_t* p, uint32_t k) {
              if (shown) return;
              if (at < k) {
                append_raw(m, p + at, 1);
                shown = true;
              } else {
                at -= k;
              }
            });
          }
          NextToken(m, tok);
        } else if (run) {
          StrView v;
          if (resolve_string(m, tok, item, &v) < 0) return -1;
          print_view(m, v);
        }
        break;
      }
      case kBuiltin: {
        int32_t slot = 0;
        if (EvalExpression(m, tok, kEvalPrintItem, &slot, mode) != 0) return -1;
        if (run) {
          StrView v;
          if (resolve_string(m, tok, PostfixEntry{slot, kOpChunked}, &v) < 0) return -1;
          print_view(m, v);
          FreeTempString(m, static_cast<uint32_t>(slot));
        }
        NextToken(m, tok);
        break;
      }
      default:
        ReportScriptError(m, "Incorrect type", tok, kShowToken);
        return -1;
    }
    if (tok->type == kPlus) continue;
    if (tok->type == kRightParen) break;
    ReportScriptError(m, "Syntax error", tok, kShowToken);
    return -1;
  }
  if (run) {
    const uint8_t lf = '\n';
    append_raw(m, &lf, 1);
  }
  return 0;
}

int Indication_H(Machine& m, ScriptToken* tok, int mode) {
  NextToken(m, tok);
  if (tok->type != kLeftParen) {
    ReportScriptError(m, "Unexpected token", tok, kShowToken);
    return -1;
  }
  NextToken(m, tok);
  int32_t n = 0;
  if (EvalExpression(m, tok, kEvalIndex, &n, mode) != 0) return -1;
  if (tok->type != kRightParen) {
    ReportScriptError(m, "Syntax error", tok, kShowToken);
    return -1;
  }
  if (mode != kModeRun) return 0;
  if (n < 1 || n > 9) return run_error(m, tok, "Parameter error", kRunErrorParameter);
  AppendOutput(m, "Indication: %d\r\n", n);
  return 0;
}

}  // namespace kv::script
