// The evaluator in running mode: 32-bit arithmetic against a table written
// by arith_table.py, precedence, run errors, and every built-in.
#include <climits>
#include <cstdint>
#include <string>

#include "script_fixture.h"

namespace kv::script::test {
namespace {

// One expression and the 32-bit value that Str(A0) must print after the expression is assigned to
// A0.
struct Arith {
  const char* expr;
  int32_t value;
};

class Eval : public ScriptFixture {
 protected:
  // Runs "Output$ = <expr>" and gives Output$ (or the pane after a failure).
  RunOutcome string_of(const std::string& expr, std::string_view input = {}) {
    // The expression becomes the right-hand side of one assignment line, ended with CRLF, inside
    // Main. input becomes Input$.
    return parse_and_run(main_sub("Output$ = " + expr + "\r\n"), input);
  }

  // Runs "A0 = <expr>" for each case in one script, printing each A0; every
  // value must be the expected one.
  template <size_t N>
  void expect_values(const Arith (&cases)[N]) {
    std::string body;
    std::string expected;
    for (const Arith& a : cases) {
      body += "A0 = " + std::string(a.expr) + "\r\nOutput$ = Output$ + Str(A0) + \",\"\r\n";
      expected += std::to_string(a.value) + ",";
    }
    const RunOutcome r = parse_and_run(main_sub(body));
    EXPECT_EQ(r.result, 1) << r.pane;
    EXPECT_EQ(r.output, expected);
  }
};

// The table rows come from the generated include, each an expression with its expected value.
const Arith kTable[] = {
#include "arith_table.inc"
};

TEST_F(Eval, ArithmeticMatchesTheTable) { expect_values(kTable); }

TEST_F(Eval, PrecedenceAndUnaryOperators) {
  const Arith cases[] = {
      {"7 \\ 2", 3},          {"-7 \\ 2", -3},       {"-7 Mod 2", -1},        {"7 Mod -2", 1},
      {"2 ^ 10", 1024},       {"2 ^ -1", 0},         {"2 ^ 31", INT32_MIN},   {"0 ^ -1", INT32_MIN},
      {"2147483647 + 1", INT32_MIN}, {"1 < 2", -1},  {"True = -1", -1},       {"- -5", 5},
      {"Not Not 0", 0},       {"1 = Not 0", 0},      {"2 ^ -1 * 4", 0},       {"-2 ^ 2", -4},
      {"2 + 3 * 4", 14},      {"(2 + 3) * 4", 20},   {"7 \\ 2 * 2", 1},       {"7 Mod 4 \\ 2", 1},
      {"1 + 1 = 2", -1},      {"1 Or 2 And 3", 3},   {"5 Xor 1 Or 1", 4},     {"0 Imp 0 Eqv 0", -1},
      {"3 - 2 - 1", 0},       {"100 \\ 10 \\ 5", 2}, {"2 ^ 3 ^ 2", 64},       {"False = 0", -1},
  };
  expect_values(cases);
}

TEST_F(Eval, RunErrorsLeaveTheirCodes) {
  const struct {
    const char* body;
    const char* pane;
    uint16_t code;
  } cases[] = {
      {"A0 = 10 \\ 0\r\n", ">>> Error at line (2): Divide by zero \r\n", kRunErrorDivideByZero},
      {"A0 = 10 Mod (A1 - A1)\r\n", ">>> Error at line (2): Mod by zero \r\n", kRunErrorModByZero},
      {"S1$ = Mid(\"abc\", 0)\r\n", ">>> Error at line (2): Parameter error \r\n--- in function: \"Mid\"\r\n",
       kRunErrorParameter},
      {"S1$ = Chr(256)\r\n", ">>> Error at line (2): Parameter error \r\n--- in function: \"Chr\"\r\n",
       kRunErrorParameter},
      {"S1$ = Chr(-1)\r\n", ">>> Error at line (2): Parameter error \r\n--- in function: \"Chr\"\r\n",
       kRunErrorParameter},
      {"A0 = Asc(\"\")\r\n", ">>> Error at line (2): Parameter error \r\n--- in function: \"Asc\"\r\n",
       kRunErrorParameter},
      {"A0 = InStr(7, \"abcabc\", \"c\")\r\n",
       ">>> Error at line (2): Parameter error \r\n--- in function: \"InStr\"\r\n", kRunErrorParameter},
      {"A0 = InStr(0, \"abc\", \"c\")\r\n",
       ">>> Error at line (2): Parameter error \r\n--- in function: \"InStr\"\r\n", kRunErrorParameter},
      {"S1$ = Mid(\"abc\", 1, 0)\r\n", ">>> Error at line (2): Parameter error \r\n--- in function: \"Mid\"\r\n",
       kRunErrorParameter},
      // The index names no function.
      {"S1$ = Input$(Len(Input$))\r\n", ">>> Error at line (2): The specified index is out of bounds \r\n",
       kRunErrorIndex},
      {"S1$ = S1$(-1)\r\n", ">>> Error at line (2): The specified index is out of bounds \r\n", kRunErrorIndex},
      {"Print(Input$(3))\r\n", ">>> Error at line (2): The specified index is out of bounds \r\n", kRunErrorIndex},
      {"Indication(0)\r\n", ">>> Error at line (2): Parameter error \r\n", kRunErrorParameter},
      {"Indication(10)\r\n", ">>> Error at line (2): Parameter error \r\n", kRunErrorParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const RunOutcome r = parse_and_run(main_sub(c.body), "abc");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.pane, c.pane);
    EXPECT_EQ(r.run_error, c.code);
    // A failed run leaves both flags at 0 and Output$ unwritten, whichever error stopped it.
    EXPECT_EQ(r.flags[0], 0);
    EXPECT_EQ(r.flags[1], 0);
    EXPECT_FALSE(r.output_written);
  }
}

TEST_F(Eval, StringBuiltins) {
  const struct {
    std::string expr;
    std::string output;
  } cases[] = {
      {"Mid(\"abcdef\", 3)", "cdef"},
      {"Mid(\"abc\", 5)", ""},
      {"Mid(\"abcdef\", 2, 3)", "bcd"},
      {"Mid(\"abc\", 2, 10)", "bc"},
      {"Mid(\"abc\", 4, 1)", ""},
      {"Chr(65) + Chr(255) + Chr(0)", std::string("A\xFF\0", 3)},
      {"Str(-2147483647 - 1)", "-2147483648"},
      {"Str(InStr(\"abcabc\", \"c\")) + Str(InStr(4, \"abcabc\", \"c\"))", "36"},
      // An empty sought string gives 0 also when both strings are flat.
      {"Str(InStr(\"abc\", \"\")) + Str(InStr(\"abc\", \"abcd\")) + Str(InStr(\"abc\", \"x\"))", "000"},
      {"Str(Len(\"abc\")) + Str(Len(\"\")) + Str(Len(Input$)) + Str(Len(Input$(1)))", "3061"},
      {"Str(Asc(\"A\")) + Str(Asc(Input$(5)))", "65255"},
      {"Input$(0) + Input$(5)", "h\xFF"},
      {"Str(\"ab\" = \"ab\") + Str(\"ab\" <> \"ab\") + Str(\"ab\" = \"abc\") + Str(Input$ = \"hello\" + Chr(255))",
       "-100-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // The input "hello\xFF" is 6 bytes. Byte 5 is 0xFF, which Asc reads as 255, not as a negative
    // value. Mid with a start past the end gives "" instead of the parameter error that InStr
    // raises. InStr(4, "abcabc", "c") gives 6, a position in the whole string.
    const RunOutcome r = string_of(c.expr, "hello\xFF");
    EXPECT_EQ(r.result, 1) << r.pane;
    EXPECT_EQ(r.output, c.output);
  }
}

TEST_F(Eval, ChunkedStringsAcrossNodes) {
  // 200 bytes span four 59-byte nodes; every operation must see one string.
  std::string text;
  // 200 bytes span four 59-byte nodes, and S2$ at 400 bytes spans seven. Mid(S2$, 55, 10) reads
  // across the node boundary after byte 59, and "xyzab" crosses the alphabet's wraparound at
  // offsets 23 to 27.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  const std::string body =
      "S1$ = Input$\r\n"
      "S2$ = S1$ + S1$\r\n"
      "S3$ = Mid(S2$, 55, 10)\r\n"
      "Output$ = S3$ + \"|\" + Str(Len(S2$)) + \"|\" + Str(InStr(S2$, S3$)) + \"|\" + Str(InStr(60, S2$, S3$))\r\n"
      "Output$ = Output$ + \"|\" + Str(S1$ = Input$) + Str(S1$ = S2$) + Str(Mid(S2$, 201) = S1$)\r\n"
      "Output$ = Output$ + \"|\" + S2$(399) + S2$(59) + \"|\" + Str(InStr(S1$, \"xyzab\")) + \"|\" + "
      "Str(InStr(S1$, Mid(S1$, 198))) + \"|\" + Str(InStr(190, S1$, Mid(S1$, 198)))\r\n";
  const RunOutcome r = parse_and_run(main_sub(body), text);
  ASSERT_EQ(r.result, 1) << r.pane;
  const std::string s2 = text + text;
  // The position-1 (1-based) Mid(S2$, 55, 10) is substr(54, 10) in 0-based C++. Likewise the +1 on
  // each find below turns its 0-based index into InStr's 1-based position.
  const std::string s3 = s2.substr(54, 10);
  const std::string tail = text.substr(197);
  const std::string want = s3 + "|400|" + std::to_string(s2.find(s3) + 1) + "|" + std::to_string(s2.find(s3, 59) + 1) +
                           "|-10-1|" + s2.substr(399, 1) + s2.substr(59, 1) + "|" +
                           std::to_string(text.find("xyzab") + 1) + "|" + std::to_string(text.find(tail) + 1) + "|" +
                           std::to_string(text.find(tail, 189) + 1);
  EXPECT_EQ(r.output, want);
}

TEST_F(Eval, InStrRulesByStringForm) {
  // Chunked s1 and chunked s2: an empty string or a start past the end is a
  // parameter error; the other forms answer 0.
  const struct {
    const char* expr;
    const char* output;  // null: Parameter error
  } cases[] = {
      {"InStr(S1$, S2$)", nullptr},         // S2$ empty, both chunked
      {"InStr(4, S1$, S3$)", nullptr},      // past the end of S1$ ("abc")
      {"InStr(3, S1$, S4$)", nullptr},      // "bc" longer than what remains
      {"InStr(S1$, S3$)", "1"},
      {"InStr(4, S1$, \"a\")", "0"},        // chunked s1, flat s2
      {"InStr(S1$, \"\")", "0"},
      {"InStr(3, S1$, \"bc\")", "0"},
      {"InStr(\"abc\", S2$)", "0"},         // flat s1, chunked s2
      {"InStr(3, \"abc\", S4$)", "0"},
      {"InStr(2, \"abc\", S4$)", "2"},
      {"InStr(4, \"abc\", \"a\")", nullptr}, // flat s1 shorter than the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    const RunOutcome r = parse_and_run(
        main_sub("S1$ = \"abc\"\r\nS3$ = \"a\"\r\nS4$ = \"bc\"\r\nOutput$ = Str(" + std::string(c.expr) + ")\r\n"));
    if (c.output) {
      EXPECT_EQ(r.result, 1) << r.pane;
      EXPECT_EQ(r.output, c.output);
    } else {
      EXPECT_EQ(r.result, -1);
      EXPECT_EQ(r.run_error, kRunErrorParameter);
      EXPECT_EQ(r.pane, ">>> Error at line (5): Parameter error \r\n--- in function: \"InStr\"\r\n");
    }
  }
}

TEST_F(Eval, SetChrWritesInPlace) {
  // The trace: S1$ becomes "aXc" and Input$ becomes "Yyz", so Output$ is "aXcYyz". Position 6
  // turns it into "aXcYyZ". S1$(0) is a one-character view of S1$, so writing W there makes S1$
  // "WXc", which is then appended.
  const RunOutcome r = parse_and_run(main_sub("S1$ = \"abc\"\r\n"
                                              "SetChr(S1$, 2, 88)\r\n"
                                              "SetChr(Input$, 1, 89)\r\n"
                                              "Output$ = S1$ + Input$\r\n"
                                              "SetChr(Output$, 6, 90)\r\n"
                                              "SetChr(S1$(0), 1, 87)\r\n"
                                              "Output$ = Output$ + S1$\r\n"),
                                     "xyz");
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.output, "aXcYyZWXc");
  // The write through Input$ lands in the fixture's input_ buffer, not in a copy.
  EXPECT_EQ(input_[0], 'Y');  // Input$ is the caller's buffer
}

TEST_F(Eval, SetChrRefusals) {
  const struct {
    const char* stmt;
    const char* message;
    uint16_t code;
  } cases[] = {
      // A literal would be written into the script text, a temporary is gone
      // after the statement: both refused.
      {"SetChr(\"abc\", 1, 65)", "Parameter error", kRunErrorParameter},
      {"SetChr(S1$ + \"x\", 1, 65)", "Parameter error", kRunErrorParameter},
      {"SetChr(Mid(S1$, 1), 1, 65)", "Parameter error", kRunErrorParameter},
      {"SetChr(S1$, 0, 65)", "Parameter error", kRunErrorParameter},
      {"SetChr(S1$, 1, 256)", "Parameter error", kRunErrorParameter},
      {"SetChr(S1$, 1, -1)", "Parameter error", kRunErrorParameter},
      {"SetChr(S1$, 4, 65)", "Parameter error", kRunErrorParameter},
      {"SetChr(Input$, 4, 65)", "The specified index is out of bounds", kRunErrorIndex},
      {"SetChr(S1$(0), 2, 65)", "The specified index is out of bounds", kRunErrorIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stmt);
    // For a variable, position 0, a position past its 3 bytes, or a code outside 0 to 255 is a
    // parameter error. The same out-of-range position on Input$ or on the one-character view
    // S1$(0) is an index error instead.
    const RunOutcome r = parse_and_run(main_sub("S1$ = \"abc\"\r\n" + std::string(c.stmt) + "\r\n"), "xyz");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.run_error, c.code);
    EXPECT_EQ(r.pane, ">>> Error at line (3): " + std::string(c.message) + " \r\n--- in function: \"SetChr\"\r\n");
  }
}

