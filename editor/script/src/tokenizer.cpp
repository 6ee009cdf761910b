#include "tokenizer.h"

#include <cstring>

#include "string_store.h"

namespace kv::script {

// Sorted in byte order for the binary search.
const Keyword kKeywordTable[kKeywordCount] = {
    {"And", kAnd},          {"Asc", kBuiltin + 9},
    {"Call", kCall},        {"Chr", kBuiltin + 2},
    {"Else", kElse},        {"ElseIf", kElseIf},
    {"End", kEnd},          {"Eqv", kEqv},
    {"GoTo", kGoTo},        {"If", kIf},
    {"Imp", kImp},          {"InStr", kBuiltin + 5},
    {"Indication", kBuiltin + 12}, {"Len", kBuiltin + 1},
    {"Mid", kBuiltin + 3},  {"Mod", kMod},
    {"Not", kNot},          {"Or", kOr},
    {"Print", kBuiltin + 0}, {"Return", kReturn},
    {"Rnd", kBuiltin + 11}, {"SetChr", kBuiltin + 10},
    {"Str", kBuiltin + 7},  {"Sub", kSub},
    {"Then", kThen},        {"Xor", kXor},
};

namespace {

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }
bool is_letter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool is_hex(uint8_t b) { return is_digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }
// Bytes that start no token, end no token and count in no length.
bool is_skipped(uint8_t b) { return b >= 0x7F && b <= 0xFE; }

void unread(ScriptContext& c) {
  if (c.cursor > 0) --c.cursor;
}

// Next byte that is not skipped.
uint8_t read_counted(Machine& m) {
  uint8_t b;
  do {
    b = ReadSourceChar(m);
  } while (is_skipped(b));
  return b;
}

void next_line(ScriptContext& c) {
  if (c.line < 0xFFFF) ++c.line;
}

bool word_is(const uint8_t* w, uint32_t n, const char* name) {
  return std::strlen(name) == n && std::memcmp(w, name, n) == 0;
}

// The word against a keyword over the word's n bytes: <0, 0 or >0. A name
// shorter than the word sorts before it.
int compare_keyword(const uint8_t* w, uint32_t n, const char* name) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t k = static_cast<uint8_t>(name[i]);
    if (w[i] != k) return w[i] < k ? -1 : 1;
  }
  return 0;
}

}  // namespace

void InitScanToken(Machine& m, const uint8_t* text, uint16_t size) {
  ScriptContext& c = m.ctx();
  m.script = text;
  c.source = byte_ref(kSpaceScript, 0);
  c.size = size;
  c.line = 1;
  c.cursor = 0;
}

uint8_t ReadSourceChar(Machine& m) {
  ScriptContext& c = m.ctx();
  const uint32_t at = c.cursor++;
  if (!m.script || at >= c.size) return 0xFF;
  const uint8_t b = m.script[at];
  return b == 0 ? 0xFF : b;
}

