#include "text/font_service_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dynlib.h"
#include "platform/text.h"

namespace kv::raster {

namespace {

constexpr int32_t kMaxHeight = 4096;

// A face that fills in codes for a font, by its index in the font's sorted
// set, with what it lacks of the font's weight and slant.
struct FallbackFace {
  int index = 0;
  FT_Face face = nullptr;
  bool synthetic_bold = false, synthetic_italic = false;
};

struct FtFont {
  FT_Face face = nullptr;
  int32_t height = 0;
  bool bold = false, italic = false;  // asked for
  bool synthetic_bold = false, synthetic_italic = false;
  bool east_asian = false;  // the face is made for Chinese, Japanese or Korean
  TextMetrics metrics;
  FcPattern* request = nullptr;  // for faces that fill in missing codes
  FcFontSet* fallbacks = nullptr;
  bool fallbacks_sorted = false;
  std::vector<FallbackFace> fallback_faces;
  // The last glyph made: a size query and the fill after it render once.
  bool cached = false;
  char16_t code = 0;
  int32_t format = 0;
  GlyphMetrics glyph_metrics;
  std::vector<uint8_t> data;
};

// Characters of East Asian width "wide" or "fullwidth" (Unicode annex 11)
// in the 16-bit range: the scripts and forms an East Asian face is made for.
// Punctuation such as curly quotes is "ambiguous": such a face draws it
// full-width, a Western one narrow.
bool east_asian_wide(char16_t c) {
  static constexpr struct {
    char16_t first, last;
  } kWide[] = {{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
               {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
               {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}};
  for (const auto& r : kWide)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// A font made for Chinese, Japanese or Korean, by the languages it covers.
bool east_asian_pattern(FcPattern* p) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch) return false;
  for (const char* lang : {"zh", "ja", "ko"})
    if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang) return true;
  return false;
}

// Font units to whole pixels, rounded half away from zero: the one place
// metrics are scaled.
int32_t scale_round(int64_t units, int32_t height, int32_t units_per_em) {
  if (units_per_em <= 0) return 0;
  const int64_t v = units * height, half = units_per_em / 2;
  return static_cast<int32_t>(v >= 0 ? (v + half) / units_per_em : -((-v + half) / units_per_em));
}

int32_t floor64(FT_Pos v) { return static_cast<int32_t>(v >> 6); }
int32_t ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// 26.6 to 16.16.
int32_t to_fixed(FT_Pos v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v) * 1024)); }

// An outline as polygon headers and curve records (lines, quadratic runs,
// cubic runs); each contour starts at an on-curve point (or the midpoint of
// its first and last points when it has none) and ends back there, the
// closing straight line being implied.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>* out) : out_(out) {}

  void contour(const FT_Outline& o, int first, int last) {
    const int n = last - first + 1;
    if (n < 2) return;
    auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[i]); };
    int start = -1;
    for (int i = first; i <= last; ++i)
      if (tag(i) == FT_CURVE_TAG_ON) {
        start = i;
        break;
      }
    FT_Vector start_point;
    std::vector<std::pair<FT_Vector, char>> seq;  // the points after the start, the start last
    if (start >= 0) {
      start_point = o.points[start];
      for (int k = 1; k <= n; ++k) {
        const int i = first + (start - first + k) % n;
        seq.push_back({o.points[i], static_cast<char>(tag(i))});
      }
    } else {
      const FT_Vector a = o.points[last], b = o.points[first];
      start_point = {(a.x + b.x) / 2, (a.y + b.y) / 2};
      for (int i = first; i <= last; ++i) seq.push_back({o.points[i], static_cast<char>(tag(i))});
      seq.push_back({start_point, FT_CURVE_TAG_ON});
    }
    polygon_at_ = out_->size();
    const PolygonHeader h{0, kPolygonType, to_fixed(start_point.x), to_fixed(start_point.y)};
    append(&h, sizeof h);
    for (const auto& [p, t] : seq) {
      uint16_t want = kCurveCubic;
      if (t == FT_CURVE_TAG_ON)
        want = type_ == 0 ? uint16_t{kCurveLine} : type_;
      else if (t == FT_CURVE_TAG_CONIC)
        want = kCurveQuadratic;
      if (type_ != 0 && type_ != want) flush();
      if (type_ == 0) type_ = want;
      points_.push_back(p);
      // A curve run ends at its on-curve anchor.
      if (t == FT_CURVE_TAG_ON && type_ != kCurveLine) flush();
    }
    // The straight line back to the start is implied.
    if (type_ == kCurveLine && !points_.empty()) points_.pop_back();
    flush();
    const uint32_t size = static_cast<uint32_t>(out_->size() - polygon_at_);
    std::memcpy(out_->data() + polygon_at_, &size, sizeof size);
  }

 private:
  void flush() {
    if (type_ != 0 && !points_.empty()) {
      const CurveHeader ch{type_, static_cast<uint16_t>(points_.size())};
      append(&ch, sizeof ch);
      for (const FT_Vector& p : points_) {
        const int32_t v[2] = {to_fixed(p.x), to_fixed(p.y)};
        append(v, sizeof v);
      }
    }
    points_.clear();
    type_ = 0;
  }
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_->insert(out_->end(), b, b + n);
  }

  std::vector<uint8_t>* out_;
  size_t polygon_at_ = 0;
  uint16_t type_ = 0;
  std::vector<FT_Vector> points_;
};

}  // namespace