TEST_F(Eval, RndFromANewEngine) {
  const RunOutcome r = string_of("Str(Rnd()) + \",\" + Str(Rnd()) + \",\" + Str(Rnd()) + \",\" + Str(Rnd()) + \",\" + Str(Rnd())");
  // A new engine always starts from the same sequence. run() runs the parsed script again on the
  // same engine and continues the sequence rather than restarting it.
  EXPECT_EQ(r.output, "41,18467,6334,26500,19169");
  // The sequence goes on across runs.
  EXPECT_EQ(run().output, "15724,11478,29358,26962,24464");
}

TEST_F(Eval, PrintAndIndicationAppendToThePane) {
  RunOutcome r = parse_and_run(main_sub("Print(\"a\" + Str(5))\r\n"));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.pane, "a5\n");
  r = parse_and_run(main_sub("S1$ = \"xyz\"\r\nPrint(S1$ + S1$(1) + Input$ + Input$(0) + Chr(0) + \"q\")\r\nIndication(9)\r\n"),
                    std::string("I\0J", 3));
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.pane, "xyzyIJIq\nIndication: 9\r\n");
  // Inside an expression they act as their statements and give no value.
  r = parse_and_run(main_sub("A0 = Print(\"p\") = Indication(2)\r\nOutput$ = Str(A0)\r\n"));
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.pane, "p\nIndication: 2\r\n");
  EXPECT_EQ(r.output, "-1");
}

