// The RTF reader: a tokenizer and a group-state machine that builds the
// document model. It acts on no field or object (only their shown results),
// skips groups nested deeper than kMaxGroupDepth, and shows only pictures
// whose data hold what their headers claim (the others it keeps as left
// out).
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>

#include "docuvio/rtf/rtf_document.h"
#include "platform/little_endian.h"
#include "platform/named_file.h"
#include "platform/text.h"

namespace docuvio::rtf {

namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;

// Where a group's bytes and words go: running text, nowhere, the font or colour table being built,
// or a picture's hex data.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

// Where the next \brdr... words go.
enum class BorderTarget { None, Row, Cell };

// The state a group carries. open_group pushes a copy and close_group restores it, so a property
// set inside a group ends with that group. The last four flags describe the group itself, so
// open_group resets them rather than letting the child inherit them.
struct GroupState {
  Dest dest = Dest::Text;
  CharProps chars;
  // Kept as the \fN number. resolve maps it through font_index_ each time text is added, falling
  // back to \deff when the number has no entry.
  int font_number = -1;  // \fN as written
  bool hidden = false;   // \v
  ParaProps para;
  int uc = 1;
  bool in_object = false;      // inside \object or \shp: only their result shows
  bool ignorable = false;      // "\*" seen at the start of this group
  bool first_word = true;      // no control word yet in this group
  bool owns_picture = false;   // this group began a \pict
  bool owns_font_entry = false;
};

// Returns -1 for anything that is not a hex digit. Picture data uses this to pass over line breaks
// between digits, and symbol() uses it to reject a malformed \' escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a big-endian 32-bit value, as in a PNG header; p must have four bytes readable.
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Code pages whose lead bytes begin two-byte characters; decode_bytes tries such a byte together
// with the next one.
bool dbcs(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361; }

// Converts to UTF-16LE through kv::text and assembles each byte pair low byte first; nullopt when
// the converter refuses the input.
std::optional<std::u16string> iconv_u16(std::string_view bytes, int cp) {
  auto out = kv::text::convert(bytes, kv::text::codepage_name(cp).c_str(), "UTF-16LE");
  if (!out) return std::nullopt;
  std::u16string s(out->size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<uint8_t>((*out)[2 * i]) | (static_cast<uint8_t>((*out)[2 * i + 1]) << 8));
  return s;
}

// Bytes of code page `cp` as UTF-16; what does not convert becomes U+FFFD.
std::u16string decode_bytes(std::string_view bytes, int cp) {
  std::u16string out;
  // Pure ASCII is widened byte by byte without calling the converter.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
    for (char c : bytes) out += static_cast<char16_t>(c);
    return out;
  }
  // The whole run is converted in one call when that succeeds. Otherwise it is decoded piece by
  // piece, so one bad byte costs one U+FFFD rather than the whole run.
  if (auto whole = iconv_u16(bytes, cp)) return *whole;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // In a double-byte code page a high byte is tried with the byte after it. The pair is taken
    // only when it converts to exactly one UTF-16 unit; otherwise the byte falls through to a
    // single-byte try.
    if (dbcs(cp) && i + 1 < bytes.size()) {
      if (auto two = iconv_u16(bytes.substr(i, 2), cp); two && two->size() == 1) {
        out += *two;
        i += 2;
        continue;
      }
    }
    // A lone high byte that does not give exactly one unit becomes U+FFFD, and decoding moves on
    // by one byte.
    auto one = iconv_u16(bytes.substr(i, 1), cp);
    out += (one && one->size() == 1) ? *one : std::u16string(1, u'\uFFFD');
    ++i;
  }
  return out;
}

// ASCII case-insensitive prefix test. symbol_to_unicode uses it, so any font name beginning
// "wingdings" in any case matches.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Checks a DIB against the bytes present; fills the picture's pixel size.
bool check_dib(Picture& p) {
  // Reads the fields of the standard 40-byte DIB information header: size at 0, width 4, height 8,
  // planes 12, bit count 14, compression 16, colours used 32.
  const auto& d = p.data;
  if (d.size() < 40) return false;
  const uint32_t header = get32(d.data());
  const int32_t width = static_cast<int32_t>(get32(d.data() + 4));
  const int32_t height = static_cast<int32_t>(get32(d.data() + 8));
  const int planes = get16(d.data() + 12), bpp = get16(d.data() + 14);
  const uint32_t compression = get32(d.data() + 16), used = get32(d.data() + 32);
  // Only single-plane, uncompressed bitmaps are accepted, and the header must fit in the data.
  if (header < 40 || header > d.size() || planes != 1 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A negative height means rows are stored top-down. INT32_MIN is refused because its negation
  // does not fit in 32 bits.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width > kMaxPictureSide || rows > kMaxPictureSide || int64_t{width} * rows > kMaxPicturePixels) return false;
  uint64_t colours = 0;
  // The palette holds the used count, or 2^bpp when that is 0. For example, 4 bpp with used 0
  // gives 16 entries of 4 bytes each. Above 8 bpp the palette is optional and capped at 256
  // entries.
  if (bpp <= 8) {
    colours = used ? used : (1u << bpp);
    if (colours > (1u << bpp)) return false;
  } else {
    colours = used;
    if (colours > 256) return false;
  }
  // Each row is padded to a multiple of 4 bytes. For example, width 10 at 24 bpp is 240 bits,
  // giving (240+31)/32 = 8 words, or 32 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  // All sizes are computed in 64 bits so large headers cannot wrap. Only a shortfall fails; extra
  // trailing bytes are allowed.
  const uint64_t need = header + colours * 4 + stride * static_cast<uint64_t>(rows);
  if (need > d.size()) return false;
  // The height is stored as a positive row count whichever way the rows run.
  p.width = width;
  p.height = static_cast<int>(rows);
  return true;
}

// Needs the PNG signature plus an IHDR chunk first (8 + 25 = 33 bytes); width and height are the
// big-endian values at offsets 16 and 20. Only the header is checked here.
bool check_png(Picture& p) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto& d = p.data;
  if (d.size() < 33 || std::memcmp(d.data(), sig, 8) != 0 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  const uint32_t w = be32(d.data() + 16), h = be32(d.data() + 20);
  if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide || uint64_t{w} * h > kMaxPicturePixels) return false;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  return true;
}

