// The run pass: results and flag bytes, output capacities and the engine
// level, control flow, call nesting, time-outs, StaticStr$ across runs and
// the entry checks.
#include <string>

#include "script_fixture.h"

namespace kv::script::test {
namespace {

// Every test gets a fresh ScriptFixture: its own engine, work area, zeroed static store, pane sink
// and fake clock.
class Run : public ScriptFixture {};

// Copies the input to the output unchanged. The tests use it to set the output length exactly.
const std::string kCopyInput = "Sub Main\r\nOutput$ = Input$\r\nEnd Sub\r\n";

// 8192 output bytes still run at level 1, and 8193 bytes raise the result and V2Flag to 2. The
// parse at the end resets the level, so the same script returns 1 again.
TEST_F(Run, OutputLengthDecidesTheEngineLevel) {
  ASSERT_EQ(parse(kCopyInput), 1);
  RunOutcome r = run(std::string(8192, 'x'));
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.output.size(), 8192u);
  // Both flag bytes start at 0xAA in RunOutcome, so a value of 1 shows the engine wrote them.
  EXPECT_EQ(r.flags[0], 1);
  EXPECT_EQ(r.flags[1], 1);
  r = run(std::string(8193, 'x'));
  EXPECT_EQ(r.result, 2) << r.pane;
  EXPECT_EQ(r.output.size(), 8193u);
  EXPECT_EQ(engine_->V2Flag(), 2);
  // The level stays until the next parse.
  EXPECT_EQ(run("x").result, 2);
  ASSERT_EQ(parse(kCopyInput), 1);
  EXPECT_EQ(run("x").result, 1);
}

TEST_F(Run, FirstGenerationOutputHolds256Bytes) {
  ASSERT_EQ(parse(kCopyInput), 1);
  RunOutcome r = run(std::string(256, 'y'), 1);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.output, std::string(256, 'y'));
  r = run(std::string(300, 'y'), 1);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, kRunErrorOutOfMemory);
  EXPECT_EQ(r.pane, ">>> Error at line (2): Out of memory 'Output$'\r\n");
  // On this failure both flag bytes are cleared and the output length keeps its 0xFFFF preset, so
  // output_written is false.
  EXPECT_EQ(r.flags[0], 0);
  EXPECT_EQ(r.flags[1], 0);
  EXPECT_FALSE(r.output_written);
}

// Setting SysOutput to False makes the result -1 with run error 0. Unlike a real failure, both
// flags are still 1, the output length is written back as 0, and nothing is printed.
TEST_F(Run, SysOutputFalseFailsWithItsFlags) {
  const RunOutcome r = parse_and_run("Sub Main\r\nSysOutput = False\r\nEnd Sub\r\n");
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, 0);
  EXPECT_EQ(r.flags[0], 1);
  EXPECT_EQ(r.flags[1], 1);
  EXPECT_TRUE(r.output_written);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.pane, "");
}

// With SysBeeper set to 0, flags[1] reads 0. flags[0] follows SysIndicator, which is 1 when CodeId
// equals 24 (passed as 0x18) and 0 when CodeId is 7.
TEST_F(Run, FlagBytesAndCodeId) {
  ASSERT_GT(parse(ScriptFixture::main_sub("SysBeeper = 0\r\nSysIndicator = CodeId = 24\r\nOutput$ = Str(CodeId)\r\n")), 0);
  RunOutcome r = run("", 2, 0x18);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.output, "24");
  EXPECT_EQ(r.flags[0], 1);
  EXPECT_EQ(r.flags[1], 0);
  r = run("", 2, 7);
  EXPECT_EQ(r.flags[0], 0);
  EXPECT_EQ(r.flags[1], 0);
}

// Print writes its text straight to the pane, with no error prefix and no CR.
TEST_F(Run, PrintAppendsRawBytes) {
  const RunOutcome r = parse_and_run("Sub Main\r\nPrint(\"a\" + Str(5))\r\nEnd Sub\r\n");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.pane, std::string("\x61\x35\x0A"));
}

// A10 is an extended variable, so the parse returns level 6. Every later run reports 6, and V2Flag
// keeps it.
TEST_F(Run, ExtendedVariablesParseAndRunAsSix) {
  const std::string script = "Sub Main\r\nA10 = 1\r\nEnd Sub\r\n";
  EXPECT_EQ(parse(script), 6);
  EXPECT_EQ(run().result, 6);
  EXPECT_EQ(run().result, 6);
  EXPECT_EQ(engine_->V2Flag(), 6);
}

