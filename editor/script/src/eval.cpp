/*
 * Compiles one expression at a time from the token stream into postfix form with a shunting-yard
 * builder, then either checks its operand types (check mode) or evaluates it (run mode). The
 * postfix array and the evaluation stack sit at fixed work-area offsets (kPostfixAt,
 * kEvalStackAt), so each EvalExpression call overwrites the previous expression's postfix. Strings
 * are handled as StrView: either flat bytes in one of the referenced spaces, or a chain of string
 * nodes behind a slot, and chunked operands go to FreeTempString once an operator or call has
 * consumed them. The Print and Indication statements are parsed here too, and they pass their mode
 * to EvalExpression so one path serves both checking and running. Every failure reports a message
 * and returns -1, and run failures also leave a RunErrorCode in the context.
 */
#include "eval.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "parse.h"
#include "string_store.h"
#include "tokenizer.h"

namespace kv::script {

namespace {

// Every operator with its priority (higher binds tighter; equal ones group
// from the left) and the name messages give it.
struct OperatorInfo {
  int32_t op;
  int priority;
  const char* name;
};
// Higher binds tighter. 1+2*3 multiplies first because * (12) outranks + (9). ^ (14) outranks
// unary minus (13), so -2^2 squares first and gives -4.
constexpr OperatorInfo kOperators[] = {
    {kPower, 14, "^"},       {kUnaryMinus, 13, "[-]"}, {kMultiply, 12, "*"},    {kIntDivide, 11, "\\"},
    {kMod, 10, "Mod"},       {kPlus, 9, "+"},          {kMinus, 9, "-"},        {kEqual, 8, "="},
    {kLess, 8, "<"},         {kGreater, 8, ">"},       {kLessEqual, 8, "<="},   {kGreaterEqual, 8, ">="},
    {kNotEqual, 8, "<>"},    {kNot, 7, "Not"},         {kAnd, 6, "And"},        {kOr, 5, "Or"},
    {kXor, 4, "Xor"},        {kEqv, 3, "Eqv"},         {kImp, 2, "Imp"},
};
// '(' on the stack, and anything else, ranks below every operator.
constexpr OperatorInfo kNoOperator = {0, 1, "?"};

// A linear search. An unknown code, '(' included, gets priority 1, below the lowest operator (Imp,
// 2), so precedence never pops a bracket.
const OperatorInfo& operator_info(int32_t op) {
  for (const OperatorInfo& o : kOperators) {
    if (o.op == op) return o;
  }
  return kNoOperator;
}

bool is_operand_token(int32_t kind) {
  return kind == kNumber || kind == kNumericVariable || kind == kStringLiteral || kind == kStringVariable ||
         kind == kSystemString || kind == kConstant;
}

// Only operand tokens reach this switch, so the default case stands for kConstant, which becomes a
// truth value.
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
// kOpChar counts as a string. kOpNone, operators, calls and argument counts all fall to
// kClassNone.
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

// Infix to postfix by shunting-yard. Operators wait on the eval stack until
// one that binds less tightly arrives; a call waits there as its row above
// the argument count of the call around it, under its '('.
class PostfixBuilder {
 public:
  PostfixBuilder(Machine& m, ScriptToken* tok, int kind)
      : m_(m), tok_(tok), kind_(kind), out_(m.at<PostfixEntry>(kPostfixAt)), stack_(m.at<PostfixEntry>(kEvalStackAt)) {}

  // 0 with the entry count in *count, or -1 after a message.
  int build(uint32_t* count) {
    for (;;) {
      const int32_t k = tok_->type;
      // The loop stops at the first token that does not belong to the expression. That token is
      // left as the current token for the caller.
      const Step step = take(k);
      if (step == kFailed) return -1;
      if (step == kStop) break;
      // An overflow is reported right after the token that caused it, before the next token is
      // read.
      if (full_) return too_complicated();
      // Records whether the token just taken can take an index bracket, as in s(3).
      indexable_ = k == kStringVariable || k == kSystemString;
      NextToken(m_, tok_);
    }
    while (top_ > 0) {
      const PostfixEntry e = stack_[--top_];
      // A '(' or call entry still on the stack means an unclosed bracket or call.
      if (e.type != kOpOperator || is_open_paren(e)) {
        fail("Missing \")\"", 0);
        return -1;
      }
      emit(e.value, kOpOperator);
    }
    if (full_) return too_complicated();
    *count = n_;
    return 0;
  }

