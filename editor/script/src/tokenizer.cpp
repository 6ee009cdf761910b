/*
 * Turns script bytes into tokens. InitScanToken binds the text and resets the cursor and line in
 * the context. Each NextToken runs a Scanner from the cursor, which yields a kind and a length,
 * then fills the token's offset, length and line and refines it: words through ClassifyWord,
 * numbers through ParseDecimal or ParseHex. Only CR LF ends a line and counts it. SeekSource and
 * SkipLine move the same cursor for the run pass's jumps and line skips, and source_byte returns
 * 0xFF for the end of the text.
 */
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
  // Stays at 0 rather than wrapping below the start.
  if (c.cursor > 0) --c.cursor;
}

// The byte at `at`; 0xFF at or past the end and for NUL.
uint8_t source_byte(const Machine& m, uint32_t at) {
  if (!m.script || at >= m.ctx().size || m.script[at] == 0) return 0xFF;
  return m.script[at];
}

void next_line(ScriptContext& c) {
  // Saturates so the count fits the token's 16-bit line.
  if (c.line < 0xFFFF) ++c.line;
}

bool word_is(const uint8_t* w, uint32_t n, const char* name) {
  // Both length and bytes must match, so "Tru" is not "True".
  return std::strlen(name) == n && std::memcmp(w, name, n) == 0;
}

// The word against a keyword over the word's n bytes: <0, 0 or >0. A name
// shorter than the word sorts before it.
int compare_keyword(const uint8_t* w, uint32_t n, const char* name) {
  // A scanned word's bytes are letters, digits, '_' or '$', all above 0. So a shorter name's
  // closing NUL compares lower, and the loop stops before reading past it.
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
  // Lines count from 1.
  c.line = 1;
  c.cursor = 0;
}

uint8_t ReadSourceChar(Machine& m) {
  // Advances even past the end, so repeated reads there keep returning 0xFF.
  return source_byte(m, m.ctx().cursor++);
}

namespace {

// One token's scan with a one-byte lookahead: current() is the byte at the
// cursor, not yet taken; skipped bytes are passed over when it is looked at.
class Scanner {
 public:
  explicit Scanner(Machine& m) : m_(m), c_(m.ctx()) {}

  // The kind of the next token; length() bytes end at the cursor.
  int32_t scan() {
    for (;;) {
      const uint8_t b = current();
      // A bare LF is a blank here; only CR LF makes an end-of-line token, of length 2.
      if (b == ' ' || b == '\t' || b == '\n') {
        next();
      } else if (b == '\r') {
        next();
        if (check_next('\n')) return done(kEndOfLine, 2);  // a lone CR is a blank
      } else if (b == '\'') {
        // The comment runs up to but not including its CR or LF, which the next pass of the loop
        // handles.
        skip_comment();
      } else if (b == '_' && blank_before()) {
        next();
        next_line(c_);
        if (!skip_continuation()) return done(kIllegal, 1);
      } else {
        return token(b);
      }
    }
  }
  uint32_t length() const { return length_; }
  int32_t value() const { return value_; }

 private:
  uint8_t current() {
    uint8_t b;
    while (is_skipped(b = source_byte(m_, c_.cursor))) ++c_.cursor;
    return b;
  }
  void next() { ++c_.cursor; }
  bool check_next(uint8_t b) {
    if (current() != b) return false;
    next();
    return true;
  }
  int32_t done(int32_t kind, uint32_t length) {
    length_ = length;
    return kind;
  }
  // Takes the current byte into the token; a token of 65535 bytes ends there.
  bool save_and_next() {
    // Caps the length at 65535 so it fits the token's 16-bit length; a longer token ends as
    // Illegal.
    if (length_ == 0xFFFF) return false;
    next();
    ++length_;
    return true;
  }
  // The token's first byte is taken; the rest while `more` holds.
  int32_t run(bool (*more)(uint8_t), int32_t kind) {
    next();
    length_ = 1;
    return run_on(more, kind);
  }
  int32_t run_on(bool (*more)(uint8_t), int32_t kind) {
    while (more(current())) {
      if (!save_and_next()) return kIllegal;
    }
    return kind;
  }