bool check_jpeg(Picture& p) {
  const auto& d = p.data;
  // The data must start with the JPEG start-of-image marker, FF D8.
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  // Walk the marker segments to the frame header.
  size_t i = 2;
  // Each segment is FF, a marker byte, then a big-endian length that counts its own two bytes. A
  // length below 2 would make no progress, so it fails.
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) return false;
    const uint8_t m = d[i + 1];
    // FF fill bytes before a marker are passed one at a time.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    const size_t len = (d[i + 2] << 8) | d[i + 3];
    if (len < 2) return false;
    // Frame headers are the markers C0–CF except C4, C8 and CC. Height sits at i+5..6 and width at
    // i+7..8, after the length and precision bytes.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (i + 9 > d.size()) return false;
      const int h = (d[i + 5] << 8) | d[i + 6], w = (d[i + 7] << 8) | d[i + 8];
      if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide || int64_t{w} * h > kMaxPicturePixels)
        return false;
      p.width = w;
      p.height = h;
      return true;
    }
    // Steps over the two marker bytes and the segment. Running out of data before a frame header
    // fails.
    i += 2 + len;
  }
  return false;
}

// A picture that cannot be shown keeps the room it was given: its goal
// size, else \picw and \pich (hundredths of a millimetre for a metafile,
// else pixels).
void leave_out(Picture& p) {
  // A metafile's \picw and \pich are in hundredths of a millimetre, converted to 96-dpi pixels.
  // For example, 2540 gives 2540·96/2540 = 96 pixels. Other kinds take them as pixels. Negative
  // results clamp to 0 and large ones to kMaxPictureSide.
  p.left_out = true;
  const bool metafile = p.kind_word.starts_with("wmetafile") || p.kind_word.starts_with("emfblip");
  const auto pixels = [metafile](int n) {
    const int64_t v = metafile ? int64_t{n} * 96 / 2540 : n;
    return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxPictureSide));
  };
  p.width = pixels(p.picw);
  p.height = pixels(p.pich);
}