int NextToken(Machine& m, ScriptToken* token) {
  if (!m.script || !token) return -1;
  ScriptContext& c = m.ctx();
  enum { kStart, kComment, kDecimal, kHex, kWord, kString, kContinuation } state = kStart;
  uint32_t length = 0;
  int32_t kind = kIllegal;
  int32_t value = 0;
  bool done = false;
  // Takes one more byte into the token; a token of 65535 bytes ends Illegal.
  auto take = [&]() {
    if (length == 0xFFFF) {
      unread(c);
      kind = kIllegal;
      done = true;
      return false;
    }
    ++length;
    return true;
  };
  auto finish = [&](int32_t k, uint32_t n) {
    kind = k;
    length = n;
    done = true;
  };

  while (!done) {
    const uint8_t b = ReadSourceChar(m);
    if (is_skipped(b)) continue;
    switch (state) {
      case kStart:
        if (b == ' ' || b == '\t' || b == '\n') break;
        if (b == '\r') {
          if (read_counted(m) == '\n') {
            finish(kEndOfLine, 2);
          } else {
            unread(c);
          }
          break;
        }
        if (is_digit(b)) {
          state = kDecimal;
          length = 1;
          break;
        }
        if (is_letter(b)) {
          state = kWord;
          length = 1;
          break;
        }
        switch (b) {
          case '"':
            state = kString;
            length = 1;
            value = static_cast<int32_t>(byte_ref(kSpaceScript, c.cursor - 1));
            break;
          case '\'':
            state = kComment;
            break;
          case '&': {
            const uint8_t n = read_counted(m);
            if (n == 'h' || n == 'H') {
              state = kHex;
              length = 2;
            } else {
              finish(kIllegal, 2);
            }
            break;
          }
          case '(': finish(kLeftParen, 1); break;
          case ')': finish(kRightParen, 1); break;
          case '*': finish(kMultiply, 1); break;
          case '+': finish(kPlus, 1); break;
          case ',': finish(kComma, 1); break;
          case '-': finish(kMinus, 1); break;
          case ':': finish(kColon, 1); break;
          case '=': finish(kEqual, 1); break;
          case '\\': finish(kIntDivide, 1); break;
          case '^': finish(kPower, 1); break;
          case '<': {
            const uint8_t n = read_counted(m);
            if (n == '=') {
              finish(kLessEqual, 2);
            } else if (n == '>') {
              finish(kNotEqual, 2);
            } else {
              unread(c);
              finish(kLess, 1);
            }
            break;
          }
          case '>': {
            const uint8_t n = read_counted(m);
            if (n == '=') {
              finish(kGreaterEqual, 2);
            } else {
              unread(c);
              finish(kGreater, 1);
            }
            break;
          }
          case '_': {
            // A blank directly before it continues the line; at offset 0
            // there is no byte before it.
            const uint32_t at = c.cursor - 1;
            if (at > 0 && m.script[at - 1] == ' ') {
              next_line(c);
              state = kContinuation;
            } else {
              finish(kIllegal, 1);
            }
            break;
          }
          case 0xFF: finish(kEndOfText, 1); break;
          default: finish(kIllegal, 1); break;
        }
        break;
      case kComment:
        if (b == '\r' || b == '\n' || b == 0xFF) {
          unread(c);
          state = kStart;
        }
        break;
      case kDecimal:
        if (is_digit(b)) {
          take();
        } else {
          unread(c);
          kind = kNumber;
          done = true;
        }
        break;
      case kHex:
        if (is_hex(b)) {
          take();
        } else {
          unread(c);
          kind = kHexNumber;
          done = true;
        }
        break;
      case kWord:
        if (is_letter(b) || is_digit(b) || b == '_') {
          take();
        } else if (b == '$') {
          if (take()) {
            kind = kIdentifier;
            done = true;
          }
        } else {
          unread(c);
          kind = kIdentifier;
          done = true;
        }
        break;
      case kString:
        if (b == '"') {
          if (take()) {
            kind = kStringLiteral;
            done = true;
          }
        } else if (b == '\r' || b == '\n') {
          unread(c);
          kind = kIllegal;
          done = true;
        } else {
          take();  // also end bytes, until the length limit
        }
        break;
      case kContinuation:
        if (b == ' ' || b == '\t') break;
        if (b == '\r') {
          if (read_counted(m) != '\n') unread(c);
          state = kStart;
        } else if (b == '\n') {
          state = kStart;
        } else if (b == 0xFF) {
          unread(c);
          state = kStart;
        } else {
          finish(kIllegal, 1);
        }
        break;
    }
  }

  token->length = static_cast<uint16_t>(length);
  token->offset = static_cast<uint16_t>(c.cursor - length);
  token->line = c.line;
  token->type = kind;
  token->value = 0;
  switch (kind) {
    case kIdentifier:
      token->type = ClassifyWord(m, token);
      break;
    case kNumber:
    case kHexNumber: {
      uint32_t n = 0;
      const uint8_t* text = token_bytes(m, *token, &n);
      token->type = kind;
      token->value = n == length ? (kind == kNumber ? ParseDecimal(n, text, &token->type)
                                                    : ParseHex(n, text, &token->type))
                                 : 0;
      if (n != length) token->type = kIllegal;
      break;
    }
    case kStringLiteral:
      token->value = value;
      break;
    case kEndOfLine:
      next_line(c);
      break;
    default:
      break;
  }
  return 0;
}