 private:
  enum Step { kNext, kStop, kFailed };

  Step take(int32_t k) {
    if (is_operand_token(k)) return operand(k);
    // The token codes kEqual through kImp are the operators. Where an operand is due they can only
    // be prefixes.
    if (k >= kEqual && k <= kImp) return expect_operand_ ? prefix_operator(k) : binary_operator(k);
    if (k == kLeftParen) return open_paren();
    if (k == kBuiltin && expect_operand_) return builtin();
    if (k == kComma) return comma();
    if (k == kRightParen) return close_paren();
    // Any other token ends the expression when an operand is not awaited, for example "Then" after
    // "a = 1".
    if (!expect_operand_) return kStop;  // the token after the expression
    if (k == kIdentifier) return fail("unknow word", kShowToken);
    if (k == kIllegal) return fail("illegal word", kShowToken);
    return fail("Syntax error", kShowToken);
  }

  Step operand(int32_t k) {
    // Two operands in a row, as in "a b", is a syntax error.
    if (!expect_operand_) return fail("Syntax error", kShowToken);
    emit(tok_->value, operand_type(k));
    expect_operand_ = false;
    return kNext;
  }
  Step prefix_operator(int32_t k) {
    // Only - and Not can stand in front of an operand, so "+5" fails here.
    if (k == kMinus) {
      push(kUnaryMinus, kOpOperator);
    } else if (k == kNot) {
      push(kNot, kOpOperator);
    } else {
      return fail("Syntax error", kShowToken);
    }
    return kNext;
  }
  Step binary_operator(int32_t k) {
    if (k == kNot) return fail("Syntax error", kShowToken);
    // Pops every stacked operator whose priority is at least the new one's. Equal priorities
    // therefore pop, and a-b-c groups as (a-b)-c.
    pop_operators([k](const PostfixEntry& e) { return OperatorPrecedence(e.value, k) > 0; });
    push(k, kOpOperator);
    expect_operand_ = true;
    return kNext;
  }

  // A bracket, or the index of the string just before it.
  Step open_paren() {
    // After an operator this is a plain bracket. After a string variable it opens the index call,
    // counting the string as its first argument.
    if (expect_operand_) {
      push(kLeftParen, kOpOperator);
    } else if (indexable_) {
      open_call(kRowIndex, 2);
    } else {
      return fail("Syntax error", kShowToken);
    }
    return kNext;
  }
  Step builtin() {
    const int32_t row = tok_->value;
    if (row < 0 || row >= kBuiltinRows || !kBuiltinTable[row].handler) {
      return fail("function under construction", kShowToken);
    }
    // A call without arguments is emitted at once and must be written with "()", as in Rnd().
    if (kBuiltinTable[row].args == 0) {  // "()" only
      emit(row, kOpCall);
      if (!next_is(kLeftParen)) return fail("Missing \"(\"", 0);
      if (!next_is(kRightParen)) return fail("Unexpected token", 0);
      expect_operand_ = false;
      return kNext;
    }
    // This consumes the call's own '(', which the '(' pushed by open_call stands in for.
    open_call(row, 1);
    if (!next_is(kLeftParen)) return fail("Missing \"(\"", 0);
    return kNext;
  }
  Step comma() {
    // A comma is valid only inside an open call and after an operand. It flushes the operators
    // back to the call's '(' and counts one more argument.
    if (depth_ == 0 || expect_operand_) return fail("Syntax error", kShowToken);
    ++argc_;
    pop_operators([](const PostfixEntry& e) { return !is_open_paren(e); });
    expect_operand_ = true;
    return kNext;
  }
  // Closes a bracket or a call. A print item ends with its call, an index at
  // the bracket it does not own.
  Step close_paren() {
    if (expect_operand_) return fail("Syntax error", kShowToken);
    pop_operators([](const PostfixEntry& e) { return !is_open_paren(e); });
    const bool matched = top_ > 0 && is_open_paren(stack_[top_ - 1]);
    if (matched) --top_;
    // A call entry under the matched '(' means its argument list ended here, so the call is
    // resolved to a row and emitted.
    if (matched && top_ > 0 && stack_[top_ - 1].type == kOpCall && !close_call()) return kFailed;
    expect_operand_ = false;
    // A print item ends at its call's ')', and the current token stays on that ')'. An index has
    // no '(' of its own, so the ')' closing it in Print_H is unmatched and also stops the
    // expression.
    if ((kind_ == kEvalPrintItem || kind_ == kEvalIndex) && depth_ == 0) return kStop;
    if (!matched) {
      if (kind_ == kEvalIndex) return kStop;
      return fail("Missing \"(\"", 0);
    }
    return kNext;
  }

