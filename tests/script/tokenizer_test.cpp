// The scanner: token kinds, values, lengths and lines, number limits, word
// classification and the engine level that words raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tokenizer.h"

namespace kv::script {
namespace {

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
    for (int guard = 0; guard < 1000; ++guard) {
      ScriptToken t{};
      EXPECT_EQ(NextToken(m, &t), 0);
      if (t.type == kEndOfText) break;
      out.push_back(t);
    }
    return out;
  }
};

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
      if (got[i].type != kStringLiteral) {
        EXPECT_EQ(got[i].value, c.tokens[i].value);
      }
      EXPECT_EQ(got[i].length, c.tokens[i].length);
    }
  }
}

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

  EXPECT_EQ(SeekSource(lx.m, 0, 1), -1);
  EXPECT_EQ(SeekSource(lx.m, static_cast<uint32_t>(lx.text.size()), 1), -1);
  ASSERT_EQ(SeekSource(lx.m, 2, 7), 0);
  NextToken(lx.m, &t);
  EXPECT_EQ(t.offset, 2);
  EXPECT_EQ(t.line, 7);
}

}  // namespace
}  // namespace kv::script
