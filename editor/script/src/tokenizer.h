// The lexical level: the scanner that turns the script text into tokens, the
// keyword table and the classification of words.
#pragma once
#include <cstdint>

#include "work_area.h"

namespace kv::script {

struct Keyword {
  const char* name;
  int32_t kind;  // TokenKind, or kBuiltin + BuiltinTable row
};
constexpr int kKeywordCount = 26;
extern const Keyword kKeywordTable[kKeywordCount];

// Binds the scanner to the text: size, line 1, cursor at the start.
void InitScanToken(Machine& m, const uint8_t* text, uint16_t size);
// The byte at the cursor (0xFF at or past the end, or for NUL); the cursor
// always advances by one.
uint8_t ReadSourceChar(Machine& m);
// 0, or -1 (token untouched) without text or token.
int NextToken(Machine& m, ScriptToken* token);
int32_t ClassifyWord(Machine& m, ScriptToken* token);
int32_t ParseDecimal(uint32_t length, const uint8_t* text, int32_t* kind);
int32_t ParseHex(uint32_t length, const uint8_t* text, int32_t* kind);
int SeekSource(Machine& m, uint32_t offset, uint16_t line);
int SkipLine(Machine& m, ScriptToken* token);

// The token's bytes in the text, clipped to it: count is 0 when none remain.
const uint8_t* token_bytes(Machine& m, const ScriptToken& token, uint32_t* count);

}  // namespace kv::script
