// Terminal messages: UTF-16 markup whose first image element is replaced by
// the converted picture, sent in one frame with a 32-bit length.
#include <cstdio>
#include <cstring>
#include <string>

#include "connection.h"
#include "image_convert.h"
#include "platform/text.h"
#include "protocol/api_terminal.h"

namespace kv::proto {

// ASCII comparison ignoring letter case that stops at the end of the shorter
// text, so a prefix counts as equal ("JPE" matches "JPEG", "" matches "BMP").
int StrEqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca -= 0x20;
    if (cb >= 'a' && cb <= 'z') cb -= 0x20;
    if (ca > cb) return 1;
    if (ca < cb) return -1;
  }
  return 0;
}

// Escapes `n` bytes into `out` (room for `room` bytes), XORing each into
// `check`. `written` gets the bytes put out. -1 (nothing counted) when they
// do not fit; 0 otherwise.
int EscapeChunk(uint8_t* out, size_t room, const uint8_t* in, size_t n, uint32_t& written, uint8_t& check) {
  written = 0;
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    check ^= b;
    if (needs_escape(b)) {
      if (w + 2 > room) return -1;
      out[w++] = kEscapePrefix;
      out[w++] = escape_code(b);
    } else {
      if (w + 1 > room) return -1;
      out[w++] = b;
    }
  }
  written = static_cast<uint32_t>(w);
  return 0;
}

