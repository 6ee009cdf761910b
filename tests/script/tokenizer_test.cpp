// The scanner: token kinds, values, lengths and lines, number limits, word
// classification and the engine level that words raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tokenizer.h"

namespace kv::script {
namespace {

// Sets up the scanner over its own zeroed work area. The engine level is set to 1 after
// InitScanToken, so any raise to 6 can be seen in v2_flag.
struct Lexer {
  std::unique_ptr<uint8_t[]> work{new uint8_t[kWorkAreaSize]()};
  Machine m;
  std::string text;

  explicit Lexer(std::string t) : text(std::move(t)) {
    m.work = work.get();
    m.work_size = kWorkAreaSize;
    InitScanToken(m, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
    m.ctx().v2_flag = 1;
  }
  // Every token up to and without EndOfText.
  std::vector<ScriptToken> all() {
    std::vector<ScriptToken> out;
    // The guard caps the loop at 1000 tokens in case the scanner never reaches EndOfText.
    for (int guard = 0; guard < 1000; ++guard) {
      ScriptToken t{};
      EXPECT_EQ(NextToken(m, &t), 0);
      if (t.type == kEndOfText) break;
      out.push_back(t);
    }
    return out;
  }
};

// One expected token: its kind, value and length.
struct Expect {
  int32_t type;
  int32_t value;
  uint16_t length;
};

struct Case {
  const char* text;
  std::vector<Expect> tokens;
};

TEST(Tokenizer, KindsValuesAndLengths) {
  const int32_t kA0 = kCellA0;
  // 2147483647 is accepted and 2147483648 is refused. Eleven digits are refused even for the value
  // 1, while ten digits with leading zeros are accepted, so the digit count is limited as well as
  // the value. "12abc" splits into a number and a word. Consecutive A-variables are four apart, so
  // A9 is kA0 + 36.
  const Case cases[] = {
      {"2147483647", {{kNumber, 2147483647, 10}}},
      {"2147483648", {{kIllegal, 0, 10}}},
      {"00000000001", {{kIllegal, 0, 11}}},
      {"99999999999", {{kIllegal, 0, 11}}},
      {"0000000001", {{kNumber, 1, 10}}},
      {"&h1f", {{kNumber, 31, 4}}},
      {"&H7FFFFFFF", {{kNumber, 2147483647, 10}}},
      {"&H80000000", {{kIllegal, 0, 10}}},
      {"&H000000001", {{kIllegal, 0, 11}}},
      {"&H", {{kIllegal, 0, 2}}},
      {"&G", {{kIllegal, 0, 2}}},
      {"12abc", {{kNumber, 12, 2}, {kIdentifier, 0, 3}}},
      {"Mid", {{kBuiltin, 3, 3}}},
      {"Mid$", {{kIdentifier, 0, 4}}},
      {"A1$ a1 S1", {{kIdentifier, 0, 3}, {kIdentifier, 0, 2}, {kIdentifier, 0, 2}}},
      {"A0 A9", {{kNumericVariable, kA0, 2}, {kNumericVariable, kA0 + 36, 2}}},
      {"True False", {{kConstant, -1, 4}, {kConstant, 0, 5}}},
      {"<>", {{kNotEqual, 0, 2}}},
      {"< >", {{kLess, 0, 1}, {kGreater, 0, 1}}},
      {"<=>=", {{kLessEqual, 0, 2}, {kGreaterEqual, 0, 2}}},
      {"=<", {{kEqual, 0, 1}, {kLess, 0, 1}}},
      {"()*+,-:=\\^", {{kLeftParen, 0, 1}, {kRightParen, 0, 1}, {kMultiply, 0, 1}, {kPlus, 0, 1},
                       {kComma, 0, 1}, {kMinus, 0, 1}, {kColon, 0, 1}, {kEqual, 0, 1},
                       {kIntDivide, 0, 1}, {kPower, 0, 1}}},
      {"/.;!#$%?@[]{}|~`", std::vector<Expect>(16, Expect{kIllegal, 0, 1})},
      {"_x", {{kIllegal, 0, 1}, {kIdentifier, 0, 1}}},  // nothing before the underscore
      {"x+_", {{kIdentifier, 0, 1}, {kPlus, 0, 1}, {kIllegal, 0, 1}}},
      {"x\t_\r\n", {{kIdentifier, 0, 1}, {kIllegal, 0, 1}, {kEndOfLine, 0, 2}}},
      {"' only a comment\r\nA0", {{kEndOfLine, 0, 2}, {kNumericVariable, kA0, 2}}},
      {"\"a\x80" "b\"", {{kStringLiteral, 0, 4}}},  // the 0x80 byte is not counted
      {"\"abc\r\nx", {{kIllegal, 0, 4}, {kEndOfLine, 0, 2}, {kIdentifier, 0, 1}}},
      {"a\nb\rc", {{kIdentifier, 0, 1}, {kIdentifier, 0, 1}, {kIdentifier, 0, 1}}},
      // A skipped byte inside a word moves the word's offset back by one:
      // its two counted bytes read "\xC4" "0", no longer A0.
      {"A\xC4" "0", {{kIdentifier, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexer lx(c.text);
    const auto got = lx.all();
    ASSERT_EQ(got.size(), c.tokens.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].type, c.tokens[i].type);
      // A string literal's value is not compared; only its kind and length are.
      if (got[i].type != kStringLiteral) {
        EXPECT_EQ(got[i].value, c.tokens[i].value);
      }
      EXPECT_EQ(got[i].length, c.tokens[i].length);
    }
  }
}

// One token as "kind length@offset", with the value of numbers and the line
// where it is not 1; the scanner's cursor after the last one.
std::string describe(const ScriptToken& t) {
  static const std::pair<int32_t, const char*> kNames[] = {
      {kEndOfText, "end"},    {kEndOfLine, "eol"},        {kIllegal, "bad"},
      {kIdentifier, "id"},    {kNumericVariable, "var"},  {kStringLiteral, "str"},
      {kNumber, "num"},       {kLess, "<"},               {kGreater, ">"},
      {kLessEqual, "<="},     {kGreaterEqual, ">="},      {kNotEqual, "<>"},
      {kPlus, "+"},           {kEqual, "="},              {kBuiltin, "builtin"},
  };
  std::string out = std::to_string(t.type);
  for (const auto& [kind, name] : kNames) {
    if (kind == t.type) out = name;
  }
  out += " " + std::to_string(t.length) + "@" + std::to_string(t.offset);
  if (t.type == kNumber) out += "=" + std::to_string(t.value);
  if (t.line != 1) out += " L" + std::to_string(t.line);
  return out;
}

// The output includes the EndOfText token and ends with the cursor. In every case here the cursor
// stands one past the end token's offset.
std::string scan_all(const std::string& text) {
  Lexer lx(text);
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    ScriptToken t{};
    EXPECT_EQ(NextToken(lx.m, &t), 0);
    out += describe(t) + ", ";
    if (t.type == kEndOfText) break;
  }
  return out + "cursor " + std::to_string(lx.m.ctx().cursor);
}

struct ScanCase {
  const char* name;
  std::string text;
  const char* tokens;  // as scan_all() tells them
};

// Bytes that count in no length (0x7F..0xFE), NULs, lone CRs and text ends
// next to every token that looks one byte ahead.
TEST(Tokenizer, LookaheadAtSkippedBytesLineEndsAndTheEnd) {
  // A skipped byte between < and = still yields a two-byte <=, and the token's offset moves to 1.
  // Comments, continuations, lone CRs and NULs each show where the following token starts and
  // which line it is counted on.
  const ScanCase cases[] = {
      {"less at the end", "<",
       "< 1@0, end 1@1, cursor 2"},
      {"greater at the end", ">",
       "> 1@0, end 1@1, cursor 2"},
      {"skipped byte inside <=", "<\x80=x",
       "<= 2@1, id 1@3, end 1@4, cursor 5"},
      {"skipped byte after <=", "<=\x80x",
       "<= 2@0, id 1@3, end 1@4, cursor 5"},
      {"skipped byte after <", "<\x80x",
       "< 1@1, id 1@2, end 1@3, cursor 4"},
      {"skipped byte inside >=", ">\x90=",
       ">= 2@1, end 1@3, cursor 4"},
      {"ampersand at the end", "&",
       "bad 2@0, end 1@2, cursor 3"},
      {"ampersand, skipped, h", "&\xA0h1F",
       "bad 4@1, end 1@5, cursor 6"},
      {"hex, skipped, digit", "&h1\xA0" "F+",
       "bad 4@1, + 1@5, end 1@6, cursor 7"},
      {"ampersand before a NUL", std::string("&\0x", 3),
       "bad 2@0, id 1@2, end 1@3, cursor 4"},
      {"CR, skipped, LF", "a\r\x80\nb",
       "id 1@0, eol 2@2, id 1@4 L2, end 1@5 L2, cursor 6"},
      {"CR at the end", "a\r",
       "id 1@0, end 1@2, cursor 3"},
      {"CR CR LF", "a\r\r\nb",
       "id 1@0, eol 2@2, id 1@4 L2, end 1@5 L2, cursor 6"},
      {"skipped then CR LF", "\x85\r\n",
       "eol 2@1, end 1@3 L2, cursor 4"},
      {"number before skipped", "12\x80+",
       "bad 2@1, + 1@3, end 1@4, cursor 5"},
      {"number at the end", "12",
       "num 2@0=12, end 1@2, cursor 3"},
      {"word then dollar", "ab$c",
       "id 3@0, id 1@3, end 1@4, cursor 5"},
      {"word, skipped, dollar", "ab\x80$",
       "id 3@1, end 1@4, cursor 5"},
      {"word at the end", "ab\x80",
       "id 2@1, end 1@3, cursor 4"},
      {"string with NUL", std::string("\"a\0b\"", 5),
       "str 5@0, end 1@5, cursor 6"},
      {"string before LF", "\"ab\nc",
       "bad 3@0, id 1@4, end 1@5, cursor 6"},
      {"empty string", "\"\"x",
       "str 2@0, id 1@2, end 1@3, cursor 4"},
      {"comment to NUL", std::string("'c\0x", 4),
       "end 1@2, cursor 3"},
      {"comment to LF", "'c\nx",
       "id 1@3, end 1@4, cursor 5"},
      {"comment to lone CR", "'c\rx",
       "id 1@3, end 1@4, cursor 5"},
      {"continuation to the end", "x _",
       "id 1@0, end 1@3 L2, cursor 4"},
      {"continuation, skipped, CR LF", "x _ \x80\r\ny",
       "id 1@0, id 1@7 L2, end 1@8 L2, cursor 9"},
      {"continuation, CR, not LF", "x _\ry",
       "id 1@0, id 1@4 L2, end 1@5 L2, cursor 6"},
      {"continuation, LF", "x _\ny",
       "id 1@0, id 1@4 L2, end 1@5 L2, cursor 6"},
      {"continuation before a word", "x _ y",
       "id 1@0, bad 1@4 L2, end 1@5 L2, cursor 6"},
      {"continuation after a tab", "x\t_ y",
       "id 1@0, bad 1@2, id 1@4, end 1@5, cursor 6"},
      {"continuation before NUL", std::string("x _\0y", 5),
       "id 1@0, end 1@3 L2, cursor 4"},
      {"all skipped", "\x7F\xFE",
       "end 1@2, cursor 3"},
      {"0xFF byte", "a\xFF" "b",
       "id 1@0, end 1@1, cursor 2"},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(scan_all(c.text), c.tokens) << c.name;
}

// The longest text (65535 bytes) as one token, and a literal open at the end
// that runs on to the length limit.
TEST(Tokenizer, TokensAsLongAsTheText) {
  // A 65535-byte word is still one identifier. A number or hex literal of that size is a single
  // illegal token.
  const ScanCase cases[] = {
      {"word", std::string(65535, 'a'),
       "id 65535@0, end 1@65535, cursor 65536"},
      {"number", std::string(65535, '1'),
       "bad 65535@0, end 1@65535, cursor 65536"},
      {"hex", "&h" + std::string(65533, 'f'),
       "bad 65535@0, end 1@65535, cursor 65536"},
      {"closed literal", "\"" + std::string(65533, 'a') + "\"",
       "str 65535@0, end 1@65535, cursor 65536"},
      {"open literal, skipped byte", "\"\x80" + std::string(100, 'a'),
       "bad 65535@1, end 1@0, cursor 65537"},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(scan_all(c.text), c.tokens) << c.name;
}

// Kinds below kBuiltin are token kinds of their own. Every other keyword scans as kBuiltin, with
// value kind minus kBuiltin.
TEST(Tokenizer, EveryKeywordHasItsKind) {
  for (const Keyword& k : kKeywordTable) {
    SCOPED_TRACE(k.name);
    Lexer lx(k.name);
    const auto got = lx.all();
    ASSERT_EQ(got.size(), 1u);
    if (k.kind < kBuiltin) {
      EXPECT_EQ(got[0].type, k.kind);
    } else {
      EXPECT_EQ(got[0].type, kBuiltin);
      EXPECT_EQ(got[0].value, k.kind - kBuiltin);
    }
  }
}

// Input$ and CodeId are marked read-only, and Output$ is not. Each system name carries its record
// or cell as its value.
TEST(Tokenizer, SystemNamesAndReadOnlyFlags) {
  Lexer lx("Input$ CodeId Output$ StaticStr$ SysOutput SysBeeper SysIndicator");
  const auto t = lx.all();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].type, kSystemString);
  EXPECT_EQ(t[0].read_only, 1);
  EXPECT_EQ(t[0].value, static_cast<int32_t>(kRecInput));
  EXPECT_EQ(t[1].type, kNumericVariable);
  EXPECT_EQ(t[1].read_only, 1);
  EXPECT_EQ(t[1].value, static_cast<int32_t>(kCellCodeId));
  EXPECT_EQ(t[2].type, kSystemString);
  EXPECT_EQ(t[2].read_only, 0);
  EXPECT_EQ(t[3].value, static_cast<int32_t>(kRecStatic));
  EXPECT_EQ(t[4].value, static_cast<int32_t>(kCellSysOutput));
  EXPECT_EQ(t[5].value, static_cast<int32_t>(kCellSysBeeper));
  EXPECT_EQ(t[6].value, static_cast<int32_t>(kCellSysIndicator));
}

// From A10 up, and for S0$ and S11$ up, the level rises to 6. A9 and S1$ through S10$ leave it at
// 1.
TEST(Tokenizer, ExtendedVariablesRaiseTheEngineLevel) {
  const struct {
    const char* word;
    int32_t type;
    uint16_t v2;
  } cases[] = {
      {"A9", kNumericVariable, 1},  {"A10", kNumericVariable, 6}, {"A19", kNumericVariable, 6},
      {"S0$", kStringVariable, 6},  {"S1$", kStringVariable, 1},  {"S9$", kStringVariable, 1},
      {"S10$", kStringVariable, 1}, {"S11$", kStringVariable, 6}, {"S19$", kStringVariable, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    Lexer lx(c.word);
    const auto t = lx.all();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].type, c.type);
    EXPECT_EQ(lx.m.ctx().v2_flag, c.v2);
  }
}

TEST(Tokenizer, LinesFollowLineEndsAndContinuations) {
  Lexer lx("x _\r\ny\r\n\r\nz _  \r\n+ w");
  const auto t = lx.all();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].line, 1);  // x
  EXPECT_EQ(t[1].type, kIdentifier);  // y: no EndOfLine before it
  EXPECT_EQ(t[1].line, 2);
  EXPECT_EQ(t[2].type, kEndOfLine);
  EXPECT_EQ(t[2].line, 2);
  EXPECT_EQ(t[3].type, kEndOfLine);
  EXPECT_EQ(t[3].line, 3);
  EXPECT_EQ(t[4].line, 4);  // z
  EXPECT_EQ(t[5].type, kPlus);
  EXPECT_EQ(t[5].line, 5);
  EXPECT_EQ(t[6].line, 5);
}

