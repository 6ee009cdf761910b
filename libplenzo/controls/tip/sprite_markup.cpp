/*
 * Parses sprite markup into MarkupText and MarkupImage records whose text and path pointers point
 * into the caller's buffer. split_sprite_markup finds the size header and the element list, and
 * parse_markup_size reads the box size from that header. parse_sprite_markup then walks the list
 * to each '<' or '[', bounds the element with find_element, and passes its keys through read_keys
 * to a lambda that fills the record. markup_atoi turns every value into a number.
 */
#include "libplenzo/controls/tip/sprite_markup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv::ui {

namespace {

constexpr char16_t kQuote = u'"';

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }
bool is_separator(char16_t c) { return is_blank(c) || c == u',' || c == u'='; }
// A quote also ends a token, so a key written right against the string stops before it.
bool ends_token(char16_t c) { return is_blank(c) || c == u',' || c == u'=' || c == kQuote; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Matches only when the lengths agree; each unit is compared with the key's byte widened to
// char16_t.
bool token_is(const char16_t* t, const char16_t* t_end, const char* key) {
  const size_t n = std::strlen(key);
  if (static_cast<size_t>(t_end - t) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (t[i] != static_cast<char16_t>(key[i])) return false;
  return true;
}

// Where an element ends: its closing bracket and, when it has one, its
// string (from after the opening quote to the last quote before the
// bracket). False when the bracket or the closing quote is missing.
struct ElementSpan {
  const char16_t* keys_end;  // keys are read up to the string or the bracket
  const char16_t* close;
  const char16_t* string_first = nullptr;
  const char16_t* string_end = nullptr;
};

// Brackets of the element's own kind are counted from the opening quote on, so balanced pairs
// inside the string are kept. In ["x[y]z"] the inner '[' raises the level and its ']' lowers it,
// the next ']' closes the element, and the string is x[y]z.
bool find_element(const char16_t* open, const char16_t* end, char16_t open_ch, char16_t close_ch, ElementSpan* out) {
  const char16_t* p = open + 1;
  while (p < end && *p != kQuote && *p != close_ch) ++p;
  if (p == end) return false;
  if (*p == close_ch) {
    out->keys_end = out->close = p;
    return true;
  }
  const char16_t* quote = p;
  int32_t level = 0;
  const char16_t* q = quote + 1;
  for (; q < end; ++q) {
    if (*q == open_ch) {
      ++level;
    } else if (*q == close_ch) {
      if (level == 0) break;
      --level;
    }
  }
  if (q == end) return false;
  const char16_t* last_quote = q - 1;
  while (last_quote > quote && *last_quote != kQuote) --last_quote;
  // Only the opening quote lies between the element's start and its close, so the string has no
  // closing quote.
  if (last_quote == quote) return false;
  out->keys_end = quote;
  out->close = q;
  out->string_first = quote + 1;
  out->string_end = last_quote;
  return true;
}

// Reads the keys of one element: `on_key` is called with each token and
// the value text after its '=' (null when it has none).
template <typename OnKey>
void read_keys(const char16_t* p, const char16_t* end, OnKey on_key) {
  // For "width=16, height = 8" this calls on_key with width/"16" and then height/"8". Blanks
  // around '=' are skipped, and the value runs to the next ','.
  while (p < end) {
    while (p < end && is_separator(*p)) ++p;
    if (p == end) break;
    const char16_t* token = p;
    while (p < end && !ends_token(*p)) ++p;
    const char16_t* token_end = p;
    const char16_t* q = p;
    while (q < end && is_blank(*q)) ++q;
    if (q < end && *q == u'=') {
      ++q;
      while (q < end && is_blank(*q)) ++q;
      const char16_t* value_end = q;
      while (value_end < end && *value_end != u',') ++value_end;  // no ',': the keys' end bounds it
      on_key(token, token_end, q, value_end);
      p = value_end;
    } else {
      // A token with no '=' after it is a flag. The loop goes on from the token's end.
      on_key(token, token_end, nullptr, nullptr);
    }
  }
}

}  // namespace

// Only the low byte of each unit is compared, and at most 67 units are read. For "4294967297" the
// value is 2^32 + 1, and the low 32 bits answer 1.
int32_t markup_atoi(const char16_t* s, const char16_t* end) {
  if (!s || s >= end) return 0;
  end = std::min(end, s + (kMarkupNumberBytes - 1));
  auto low = [](char16_t c) { return static_cast<unsigned char>(c & 0xFF); };
  while (s < end && (low(*s) == ' ' || (low(*s) >= '\t' && low(*s) <= '\r'))) ++s;
  bool negative = false;
  if (s < end && (low(*s) == '-' || low(*s) == '+')) {
    negative = low(*s) == '-';
    ++s;
  }
  int64_t value = 0;
  bool saturated = false;
  for (; s < end && low(*s) >= '0' && low(*s) <= '9'; ++s) {
    const int64_t digit = low(*s) - '0';
    // The overflow test runs before the multiply, so value * 10 + digit never exceeds INT64_MAX.
    // Any further digits are still consumed.
    if (!saturated && value > (INT64_MAX - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  if (saturated) value = negative ? INT64_MIN : INT64_MAX;
  else if (negative) value = -value;
  return static_cast<int32_t>(static_cast<uint64_t>(value));
}

// For "120x40," the answer is width 120 and height 40. For "120," the height stays 100. Digits
// after the second run are not read.
void parse_markup_size(const char16_t* s, const char16_t* end, int32_t* width, int32_t* height) {
  int32_t values[2] = {100, 100};
  int found = 0;
  while (s && s < end && found < 2) {
    while (s < end && !is_digit(*s)) ++s;
    if (s == end) break;
    const char16_t* run = s;
    while (s < end && is_digit(*s)) ++s;
    values[found++] = markup_atoi(run, s);
  }
  if (width) *width = values[0];
  if (height) *height = values[1];
}

bool split_sprite_markup(const char16_t* markup, const char16_t** header_end, const char16_t** list_first,
                         const char16_t** list_end) {
  if (!markup) return false;
  const char16_t* brace = nullptr;
  const char16_t* last_close = nullptr;
  const char16_t* p = markup;
  // The list is bounded by the first '{' and the last '}'. A '}' placed before the '{' is not
  // used.
  for (; *p; ++p) {
    if (*p == u'{' && !brace) brace = p;
    if (*p == u'}') last_close = p;
  }
  if (!brace || brace[1] == 0) return false;
  if (header_end) *header_end = brace;
  if (list_first) *list_first = brace + 1;
  if (list_end) *list_end = last_close && last_close > brace ? last_close : p;
  return true;
}

void parse_sprite_markup(const char16_t* first, const char16_t* end, DynArray* texts, DynArray* images) {
  array_clear(texts);
  array_clear(images);
  const char16_t* p = first;
  // When an element is malformed, the loop stops and the records already appended are kept.
  while (p && p < end) {
    while (p < end && *p != u'<' && *p != u'[') ++p;
    if (p == end) break;
    const bool image = *p == u'<';
    ElementSpan span;
    if (!find_element(p, end, image ? u'<' : u'[', image ? u'>' : u']', &span)) break;
    if (image) {
      // Keys without a value are ignored here. The path length is capped at kMarkupPathUnits - 1
      // so the popup can copy it into a buffer with a terminator.
      MarkupImage m{0, 0, 64, 64, nullptr, 0};
      read_keys(p + 1, span.keys_end, [&m](const char16_t* t, const char16_t* te, const char16_t* v, const char16_t* ve) {
        if (!v) return;
        const int32_t n = markup_atoi(v, ve);
        if (token_is(t, te, "width")) m.width = n;
        else if (token_is(t, te, "height")) m.height = n;
        else if (token_is(t, te, "xpos")) m.xpos = n;
        else if (token_is(t, te, "ypos")) m.ypos = n;
      });
      if (span.string_first) {
        m.path = span.string_first;
        m.path_length = static_cast<int32_t>(std::min<std::ptrdiff_t>(span.string_end - span.string_first,
                                                                 kMarkupPathUnits - 1));
      }
      array_append(images, &m, sizeof m);
    } else {
      // Each colour keeps only the low byte of its value, so r=300 gives 44. The text length is
      // not capped.
      MarkupText m{1, 1, 0, 0, 12, 0, 0, 0, 255, nullptr, 0};
      read_keys(p + 1, span.keys_end, [&m](const char16_t* t, const char16_t* te, const char16_t* v, const char16_t* ve) {
        if (token_is(t, te, "italic")) {
          m.italic = 1;
          return;
        }
        if (token_is(t, te, "bold")) {
          m.bold = 1;
          return;
        }
        if (!v) return;
        const int32_t n = markup_atoi(v, ve);
        if (token_is(t, te, "height")) m.height = n;
        else if (token_is(t, te, "r")) m.r = static_cast<uint8_t>(n);
        else if (token_is(t, te, "g")) m.g = static_cast<uint8_t>(n);
        else if (token_is(t, te, "b")) m.b = static_cast<uint8_t>(n);
        else if (token_is(t, te, "xpos")) m.xpos = n;
        else if (token_is(t, te, "ypos")) m.ypos = n;
      });
      if (span.string_first) {
        m.text = span.string_first;
        m.text_length = static_cast<int32_t>(span.string_end - span.string_first);
      }
      array_append(texts, &m, sizeof m);
    }
    // The scan resumes after the closing bracket. A bracket inside a string is therefore never
    // taken for the start of a new element.
    p = span.close + 1;
  }
}

}  // namespace kv::ui