  void open_call(int32_t row, int32_t argc) {
    // In a nested call the outer call's argument count so far is saved below the new call. The
    // stack then holds [count][row]['(' ] for each open call.
    if (depth_ > 0) push(argc_, kOpArgCount);
    push(row, kOpCall);
    push(kLeftParen, kOpOperator);
    ++depth_;
    argc_ = argc;
    expect_operand_ = true;
  }
  // The call on the stack top takes the row of its name that fits the
  // argument count; false after a message when none does.
  bool close_call() {
    const int32_t row = stack_[top_ - 1].value;
    const int32_t chosen = overload_for(row, argc_);
    if (chosen < 0) {
      ReportOperandError(m_, tok_->line, PostfixEntry{row, kOpCall}, 0);
      SkipLine(m_, tok_);
      return false;
    }
    --top_;
    emit(chosen, kOpCall);
    --depth_;
    // Restores the argument count of the enclosing call that open_call saved.
    if (depth_ > 0 && top_ > 0 && stack_[top_ - 1].type == kOpArgCount) argc_ = stack_[--top_].value;
    return true;
  }
  // `row` or a later row of its overload chain that takes `argc` arguments; -1 when none.
  static int32_t overload_for(int32_t row, int32_t argc) {
    if (argc == kBuiltinTable[row].args) return row;
    for (int32_t r = row; kBuiltinTable[r].overload && r + 1 < kBuiltinRows;) {
      ++r;
      if (kBuiltinTable[r].args == argc) return r;
    }
    return -1;
  }

  // Moves stacked operators to the output while `more` holds for the top one.
  template <class Pred>
  void pop_operators(Pred more) {
    while (top_ > 0 && stack_[top_ - 1].type == kOpOperator && more(stack_[top_ - 1])) {
      emit(stack_[top_ - 1].value, kOpOperator);
      --top_;
    }
  }
  void emit(int32_t value, int32_t type) {
    // When full, the entry is not written and full_ is set; build reports it as "too complicated"
    // after the token.
    if (n_ >= kPostfixCapacity) {
      full_ = true;
      return;
    }
    out_[n_++] = PostfixEntry{value, type};
  }
  void push(int32_t value, int32_t type) {
    if (top_ >= kEvalEntries) {
      full_ = true;
      return;
    }
    stack_[top_++] = PostfixEntry{value, type};
  }
  bool next_is(int32_t kind) {
    NextToken(m_, tok_);
    return tok_->type == kind;
  }
  Step fail(const char* message, int flags) {
    ReportScriptError(m_, message, tok_, flags);
    return kFailed;
  }
  int too_complicated() {
    fail("the calculation is too complicated", kShowToken);
    return -1;
  }