namespace {

constexpr uint32_t kMaxMessage = 0x10000;
constexpr size_t kMaxPathUnits = 259;  // a 260-unit buffer with its ending zero

// Index of `pat` in text[from, end), or npos.
size_t find(const char16_t* text, size_t from, size_t end, std::u16string_view pat) {
  if (end < pat.size()) return std::u16string_view::npos;
  for (size_t i = from; i + pat.size() <= end; ++i)
    if (std::u16string_view(text + i, pat.size()) == pat) return i;
  return std::u16string_view::npos;
}

// Reads a decimal number with an optional sign (as "%d" does, leading blanks
// allowed). False when no digit follows.
bool read_int(const char16_t* text, size_t i, size_t end, int32_t& value) {
  while (i < end && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  bool any = false;
  for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    any = true;
    if (v < 0x7FFFFFFF) v = v * 10 + (text[i] - u'0');
  }
  if (!any) return false;
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

// The wanted size from `letter`="number, searched from `from` on.
bool read_attribute(const char16_t* text, size_t from, size_t end, char16_t letter, int32_t& value) {
  const char16_t pat[3] = {letter, u'=', u'"'};
  const size_t at = find(text, from, end, std::u16string_view(pat, 3));
  return at != std::u16string_view::npos && read_int(text, at + 3, end, value);
}

int image_kind(const std::string& path, int& kind) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return KV_ERR_NO_FILE;
  const char* ext = path.c_str() + dot + 1;
  if (StrEqualNoCase(ext, "BMP") == 0 || StrEqualNoCase(ext, "DIB") == 0) {
    kind = kImageKindBitmap;
    return KV_OK;
  }
  for (const char* j : {"JPG", "JPEG", "JPE", "JFIF"}) {
    if (StrEqualNoCase(ext, j) == 0) {
      kind = kImageKindJpeg;
      return KV_OK;
    }
  }
  return KV_ERR_NOT_AVAILABLE;
}

struct Piece {
  const uint8_t* bytes;
  size_t n;
};

}  // namespace

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t SendSTermData(HConnect h, const char16_t* markup, uint32_t length) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  trace("Enter SendSTermData\n");
  TraceTick();
  if (!markup && length > 0) return s->store(KV_ERR_ARGUMENT);
  if (!s->port_open() || !s->pStermBuf || !s->pStermEscBuf) return s->store(KV_ERR_FAILED);

  // The element is looked for inside the text that is sent: up to the
  // terminator and within the caller's byte length.
  size_t units = 0;
  if (markup) {
    const size_t limit = length / 2;
    while (units < limit && markup[units]) ++units;
  }

  int32_t result = KV_OK;
  bool converted = false;
  size_t prefix_units = 0, close_at = 0;
  char attribute[64] = {};
  size_t attribute_units = 0;
  uint32_t image_len = 0;
  const size_t open = units ? find(markup, 0, units, u"<I") : std::u16string_view::npos;
  if (open != std::u16string_view::npos) {
    const size_t gt = find(markup, open + 2, units, u">");
    const size_t close = gt == std::u16string_view::npos ? gt : find(markup, gt + 1, units, u"</I>");
    int32_t width = 0, height = 0;
    if (close == std::u16string_view::npos) {
      result = KV_ERR_NO_FILE;
    } else if (close - (gt + 1) > kMaxPathUnits) {
      result = KV_ERR_NO_FILE;  // a path longer than a path buffer names no file
    } else if (!read_attribute(markup, open, units, u'W', width) ||
               !read_attribute(markup, open, units, u'H', height)) {
      result = KV_ERR_NO_FILE;
    } else {
      const std::string path = kv::text::to_utf8(std::u16string_view(markup + gt + 1, close - (gt + 1)));
      int kind = 0;
      result = image_kind(path, kind);
      if (result == KV_OK) {
        BmpBuffer out{};
        out.data = s->pStermBuf.get();
        out.size = s->dwStermBufSize;
        out.width = width;
        out.height = height;
        result = LoadSTermImage(path.c_str(), kind, out);
        if (result == KV_OK && out.length <= s->dwStermBufSize) {
          converted = true;
          image_len = out.length;
          prefix_units = gt;
          close_at = close;
          const int n = std::snprintf(attribute, sizeof attribute, " L=\"%u\" B=\"8\">", image_len);
          attribute_units = n > 0 ? static_cast<size_t>(n) : 0;
          trace("Image data length: %d\n", static_cast<int>(image_len));
        } else if (result == KV_OK) {
          result = KV_ERR_TOO_LONG;
        }
      }
    }
  }

  // The pieces of the message.
  std::u16string attribute16;
  Piece pieces[4] = {};
  size_t piece_count = 0;
  uint64_t total = 0;
  if (converted) {
    for (size_t i = 0; i < attribute_units; ++i) attribute16.push_back(static_cast<char16_t>(attribute[i]));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(markup);
    const size_t tail_from = close_at * 2;
    pieces[0] = {bytes, prefix_units * 2};
    pieces[1] = {reinterpret_cast<const uint8_t*>(attribute16.data()), attribute16.size() * 2};
    pieces[2] = {s->pStermBuf.get(), image_len};
    pieces[3] = {bytes + tail_from, length - tail_from};
    piece_count = 4;
  } else {
    pieces[0] = {reinterpret_cast<const uint8_t*>(markup), length};
    piece_count = 1;
  }
  for (size_t i = 0; i < piece_count; ++i) total += pieces[i].n;
  if (total > kMaxMessage) {
    trace("ERR_BUFFER_INSUFFICIENT\n");
    return s->store(KV_ERR_TOO_LONG);
  }

  // The frame: flag, command, 32-bit length, message, check, flag; every
  // byte between the flags escaped, the check over the unescaped bytes.
  uint8_t* buf = s->pStermEscBuf.get();
  const size_t cap = kStermEscBufSize;
  size_t w = 0;
  buf[w++] = kFrameFlag;
  buf[w++] = 0x80;
  buf[w++] = 0x80;
  buf[w++] = 0x00;
  buf[w++] = 0x00;
  uint8_t check = 0;  // the command bytes contribute 0x80 ^ 0x80 = 0
  const uint32_t n32 = static_cast<uint32_t>(total);
  const uint8_t len_bytes[4] = {static_cast<uint8_t>(n32 >> 24), static_cast<uint8_t>(n32 >> 16),
                                static_cast<uint8_t>(n32 >> 8), static_cast<uint8_t>(n32)};
  bool fits = true;
  uint32_t written = 0;
  fits = EscapeChunk(buf + w, cap - w, len_bytes, 4, written, check) == 0;
  w += written;
  for (size_t i = 0; fits && i < piece_count; ++i) {
    if (pieces[i].n == 0) continue;
    fits = EscapeChunk(buf + w, cap - w, pieces[i].bytes, pieces[i].n, written, check) == 0;
    w += written;
  }
  const size_t tail_need = needs_escape(check) ? 3 : 2;
  if (!fits || cap - w < tail_need) {
    trace("ERR_BUFFER_INSUFFICIENT\n");
    return s->store(KV_ERR_TOO_LONG);
  }
  w += stuff_byte(check, buf + w);
  buf[w++] = kFrameFlag;

  if (!QueueTransmit(*s, buf, w)) return s->store(KV_ERR_FAILED);
  TraceTick();
  trace("Exit SendSTermData\n");
  return s->store(result);
}