int32_t ClassifyWord(Machine& m, ScriptToken* token) {
  uint32_t n = 0;
  const uint8_t* w = token_bytes(m, *token, &n);
  if (n != token->length || n == 0) return kIdentifier;
  int low = 0;
  int high = kKeywordCount - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const Keyword& k = kKeywordTable[middle];
    const int cmp = compare_keyword(w, n, k.name);
    if (cmp == 0 && k.name[n] == '\0') {
      if (k.kind < kBuiltin) return k.kind;
      token->value = k.kind - kBuiltin;
      return kBuiltin;
    }
    if (cmp > 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }

  ScriptContext& c = m.ctx();
  token->read_only = 0;
  if (n == 2 && w[0] == 'A' && is_digit(w[1])) {
    token->value = static_cast<int32_t>(kCellA0 + 4 * (w[1] - '0'));
    return kNumericVariable;
  }
  if (n == 3 && w[0] == 'A' && w[1] == '1' && is_digit(w[2])) {
    token->value = static_cast<int32_t>(kCellA0 + 4 * (10 + w[2] - '0'));
    c.v2_flag = 6;
    return kNumericVariable;
  }
  if (n == 3 && w[0] == 'S' && is_digit(w[1]) && w[2] == '$') {
    const int index = w[1] - '0';
    if (index == 0) c.v2_flag = 6;
    token->value = static_cast<int32_t>(GetStringVar(m, index));
    return kStringVariable;
  }
  if (n == 4 && w[0] == 'S' && w[1] == '1' && is_digit(w[2]) && w[3] == '$') {
    const int index = 10 + w[2] - '0';
    if (index != 10) c.v2_flag = 6;
    token->value = static_cast<int32_t>(GetStringVar(m, index));
    return kStringVariable;
  }
  if (word_is(w, n, "True")) {
    token->value = -1;
    return kConstant;
  }
  if (word_is(w, n, "False")) {
    token->value = 0;
    return kConstant;
  }
  if (word_is(w, n, "Input$")) {
    token->read_only = 1;
    token->value = kRecInput;
    return kSystemString;
  }
  if (word_is(w, n, "CodeId")) {
    token->read_only = 1;
    token->value = kCellCodeId;
    return kNumericVariable;
  }
  if (word_is(w, n, "Output$")) {
    token->value = kRecOutput;
    return kSystemString;
  }
  if (word_is(w, n, "StaticStr$")) {
    token->value = kRecStatic;
    return kSystemString;
  }
  if (word_is(w, n, "SysOutput")) {
    token->value = kCellSysOutput;
    return kNumericVariable;
  }
  if (word_is(w, n, "SysBeeper")) {
    token->value = kCellSysBeeper;
    return kNumericVariable;
  }
  if (word_is(w, n, "SysIndicator")) {
    token->value = kCellSysIndicator;
    return kNumericVariable;
  }
  return kIdentifier;
}

int32_t ParseDecimal(uint32_t length, const uint8_t* text, int32_t* kind) {
  if (length == 0 || length > 10) {
    *kind = kIllegal;
    return 0;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (!is_digit(text[i])) {
      *kind = kIllegal;
      return 0;
    }
  }
  // Leading zeros count: eleven digits are refused even for a small value.
  if (length == 10 && std::memcmp(text, "2147483647", 10) > 0) {
    *kind = kIllegal;
    return 0;
  }
  int64_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v = v * 10 + (text[i] - '0');
  *kind = kNumber;
  return static_cast<int32_t>(v);
}

int32_t ParseHex(uint32_t length, const uint8_t* text, int32_t* kind) {
  *kind = kIllegal;
  if (length < 3 || length > 10 || text[0] != '&' || (text[1] != 'h' && text[1] != 'H')) return 0;
  uint32_t v = 0;
  for (uint32_t i = 2; i < length; ++i) {
    const uint8_t b = text[i];
    uint32_t d;
    if (is_digit(b)) {
      d = b - '0';
    } else if (b >= 'a' && b <= 'f') {
      d = b - 'a' + 10;
    } else if (b >= 'A' && b <= 'F') {
      d = b - 'A' + 10;
    } else {
      return 0;
    }
    v = v << 4 | d;
  }
  if (v > 0x7FFFFFFF) return 0;
  *kind = kNumber;
  return static_cast<int32_t>(v);
}

int SeekSource(Machine& m, uint32_t offset, uint16_t line) {
  ScriptContext& c = m.ctx();
  if (!m.script || offset == 0 || offset >= c.size) return -1;
  c.cursor = offset;
  c.line = line;
  return 0;
}

int SkipLine(Machine& m, ScriptToken* token) {
  if (!m.script || !token) return -1;
  if (token->type == kEndOfLine) return 0;
  ScriptContext& c = m.ctx();
  for (;;) {
    const uint8_t b = ReadSourceChar(m);
    if (b == 0xFF) {
      token->type = kEndOfText;
      token->offset = static_cast<uint16_t>(c.cursor - 1);
      token->length = 1;
      token->line = c.line;
      token->value = 0;
      return 0;
    }
    if (b != '\r') continue;
    if (ReadSourceChar(m) == '\n') {
      token->type = kEndOfLine;
      token->offset = static_cast<uint16_t>(c.cursor - 2);
      token->length = 2;
      token->line = c.line;
      token->value = 0;
      next_line(c);
      return 0;
    }
    unread(c);  // a lone CR is passed over
  }
}

const uint8_t* token_bytes(Machine& m, const ScriptToken& token, uint32_t* count) {
  const uint32_t size = m.ctx().size;
  *count = 0;
  if (!m.script || token.offset >= size) return nullptr;
  const uint32_t room = size - token.offset;
  *count = token.length < room ? token.length : room;
  return m.script + token.offset;
}

}  // namespace kv::script