TEST(Tokenizer, OffsetsAndTheEndOfText) {
  Lexer lx("ab  12");
  ScriptToken t{};
  NextToken(lx.m, &t);
  EXPECT_EQ(t.offset, 0);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.offset, 4);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.type, kEndOfText);
  NextToken(lx.m, &t);  // stays at the end
  EXPECT_EQ(t.type, kEndOfText);
  // A NUL ends the text for the scanner.
  Lexer nul(std::string("a\0b", 3));
  EXPECT_EQ(nul.all().size(), 1u);
  // No text or no token record: -1.
  Machine none;
  ScriptToken u{};
  EXPECT_EQ(NextToken(none, &u), -1);
  EXPECT_EQ(NextToken(lx.m, nullptr), -1);
}

// The open literal runs to the end of the 65535-byte text and becomes one illegal token at offset
// 0.
TEST(Tokenizer, LiteralOpenAtTheEndStopsAtTheLengthLimit) {
  std::string text = "\"" + std::string(65534, 'a');  // 65535 bytes
  Lexer lx(text);
  ScriptToken t{};
  NextToken(lx.m, &t);
  EXPECT_EQ(t.type, kIllegal);
  EXPECT_EQ(t.length, 65535);
  EXPECT_EQ(t.offset, 0);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.type, kEndOfText);
}