  Machine& m_;
  ScriptToken* tok_;
  const int kind_;
  PostfixEntry* out_;
  PostfixEntry* stack_;
  uint32_t n_ = 0;
  uint32_t top_ = 0;
  bool expect_operand_ = true;
  bool indexable_ = false;  // the last token was a string variable or system string
  int depth_ = 0;           // open calls
  int32_t argc_ = 0;        // arguments of the innermost open call so far
  bool full_ = false;
};

int type_error(Machine& m, ScriptToken* tok) {
  ReportScriptError(m, "type error", tok, 0);
  return -1;
}

// Runs the postfix on types alone: each value becomes 0 with the type the operation would produce,
// so no string store and no variables are touched.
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
        // Not and unary minus accept only numbers; a truth value is refused here.
        if (class_of(st[top - 1].type) != kClassNumber) return operand_error(e, 0);
        st[top - 1] = PostfixEntry{0, kOpNumber};
        continue;
      }
      if (top < 2) return type_error(m, tok);
      const Class r = class_of(st[--top].type);
      const Class l = class_of(st[--top].type);
      bool ok;
      int32_t result = kOpNumber;
      // = and <> need both operands to be strings or both not strings. + needs the same class on
      // both sides and no truth values, and two strings give a string. Every other operator needs
      // two numbers.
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
      // Arguments are popped last first and checked against arg_types. The 1-based ordinal goes
      // into the message, as in "The 2nd parameter".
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
  // Exactly one value must remain. A statement must yield nothing (a call such as SetChr), a
  // number may be a number or a truth value, an index only a number, and the string kinds need a
  // string.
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
    // +, - and * wrap modulo 2^32 through unsigned arithmetic, so 2147483647 + 1 gives
    // -2147483648.
    case kPlus: return static_cast<int32_t>(ua + ub);
    case kMinus: return static_cast<int32_t>(ua - ub);
    case kMultiply: return static_cast<int32_t>(ua * ub);
    case kIntDivide: return a == INT32_MIN && b == -1 ? INT32_MIN : a / b;
    case kMod: return a == INT32_MIN && b == -1 ? 0 : a % b;
    case kPower: {
      // The power is computed in double and truncated toward zero, so 2^-1 gives 0. A result
      // outside int32, such as 2^31, gives INT32_MIN.
      const double p = std::trunc(std::pow(static_cast<double>(a), static_cast<double>(b)));
      return p >= -2147483648.0 && p < 2147483648.0 ? static_cast<int32_t>(p) : INT32_MIN;
    }
    // True is -1 (all bits set) and false is 0, so And, Or and Not work bitwise on comparison
    // results.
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
  // Different lengths fail at once. After that each side keeps its own cursor: a flat string is a
  // single piece, and a chunked one is loaded node by node, skipping empty nodes.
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
    // A chain that runs out before the stated length counts as unequal.
    if (aleft == 0 || bleft == 0) return false;
    // Compares the overlap of the current pieces. Chunks of 3 and 5 against one flat piece of 8
    // compare 3 bytes and then 5.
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
  // Only chunked entries can hold a temporary slot; entries of other types have nothing in the
  // string store.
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
        // Not is bitwise. Minus negates through unsigned arithmetic, so INT32_MIN stays INT32_MIN.
        st[top - 1] = PostfixEntry{op == kNot ? ~v : static_cast<int32_t>(0u - static_cast<uint32_t>(v)), kOpNumber};
        continue;
      }
      if (top < 2) return type_error(m, tok);
      const PostfixEntry r = st[--top];
      const PostfixEntry l = st[--top];
      // With two string operands, + builds a new temporary and = or <> compare content and give -1
      // or 0. Any other operator leaves the number 0.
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
      // With mixed operands, a string side reads as 0 through number_of.
      const int32_t a = number_of(m, l);
      const int32_t b = number_of(m, r);
      if (op == kIntDivide && b == 0) return run_error(m, tok, "Divide by zero", kRunErrorDivideByZero);
      if (op == kMod && b == 0) return run_error(m, tok, "Mod by zero", kRunErrorModByZero);
      st[top++] = PostfixEntry{arithmetic(op, a, b), kOpNumber};
    } else if (e.type == kOpCall) {
      const BuiltinRow& row = kBuiltinTable[e.value];
      if (top < row.args) return type_error(m, tok);
      // Arguments go to the context's operation record first to last, and the result is reset to
      // none before the handler runs.
      for (int a = row.args - 1; a >= 0; --a) c.op.args[a] = st[--top];
      c.op.result = PostfixEntry{0, kOpNone};
      if (row.handler(m, tok, &c.op) != 0) {
        // The index row is left out of the "--- in function" line because it is written as s(i),
        // not as a named call.
        if (e.value != kRowIndex) AppendOutput(m, "--- in function: \"%s\"\r\n", row.name);
        return -1;
      }
      // Arguments are freed only after a successful call.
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
      // A chunked result is handed over as it is. A flat result is copied into a new temporary, so
      // a string caller always gets a chunked slot, which it frees after use.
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
  // For a chunked string, each node's bytes are sent in chain order; append_raw drops NUL bytes.
  for_each_piece(m, v, [&](const uint8_t* p, uint32_t k) { append_raw(m, p, k); });
}

}  // namespace