// A single pass over the bytes, with pos_ as the cursor. cur_ is the innermost group's state and
// stack_ holds the groups around it. Text is gathered in bytes_, becomes runs in para_, and para_
// goes either into cell_ and cells_ for a table row or straight into doc_.blocks.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  Document run() {
    // Colour indices resolve against entry 0 before any table is read. \colortbl clears the list
    // and rebuilds it.
    doc_.colors.push_back(Color{});  // entry 0: automatic, until the table says otherwise
    while (pos_ < in_.size()) step();
    finish();
    return std::move(doc_);
  }

 private:
  // ---- tokens ----
  void step() {
    const char c = in_[pos_++];
    // skip_depth_ counts the braces of a group opened past the depth limit. A backslash takes the
    // next byte with it, so \{ and \} do not count. The brace that brings it back to 0 is consumed
    // here without a close_group, matching the open_group that pushed nothing.
    if (skip_depth_ > 0) {  // inside a group beyond the depth limit
      if (c == '{') ++skip_depth_;
      else if (c == '}') --skip_depth_;
      else if (c == '\\' && pos_ < in_.size()) ++pos_;
      return;
    }
    switch (c) {
      case '{': open_group(); return;
      case '}': close_group(); return;
      case '\\': control(); return;
      // Bare line ends and NUL bytes carry no text in RTF.
      case '\r':
      case '\n':
      case '\0': return;
      default: text_byte(static_cast<uint8_t>(c)); return;
    }
  }

  void control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    // A non-letter after the backslash is a control symbol.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      symbol(c);
      return;
    }
    const size_t start = pos_;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    std::string_view word = in_.substr(start, pos_ - start);
    bool has_param = false, negative = false;
    long long value = 0;
    // A minus sign belongs to the parameter only when a digit follows it.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
        std::isdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
      // Only the first ten digits accumulate, so the long long cannot overflow; further digits are
      // consumed and ignored. The value is then clamped to int. For example, \fs99999999999 keeps
      // 9999999999, which becomes INT_MAX.
      if (digits++ < 10) value = value * 10 + (in_[pos_] - '0');
      has_param = true;
      ++pos_;
    }
    if (negative) value = -value;
    value = std::clamp<long long>(value, INT_MIN, INT_MAX);
    // One space after a control word is its delimiter and never text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    // A word over 32 letters is consumed whole but does nothing.
    if (word.size() > 32) return;
    if (unicode_skip_ > 0) {
      --unicode_skip_;
      if (word != "bin") return;
    }
    word_(word, has_param, static_cast<int>(value));
  }

  void symbol(char c) {
    if (c == '\'') {
      // A \' escape needs two hex digits. When it does not have them, the characters after the
      // quote are read as ordinary text.
      int hi = pos_ < in_.size() ? hex_value(in_[pos_]) : -1;
      int lo = pos_ + 1 < in_.size() ? hex_value(in_[pos_ + 1]) : -1;
      if (hi < 0 || lo < 0) return;
      pos_ += 2;
      if (unicode_skip_ > 0) {
        --unicode_skip_;
        return;
      }
      // Goes to byte_in_dest directly, because the fallback count was already handled just above.
      byte_in_dest(static_cast<uint8_t>(hi * 16 + lo));
      return;
    }
    if (c == '*') {
      cur_.ignorable = true;
      return;
    }
    if (unicode_skip_ > 0) {
      --unicode_skip_;
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      // Escaped braces and backslash are literal text.
      case '}': text_byte(static_cast<uint8_t>(c), true); return;
      case '~': unicode_char(u'\u00A0'); return;
      case '_': unicode_char(u'\u2011'); return;
      case '\r':
      // A backslash before a line end ends the paragraph, as \par does.
      case '\n': word_("par", false, 0); return;
      default: return;  // \- \: \| and unknown symbols show nothing
    }
  }

  // ---- groups ----
  void open_group() {
    unicode_skip_ = 0;
    // stack_ holds one entry per open group inside the document's own. Once it reaches the limit,
    // a further '{' starts skipping to its matching '}'.
    if (static_cast<int>(stack_.size()) >= kMaxGroupDepth) {
      skip_depth_ = 1;
      return;
    }
    // The child starts as a copy of the parent, inheriting destination, character and paragraph
    // properties, hidden and uc.
    stack_.push_back(cur_);
    cur_.ignorable = false;
    cur_.first_word = true;
    cur_.owns_picture = false;
    cur_.owns_font_entry = false;
  }

  void close_group() {
    unicode_skip_ = 0;
    // Only the document's own group can close with an empty stack, because read() stripped that
    // group's '{' before reading.
    if (stack_.empty()) {
      // The document's own group closed: the rest is not read.
      pos_ = in_.size();
      return;
    }
    // Pending bytes are flushed while this group's properties still apply to them.
    if (cur_.dest == Dest::Text) flush();
    // A picture or font entry this group began is finished before the state is popped.
    // finish_picture reads the group around it as stack_.back().
    if (cur_.owns_picture) finish_picture();
    if (cur_.owns_font_entry) finish_font_entry();
    cur_ = stack_.back();
    stack_.pop_back();
  }

  // ---- control words ----
  void set_dest(Dest d) { cur_.dest = d; }

  // A destination word at the start of a group. True when the word was one.
  bool destination(std::string_view w) {
    // Inside a skipped group every first word is swallowed, so nothing there takes effect. Only an
    // object's result group switches text back on.
    if (cur_.dest == Dest::Skip) {  // only an object's shown result comes back out of a skipped group
      if ((w == "result" || w == "shprslt") && cur_.in_object) set_dest(Dest::Text);
      return true;
    }
    static const char* const kSkipped[] = {"stylesheet", "info", "header", "headerl", "headerr", "headerf",
                                           "footer", "footerl", "footerr", "footerf", "footnote", "fldinst",
                                           "nonshppict", "listtable", "listoverridetable", "revtbl", "xe", "tc",
                                           "txe", "rxe", "template", "annotation", "atnid", "atnauthor", "bkmkstart",
                                           "bkmkend", "pn", "objdata", "shpinst", "rsidtbl", "generator",
                                           // A nested table's row definition, and the text a writer gives
                                           // readers that know no nested tables (a paragraph's end, or the
                                           // nested cells' words once more).
                                           "nesttableprops", "nonesttables"};
    if (w == "fonttbl") {
      flush();
      set_dest(Dest::FontTable);
      return true;
    }
    // The color table's entries are rebuilt from nothing, including entry 0, from the
    // ';'-separated entries that follow.
    if (w == "colortbl") {
      flush();
      // Runs already read point into the first table: a second one is not read.
      if (color_table_seen_) {
        set_dest(Dest::Skip);
        return true;
      }
      color_table_seen_ = true;
      set_dest(Dest::ColorTable);
      doc_.colors.clear();
      color_ = Color{};
      return true;
    }
    // Resets everything collected for the previous picture, since pict_ and pict_hex_ are shared
    // by all pictures.
    if (w == "pict") {
      flush();
      set_dest(Dest::Picture);
      cur_.owns_picture = true;
      pict_ = Picture{};
      pict_hex_.clear();
      nibble_ = -1;  // a stray digit at the end of the picture before is not this one's
      pict_kind_ok_ = false;
      return true;
    }
    // The object's own data are skipped, but in_object lets a nested result group show its text.
    if (w == "object" || w == "shp") {
      flush();
      set_dest(Dest::Skip);
      cur_.in_object = true;
      return true;
    }
    if (w == "result" || w == "shprslt") {
      if (cur_.in_object) set_dest(Dest::Text);
      return true;
    }
    // These groups show their text in place, unless they sit inside a skipped group.
    if (w == "fldrslt" || w == "shppict" || w == "field" || w == "pntext" || w == "listtext") {
      if (cur_.dest != Dest::Skip) set_dest(Dest::Text);
      return true;
    }
    for (const char* s : kSkipped)
      if (w == s) {
        flush();
        set_dest(Dest::Skip);
        return true;
      }
    return false;
  }

  void word_(std::string_view w, bool has_param, int n) {
    // Only a group's first control word can name a destination; later words go by the destination
    // already set.
    const bool first = cur_.first_word;
    cur_.first_word = false;
    if (first && destination(w)) return;
    // A \* group whose first word is no known destination is skipped whole.
    if (first && cur_.ignorable) {  // an unknown "\*\word" group
      flush();
      set_dest(Dest::Skip);
      return;
    }
    switch (cur_.dest) {
      case Dest::Skip: return;
      case Dest::FontTable: font_word(w, has_param, n); return;
      case Dest::ColorTable: color_word(w, n); return;
      case Dest::Picture: picture_word(w, has_param, n); return;
      case Dest::Text: break;
    }
    text_word(w, has_param, n);
  }

  // A control word of running text: header, character, paragraph and table
  // properties, special characters. Unknown words do nothing.
  void text_word(std::string_view w, bool has_param, int n) {
    // Looks the word up in the table and runs its action; unknown words do nothing.
    if (const TextAction act = text_action(w)) act(*this, has_param, n);
  }

  // What a word does with its parameter (0 when it has none).
  using TextAction = void (*)(Reader& r, bool has_param, int n);
  using R = Reader;
  template <int kCodepage>
  static void codepage(R& r, bool, int) { r.doc_.codepage = kCodepage; }
  // A toggle: on without a parameter or with one other than 0.
  template <bool CharProps::*kField>
  static void toggle(R& r, bool has, int n) { r.cur_.chars.*kField = !has || n != 0; }
  // Sets superscript (1), subscript (-1) or neither (0).
  template <int kVertical>
  static void vertical(R& r, bool, int) { r.cur_.chars.vertical = kVertical; }
  static void highlight(R& r, bool, int n) { r.cur_.chars.highlight = n; }
  template <Align kAlign>
  static void align(R& r, bool, int) { r.cur_.para.align = kAlign; }
  // Lengths are taken where the layout can negate and scale them.
  template <int ParaProps::*kField>
  static void indent(R& r, bool, int n) { r.cur_.para.*kField = std::clamp(n, -kMaxPageTwips, kMaxPageTwips); }
  template <int ParaProps::*kField>
  static void spacing(R& r, bool, int n) { r.cur_.para.*kField = std::clamp(n, 0, kMaxSpacingTwips); }
  template <char16_t kChar>
  static void put(R& r, bool, int) { r.unicode_char(kChar); }
  template <BorderTarget kTarget>
  static void borders_of(R& r, bool, int) { r.border_target_ = kTarget; }

  // Maps a word to its action by binary search over a sorted table. Each action gets the parameter
  // already clamped to int, or 0 when none was written.
  static TextAction text_action(std::string_view w) {
    struct Word {
      std::string_view name;
      TextAction act;
    };
    // Sorted by name for the binary search.
    static constexpr Word kWords[] = {
        {"ansi", codepage<1252>},
        {"ansicpg", [](R& r, bool has, int n) { if (has && n > 0 && n < 65536) r.doc_.codepage = n; }},
        {"b", toggle<&CharProps::bold>},
        {"bin", [](R& r, bool, int n) { r.skip_binary(n); }},
        {"brdrcf", [](R& r, bool, int n) { r.set_border(-1, n); }},
        {"brdrnone", [](R& r, bool, int) { r.set_border(0, -1); }},
        {"brdrw", [](R& r, bool, int n) { r.set_border(n, -1); }},
        {"bullet", put<u'\u2022'>},
        {"cb", highlight},
        {"cell", [](R& r, bool, int) { r.end_cell(); }},
        {"cellx", [](R& r, bool, int n) { r.cell_x(n); }},
        {"cf", [](R& r, bool, int n) { r.cur_.chars.color = n; }},
        {"chcbpat", highlight},
        {"clbrdrb", borders_of<BorderTarget::Cell>},
        {"clbrdrl", borders_of<BorderTarget::Cell>},
        {"clbrdrr", borders_of<BorderTarget::Cell>},
        {"clbrdrt", borders_of<BorderTarget::Cell>},
        {"column", put<u'\u2028'>},
        {"deff", [](R& r, bool, int n) { r.deff_number_ = n; }},
        {"deftab", [](R& r, bool, int n) { if (n > 0 && n < kMaxPageTwips) r.doc_.default_tab = n; }},
        {"emdash", put<u'\u2014'>},
        {"emspace", put<u'\u2003'>},
        {"endash", put<u'\u2013'>},
        {"enspace", put<u'\u2002'>},
        {"f", [](R& r, bool, int n) { r.cur_.font_number = n; }},
        {"fi", indent<&ParaProps::first>},
        {"fs", [](R& r, bool, int n) { if (n > 0 && n <= 3276) r.cur_.chars.half_points = n; }},
        {"highlight", highlight},
        {"i", toggle<&CharProps::italic>},
        {"intbl", [](R& r, bool, int) { r.cur_.para.in_table = true; }},
        {"itap", [](R& r, bool, int n) { if (n > 0) r.cur_.para.in_table = true; }},
        {"ldblquote", put<u'\u201C'>},
        {"li", indent<&ParaProps::left>},
        {"line", put<u'\u2028'>},
        {"lquote", put<u'\u2018'>},
        {"mac", codepage<10000>},
        {"nestcell", [](R& r, bool, int) { r.end_nested_cell(); }},
        {"nestrow", [](R& r, bool, int) { r.end_nested_cell(); }},
        {"nosupersub", vertical<0>},
        {"page", [](R& r, bool, int) { r.page_break(); }},
        {"par", [](R& r, bool, int) { r.end_paragraph(); }},
        {"pard", [](R& r, bool, int) { r.cur_.para = ParaProps{}; }},
        {"pc", codepage<437>},
        {"pca", codepage<850>},
        {"plain", [](R& r, bool, int) { r.cur_.chars = CharProps{}; r.cur_.font_number = -1; r.cur_.hidden = false; }},
        {"qc", align<Align::Center>},
        {"qd", align<Align::Justify>},
        {"qj", align<Align::Justify>},
        {"ql", align<Align::Left>},
        {"qmspace", put<u'\u2005'>},
        {"qr", align<Align::Right>},
        {"rdblquote", put<u'\u201D'>},
        {"ri", indent<&ParaProps::right>},
        {"row", [](R& r, bool, int) { r.end_row(); }},
        {"rquote", put<u'\u2019'>},
        {"sa", spacing<&ParaProps::after>},
        {"sb", spacing<&ParaProps::before>},
        {"sect", [](R& r, bool, int) { r.end_paragraph(); }},
        {"sl", [](R& r, bool, int n) { r.cur_.para.line = n == 1000 ? 0 : std::clamp(n, -kMaxSpacingTwips, kMaxSpacingTwips); }},  // 1000 is Word's "single"
        {"slmult", [](R& r, bool, int n) { r.cur_.para.line_multiple = n != 0; }},
        {"strike", toggle<&CharProps::strike>},
        {"sub", vertical<-1>},
        {"super", vertical<1>},
        {"tab", put<u'\t'>},
        {"trbrdrb", borders_of<BorderTarget::Row>},
        {"trbrdrl", borders_of<BorderTarget::Row>},
        {"trbrdrr", borders_of<BorderTarget::Row>},
        {"trbrdrt", borders_of<BorderTarget::Row>},
        {"trgaph", [](R& r, bool, int n) { r.row_.gap = std::clamp(n, 0, kMaxPageTwips); }},
        {"trleft", [](R& r, bool, int n) { r.row_.left = n; }},
        {"trowd", [](R& r, bool, int) { r.row_ = RowProps{}; r.cell_def_ = RowProps::CellDef{}; r.border_target_ = BorderTarget::None; }},
        {"tx", [](R& r, bool, int n) { if (r.cur_.para.tabs.size() < 64) r.cur_.para.tabs.push_back(std::clamp(n, -kMaxPageTwips, kMaxPageTwips)); }},
        {"u", [](R& r, bool, int n) { r.unicode_word(n); }},
        {"uc", [](R& r, bool, int n) { r.cur_.uc = std::clamp(n, 0, 10); }},
        {"ul", toggle<&CharProps::underline>},
        {"ulnone", [](R& r, bool, int) { r.cur_.chars.underline = false; }},
        {"v", [](R& r, bool has, int n) { r.cur_.hidden = !has || n != 0; }},
    };
    constexpr auto by_name = [](const Word& a, const Word& b) { return a.name < b.name; };
    // The sort is checked when the code is compiled, so a misplaced entry stops the build rather
    // than making a word unfindable.
    static_assert(std::is_sorted(std::begin(kWords), std::end(kWords), by_name));
    const auto* it = std::lower_bound(std::begin(kWords), std::end(kWords), Word{w, nullptr}, by_name);
    // Only an exact name match counts; a prefix such as "tr" finds nothing.
    return it != std::end(kWords) && it->name == w ? it->act : nullptr;
  }

  // \cellx: the right edge of the next cell; the definition ends there.
  void cell_x(int right) {
    // Definitions past kMaxCells are dropped. The borders gathered for this cell are cleared
    // either way, so they cannot carry over to the next cell.
    if (row_.cells.size() < static_cast<size_t>(kMaxCells)) {
      cell_def_.right = right;
      row_.cells.push_back(cell_def_);
    }
    cell_def_ = RowProps::CellDef{};
    border_target_ = BorderTarget::None;
  }

  void set_border(int width, int color) {
    // Borders go to the row or the current cell, depending on the last \trbrdr? or \clbrdr? read;
    // with neither, the word is ignored.
    Border* b = border_target_ == BorderTarget::Row ? &row_.border
                : border_target_ == BorderTarget::Cell ? &cell_def_.border
                                                       : nullptr;
    if (!b) return;
    // \brdrnone clears the border. Otherwise the widest width read is kept, capped at 1440 twips:
    // \brdrw10 then \brdrw30 gives 30, and \brdrw5000 gives 1440. A colour of -1 leaves the colour
    // as it was.
    if (width == 0) *b = Border{};
    else if (width > 0) b->width = std::max(b->width, std::min(width, 1440));
    if (color >= 0) b->color = color;
  }

  void font_word(std::string_view w, bool has_param, int n) {
    // A new \f finishes any entry that no ';' closed.
    if (w == "f") {
      finish_font_entry();
      font_ = Font{};
      font_.number = n;
      font_name_.clear();
      font_name16_.clear();
      in_font_ = true;
      // An entry ends at ';' or with the group it began in.
      cur_.owns_font_entry = true;
    } else if (w == "fcharset" && in_font_) {
      font_.charset = n;
    } else if (w == "u" && in_font_) {
      take_font_name_bytes();
      font_name16_ += static_cast<char16_t>(n < 0 ? n + 65536 : n);
      unicode_skip_ = cur_.uc;
    }
    (void)has_param;
  }

  // The name's bytes so far, in the font's code page.
  void take_font_name_bytes() {
    // Name bytes decode in the font's own charset, or in the document's code page when the charset
    // maps to none.
    const int cp = charset_codepage(font_.charset);
    font_name16_ += decode_bytes(font_name_, cp ? cp : doc_.codepage);
    font_name_.clear();
  }

  void finish_font_entry() {
    if (!in_font_) return;
    in_font_ = false;
    font_.codepage = charset_codepage(font_.charset);
    // Charset 2 marks a symbol font, whose bytes byte_in_dest maps through symbol_to_unicode.
    font_.symbol = font_.charset == 2;
    take_font_name_bytes();
    font_.name = kv::text::to_utf8(font_name16_);
    font_name16_.clear();
    while (!font_.name.empty() && font_.name.back() == ' ') font_.name.pop_back();
    auto it = font_index_.find(font_.number);
    // A number defined twice replaces the earlier entry in place, so indices already handed out
    // stay valid.
    if (it != font_index_.end()) {
      doc_.fonts[it->second] = font_;
    } else {
      font_index_[font_.number] = static_cast<int>(doc_.fonts.size());
      doc_.fonts.push_back(font_);
    }
  }

  void color_word(std::string_view w, int n) {
    // Any of red, green or blue makes the entry explicit. An entry with none of them, such as the
    // bare first ';' of a table, stays automatic. Values are clamped to 0–255.
    const uint8_t v = static_cast<uint8_t>(std::clamp(n, 0, 255));
    if (w == "red") color_.r = v, color_.automatic = false;
    else if (w == "green") color_.g = v, color_.automatic = false;
    else if (w == "blue") color_.b = v, color_.automatic = false;
  }

  void picture_word(std::string_view w, bool has_param, int n) {
    static const char* const kKinds[] = {"dibitmap", "pngblip", "jpegblip", "wmetafile", "emfblip",
                                         "macpict",  "wbitmap", "pmmetafile"};
    // The kind word is kept with its parameter, e.g. "wmetafile8", to be written back for a
    // picture left out.
    if (std::find(std::begin(kKinds), std::end(kKinds), w) != std::end(kKinds))
      pict_.kind_word = std::string(w) + (has_param ? std::to_string(n) : std::string());
    if (w == "dibitmap") {
      pict_.kind = Picture::Kind::Dib;
      // A DIB is shown only under \dibitmap with no parameter or 0.
      pict_kind_ok_ = !has_param || n == 0;
    } else if (w == "pngblip") {
      pict_.kind = Picture::Kind::Png;
      pict_kind_ok_ = true;
    } else if (w == "jpegblip") {
      pict_.kind = Picture::Kind::Jpeg;
      pict_kind_ok_ = true;
    } else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "wbitmap" || w == "pmmetafile") {
      pict_kind_ok_ = false;
      // pict_unsupported_ is reset only by finish_picture, so a supported kind word read later in
      // the same picture does not undo it.
      pict_unsupported_ = true;
    } else if (w == "picw") pict_.picw = n;
    else if (w == "pich") pict_.pich = n;
    else if (w == "picwgoal") pict_.goal_w = std::max(0, n);
    else if (w == "pichgoal") pict_.goal_h = std::max(0, n);
    else if (w == "picscalex") pict_.scale_x = std::clamp(n, 1, 10000);
    else if (w == "picscaley") pict_.scale_y = std::clamp(n, 1, 10000);
    else if (w == "wbmbitspixel") pict_.bits_per_pixel = n;
    else if (w == "wbmplanes") pict_.planes = n;
    else if (w == "wbmwidthbytes") pict_.width_bytes = n;
    else if (w == "bin") skip_binary(n);
  }

  void finish_picture() {
    // Data are checked only for a kind shown here; a check also fills in the pixel size.
    const bool supported = pict_kind_ok_ && !pict_unsupported_;
    pict_unsupported_ = false;
    pict_.data = std::move(pict_hex_);
    pict_hex_.clear();
    bool ok = false;
    if (supported) {
      switch (pict_.kind) {
        case Picture::Kind::Dib: ok = check_dib(pict_); break;
        case Picture::Kind::Png: ok = check_png(pict_); break;
        case Picture::Kind::Jpeg: ok = check_jpeg(pict_); break;
      }
    }
    // The picture belongs to the text of the group around it.
    const GroupState& outer = stack_.empty() ? cur_ : stack_.back();
    // A picture inside hidden text, or outside running text, is read and then dropped.
    if (outer.dest != Dest::Text || outer.hidden) return;
    if (!ok) leave_out(pict_);
    // Text before the picture is flushed so the picture follows it in the paragraph.
    flush();
    doc_.pictures.push_back(std::move(pict_));
    PictureRef ref;
    ref.index = static_cast<int>(doc_.pictures.size()) - 1;
    // The picture takes the character properties of the group around the \pict.
    ref.props = resolve(outer);
    para_.content.emplace_back(ref);
    pict_ = Picture{};
  }

  // ---- text ----
  void skip_binary(int n) {
    // A negative count reads nothing, and a count past the end stops at the end of input. The
    // bytes are kept only as picture data.
    const size_t count = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), in_.size() - pos_);
    if (cur_.dest == Dest::Picture) {
      const auto* p = reinterpret_cast<const uint8_t*>(in_.data() + pos_);
      pict_hex_.insert(pict_hex_.end(), p, p + count);
    }
    pos_ += count;
  }

  void text_byte(uint8_t b, bool escaped = false) {
    if (unicode_skip_ > 0) {
      --unicode_skip_;
      return;
    }
    (void)escaped;
    byte_in_dest(b);
  }

  void byte_in_dest(uint8_t b) {
    switch (cur_.dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        // Font name bytes gather until ';' ends the entry; bytes outside an entry are ignored.
        if (b == ';') finish_font_entry();
        else if (in_font_) font_name_ += static_cast<char>(b);
        return;
      case Dest::ColorTable:
        if (b == ';') {
          doc_.colors.push_back(color_);
          color_ = Color{};
        }
        return;
      case Dest::Picture: {
        // Anything that is not a hex digit is ignored. nibble_ carries half a byte between calls,
        // so the digits pair up across line breaks.
        const int v = hex_value(static_cast<char>(b));
        if (v < 0) return;
        if (nibble_ < 0) {
          nibble_ = v;
        } else {
          pict_hex_.push_back(static_cast<uint8_t>(nibble_ * 16 + v));
          nibble_ = -1;
        }
        return;
      }
      case Dest::Text: break;
    }
    // Hidden text (\v) is dropped.
    if (cur_.hidden) return;
    const CharProps props = resolve(cur_);
    const Font* f = props.font >= 0 ? &doc_.fonts[props.font] : nullptr;
    // A symbol font's byte is looked up in the table, or else kept as its own value. It becomes
    // text at once and is never buffered for code-page decoding.
    if (f && f->symbol) {
      char16_t u = symbol_to_unicode(f->name, b);
      append_text(u ? u : static_cast<char16_t>(b), props);
      return;
    }
    const int cp = (f && f->codepage) ? f->codepage : doc_.codepage;
    // Bytes with the same properties and code page gather in bytes_ so that multi-byte characters
    // decode together. A change flushes what went before.
    if (!bytes_.empty() && (bytes_props_ != props || bytes_cp_ != cp)) flush();
    bytes_props_ = props;
    bytes_cp_ = cp;
    bytes_ += static_cast<char>(b);
  }

  void unicode_word(int n) {
    char16_t ch = static_cast<char16_t>(n < 0 ? n + 65536 : n);
    if (cur_.dest == Dest::Text && !cur_.hidden) {
      const CharProps props = resolve(cur_);
      const Font* f = props.font >= 0 ? &doc_.fonts[props.font] : nullptr;
      // Symbol fonts' glyphs are often written in the private area U+F0xx.
      if (f && f->symbol && ch >= 0xF000 && ch <= 0xF0FF) {
        const char16_t u = symbol_to_unicode(f->name, static_cast<uint8_t>(ch & 0xFF));
        if (u) ch = u;
      }
      append_text(ch, props);
    }
    // The fallback is skipped even when the character itself was dropped for being hidden or
    // outside running text.
    unicode_skip_ = cur_.uc;
  }

  void unicode_char(char16_t ch) {
    if (cur_.dest != Dest::Text || cur_.hidden) return;
    append_text(ch, resolve(cur_));
  }

  void append_text(char16_t ch, const CharProps& props) {
    // Pending bytes go first so that the text keeps its order.
    flush();
    append_run(std::u16string(1, ch), props);
  }

  void append_run(std::u16string text, const CharProps& props) {
    if (text.empty()) return;
    if (!para_.content.empty()) {
      // A run with the same properties as the last run joins it instead of starting a new one.
      if (Run* last = std::get_if<Run>(&para_.content.back()); last && last->props == props) {
        last->text += text;
        return;
      }
    }
    para_.content.emplace_back(Run{std::move(text), props});
  }

  void flush() {
    if (bytes_.empty()) return;
    // Swapping empties bytes_ before append_run, so bytes_ never holds anything already added.
    std::string b;
    std::swap(b, bytes_);
    append_run(decode_bytes(b, bytes_cp_), bytes_props_);
  }

  int font_index_of(int number) const {
    auto it = font_index_.find(number);
    if (it != font_index_.end()) return it->second;
    return -1;
  }

  // The group's character properties with its font number made an index
  // (an unknown number falls back to \deff) and colours checked.
  CharProps resolve(const GroupState& g) const {
    CharProps c = g.chars;
    int idx = font_index_of(g.font_number);
    if (idx < 0) idx = font_index_of(deff_number_);
    c.font = idx;
    const int colours = static_cast<int>(doc_.colors.size());
    // An index outside the current table falls back to 0. For example, with three colours \cf5
    // becomes automatic.
    if (c.color < 0 || c.color >= colours) c.color = 0;
    if (c.highlight < 0 || c.highlight >= colours) c.highlight = 0;
    return c;
  }

  // ---- paragraphs and tables ----
  bool has_pending_row() const { return !cells_.empty() || !cell_.paragraphs.empty(); }

  Paragraph take_paragraph() {
    flush();
    Paragraph p = std::move(para_);
    para_ = Paragraph{};
    // The paragraph and mark properties are those in force when the paragraph ends, not when it
    // began.
    p.props = cur_.para;
    p.mark = resolve(cur_);
    return p;
  }

  // The first paragraph or cell of a row takes any pending page break for the whole row.
  void note_row_start() {
    if (!has_pending_row()) {
      row_page_break_ = page_break_;
      page_break_ = false;
    }
  }

  void end_paragraph() {
    // An \intbl paragraph joins the current cell and leaves the row open.
    if (cur_.para.in_table) {
      note_row_start();
      cell_.paragraphs.push_back(take_paragraph());
      return;
    }
    // A paragraph outside the table closes a row that no \row ended.
    if (has_pending_row()) finish_row();
    Paragraph p = take_paragraph();
    p.page_break_before = page_break_;
    page_break_ = false;
    doc_.blocks.emplace_back(std::move(p));
  }

  void page_break() {
    flush();
    // Text before the break is a paragraph of its own.
    if (!para_.content.empty()) end_paragraph();
    page_break_ = true;
  }

  void end_cell() {
    note_row_start();
    // The cell's last paragraph is the current text even when it is empty, so every cell has at
    // least one paragraph.
    Paragraph p = take_paragraph();
    p.props.in_table = true;
    cell_.paragraphs.push_back(std::move(p));
    cells_.push_back(std::move(cell_));
    cell_ = Cell{};
  }

  // A nested table is not laid out as a table: each of its cells (and a
  // row's text that no cell ended) is a paragraph of the cell around it.
  void end_nested_cell() {
    flush();
    if (!para_.content.empty()) end_paragraph();
  }

  void end_row() {
    flush();
    // Text after the last \cell becomes a cell of its own; a row with no cells adds nothing.
    if (!para_.content.empty()) end_cell();
    if (!cell_.paragraphs.empty()) {
      cells_.push_back(std::move(cell_));
      cell_ = Cell{};
    }
    if (!cells_.empty()) finish_row();
  }

  void finish_row() {
    if (!cell_.paragraphs.empty()) {
      cells_.push_back(std::move(cell_));
      cell_ = Cell{};
    }
    Row row;
    row.props = row_;
    row.page_break_before = row_page_break_;
    row_page_break_ = false;
    // Cells beyond the limit join the last one: nothing is lost.
    while (cells_.size() > static_cast<size_t>(kMaxCells)) {
      Cell extra = std::move(cells_.back());
      cells_.pop_back();
      auto& into = cells_.back().paragraphs;
      into.insert(into.end(), extra.paragraphs.begin(), extra.paragraphs.end());
    }
    // As many cell definitions as cells, each edge right of the one before
    // and at most a page width from it; a row indented beyond a page width
    // either way is pulled in, so no edge runs out of range.
    auto& defs = row.props.cells;
    row.props.left = std::clamp(row.props.left, -kMaxPageTwips, kMaxPageTwips);
    while (defs.size() < cells_.size()) {
      RowProps::CellDef d;
      const int before = defs.empty() ? row.props.left : defs.back().right;
      // Each missing definition is 1440 twips right of the edge before; near INT_MAX it saturates,
      // and the clamp below then pulls it in.
      d.right = before > INT_MAX - 1440 ? INT_MAX : before + 1440;
      defs.push_back(d);
    }
    int prev = row.props.left;
    for (auto& d : defs) {
      // For example, with left 0 and edges 2000 and 1000, the second edge becomes 2001.
      d.right = std::clamp(d.right, prev + 1, prev + kMaxPageTwips);
      prev = d.right;
    }
    const int colours = static_cast<int>(doc_.colors.size());
    auto check = [&](Border& b) {
      if (b.color < 0 || b.color >= colours) b.color = 0;
    };
    check(row.props.border);
    for (auto& d : defs) check(d.border);
    row.cells = std::move(cells_);
    cells_.clear();
    // More definitions than cells: empty cells are added, so the row holds exactly one cell per
    // definition.
    while (row.cells.size() < defs.size()) {
      Cell c;
      Paragraph p;
      p.props.in_table = true;
      p.mark = resolve(cur_);
      c.paragraphs.push_back(p);
      row.cells.push_back(std::move(c));
    }
    doc_.blocks.emplace_back(std::move(row));
  }

  void finish() {
    while (!stack_.empty()) close_group();
    flush();
    if (has_pending_row()) {
      if (!para_.content.empty()) end_cell();
      finish_row();
    }
    if (!para_.content.empty()) {
      Paragraph p = take_paragraph();
      p.page_break_before = page_break_;
      doc_.blocks.emplace_back(std::move(p));
    }
    // A color table with no entries leaves the list empty, so entry 0 is put back for indices that
    // resolve to it.
    if (doc_.colors.empty()) doc_.colors.push_back(Color{});
    doc_.default_font = font_index_of(deff_number_);
  }

  std::string_view in_;
  size_t pos_ = 0;
  // Depth of braces within a group opened past kMaxGroupDepth; 0 when reading normally.
  int skip_depth_ = 0;
  int unicode_skip_ = 0;

  Document doc_;
  std::vector<GroupState> stack_;
  GroupState cur_;
  // Starts at 0, so font 0 is the fallback when no \deff is read.
  int deff_number_ = 0;
  // Maps each \fN number to its index in doc_.fonts.
  std::map<int, int> font_index_;

  // Bytes not yet decoded, all with bytes_props_ and code page bytes_cp_.
  std::string bytes_;
  CharProps bytes_props_;
  int bytes_cp_ = 1252;

  Paragraph para_;
  // Set by \page until a paragraph or row takes it; row_page_break_ holds it for the row being
  // built.
  bool page_break_ = false;
  bool row_page_break_ = false;
  Cell cell_;
  std::vector<Cell> cells_;
  RowProps row_;
  // The cell being defined: its borders gather here until \cellx adds it to row_.
  RowProps::CellDef cell_def_;
  BorderTarget border_target_ = BorderTarget::None;

  Font font_;
  std::string font_name_;
  std::u16string font_name16_;
  bool in_font_ = false;
  Color color_;
  bool color_table_seen_ = false;

  Picture pict_;
  std::vector<uint8_t> pict_hex_;
  // The high hex digit waiting for its partner, or -1.
  int nibble_ = -1;
  bool pict_kind_ok_ = false;
  bool pict_unsupported_ = false;
};

}  // namespace