  // A blank directly before the underscore at the cursor continues the line;
  // at offset 0 there is no byte before it.
  bool blank_before() const { return c_.cursor > 0 && m_.script[c_.cursor - 1] == ' '; }

  void skip_comment() {
    // Also stops at the end of the text.
    for (uint8_t b = current(); b != '\r' && b != '\n' && b != 0xFF; b = current()) next();
  }

  // After " _" only blanks may follow before the line end; false otherwise,
  // with the offending byte taken.
  bool skip_continuation() {
    for (;;) {
      const uint8_t b = current();
      if (b == ' ' || b == '\t') {
        next();
        continue;
      }
      // The end of the text after " _" counts as a proper line end.
      if (b == 0xFF) return true;
      next();
      // A CR, with or without a following LF, ends the continued line.
      if (b == '\r') check_next('\n');
      return b == '\r' || b == '\n';
    }
  }

  int32_t token(uint8_t b) {
    // A digit run whose value ParseDecimal checks later.
    if (is_digit(b)) return run(is_digit, kNumber);
    if (is_letter(b)) return word();
    switch (b) {
      case '"': return string_literal();
      case '&': return hex_number();
      case '(': return single(kLeftParen);
      case ')': return single(kRightParen);
      case '*': return single(kMultiply);
      case '+': return single(kPlus);
      case ',': return single(kComma);
      case '-': return single(kMinus);
      case ':': return single(kColon);
      case '=': return single(kEqual);
      case '\\': return single(kIntDivide);
      case '^': return single(kPower);
      // "<=" and "<>" are two bytes, and "<" alone is one.
      case '<':
        next();
        if (check_next('=')) return done(kLessEqual, 2);
        if (check_next('>')) return done(kNotEqual, 2);
        return done(kLess, 1);
      case '>':
        next();
        if (check_next('=')) return done(kGreaterEqual, 2);
        return done(kGreater, 1);
      case 0xFF: return single(kEndOfText);
      default: return single(kIllegal);
    }
  }
  int32_t single(int32_t kind) {
    next();
    return done(kind, 1);
  }

  static bool is_word_byte(uint8_t b) { return is_letter(b) || is_digit(b) || b == '_'; }
  int32_t word() {
    if (run(is_word_byte, kIdentifier) == kIllegal) return kIllegal;
    // One trailing '$' joins the word, so "S1$" is a single token of length 3.
    if (current() == '$' && !save_and_next()) return kIllegal;
    return kIdentifier;
  }

  // "&h" and hex digits; "&" with any other byte is Illegal and takes both.
  int32_t hex_number() {
    next();
    const uint8_t b = current();
    next();
    // "&x" gives Illegal of length 2. "&h" with no digits scans as a hex number of length 2, which
    // ParseHex then refuses.
    if (b != 'h' && b != 'H') return done(kIllegal, 2);
    length_ = 2;
    return run_on(is_hex, kHexNumber);
  }

  // Up to the closing quote; a line end ends it Illegal, while the end of the
  // text is taken like any byte, up to the length limit.
  int32_t string_literal() {
    // The value is the work reference of the opening quote, and the length counts both quotes.
    value_ = static_cast<int32_t>(byte_ref(kSpaceScript, c_.cursor));
    next();
    length_ = 1;
    for (;;) {
      const uint8_t b = current();
      if (b == '\r' || b == '\n') return kIllegal;
      if (!save_and_next()) return kIllegal;
      if (b == '"') return kStringLiteral;
    }
  }

  Machine& m_;
  ScriptContext& c_;
  uint32_t length_ = 0;
  int32_t value_ = 0;
};

}  // namespace

