// Infix to postfix as the parse pass checks it: the postfix order of
// operators, calls and overloads, where each kind of expression stops, and
// the message of every refusal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "eval.h"
#include "tokenizer.h"

namespace kv::script::postfix_test {
namespace {

// Collects everything the evaluator writes to its sink, so each case can compare the exact error
// text.
class Pane : public ScriptSink {
 public:
  void Append(const char* data, size_t size) override { text.append(data, size); }
  std::string text;
};

// Marks a postfix slot as never written. check() fills every slot with it first and stops reading
// at the first slot that still holds it, so only entries the evaluator wrote are shown.
constexpr int32_t kUnset = 0x7FFFFFFF;

// Renders one postfix entry as a short word, so a whole expression reads as a space-separated
// string such as "2 3 4 * + ".
std::string entry_text(const PostfixEntry& e) {
  // Maps operator kinds to their source spelling. Unary minus prints as "[-]" so it cannot be
  // confused with binary "-".
  static const std::pair<int32_t, const char*> kOperators[] = {
      {kEqual, "="},    {kLess, "<"},     {kGreater, ">"},   {kLessEqual, "<="}, {kGreaterEqual, ">="},
      {kNotEqual, "<>"}, {kPlus, "+"},    {kMinus, "-"},     {kMultiply, "*"},   {kIntDivide, "\\"},
      {kPower, "^"},    {kMod, "Mod"},    {kAnd, "And"},     {kOr, "Or"},        {kNot, "Not"},
      {kXor, "Xor"},    {kEqv, "Eqv"},    {kImp, "Imp"},     {kUnaryMinus, "[-]"},
  };
  switch (e.type) {
    case kOpNumber: return std::to_string(e.value);
    case kOpNumericVar:
      // Cells below kCellA0 (such as CodeId) all print as "cell", so they are not told apart.
      if (e.value < static_cast<int32_t>(kCellA0)) return "cell";
      // Numeric variables sit four units apart from kCellA0. A value of kCellA0 + 36 gives 36 / 4
      // = 9 and prints "A9".
      return "A" + std::to_string((e.value - static_cast<int32_t>(kCellA0)) / 4);
    case kOpLiteral: return "lit";
    case kOpChunked: return "S";
    case kOpSystem: return "sys";
    case kOpTruth: return "truth";
    // The builtin's table index is kept after the name because overloads share a name, for example
    // InStr#5 and InStr#6, and subscripts show up as index#8.
    case kOpCall: return std::string(kBuiltinTable[e.value].name) + "#" + std::to_string(e.value);
    case kOpOperator:
      for (const auto& [kind, name] : kOperators) {
        if (kind == e.value) return name;
      }
      // An operator kind missing from the table prints its raw number instead of failing.
      return "op" + std::to_string(e.value);
    // Unknown entry types print as "?" plus the type number, so an unexpected entry still shows up
    // in the comparison.
    default: return "?" + std::to_string(e.type);
  }
}

// What one evaluation produced: the evaluator's return value, the postfix it wrote with its stop
// token, and the pane text.
struct Outcome {
  int result;
  std::string postfix;  // entries written, then "; " and the token where it stopped
  std::string pane;
};

// Checks `text` as an expression of `kind`, the way the parse pass does.
Outcome check(const std::string& text, int kind) {
  // The trailing () zero-fills the work area, so each check starts from a clean machine.
  std::unique_ptr<uint8_t[]> work(new uint8_t[kWorkAreaSize]());
  Pane pane;
  Machine m;
  m.work = work.get();
  m.work_size = kWorkAreaSize;
  m.sink = &pane;
  // The postfix list lives at a fixed offset inside the work area and holds at most
  // kPostfixCapacity entries.
  PostfixEntry* out = m.at<PostfixEntry>(kPostfixAt);
  for (uint32_t i = 0; i < kPostfixCapacity; ++i) out[i] = PostfixEntry{kUnset, kUnset};
  // The length is cast to uint16_t, so the scanner sees at most 65535 bytes.
  InitScanToken(m, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
  ScriptToken tok{};
  // EvalExpression expects the first token already read. After it returns, tok holds the token
  // where evaluation stopped.
  NextToken(m, &tok);
  Outcome o;
  // kModeCheck runs the parse-pass check. It returns 0 on success and -1 after writing an error to
  // the pane.
  o.result = EvalExpression(m, &tok, kind, nullptr, kModeCheck);
  // The loop stops at the first kUnset slot or at capacity, whichever comes first.
  for (uint32_t i = 0; i < kPostfixCapacity && out[i].type != kUnset; ++i) {
    o.postfix += (i ? " " : "") + entry_text(out[i]);
  }
  o.pane = pane.text;
  o.postfix += " ; ";
  // Only three stop tokens get names. Any other kind appears as its number, which makes an
  // unexpected stop stand out.
  switch (tok.type) {
    case kEndOfLine: o.postfix += "eol"; break;
    case kEndOfText: o.postfix += "end"; break;
    case kRightParen: o.postfix += ")"; break;
    default: o.postfix += std::to_string(tok.type); break;
  }
  return o;
}

// One expression: its text, the kind it is checked as, the expected postfix and stop, the expected
// pane text and the return value.
struct Case {
  std::string text;
  int kind;
  const char* postfix;  // null: not compared
  std::string pane;
  int result;
};

// Every case is a single line, so every error is reported at line (1).
std::string E(const std::string& text) { return ">>> Error at line (1): " + text; }
// Builds long operator chains for the cases that exceed the evaluator's nesting limits.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Postfix, OrderMessagesAndStops) {
  // "2 ^ 3 ^ 2" gives "2 3 ^ 2 ^", so ^ groups to the left, and "-2 ^ 2" applies [-] after the
  // power. kEvalIndex cases stop cleanly at an unmatched ")" with result 0, while kEvalNumber
  // reports "Missing "("". The last cases push nesting past the limit with 300 parentheses, 200
  // additions, 300 minuses, 130 nested Len calls or 100 "= Not" pairs, and each reports the token
  // where the limit was hit.
  const Case cases[] = {
      {"2 + 3 * 4", kEvalNumber, "2 3 4 * + ; eol", "", 0},
      {"(2 + 3) * 4", kEvalNumber, "2 3 + 4 * ; eol", "", 0},
      {"2 ^ 3 ^ 2", kEvalNumber, "2 3 ^ 2 ^ ; eol", "", 0},
      {"-2 ^ 2", kEvalNumber, "2 2 ^ [-] ; eol", "", 0},
      {"2 ^ -1 * 4", kEvalNumber, "2 1 [-] ^ 4 * ; eol", "", 0},
      {"- -5", kEvalNumber, "5 [-] [-] ; eol", "", 0},
      {"Not Not 0", kEvalNumber, "0 Not Not ; eol", "", 0},
      {"1 = Not 0", kEvalNumber, "1 0 Not = ; eol", "", 0},
      {"Not 1 = 2 And 3", kEvalNumber, "1 2 = Not 3 And ; eol", "", 0},
      {"1 Or 2 And 3 Xor 4 Eqv 5 Imp 6", kEvalNumber, "1 2 3 And Or 4 Xor 5 Eqv 6 Imp ; eol", "", 0},
      {"6 Imp 5 Eqv 4 Xor 3 Or 2 And 1", kEvalNumber, "6 5 4 3 2 1 And Or Xor Eqv Imp ; eol", "", 0},
      {"7 Mod 4 \\ 2 * 3", kEvalNumber, "7 4 2 3 * \\ Mod ; eol", "", 0},
      {"3 - 2 - 1", kEvalNumber, "3 2 - 1 - ; eol", "", 0},
      {"1 < 2 <> 3 >= 4 <= 5 > 6 = 7", kEvalNumber, "1 2 < 3 <> 4 >= 5 <= 6 > 7 = ; eol", "", 0},
      {"A0 + A19 * CodeId", kEvalNumber, "A0 A19 cell * + ; eol", "", 0},
      {"True + False", kEvalNumber, "truth truth + ; eol", E("\"+\": illegal on the type of the operand\r\n"), -1},
      {"((1))", kEvalNumber, "1 ; eol", "", 0},
      {"Len(\"ab\") + 1", kEvalNumber, "lit Len#1 1 + ; eol", "", 0},
      {"Len(S1$(2)) * 2", kEvalNumber, "S 2 index#8 Len#1 2 * ; eol", "", 0},
      {"Len(S1$(1 + 2))", kEvalNumber, "S 1 2 + index#8 Len#1 ; eol", "", 0},
      {"Len(Mid(S1$, Len(S2$(1)), 2))", kEvalNumber, "S S 1 index#8 Len#1 2 Mid#4 Len#1 ; eol", "", 0},
      {"InStr(S1$, \"c\")", kEvalNumber, "S lit InStr#5 ; eol", "", 0},
      {"InStr(1, S1$, \"c\")", kEvalNumber, "1 S lit InStr#6 ; eol", "", 0},
      {"Asc(Chr(65)) * 2", kEvalNumber, "65 Chr#2 Asc#9 2 * ; eol", "", 0},
      {"Rnd()", kEvalNumber, "Rnd#11 ; eol", "", 0},
      {"Rnd() + Rnd()", kEvalNumber, "Rnd#11 Rnd#11 + ; eol", "", 0},
      {"Len(Input$(1))", kEvalNumber, "sys 1 index#8 Len#1 ; eol", "", 0},
      {"Mid(\"abc\", 1, 2)", kEvalString, "lit 1 2 Mid#4 ; eol", "", 0},
      {"Str(1) + S1$", kEvalString, "1 Str#7 S + ; eol", "", 0},
      {"S1$(1)", kEvalString, "S 1 index#8 ; eol", "", 0},
      {"Output$ + Chr(10)", kEvalString, "sys 10 Chr#2 + ; eol", "", 0},
      {"Print(\"a\", 1) + 2", kEvalPrintItem, "lit 1 ; eol", E("The  parameter of \"Print()\" error\r\n"), -1},
      {"Print(1)", kEvalPrintItem, "1 Print#0 ; eol", E("The 1st parameter of \"Print()\" error\r\n"), -1},
      {"SetChr(S1$, 1, 65)", kEvalStatement, "S 1 65 SetChr#10 ; eol", "", 0},
      {"1) + 2", kEvalIndex, "1 ; )", "", 0},
      {"(1)) + 2", kEvalIndex, "1 ; )", "", 0},
      {"Len(\"a\")) + 2", kEvalIndex, "lit Len#1 ; )", "", 0},
      {"1", kEvalIndex, "1 ; eol", "", 0},
      {"1 + 2", kEvalIndex, "1 2 + ; eol", "", 0},
      {"1 +", kEvalNumber, "1 ; eol", E("Syntax error 'ENDLINE'\r\n"), -1},
      {"(1", kEvalNumber, "1 ; eol", E("Missing \")\" \r\n"), -1},
      {"1)", kEvalNumber, "1 ; eol", E("Missing \"(\" \r\n"), -1},
      {"Len \"a\"", kEvalNumber, " ; eol", E("Missing \"(\" \r\n"), -1},
      {"Rnd", kEvalNumber, "Rnd#11 ; eol", E("Missing \"(\" \r\n"), -1},
      {"Rnd(1)", kEvalNumber, "Rnd#11 ; eol", E("Unexpected token \r\n"), -1},
      {"foo", kEvalNumber, " ; eol", E("unknow word 'foo'\r\n"), -1},
      {"#", kEvalNumber, " ; eol", E("illegal word '#'\r\n"), -1},
      {"1, 2", kEvalNumber, "1 ; eol", E("Syntax error ','\r\n"), -1},
      {",", kEvalNumber, " ; eol", E("Syntax error ','\r\n"), -1},
      {"1 2", kEvalNumber, "1 ; eol", E("Syntax error '2'\r\n"), -1},
      {"1 Not 2", kEvalNumber, "1 ; eol", E("Syntax error 'Not'\r\n"), -1},
      {"* 2", kEvalNumber, " ; eol", E("Syntax error '*'\r\n"), -1},
      {"1 (2)", kEvalNumber, "1 ; eol", E("Syntax error '('\r\n"), -1},
      {"Len(1, 2)", kEvalNumber, "1 2 ; eol", E("The  parameter of \"Len()\" error\r\n"), -1},
      {"Mid(\"a\")", kEvalString, "lit ; eol", E("The  parameter of \"Mid()\" error\r\n"), -1},
      {"Mid(\"a\", 1, 2, 3)", kEvalString, "lit 1 2 3 ; eol", E("The  parameter of \"Mid()\" error\r\n"), -1},
      {"Len()", kEvalNumber, " ; eol", E("Syntax error ')'\r\n"), -1},
      {"Len(\"a\"(1))", kEvalNumber, "lit ; eol", E("Syntax error '('\r\n"), -1},
      {"S1$(1 2)", kEvalString, "S 1 ; eol", E("Syntax error '2'\r\n"), -1},
      {"Indication(1)", kEvalNumber, "1 Indication#12 ; eol", E("type error \r\n"), -1},
      {"1 = (2", kEvalNumber, "1 2 ; eol", E("Missing \")\" \r\n"), -1},
      {std::string(300, '(') + "1" + std::string(300, ')'), kEvalNumber, " ; eol", E("the calculation is too complicated '('\r\n"), -1},
      {"1" + repeat(" + 1", 200), kEvalNumber, nullptr, E("the calculation is too complicated '+'\r\n"), -1},
      {std::string(300, '-') + "1", kEvalNumber, " ; eol", E("the calculation is too complicated '-'\r\n"), -1},
      {repeat("Len(", 130) + "S1$" + std::string(130, ')'), kEvalNumber, " ; eol", E("the calculation is too complicated '('\r\n"), -1},
      {"1" + repeat(" = Not 1", 100), kEvalNumber, nullptr, E("the calculation is too complicated 'ENDLINE'\r\n"), -1},
      {"(1" + repeat(" = Not 1", 100) + "))", kEvalIndex, nullptr, E("the calculation is too complicated ')'\r\n"), -1},
  };
  // SCOPED_TRACE shows at most 40 characters, so failures in the very long cases stay readable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Appending CR LF makes every expression end in an EndOfLine token, which is why normal stops
    // print "eol" and never "end".
    const Outcome o = check(c.text + "\r\n", c.kind);
    // A null postfix skips that comparison. The too-deep cases still compare their message and
    // result.
    if (c.postfix) {
      EXPECT_EQ(o.postfix, c.postfix);
    }
    EXPECT_EQ(o.pane, c.pane);
    EXPECT_EQ(o.result, c.result);
  }
}

}  // namespace
}  // namespace kv::script::postfix_test