// The input length picks the branch: 0 and 4 fall to Else and give "many!.", while 1, 2 and 3 take
// their own ElseIf. Nested Ifs inside a branch that is not taken are skipped. The single-line
// "ElseIf ... Then statement" form works as well.
TEST_F(Run, BranchesTakeTheRightBlock) {
  const std::string script = main_sub(
      "A0 = Len(Input$)\r\n"
      "If A0 = 1 Then\r\n"
      "  Output$ = \"one\"\r\n"
      "ElseIf A0 = 2 Then\r\n"
      "  Output$ = \"two\"\r\n"
      "  If 0 Then\r\n"
      "    Output$ = \"never\"\r\n"
      "  End If\r\n"
      "ElseIf A0 = 3 Then Output$ = \"three\"\r\n"
      "Else\r\n"
      "  Output$ = \"many\"\r\n"
      "  If 1 Then Output$ = Output$ + \"!\"\r\n"
      "  Else\r\n"
      "    Output$ = \"never\"\r\n"
      "  End If\r\n"
      "End If\r\n"
      "Output$ = Output$ + \".\"\r\n");
  ASSERT_EQ(parse(script), 1);
  const char* want[] = {"many!.", "one.", "two.", "three.", "many!."};
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const RunOutcome r = run(std::string(static_cast<size_t>(n), 'i'));
    EXPECT_EQ(r.result, 1) << r.pane;
    EXPECT_EQ(r.output, want[n]);
  }
}

// 64 empty If blocks and 32 If/Else blocks come before the If under test, so its Else must still
// find its If. The branch taken depends only on whether Input$ is empty.
TEST_F(Run, ElsePairsWithAnIfOfHighJumpIndex) {
  std::string body;
  for (int i = 0; i < 64; ++i) body += "If 1 Then\r\nEnd If\r\n";
  for (int i = 0; i < 32; ++i) body += "If 0 Then\r\nElse\r\nEnd If\r\n";
  // This If's entry has index 160.
  body += "If Len(Input$) Then\r\nOutput$ = \"then\"\r\nElse\r\nOutput$ = \"else\"\r\nEnd If\r\n";
  ASSERT_EQ(parse(main_sub(body)), 2);
  EXPECT_EQ(run("x").output, "then");
  EXPECT_EQ(run("").output, "else");
}

// Twice calls Once twice ("oo"), Main adds "m", and the label loop leaves A1 at 3. Each Return
// ends its Sub before the "never" line, giving "oom3".
TEST_F(Run, CallsReturnsAndLabels) {
  const std::string script =
      "Sub Main\r\n"
      "Call Twice\r\n"
      "Output$ = Output$ + \"m\"\r\n"
      "A1 = 0\r\n"
      "Again:\r\n"
      "A1 = A1 + 1\r\n"
      "If A1 < 3 Then\r\n"
      "GoTo Again\r\n"
      "End If\r\n"
      "Output$ = Output$ + Str(A1)\r\n"
      "Return\r\n"
      "Output$ = \"never\"\r\n"
      "End Sub\r\n"
      "Sub Twice\r\n"
      "Call Once\r\n"
      "Call Once\r\n"
      "End Sub\r\n"
      "Sub Once\r\n"
      "Output$ = Output$ + \"o\"\r\n"
      "Return\r\n"
      "Output$ = \"never\"\r\n"
      "End Sub\r\n";
  const RunOutcome r = parse_and_run(script);
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.output, "oom3");
}

TEST_F(Run, TheCallBeyond512Fails) {
  const std::string script =
      "Sub Main\r\nCall Deeper\r\nEnd Sub\r\n"
      "Sub Deeper\r\nA0 = A0 + 1\r\nPrint(Str(A0))\r\nCall Deeper\r\nEnd Sub\r\n";
  ASSERT_EQ(parse(script), 1);
  const RunOutcome r = run({}, 2, 0, 100000);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, kRunErrorNesting);
  const std::string tail = "511\n512\n>>> Error at line (7): Too many nested function calls 'Deeper'\r\n";
  ASSERT_GE(r.pane.size(), tail.size());
  EXPECT_EQ(r.pane.substr(r.pane.size() - tail.size()), tail);
  EXPECT_EQ(r.pane.find("513"), std::string::npos);
}

TEST_F(Run, ALabelLoopTimesOut) {
  ASSERT_EQ(parse("Sub Main\r\nTop:\r\nGoTo Top\r\nEnd Sub\r\n"), 1);
  // The reset count covers only this run's clock reads, so the exact count below can be checked.
  ticks_.reads = 0;
  const RunOutcome r = run({}, 2, 0, 500);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.run_error, kRunErrorTimeout);
  // The timeout code is the all-ones 16-bit value.
  EXPECT_EQ(r.run_error, 0xFFFF);
  // The deadline read, then one check per statement: the 501st passes it.
  EXPECT_EQ(ticks_.reads, 502u);
  EXPECT_EQ(r.pane, ">>> Error at line (2): Timeout expired at 'Top'\r\n");
}

