// The parse pass: every message byte for byte, the result and engine level,
// the jump-table capacity, long texts and long names.
#include <string>

#include "script_fixture.h"

namespace kv::script::test {
namespace {

class Parse : public ScriptFixture {};

// The script text, the exact pane text the parse must leave, and the parse's return value.
struct ParseCase {
  std::string script;
  std::string pane;
  int result;
};

std::string M(const std::string& body) { return "Sub Main\r\n" + body + "End Sub\r\n"; }
// Builds only the line prefix and the text. Each case adds its own trailing spaces and CRLF,
// because panes are compared byte for byte.
std::string E(int line, const std::string& text) { return ">>> Error at line (" + std::to_string(line) + "): " + text; }
// The missing-Main message has no line number and is always the last one the pass prints.
const std::string kNoMain = ">>> Error : Main not found !\r\n";

TEST_F(Parse, MessagesByteForByte) {
  const ParseCase cases[] = {
      // Sub and Call
      {"Sub Main\r\nCall Main\r\nEnd Sub\r\n", E(2, "sub not found \"Main\"\r\n"), -1},
      {"Sub Foo\r\nEnd Sub\r\n", kNoMain, -1},
      {"Sub 12\r\nEnd Sub\r\n", E(1, "Wrong function name '12'\r\n") + E(2, "'End Sub' must be preceded by a matching 'Sub' \r\n") + kNoMain, -1},
      {M("") + "Sub Main\r\nEnd Sub\r\n", E(3, "Sub Main has multiple definitions with identical signatures \r\n"), -1},
      {M("") + "Sub Foo\r\nEnd Sub\r\nSub Foo\r\nEnd Sub\r\n", E(5, "Sub already has a body - 'Foo'\r\n"), -1},
      {"Sub Main x\r\nEnd Sub\r\n", E(1, "Unexpected token 'x'\r\n"), -1},
      {"Sub Main\r\nSub Foo\r\nEnd Sub\r\n", E(2, "End of method assumed. \r\n"), -1},
      {"Sub Main\r\n", E(2, "End of method assumed. \r\n"), -1},
      {M("Call 5\r\n"), E(2, "Wrong function name '5'\r\n"), -1},
      {M("Call Foo x\r\n") + "Sub Foo\r\nEnd Sub\r\n", E(2, "Unexpected token 'x'\r\n"), -1},
      // End
      {"End Sub\r\n" + M(""), E(1, "'End Sub' must be preceded by a matching 'Sub' \r\n"), -1},
      {M("End If\r\n"), E(2, "'End If' must be preceded by a matching 'If' \r\n"), -1},
      {M("End Foo\r\n"), E(2, "Syntax error 'Foo'\r\n"), -1},
      // If blocks
      {M("If 1 Then\r\n"), E(3, "Missing End If \r\n") + E(2, "sub not found \"If\"\r\n"), -1},
      {M("If 1\r\nEnd If\r\n"), E(2, "Missing \"Then\" before 'ENDLINE'\r\n"), -1},
      {M("Else\r\n"), E(2, "Illegal 'Else' without matching 'If' \r\n"), -1},
      {M("ElseIf 1 Then\r\n"), E(2, "Illegal 'ElseIf' without matching 'If' \r\n"), -1},
      {M("If 1 Then\r\nElse\r\nElse\r\nEnd If\r\n"), E(4, "Illegal 'Else' without matching 'If' \r\n"), -1},
      {M("If 1 Then\r\nElse x\r\nEnd If\r\n"), E(3, "Unexpected token 'x'\r\n"), -1},
      {"If 1 Then\r\n" + M(""), E(1, "Out of sub 'If'\r\n"), -1},
      {M("If 1 Then Print(\"x\")\r\nEnd If\r\n"), "", 1},
      {M("If 1 Then\r\nElseIf 2 Then\r\nElse\r\nEnd If\r\n"), "", 1},
      // Labels and GoTo
      {M("L1:\r\nGoTo L1\r\n"), "", 1},
      // The GoTo stays unresolved, so the final check looks for a Sub of that name too.
      {M("GoTo L1\r\n") + "Sub Foo\r\nL1:\r\nEnd Sub\r\n",
       E(2, "lable not found \"L1\"\r\n") + E(2, "sub not found \"L1\"\r\n"), -1},
      {M("L1:\r\nL1:\r\n"), E(3, "label redefined 'L1'\r\n"), -1},
      {M("L1:\r\nGoTo L1\r\n") + "Sub Foo\r\nL1:\r\nGoTo L1\r\nEnd Sub\r\n", "", 1},
      {M("GoTo 5\r\n"), E(2, "Unexpected token '5'\r\n"), -1},
      {"L1:\r\n" + M(""), E(1, "Out of sub 'L1'\r\n"), -1},
      {"GoTo L1\r\n" + M(""), E(1, "Out of sub 'GoTo'\r\n"), -1},
      {M("L1: x\r\n"), E(2, "Unexpected token 'x'\r\n"), -1},
      // Assignments
      {M("A0 = 1\r\nA0\r\nS1$\r\n"), "", 1},
      {M("A0 + 1\r\n"), E(2, "Syntax error '1'\r\n"), -1},
      {M("S1$(0) = \"a\"\r\n"), E(2, "Syntax error '0'\r\n"), -1},
      {"A0 = 1\r\n" + M(""), E(1, "out of sub 'A0'\r\n"), -1},
      {"S1$ = \"a\"\r\n" + M(""), E(1, "out of sub 'S1$'\r\n"), -1},
      {M("CodeId = 1\r\n"), E(2, "Const object 'CodeId'\r\n"), -1},
      {M("Input$ = \"a\"\r\n"), E(2, "Const object 'Input$'\r\n"), -1},
      {M("A0 = 1 Then\r\n"), E(2, "Unexpected token 'Then'\r\n"), -1},
      {M("S1$ = \"a\" Then\r\n"), E(2, "Unexpected token 'S1$'\r\n"), -1},
      // Identifiers and other statements
      {M("x = 1\r\n"), E(2, "illegal variable 'x'\r\n"), -1},
      {M("x(1)\r\n"), E(2, "This function is not supported 'x'\r\n"), -1},
      {M("x\r\n"), E(2, "illegal word 'x'\r\n"), -1},
      {M("x y\r\n"), E(2, "illegal word 'x'\r\n"), -1},
      {M("#\r\n"), E(2, "illegal word '#'\r\n"), -1},
      {M("Len(\"a\")\r\n"), E(2, "Syntax error 'Len'\r\n"), -1},
      {M("5\r\n"), E(2, "Syntax error '5'\r\n"), -1},
      {M("Return\r\n"), "", 1},
      // Expressions
      {M("A0 = True + 1\r\n"), E(2, "\"+\": illegal on the type of the operand\r\n"), -1},
      {M("A0 = \"a\" < \"b\"\r\n"), E(2, "\"<\": illegal on the type of the operand\r\n"), -1},
      {M("A0 = -\"a\"\r\n"), E(2, "\"[-]\": illegal on the type of the operand\r\n"), -1},
      {M("A0 = 1 Mod \"a\"\r\n"), E(2, "\"Mod\": illegal on the type of the operand\r\n"), -1},
      {M("A0 = 1 = \"a\"\r\n"), E(2, "\"=\": illegal on the type of the operand\r\n"), -1},
      {M("A0 = True = -1\r\nA1 = True\r\n"), "", 1},
      {M("A0 = Len(True)\r\n"), E(2, "The 1st parameter of \"Len()\" error\r\n"), -1},
      {M("S1$ = Mid(\"abc\")\r\n"), E(2, "The  parameter of \"Mid()\" error\r\n"), -1},
      {M("S1$ = Mid(1, 2)\r\n"), E(2, "The 1st parameter of \"Mid()\" error\r\n"), -1},
      {M("S1$ = Mid(\"a\", 2, \"b\")\r\n"), E(2, "The 3rd parameter of \"Mid()\" error\r\n"), -1},
      {M("A0 = InStr(1, \"a\", 2)\r\n"), E(2, "The 3rd parameter of \"InStr()\" error\r\n"), -1},
      {M("A0 = \"a\"\r\n"), E(2, "type error \r\n"), -1},
      {M("S1$ = 1\r\n"), E(2, "type error \r\n"), -1},
      {M("A0 = foo\r\n"), E(2, "unknow word 'foo'\r\n"), -1},
      {M("A0 = #\r\n"), E(2, "illegal word '#'\r\n"), -1},
      {M("A0 = 1 +\r\n"), E(2, "Syntax error 'ENDLINE'\r\n"), -1},
      {M("A0 = 1 2\r\n"), E(2, "Syntax error '2'\r\n"), -1},
      {M("A0 = 1 Not 2\r\n"), E(2, "Syntax error 'Not'\r\n"), -1},
      {M("A0 = * 2\r\n"), E(2, "Syntax error '*'\r\n"), -1},
      {M("A0 = 1, 2\r\n"), E(2, "Syntax error ','\r\n"), -1},
      {M("A0 = 1 (2)\r\n"), E(2, "Syntax error '('\r\n"), -1},
      {M("A0 = (1\r\n"), E(2, "Missing \")\" \r\n"), -1},
      {M("A0 = 1)\r\n"), E(2, "Missing \"(\" \r\n"), -1},
      {M("A0 = Len \"a\"\r\n"), E(2, "Missing \"(\" \r\n"), -1},
      {M("A0 = Rnd\r\n"), E(2, "Missing \"(\" \r\n"), -1},
      {M("A0 = Rnd(1)\r\n"), E(2, "Unexpected token \r\n"), -1},
      {M("A0 = -(-5) + Not Not 0 + 2 ^ -1 * 4 + (1 = Not 0)\r\n"), "", 1},
      {M("A0 = Len(S1$(1)) + Asc(Input$(0)) + InStr(S1$, \"a\") + InStr(2, \"ab\", S2$)\r\n"), "", 1},
      // Print, Indication, SetChr
      {M("Print(\"a\" + Str(5) + S1$ + S1$(1) + Input$ + Mid(Output$, 1))\r\n"), "", 1},
      {M("Print \"a\"\r\n"), E(2, "Unexpected token \"a\"\r\n"), -1},
      {M("Print(A0)\r\n"), E(2, "Incorrect type 'A0'\r\n"), -1},
      {M("Print(\"a\" \"b\")\r\n"), E(2, "Syntax error \"b\"\r\n"), -1},
      {M("Print(\"a\"(1))\r\n"), E(2, "Syntax error '('\r\n"), -1},
      {M("Print(S1$(1 2))\r\n"), E(2, "Syntax error '2'\r\n"), -1},
      {M("Print(Len(\"a\"))\r\n"), E(2, "type error \r\n"), -1},
      {M("Indication(3)\r\nIndication(A0 + 1)\r\n"), "", 1},
      {M("Indication 3\r\n"), E(2, "Unexpected token '3'\r\n"), -1},
      {M("Indication(1\r\n"), E(2, "Syntax error 'ENDLINE'\r\n"), -1},
      {M("SetChr(S1$, 1, 65)\r\nSetChr(\"abc\", 1, 65)\r\n"), "", 1},
      {M("SetChr(S1$, 1)\r\n"), E(2, "The  parameter of \"SetChr()\" error\r\n"), -1},
      // An error never stops the pass; the Main check comes last.
      {"Sub Foo\r\nA0 = \r\nx\r\nEnd Sub\r\n", E(2, "Syntax error 'ENDLINE'\r\n") + E(3, "illegal word 'x'\r\n") + kNoMain, -1},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.script);
    std::string pane;
    // Each case checks both the returned level and the pane text, so a message added or lost
    // anywhere fails the case.
    EXPECT_EQ(parse(c.script, &pane), c.result);
    EXPECT_EQ(pane, c.pane);
  }
}

TEST_F(Parse, EngineLevelFromVariablesAndTableSizes) {
  // A variable of the extended engine after the last Sub line counts.
  EXPECT_EQ(parse(M("A10 = 1\r\n")), 6);
  EXPECT_EQ(engine_->V2Flag(), 6);
  EXPECT_EQ(parse(M("S1$ = S10$\r\n")), 1);
  EXPECT_EQ(parse(M("S0$ = \"\"\r\n")), 6);
  // 128 jump sources need the extended engine, also over a later A10.
  std::string body;
  // Each If/Else/End If adds two jump sources, so 64 of them make 128 and give 2 even when A10
  // follows. Dropping the last 25-byte group and adding an If without Else leaves 63 × 2 + 1 =
  // 127, which gives 1.
  for (int i = 0; i < 64; ++i) body += "If 1 Then\r\nElse\r\nEnd If\r\n";
  EXPECT_EQ(parse(M(body + "A10 = 1\r\n")), 2);
  EXPECT_EQ(parse(M(body.substr(0, body.size() - 25) + "If 1 Then\r\nEnd If\r\n")), 1);  // 127 entries
}

TEST_F(Parse, JumpTableHolds256Sources) {
  std::string body;
  for (int i = 0; i < 256; ++i) body += "If 1 Then\r\nEnd If\r\n";
  std::string pane;
  EXPECT_EQ(parse(M(body), &pane), 2);
  EXPECT_EQ(pane, "");
  // The 257th gives "Too many skip" and ends the pass: only the Main check follows.
  EXPECT_EQ(parse(M(body + "If 1 Then\r\nEnd If\r\nx\r\n"), &pane), -1);
  EXPECT_EQ(pane, E(514, "Too many skip 'If'\r\n"));
  // Outside Main the overflow comes from the Call, and only the Main check still runs after it.
  EXPECT_EQ(parse("Sub Foo\r\n" + body + "Call Bar\r\nx\r\nEnd Sub\r\n", &pane), -1);
  EXPECT_EQ(pane, E(514, "Too many skip 'Bar'\r\n") + kNoMain);
}

TEST_F(Parse, SubTableCapacityCountsBuckets) {
  // 239 Subs fill the 256 entries (17 buckets included) only when every
  // name collides; distinct buckets leave room. Add until full.
  std::string script = M("");
  int added = 0;
  std::string pane;
  // 300 one-line Subs are added. The test needs only the table to fill somewhere in that range,
  // and exactly one "Too many skip" message, since that error ends the pass.
  for (; added < 300; ++added) script += "Sub F" + std::to_string(added) + "\r\nEnd Sub\r\n";
  EXPECT_EQ(parse(script, &pane), -1);
  EXPECT_NE(pane.find("Too many skip 'F"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Too many skip"), pane.rfind("Too many skip"));
}

TEST_F(Parse, TextsOf65536BytesOrMoreAreRefused) {
  std::string ok = M("");
  // Sub Main and End Sub take 19 bytes, a quote starts the filler, and 65515 x's bring the text to
  // exactly 65535 bytes. One more byte is refused.
  ok += "'" + std::string(65535 - ok.size() - 1, 'x');
  ASSERT_EQ(ok.size(), 65535u);
  std::string pane;
  EXPECT_EQ(parse(ok, &pane), 1);
  EXPECT_EQ(pane, "");
  EXPECT_EQ(parse(ok + "x", &pane), -1);
  EXPECT_EQ(pane, ">>> Script is too long !\r\n");
  // The refused text leaves nothing to run.
  RunOutcome r = run();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.pane, ">>> No script file loaded !\r\n");
}

TEST_F(Parse, EntryChecks) {
  std::string pane;
  // Three entry failures, each with its own message: a null pointer, a text with no bytes, and a
  // work area of 0x3FFF bytes that InitMemory rejects.
  EXPECT_EQ(engine_->ParseSource(nullptr), -1);
  EXPECT_EQ(sink_.take(), ">>> Script pointer error !\r\n");
  const ScriptText none{nullptr, 0};
  EXPECT_EQ(engine_->ParseSource(&none), -1);
  EXPECT_EQ(sink_.take(), ">>> InitScanToken failed !\r\n");

  auto small = std::make_unique<uint8_t[]>(0x3FFF);
  auto store = std::make_unique<uint8_t[]>(kStaticStoreSize);
  ScriptEngine tiny(small.get(), 0x3FFF, store.get());
  tiny.SetOutputSink(&sink_);
  EXPECT_EQ(tiny.ParseSource(M("")), -1);
  EXPECT_EQ(sink_.take(), ">>> InitMemory failed !\r\n");
}

TEST_F(Parse, LongNamesAndTokensAreCutInMessages) {
  const std::string name(5000, 'n');
  std::string pane;
  EXPECT_EQ(parse(M(name + " x\r\n"), &pane), -1);
  // Names in messages are cut to 1023 bytes, both for the illegal word and for the Sub that is not
  // found.
  EXPECT_EQ(pane, E(2, "illegal word '") + std::string(1023, 'n') + "'\r\n");
  EXPECT_EQ(parse(M("Call " + name + "\r\n"), &pane), -1);
  EXPECT_EQ(pane, E(2, "sub not found \"") + std::string(1023, 'n') + "\"\r\n");
  // A literal left open at the end shows from its quote, also cut.
  EXPECT_EQ(parse(M("") + "Sub Foo\r\nS1$ = \"" + std::string(3000, 'q'), &pane), -1);
  EXPECT_EQ(pane.substr(0, pane.find('\n') + 1),
            E(4, "illegal word '\"") + std::string(1022, 'q') + "'\r\n");
}

}  // namespace
}  // namespace kv::script::test