int NextToken(Machine& m, ScriptToken* token) {
  if (!m.script || !token) return -1;
  ScriptContext& c = m.ctx();
  Scanner scanner(m);
  const int32_t kind = scanner.scan();
  const uint32_t length = scanner.length();

  token->length = static_cast<uint16_t>(length);
  // The token starts length bytes before the cursor. An end-of-line token gets the line it ends,
  // since the count goes up after this.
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
      // token_bytes clamps to the text left, so a number cut short by the text's end is made
      // Illegal.
      token->value = n == length ? (kind == kNumber ? ParseDecimal(n, text, &token->type)
                                                    : ParseHex(n, text, &token->type))
                                 : 0;
      if (n != length) token->type = kIllegal;
      break;
    }
    case kStringLiteral:
      token->value = scanner.value();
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
  // A word running past the text's end stays a plain identifier.
  if (n != token->length || n == 0) return kIdentifier;
  int low = 0;
  int high = kKeywordCount - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const Keyword& k = kKeywordTable[middle];
    const int cmp = compare_keyword(w, n, k.name);
    // A match needs the name to end with the word. "Else" against "ElseIf" compares equal over
    // four bytes, but "ElseIf" goes on, so the search moves left to "Else".
    if (cmp == 0 && k.name[n] == '\0') {
      // Builtins come back as kBuiltin with their table index in value.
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
  // Matching is case-sensitive: "a0" and "true" stay identifiers.
  token->read_only = 0;
  // A0 to A9 map to cells 4 bytes apart from kCellA0.
  if (n == 2 && w[0] == 'A' && is_digit(w[1])) {
    token->value = static_cast<int32_t>(kCellA0 + 4 * (w[1] - '0'));
    return kNumericVariable;
  }
  // A10 to A19 continue at index 10, so "A15" gives kCellA0 + 60, and using one sets v2_flag to 6.
  if (n == 3 && w[0] == 'A' && w[1] == '1' && is_digit(w[2])) {
    token->value = static_cast<int32_t>(kCellA0 + 4 * (10 + w[2] - '0'));
    c.v2_flag = 6;
    return kNumericVariable;
  }
  // S0$ to S19$ take slots 0 to 19 from GetStringVar. S0$ and S11$ to S19$ set v2_flag to 6, while
  // S1$ to S10$ do not.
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
    // Input$ and CodeId are marked read-only, while the other system names are writable.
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
  // Eleven or more digits are refused outright.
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
    // For example, "2147483648" compares greater at its last byte and is refused.
    return 0;
  }
  // The 64-bit sum keeps the loop from overflowing before the cast.
  int64_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v = v * 10 + (text[i] - '0');
  *kind = kNumber;
  return static_cast<int32_t>(v);
}

int32_t ParseHex(uint32_t length, const uint8_t* text, int32_t* kind) {
  *kind = kIllegal;
  // Kind starts Illegal so every early return leaves it so. 3 to 10 bytes allow 1 to 8 hex digits
  // after "&h".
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
  // "&h80000000" and above would not fit a positive int32 and are refused, while "&h7FFFFFFF"
  // gives 2147483647.
  if (v > 0x7FFFFFFF) return 0;
  *kind = kNumber;
  return static_cast<int32_t>(v);
}

int SeekSource(Machine& m, uint32_t offset, uint16_t line) {
  ScriptContext& c = m.ctx();
  // Offset 0 is refused, so no jump can land on the text's first byte.
  if (!m.script || offset == 0 || offset >= c.size) return -1;
  c.cursor = offset;
  c.line = line;
  return 0;
}

int SkipLine(Machine& m, ScriptToken* token) {
  if (!m.script || !token) return -1;
  // An end-of-line token means the line is already passed, which is why callers reset the type
  // before calling.
  if (token->type == kEndOfLine) return 0;
  ScriptContext& c = m.ctx();
  for (;;) {
    // Raw bytes are read, so quotes, comments and " _" do not change where the line ends, and
    // skipped bytes are not passed over.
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
    // The byte after a lone CR is put back and read again, so CR CR LF still ends the line.
    unread(c);  // a lone CR is passed over
  }
}

const uint8_t* token_bytes(Machine& m, const ScriptToken& token, uint32_t* count) {
  const uint32_t size = m.ctx().size;
  *count = 0;
  // At or past the end it gives null with a count of 0.
  if (!m.script || token.offset >= size) return nullptr;
  const uint32_t room = size - token.offset;
  *count = token.length < room ? token.length : room;
  return m.script + token.offset;
}

}  // namespace kv::script