int Picture::shown_w() const {
  // For example, with no goal and a width of 100 pixels the base is 1500 twips, and \picscalex50
  // makes it 750. The result is clamped to 1–500000 twips.
  const int64_t base = goal_w > 0 ? goal_w : int64_t{width} * 15;
  return static_cast<int>(std::clamp<int64_t>(base * scale_x / 100, 1, 500000));
}

int Picture::shown_h() const {
  const int64_t base = goal_h > 0 ? goal_h : int64_t{height} * 15;
  return static_cast<int>(std::clamp<int64_t>(base * scale_y / 100, 1, 500000));
}

int charset_codepage(int charset) {
  // Any charset not listed gives 0, meaning the document's code page.
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

char16_t symbol_to_unicode(std::string_view font_name, uint8_t glyph) {
  // Only fonts whose name begins "Wingdings" have a table here; other fonts return 0.
  if (!starts_with_nocase(font_name, "Wingdings")) return 0;
  switch (glyph) {
    case 0x6C: return u'\u25CF';  // l: black circle, the sheets' bullet
    case 0x6E: return u'\u25A0';  // n: black square
    case 0x71: return u'\u274F';  // q: shadowed square
    case 0x76: return u'\u2756';  // v: diamond minus x
    case 0xA7: return u'\u25AA';  // small black square
    case 0xD8: return u'\u27A2';  // arrowhead
    case 0xE8: return u'\u2794';  // right arrow
    case 0xFC: return u'\u2714';  // check mark
    case 0xFB: return u'\u2716';  // heavy x
    default: return 0;
  }
}

std::optional<Document> read(std::string_view bytes) {
  std::string_view s = bytes;
  // A UTF-8 byte-order mark and leading blanks are skipped before "{\rtf" is looked for.
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  if (s.substr(0, 5) != "{\\rtf") return std::nullopt;
  // The outer group is the document: read what is inside it.
  Reader r(s.substr(1));
  return r.run();
}

std::optional<Document> read_file(const std::string& path) {
  // The file is read up to kMaxFileBytes; an unreadable or longer file gives nullopt here.
  const auto bytes = kv::named_file::read_all(path, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  return read(*bytes);
}

}  // namespace docuvio::rtf