class FreeTypeFontService::Engine final : public FontService {
 public:
  // With its owner: fontconfig keeps its objects by offsets a leak checker
  // cannot follow, so everything is given back.
  ~Engine() override {
    while (!fonts_.empty()) delete_font(reinterpret_cast<FontHandle*>(fonts_.back()));
    if (config_) FcConfigDestroy(config_);
    if (library_) FT_Done_FreeType(library_);
  }

  bool ready() {
    if (!tried_) {
      tried_ = true;
      if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
      config_ = FcConfigCreate();
      const std::string path = freetype_config_path();
      if (config_ && (!FcConfigParseAndLoad(config_, reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse) ||
                      !FcConfigBuildFonts(config_))) {
        FcConfigDestroy(config_);
        config_ = nullptr;
      }
    }
    return library_ && config_;
  }

  // The request pattern after substitution; null when nothing can be asked.
  FcPattern* request(const char16_t* face, int italic, int bold) {
    if (!ready()) return nullptr;
    FcPattern* p = FcPatternCreate();
    if (!p) return nullptr;
    const std::string family = face ? kv::text::to_utf8(std::u16string_view(face, kv::text::u16len(face))) : "";
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
  }

  bool resolve(FcPattern* req, int italic, int bold, FontChoice* out) {
    FcResult result;
    FcPattern* m = FcFontMatch(config_, req, &result);
    if (!m) return false;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcChar8* family = nullptr;
    const bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    FcPatternGetString(m, FC_FAMILY, 0, &family);
    if (ok) {
      out->east_asian = east_asian_pattern(m);
      out->file = reinterpret_cast<const char*>(file);
      out->index = index;
      out->family = family ? reinterpret_cast<const char*>(family) : "";
      out->synthetic_bold = bold && weight < FC_WEIGHT_DEMIBOLD;
      out->synthetic_italic = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(m);
    return ok;
  }

  FT_Face open_face(const std::string& file, int index, int32_t height) {
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  FontHandle* create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) override {
    height = std::clamp(height, 1, kMaxHeight);
    FcPattern* req = request(face, italic, bold);
    if (!req) return nullptr;
    FontChoice choice;
    FT_Face ft = resolve(req, italic, bold, &choice) ? open_face(choice.file, choice.index, height) : nullptr;
    auto* f = ft ? new (std::nothrow) FtFont : nullptr;
    if (!f) {
      if (ft) FT_Done_Face(ft);
      FcPatternDestroy(req);
      return nullptr;
    }
    fonts_.push_back(f);
    f->face = ft;
    f->height = height;
    f->request = req;
    f->bold = bold != 0;
    f->italic = italic != 0;
    f->synthetic_bold = choice.synthetic_bold;
    f->synthetic_italic = choice.synthetic_italic;
    f->east_asian = choice.east_asian;
    const int32_t em = ft->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    const int64_t win_ascent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : ft->ascender;
    const int64_t win_descent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -int64_t{ft->descender};
    TextMetrics& m = f->metrics;
    m.ascent = scale_round(win_ascent, height, em);
    m.descent = scale_round(win_descent, height, em);
    m.height = m.ascent + m.descent;
    m.internal_leading = m.height - height;
    if (hhea) {
      const int64_t gap =
          int64_t{hhea->Line_Gap} - ((win_ascent + win_descent) - (int64_t{hhea->Ascender} - hhea->Descender));
      m.external_leading = scale_round(std::max<int64_t>(0, gap), height, em);
      m.max_char_width = scale_round(hhea->advance_Width_Max, height, em);
    } else {
      m.max_char_width = scale_round(ft->max_advance_width, height, em);
    }
    return reinterpret_cast<FontHandle*>(f);
  }

  void delete_font(FontHandle* font) override {
    auto* f = reinterpret_cast<FtFont*>(font);
    if (!f) return;
    fonts_.erase(std::find(fonts_.begin(), fonts_.end(), f));
    for (FallbackFace& e : f->fallback_faces)
      if (e.face) FT_Done_Face(e.face);
    if (f->fallbacks) FcFontSetDestroy(f->fallbacks);
    FcPatternDestroy(f->request);
    FT_Done_Face(f->face);
    delete f;
  }

  bool text_metrics(FontHandle* font, TextMetrics* out) override {
    const auto* f = reinterpret_cast<const FtFont*>(font);
    *out = f ? f->metrics : TextMetrics{};
    return f != nullptr;
  }

  // The first face of the font's sorted set, other than its own, that has
  // the code (only faces not made for East Asian scripts when `western`).
  const FallbackFace* fallback_for(FtFont* f, char16_t code, bool western, FT_UInt* index) {
    if (!f->fallbacks_sorted) {
      f->fallbacks_sorted = true;
      FcResult result;
      f->fallbacks = FcFontSort(config_, f->request, FcFalse, nullptr, &result);
    }
    if (!f->fallbacks) return nullptr;
    for (int i = 0; i < f->fallbacks->nfont; ++i) {
      FcPattern* p = f->fallbacks->fonts[i];
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, code)) continue;
      if (western && east_asian_pattern(p)) continue;
      auto it = std::find_if(f->fallback_faces.begin(), f->fallback_faces.end(),
                             [i](const FallbackFace& e) { return e.index == i; });
      if (it == f->fallback_faces.end()) {
        FcChar8* file = nullptr;
        int fi = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetString(p, FC_FILE, 0, &file);
        FcPatternGetInteger(p, FC_INDEX, 0, &fi);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        FallbackFace e;
        e.index = i;
        e.face = file ? open_face(reinterpret_cast<const char*>(file), fi, f->height) : nullptr;
        e.synthetic_bold = f->bold && weight < FC_WEIGHT_DEMIBOLD;
        e.synthetic_italic = f->italic && slant == FC_SLANT_ROMAN;
        f->fallback_faces.push_back(e);
        it = f->fallback_faces.end() - 1;
      }
      if (!it->face) continue;
      if (const FT_UInt gi = FT_Get_Char_Index(it->face, code)) {
        *index = gi;
        return &*it;
      }
    }
    return nullptr;
  }

  // The face that draws the code, and whether bold and italic are made for
  // it. An East Asian face draws the wide characters it is made for; any
  // other character comes from the first Western face that has it, so that
  // Western text keeps Western punctuation (an East Asian face's curly
  // quotes are full-width). Otherwise the font's own face, else the first
  // admitted face that has the code, else the font's own (its missing-glyph
  // shape).
  FT_Face face_for(FtFont* f, char16_t code, FT_UInt* index, bool* synthetic_bold, bool* synthetic_italic) {
    *synthetic_bold = f->synthetic_bold;
    *synthetic_italic = f->synthetic_italic;
    const FallbackFace* other = nullptr;
    if (f->east_asian && !east_asian_wide(code)) other = fallback_for(f, code, true, index);
    if (!other) {
      *index = FT_Get_Char_Index(f->face, code);
      if (*index || code < 0x80) return f->face;
      other = fallback_for(f, code, false, index);
    }
    if (!other) return f->face;
    *synthetic_bold = other->synthetic_bold;
    *synthetic_italic = other->synthetic_italic;
    return other->face;
  }

  bool make_glyph(FtFont* f, char16_t code, int32_t format) {
    f->cached = false;
    f->data.clear();
    FT_UInt gi = 0;
    bool synthetic_bold = false, synthetic_italic = false;
    FT_Face face = face_for(f, code, &gi, &synthetic_bold, &synthetic_italic);
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (format == kGlyphBitmap ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, gi, load) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (synthetic_italic) FT_GlyphSlot_Oblique(slot);
    if (synthetic_bold) FT_GlyphSlot_Embolden(slot);
    GlyphMetrics& m = f->glyph_metrics;
    m = GlyphMetrics{};
    m.cell_x = static_cast<int16_t>((slot->advance.x + 32) >> 6);
    m.cell_y = static_cast<int16_t>((slot->advance.y + 32) >> 6);
    m.box_width = m.box_height = 1;  // no ink
    if (format == kGlyphBitmap) {
      // FreeType renders an empty outline as one blank pixel: no ink, no data.
      if (slot->outline.n_points > 0 && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
      const FT_Bitmap& b = slot->bitmap;
      if (slot->outline.n_points > 0 && b.width && b.rows && b.pixel_mode == FT_PIXEL_MODE_MONO) {
        m.box_width = b.width;
        m.box_height = b.rows;
        m.origin_x = slot->bitmap_left;
        m.origin_y = slot->bitmap_top;
        const uint32_t row_bytes = ((b.width + 31) >> 5) * 4, used = (b.width + 7) >> 3;
        f->data.assign(static_cast<size_t>(row_bytes) * b.rows, 0);
        for (uint32_t y = 0; y < b.rows; ++y) {
          const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
          if (b.pitch < 0) src = b.buffer + static_cast<ptrdiff_t>(b.rows - 1 - y) * -b.pitch;
          std::memcpy(f->data.data() + static_cast<size_t>(y) * row_bytes, src, used);
        }
      }
    } else {
      const FT_Outline& o = slot->outline;
      if (o.n_points > 0 && o.n_contours > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&o, &box);
        const int32_t x0 = floor64(box.xMin), x1 = ceil64(box.xMax), y0 = floor64(box.yMin), y1 = ceil64(box.yMax);
        m.box_width = static_cast<uint32_t>(std::max(1, x1 - x0));
        m.box_height = static_cast<uint32_t>(std::max(1, y1 - y0));
        m.origin_x = x0;
        m.origin_y = y1;
        RecordWriter w(&f->data);
        int first = 0;
        for (int c = 0; c < o.n_contours; ++c) {
          const int last = o.contours[c];
          if (last >= first && last < o.n_points) w.contour(o, first, last);
          first = last + 1;
        }
      }
    }
    f->cached = true;
    f->code = code;
    f->format = format;
    return true;
  }

  uint32_t glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics, uint32_t size,
                 void* buffer) override {
    auto* f = reinterpret_cast<FtFont*>(font);
    if (!f || (format != kGlyphBitmap && format != kGlyphNative)) return kGlyphError;
    if (!(f->cached && f->code == code && f->format == format) && !make_glyph(f, code, format)) return kGlyphError;
    if (metrics) *metrics = f->glyph_metrics;
    const uint32_t n = static_cast<uint32_t>(f->data.size());
    if (buffer) {
      if (size < n) return kGlyphError;
      if (n) std::memcpy(buffer, f->data.data(), n);
    }
    return n;
  }

  bool choose(const char16_t* face, int italic, int bold, FontChoice* out) {
    FcPattern* req = request(face, italic, bold);
    if (!req) return false;
    const bool ok = resolve(req, italic, bold, out);
    FcPatternDestroy(req);
    return ok;
  }

 private:
  bool tried_ = false;
  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::vector<FtFont*> fonts_;  // alive
};

FreeTypeFontService::FreeTypeFontService() : engine_(std::make_unique<Engine>()) {}

FreeTypeFontService::~FreeTypeFontService() = default;

FontHandle* FreeTypeFontService::create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) {
  return engine_->create_font(face, height, italic, bold);
}

void FreeTypeFontService::delete_font(FontHandle* font) { engine_->delete_font(font); }

bool FreeTypeFontService::text_metrics(FontHandle* font, TextMetrics* out) { return engine_->text_metrics(font, out); }

uint32_t FreeTypeFontService::glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics,
                                    uint32_t size, void* buffer) {
  return engine_->glyph(font, code, format, metrics, size, buffer);
}

bool FreeTypeFontService::resolve(const char16_t* face, int italic, int bold, FontChoice* out) {
  return out && engine_->choose(face, italic, bold, out);
}

std::string freetype_config_path() { return kv::dynlib::program_dir() + "/fonts.conf"; }

}  // namespace kv::raster