// Records the stack and postfix locations and capacities in the context; nothing in the work area
// is cleared.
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

// 1 means the stacked operator is output first, so equal priorities group from the left. '(' ranks
// 1 and is never popped this way.
int OperatorPrecedence(int32_t stacked, int32_t arriving) {
  return operator_info(stacked).priority >= operator_info(arriving).priority ? 1 : -1;
}

void ReportOperandError(Machine& m, uint16_t line, const PostfixEntry& entry, int ordinal) {
  static const char* const kOrdinals[] = {"", "1st", "2nd", "3rd", "4th"};
  if (entry.type == kOpCall) {
    // Ordinals outside 0..4 print an empty word. Ordinal 0 is used for a call that no overload row
    // fits.
    AppendOutput(m, ">>> Error at line (%d): The %s parameter of \"%s()\" error\r\n", line,
                 kOrdinals[ordinal >= 0 && ordinal <= 4 ? ordinal : 0], kBuiltinTable[entry.value].name);
  } else {
    AppendOutput(m, ">>> Error at line (%d): \"%s\": illegal on the type of the operand\r\n", line,
                 operator_info(entry.value).name);
  }
  // The error flag is set in both branches.
  m.ctx().error_flag = 1;
}

// The current token ends on the first token after the expression. Check mode only verifies types
// and never writes *out.
int EvalExpression(Machine& m, ScriptToken* token, int kind, int32_t* out, int mode) {
  uint32_t n = 0;
  if (PostfixBuilder(m, token, kind).build(&n) != 0) return -1;
  if (mode == kModeCheck) return check_types(m, token, n, kind);
  return eval_postfix(m, token, n, kind, out);
}

bool is_string_type(int32_t type) { return class_of(type) == kClassString; }

// Numeric variables are read from their cell. Numbers and truth values carry their value, and
// every other type reads as 0.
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
      // A slot without a first node is reported as out of memory.
      if (v->first == 0) return run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
      v->length = chunk_length(m, v->first);
      return 0;
    default:
      return run_error(m, token, "Parameter error", kRunErrorParameter);
  }
  // A range that read_bytes cannot resolve is also reported as out of memory.
  if (!v->flat) return run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
  return 0;
}

int append_view(Machine& m, uint32_t slot, const StrView& v) {
  int rc = 0;
  for_each_piece(m, v, [&](const uint8_t* p, uint32_t k) {
    // Copying stops after the first failed append, and that failure is returned.
    if (rc == 0) rc = append_chunks(m, slot, p, k);
  });
  return rc;
}

int run_error(Machine& m, ScriptToken* token, const char* message, uint16_t code) {
  ReportScriptError(m, message, token, 0);
  // Sets the run error code that RunError reports after the run.
  m.ctx().run_error = code;
  return -1;
}

uint32_t new_temp(Machine& m, ScriptToken* token) {
  const uint32_t t = AllocTempString(m);
  // The failure is reported here, so callers only test for a zero slot and return -1.
  if (t == 0) run_error(m, token, "Out of memory", kRunErrorOutOfMemory);
  return t;
}

// Parses Print(item + item + ...). An item is a literal, a string variable or system string with
// an optional 0-based index, or a call that yields a string. In check mode only syntax and types
// are checked and nothing is printed; in run mode the items are printed and a single LF follows
// them.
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
        // The indexed form prints only one byte. Its index is parsed as an expression that stops
        // on the closing ')'.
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
            // The index is 0-based, so "abc"(3) is out of bounds.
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
        // The print-item expression stops on the call's ')', so NextToken below moves past it. The
        // temporary slot it returns is freed after printing.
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
    // '+' joins items. Any token other than '+' or ')' after an item is a syntax error.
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
  // The range is checked only when running, because check mode does not compute the value.
  if (mode != kModeRun) return 0;
  if (n < 1 || n > 9) return run_error(m, tok, "Parameter error", kRunErrorParameter);
  AppendOutput(m, "Indication: %d\r\n", n);
  return 0;
}

}  // namespace kv::script