// Each run starts S1$ empty, so only StaticStr$ carries text over, one "s" per run.
TEST_F(Run, StaticStrCarriesOverAndStringVariablesDoNot) {
  ASSERT_GT(parse(main_sub("Output$ = StaticStr$ + \"|\" + S1$\r\nS1$ = \"v\"\r\nStaticStr$ = StaticStr$ + \"s\"\r\n")), 0);
  EXPECT_EQ(run().output, "|");
  EXPECT_EQ(run().output, "s|");
  EXPECT_EQ(run().output, "ss|");
  EXPECT_EQ(static_store_[0], 3);  // the store's length, little-endian
  EXPECT_EQ(static_store_[1], 0);
  // The text follows the two length bytes and holds exactly as many bytes as that length says.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_store_.get() + 2), 3), "sss");
}

TEST_F(Run, AFailedRunLeavesStaticStrAsItWas) {
  ASSERT_GT(parse(main_sub("StaticStr$ = \"ABCDEF\"\r\n")), 0);
  ASSERT_EQ(run().result, 1);
  ASSERT_GT(parse(main_sub("StaticStr$ = \"XY\"\r\nSetChr(StaticStr$, 1, 81)\r\nA0 = 1 \\ 0\r\n")), 0);
  EXPECT_EQ(run().result, -1);
  ASSERT_GT(parse(main_sub("Output$ = StaticStr$\r\n")), 0);
  EXPECT_EQ(run().output, "ABCDEF");
  // A run that ends with SysOutput False is not a failure: its change stays.
  ASSERT_GT(parse(main_sub("StaticStr$ = \"XY\"\r\nSysOutput = 0\r\n")), 0);
  EXPECT_EQ(run().result, -1);
  ASSERT_GT(parse(main_sub("Output$ = StaticStr$\r\n")), 0);
  EXPECT_EQ(run().output, "XY");
}

// A run before any parse fails with "No script file loaded". After a parse error, "Can not
// Executive" is reported.
TEST_F(Run, EntryChecks) {
  RunOutcome r = run();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.pane, ">>> No script file loaded !\r\n");

  // A parse that found errors after recording Main leaves nothing to run.
  std::string pane;
  ASSERT_EQ(parse(main_sub("x\r\n"), &pane), -1);
  r = run();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.pane, ">>> Can not Executive\r\n");

  ASSERT_EQ(parse(main_sub("")), 1);
  uint8_t flags[2] = {9, 9};
  OutputRecord out{output_.data(), 0, 0x4000};
  // A null input record is refused before the run, and flags[0] is still cleared to 0.
  EXPECT_EQ(engine_->Executive_Source(nullptr, &out, 0, 500, flags), -1);
  EXPECT_EQ(sink_.take(), ">>> Buf parameter error in Executive_Source() !\r\n");
  EXPECT_EQ(flags[0], 0);
  // An input record with null data fails in SetDataBuf.
  InputRecord in{nullptr, 0};
  EXPECT_EQ(engine_->Executive_Source(&in, &out, 0, 500, flags), -1);
  EXPECT_EQ(sink_.take(), ">>> SetDataBuf failed !\r\n");
  in.data = output_.data();
  // Once the data pointer is set (length 0), a null flags pointer is accepted and the empty Main
  // returns 1.
  EXPECT_EQ(engine_->Executive_Source(&in, &out, 0, 500, nullptr), 1);
}

// The assignments at the end do not carry into the next run. Both runs print 0 for A0 and A19, and
// -1 (True) for each Sys flag.
TEST_F(Run, EveryRunStartsFromZeroAndTrue) {
  ASSERT_GT(parse(main_sub("Output$ = Str(A0) + Str(A19) + Str(SysOutput) + Str(SysBeeper) + Str(SysIndicator)\r\n"
                           "A0 = 5\r\nA19 = 6\r\n")),
            0);
  EXPECT_EQ(run().output, "00-1-1-1");
  EXPECT_EQ(run().output, "00-1-1-1");
}

// 59 bytes doubled seven times gives 7552. The copies compare equal ("-1"). S1$ becomes empty
// ("0"), and Mid from 7000 leaves 7552 - 7000 + 1 = 553 bytes. The second run gets the same
// result, so the store was refilled from empty.
TEST_F(Run, LongStringsFillAndEmptyTheStore) {
  // Doubling up to 128 nodes, then copies into five more variables, then
  // everything given back by the next run.
  const std::string script = main_sub(
      "S1$ = \"" + std::string(59, 'd') + "\"\r\n"
      "S1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\n"
      "S1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\nS1$ = S1$ + S1$\r\n"
      "S2$ = S1$\r\nS3$ = S1$\r\nS4$ = S1$\r\nS5$ = S1$\r\nS6$ = S1$\r\n"
      "Output$ = Str(Len(S6$)) + Str(S6$ = S1$)\r\n"
      "S1$ = \"\"\r\nS2$ = Mid(S2$, 7000)\r\n"
      "Output$ = Output$ + Str(Len(S1$)) + Str(Len(S2$))\r\n");
  RunOutcome r = parse_and_run(script);
  EXPECT_EQ(r.result, 1) << r.pane;
  EXPECT_EQ(r.output, "7552-10553");
  r = run();
  EXPECT_EQ(r.output, "7552-10553");
}

}  // namespace
}  // namespace kv::script::test