TEST(Tokenizer, SeekAndSkipLine) {
  Lexer lx("a b c\r\nd\re\r\nf");
  ScriptToken t{};
  NextToken(lx.m, &t);
  // SkipLine leaves the token on the current line's EndOfLine, still numbered with that line.
  ASSERT_EQ(SkipLine(lx.m, &t), 0);
  EXPECT_EQ(t.type, kEndOfLine);
  EXPECT_EQ(t.line, 1);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.line, 2);  // d
  SkipLine(lx.m, &t);   // a lone CR is passed over
  EXPECT_EQ(t.type, kEndOfLine);
  EXPECT_EQ(t.line, 2);
  NextToken(lx.m, &t);
  SkipLine(lx.m, &t);
  EXPECT_EQ(t.type, kEndOfText);

  // Offset 0 and an offset equal to the text length are both refused. A valid seek sets both the
  // scan offset and the line number for the next token.
  EXPECT_EQ(SeekSource(lx.m, 0, 1), -1);
  EXPECT_EQ(SeekSource(lx.m, static_cast<uint32_t>(lx.text.size()), 1), -1);
  ASSERT_EQ(SeekSource(lx.m, 2, 7), 0);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.offset, 2);
  EXPECT_EQ(t.line, 7);
}

}  // namespace
}  // namespace kv::script
