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

// Units of the text that is sent: up to the terminator and within the
// caller's byte length.
size_t sent_units(const char16_t* markup, uint32_t length) {
  size_t units = 0;
  if (markup) {
    const size_t limit = length / 2;
    while (units < limit && markup[units]) ++units;
  }
  return units;
}

// The first image element, once its picture is in the slot's image buffer.
struct ConvertedElement {
  bool converted = false;
  size_t gt = 0;     // the unit index of the '>' of "<I ...>"
  size_t close = 0;  // the unit index of "</I>"
  uint32_t image_length = 0;
};

// Finds the first image element "<I W="w" H="h">path</I>" in the text sent
// and converts its picture into the slot's image buffer. KV_OK when there is
// none; the error when the picture cannot be had (the markup then goes out
// unchanged).
int32_t convert_element(ConnectionSlot& s, const char16_t* markup, size_t units, ConvertedElement& e) {
  constexpr size_t npos = std::u16string_view::npos;
  const size_t open = units ? find(markup, 0, units, u"<I") : npos;
  if (open == npos) return KV_OK;
  const size_t gt = find(markup, open + 2, units, u">");
  const size_t close = gt == npos ? gt : find(markup, gt + 1, units, u"</I>");
  if (close == npos) return KV_ERR_NO_FILE;
  if (close - (gt + 1) > kMaxPathUnits) return KV_ERR_NO_FILE;  // a path longer than a path buffer names no file
  int32_t width = 0, height = 0;
  if (!read_attribute(markup, open, units, u'W', width) || !read_attribute(markup, open, units, u'H', height)) {
    return KV_ERR_NO_FILE;
  }
  const std::string path = kv::text::to_utf8(std::u16string_view(markup + gt + 1, close - (gt + 1)));
  int kind = 0;
  if (const int rc = image_kind(path, kind); rc != KV_OK) return rc;
  BmpBuffer out{};
  out.data = s.pStermBuf.get();
  out.size = s.dwStermBufSize;
  out.width = width;
  out.height = height;
  if (const int32_t rc = LoadSTermImage(path.c_str(), kind, out); rc != KV_OK) return rc;
  if (out.length > s.dwStermBufSize) return KV_ERR_TOO_LONG;
  e = ConvertedElement{true, gt, close, out.length};
  trace("Image data length: %d\n", static_cast<int>(out.length));
  return KV_OK;
}

// The message in pieces: the markup as given or, around a converted element,
// the markup up to its '>', the picture's length attributes, the picture and
// the markup from "</I>" on. Filled in place: a piece points into `attribute`.
struct Message {
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  std::u16string attribute;
  Piece pieces[4] = {};
  size_t count = 0;
  uint64_t total = 0;
};

void compose(const ConnectionSlot& s, const char16_t* markup, uint32_t length, const ConvertedElement& e,
             Message& m) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(markup);
  if (!e.converted) {
    m.pieces[0] = {bytes, length};
    m.count = 1;
  } else {
    char attribute[64] = {};
    const int n = std::snprintf(attribute, sizeof attribute, " L=\"%u\" B=\"8\">", e.image_length);
    for (int i = 0; i < n; ++i) m.attribute.push_back(static_cast<char16_t>(attribute[i]));
    const size_t tail_from = e.close * 2;
    m.pieces[0] = {bytes, e.gt * 2};
    m.pieces[1] = {reinterpret_cast<const uint8_t*>(m.attribute.data()), m.attribute.size() * 2};
    m.pieces[2] = {s.pStermBuf.get(), e.image_length};
    m.pieces[3] = {bytes + tail_from, length - tail_from};
    m.count = 4;
  }
  for (size_t i = 0; i < m.count; ++i) m.total += m.pieces[i].n;
}

// The frame in the slot's escape buffer: flag, command, 32-bit length,
// message, check, flag; every byte between the flags escaped, the check over
// the unescaped bytes. Its byte count, or 0 when it does not fit.
size_t frame_message(ConnectionSlot& s, const Message& m) {
  uint8_t* buf = s.pStermEscBuf.get();
  const size_t cap = kStermEscBufSize;
  size_t w = 0;
  buf[w++] = kFrameFlag;
  buf[w++] = 0x80;
  buf[w++] = 0x80;
  buf[w++] = 0x00;
  buf[w++] = 0x00;
  uint8_t check = 0;  // the command bytes contribute 0x80 ^ 0x80 = 0
  const uint32_t n32 = static_cast<uint32_t>(m.total);
  const uint8_t len_bytes[4] = {static_cast<uint8_t>(n32 >> 24), static_cast<uint8_t>(n32 >> 16),
                                static_cast<uint8_t>(n32 >> 8), static_cast<uint8_t>(n32)};
  uint32_t written = 0;
  bool fits = EscapeChunk(buf + w, cap - w, len_bytes, 4, written, check) == 0;
  w += written;
  for (size_t i = 0; fits && i < m.count; ++i) {
    if (m.pieces[i].n == 0) continue;
    fits = EscapeChunk(buf + w, cap - w, m.pieces[i].bytes, m.pieces[i].n, written, check) == 0;
    w += written;
  }
  const size_t tail_need = needs_escape(check) ? 3 : 2;
  if (!fits || cap - w < tail_need) return 0;
  w += stuff_byte(check, buf + w);
  buf[w++] = kFrameFlag;
  return w;
}

}  // namespace

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t SendSTermData(HConnect h, const char16_t* markup, uint32_t length) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    trace("Enter SendSTermData\n");
    TraceTick();
    if (!markup && length > 0) return s->store(KV_ERR_ARGUMENT);
    if (!s->port_open() || !s->pStermBuf || !s->pStermEscBuf) return s->store(KV_ERR_FAILED);

    ConvertedElement element;
    const int32_t result = convert_element(*s, markup, sent_units(markup, length), element);
    Message message;
    compose(*s, markup, length, element, message);
    const size_t frame_length = message.total > kMaxMessage ? 0 : frame_message(*s, message);
    if (frame_length == 0) {
      trace("ERR_BUFFER_INSUFFICIENT\n");
      return s->store(KV_ERR_TOO_LONG);
    }
    if (!QueueTransmit(*s, s->pStermEscBuf.get(), frame_length)) return s->store(KV_ERR_FAILED);
    TraceTick();
    trace("Exit SendSTermData\n");
    return s->store(result);
  });
}