TEST_F(Eval, PrintShowsLiteralsWholeWhateverTheirBytes) {
  // Bytes 0x7F-0xFE start and end no token; a literal still prints as written,
  // as it would assign.
  for (const std::string text : {"caf\xE9", "ab\xE9\xE9", "\xE9", "\x7F\xFE x", "plain", ""}) {
    const RunOutcome r = parse_and_run(main_sub("Print(\"" + text + "\" + \"" + text + "\")\r\nOutput$ = \"" + text + "\"\r\n"));
    EXPECT_EQ(r.result, 1) << r.pane;
    EXPECT_EQ(r.pane, text + text + "\n");
    EXPECT_EQ(r.output, text);
  }
}

TEST_F(Eval, StringVariableWithoutANode) {
  // S1$ takes 400 of the 800 nodes, S2$ the other 400: S3$ finds none.
  const std::string big(400 * 59, 'b');
  const RunOutcome r =
      parse_and_run(main_sub("S1$ = \"" + big + "\"\r\nS2$ = S1$\r\nA0 = Len(S3$)\r\n"));
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, kRunErrorOutOfMemory);
  EXPECT_EQ(r.pane, ">>> Error at line (4): Out of memory \r\n--- in function: \"Len\"\r\n");
}

TEST_F(Eval, ConcatenationRunsOutOfNodes) {
  // S1$ holds 300 nodes, and S1$ + S1$ needs 600 more, which exceeds the 800 in all. This error
  // names no function and starts in lower case, unlike the one raised through Len.
  const RunOutcome r = parse_and_run(main_sub("S1$ = \"" + std::string(300 * 59, 'c') + "\"\r\nS2$ = S1$ + S1$\r\n"));
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, kRunErrorOutOfMemory);
  EXPECT_EQ(r.pane, ">>> Error at line (3): out of memory \r\n");
}

}  // namespace
}  // namespace kv::script::test
