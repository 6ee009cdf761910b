/*
 * Implements the glyph cache. Fonts sit in a fixed array of slots keyed by face, height and style,
 * and each slot hashes its glyph records into buckets, most recently used first. Records are
 * fetched from the FontService only when first asked for. Selecting a font (directly or through
 * set_size) makes one slot current, and every glyph query passes through lookup on that slot.
 * Native outline data is walked as polygon headers followed by curve runs and issued to the canvas
 * as relative path commands in quarter pixels. Clearing, recycling a slot or changing the service
 * frees the records and hands the fonts back to the service.
 */
#include "text/glyph_cache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "raster/canvas.h"
#include "raster/geometry.h"
#include "text/glyph_coverage.h"

namespace kv::raster {

namespace {

// Whole pixels to 16.16 without overflowing.
Fixed fx(int64_t pixels) { return low32(pixels * 65536); }

// Copies at most kFaceUnits - 1 units and zero-fills the rest, so a long face is cut and the
// buffer always ends in a terminator; a null face gives all zeros.
void copy_face(char16_t (&dst)[kFaceUnits], const char16_t* face) {
  int n = 0;
  if (face)
    for (; n < kFaceUnits - 1 && face[n]; ++n) dst[n] = face[n];
  for (; n < kFaceUnits; ++n) dst[n] = 0;
}

// Compares up to the first terminator, so units after it are ignored; this relies on both buffers
// being terminated, which copy_face guarantees.
bool same_face(const char16_t* a, const char16_t* b) {
  for (int i = 0; i < kFaceUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

void free_record(GlyphRecord* r) {
  for (GlyphCoverage* g : r->coverage) std::free(g);
  free_pair_coverage(r->pairs);
  std::free(r);
}

// Frees every record of every bucket and gives the font back before resetting the slot, so a
// recycled slot starts with zero metrics and no chains.
void empty_slot(GlyphCache* cache, FontSlot& s) {
  for (GlyphRecord*& head : s.glyphs) {
    for (GlyphRecord* r = head; r;) {
      GlyphRecord* next = r->next;
      free_record(r);
      r = next;
    }
    head = nullptr;
  }
  if (s.font && cache->service) cache->service->delete_font(s.font);
  s = FontSlot{};
}

// Null for a null cache or when current is outside the filled slots, such as the -1 left by
// clearing.
FontSlot* current_slot(GlyphCache* cache) {
  return cache && cache->current >= 0 && cache->current < cache->slot_count ? &cache->slots[cache->current] : nullptr;
}

void fill_info(const GlyphRecord& r, GlyphInfo* out) {
  if (!out) return;
  out->left = r.left;
  out->bottom = r.bottom;
  out->width = r.width;
  out->height = r.height;
  out->advance_x = r.advance_x;
  out->advance_y = r.advance_y;
}

// The slot's record for the code in the format, moved to the front of its
// bucket; made when the bucket holds no record of the code, or one in the
// other format (which it replaces). A full bucket drops its last record.
GlyphRecord* lookup(GlyphCache* cache, uint16_t code, int32_t format) {
  FontSlot* s = current_slot(cache);
  if (!s || !s->font || !cache->service) return nullptr;
  // The bucket is the low seven bits of the code; for example 0x4E2D goes to bucket 0x2D (45).
  GlyphRecord** head = &s->glyphs[code & (kGlyphBuckets - 1)];
  GlyphRecord** link = head;
  int kept = 0;
  // kept counts the records passed, which is the whole chain's length when the code is absent.
  for (; *link && (*link)->code != code; link = &(*link)->next) ++kept;
  if (GlyphRecord* found = *link) {
    *link = found->next;
    if (found->format == format) {
      found->next = *head;
      *head = found;
      return found;
    }
    // A record of the code in the other format is dropped and remade, so a bucket never holds two
    // records of one code.
    free_record(found);
  } else if (kept >= kGlyphChain) {
    GlyphRecord** last = head;
    while ((*last)->next) last = &(*last)->next;
    free_record(*last);
    *last = nullptr;
  }
  GlyphMetrics gm;
  // The first call passes no buffer and only learns the size and metrics; the second fills the
  // bytes that follow the header. A zero size skips the second call and leaves a record with no
  // data.
  const uint32_t size = cache->service->glyph(s->font, code, format, &gm, 0, nullptr);
  if (size == kGlyphError) return nullptr;
  auto* rec = static_cast<GlyphRecord*>(std::malloc(sizeof(GlyphRecord) + size));
  if (!rec) return nullptr;
  if (size && cache->service->glyph(s->font, code, format, &gm, size, rec->data()) == kGlyphError) {
    std::free(rec);
    return nullptr;
  }
  for (GlyphCoverage*& g : rec->coverage) g = nullptr;
  rec->pairs = nullptr;
  rec->code = code;
  rec->format = format;
  rec->data_size = size;
  rec->left = fx(gm.origin_x);
  // For example, origin_y 10 and box_height 12 give -2, a box bottom two pixels below the
  // baseline.
  rec->bottom = fx(int64_t{gm.origin_y} - gm.box_height);
  rec->width = fx(gm.box_width);
  rec->height = fx(gm.box_height);
  rec->advance_x = fx(gm.cell_x);
  rec->advance_y = fx(-int64_t{gm.cell_y});
  rec->next = *head;
  *head = rec;
  return rec;
}

// The shift by 14 turns 16.16 into quarter pixels: 1.5 px (98304) becomes 6. Negating before the
// shift makes the arithmetic shift round the flipped y downwards.
RPoint outline_point(int32_t x, int32_t y) {
  // 16.16 to quarter pixels; glyph y grows upwards, the canvas's downwards.
  return {static_cast<int32_t>(int64_t{x} >> 14), static_cast<int32_t>((-int64_t{y}) >> 14)};
}

RPoint read_point(const uint8_t* p) {
  int32_t v[2];
  std::memcpy(v, p, sizeof v);
  return outline_point(v[0], v[1]);
}

}  // namespace

// Clearing comes first so the fonts return to the service while it is still alive.
GlyphCache::~GlyphCache() {
  glyph_cache_clear(this);
  free_glyph_scratch(scratch);
  std::free(glyph_pixels);
}

void glyph_cache_clear(GlyphCache* cache) {
  if (!cache) return;
  for (int i = 0; i < cache->slot_count; ++i) empty_slot(cache, cache->slots[i]);
  cache->slot_count = 0;
  cache->current = -1;
  for (int32_t& h : cache->requested_height) h = 0;
}

FontService::~FontService() = default;

void glyph_cache_set_service(GlyphCache* cache, FontService* service) {
  if (!cache) return;
  glyph_cache_clear(cache);
  cache->service = service;
}

// A slot matching face, height and style is reused without asking the service. Otherwise a new
// slot is filled, or slot 0 once all 32 are in use. If create_font or text_metrics fails, the
// metrics stay zero but the slot still becomes current, so lookups on it return null.
void glyph_cache_select_font(GlyphCache* cache, const char16_t* face, int32_t height, int32_t italic, int32_t bold) {
  if (!cache) return;
  char16_t wanted[kFaceUnits];
  copy_face(wanted, face);
  for (int i = 0; i < cache->slot_count; ++i) {
    const FontSlot& s = cache->slots[i];
    if (s.height == height && s.italic == italic && s.bold == bold && same_face(s.face, wanted)) {
      cache->current = i;
      return;
    }
  }
  int idx;
  if (cache->slot_count == kFontSlots) {
    // The 33rd font replaces slot 0; its requested height goes with it.
    empty_slot(cache, cache->slots[0]);
    cache->requested_height[0] = 0;
    idx = 0;
  } else {
    idx = cache->slot_count++;
  }
  FontSlot& s = cache->slots[idx];
  std::memcpy(s.face, wanted, sizeof wanted);
  s.height = height;
  s.italic = italic;
  s.bold = bold;
  s.font = cache->service ? cache->service->create_font(s.face, height, italic, bold) : nullptr;
  TextMetrics tm;
  if (s.font && cache->service->text_metrics(s.font, &tm)) {
    s.ascent = fx(tm.ascent);
    s.descent = fx(tm.descent);
    s.line_height = fx(int64_t{tm.height} + tm.external_leading);
    s.max_char_width = fx(tm.max_char_width);
  }
  cache->current = idx;
}

void glyph_cache_set_size(GlyphCache* cache, int32_t height) {
  // requested_height is recorded on whichever slot the selection makes current, which
  // glyph_cache_uses_bitmaps then reads.
  if (!cache || cache->current < 0 || cache->requested_height[cache->current] == height) return;
  const FontSlot& s = cache->slots[cache->current];
  char16_t face[kFaceUnits];
  std::memcpy(face, s.face, sizeof face);  // slot 0 may be recycled by the selection
  const int32_t italic = s.italic, bold = s.bold;
  glyph_cache_select_font(cache, face, height, italic, bold);
  cache->requested_height[cache->current] = height;
}

void glyph_cache_font_metrics(GlyphCache* cache, FontMetricsFx* out) {
  if (!out) return;
  *out = FontMetricsFx{};
  if (const FontSlot* s = current_slot(cache)) {
    out->ascent = s->ascent;
    out->descent = s->descent;
    out->line_height = s->line_height;
    out->max_char_width = s->max_char_width;
  }
}

int32_t glyph_cache_uses_bitmaps(GlyphCache* cache) {
  const FontSlot* s = current_slot(cache);
  if (!s) return 0;
  // A slot reached only through select_font keeps a requested height of 0, so plain text on it
  // uses bitmaps.
  return cache->requested_height[cache->current] < 24 && !s->italic && !s->bold ? 1 : 0;
}

void glyph_cache_glyph_metrics(GlyphCache* cache, uint16_t code, GlyphInfo* out) {
  // Choosing the same format the drawing path will ask for lets that later draw reuse this record
  // instead of replacing it.
  const int32_t format = glyph_cache_uses_bitmaps(cache) ? kGlyphBitmap : kGlyphNative;
  if (const GlyphRecord* r = lookup(cache, code, format)) fill_info(*r, out);
}

void glyph_cache_glyph_bitmap(GlyphCache* cache, uint16_t code, const uint8_t** out_data, uint32_t* out_size,
                              GlyphInfo* out_metrics) {
  GlyphRecord* r = lookup(cache, code, kGlyphBitmap);
  if (!r) return;
  if (out_data) *out_data = r->data();
  if (out_size) *out_size = r->data_size;
  fill_info(*r, out_metrics);
}

void glyph_cache_draw_outline(GlyphCache* cache, uint16_t code, GlyphInfo* out_metrics) {
  GlyphRecord* r = lookup(cache, code, kGlyphNative);
  if (!r) return;
  fill_info(*r, out_metrics);
  if (cache->canvas) draw_outline_records(cache->canvas, r->data(), r->data_size);
}

GlyphRecord* glyph_cache_outline_record(GlyphCache* cache, uint16_t code, GlyphInfo* out_metrics) {
  GlyphRecord* r = lookup(cache, code, kGlyphNative);
  if (r) fill_info(*r, out_metrics);
  return r;
}

Fixed glyph_cache_scale(GlyphCache*) { return kFixedOne; }

// Each polygon is a header carrying its byte size and start point, then curve headers each
// followed by count points of 8 bytes (two 16.16 values). Walking stops at the first header whose
// size is too small or runs past the data.
void draw_outline_records(Canvas* c, const uint8_t* data, uint32_t size) {
  uint32_t off = 0;
  // off never passes size because h.size is at most size - off, so the unsigned subtraction cannot
  // wrap.
  while (size - off >= sizeof(PolygonHeader)) {
    PolygonHeader h;
    std::memcpy(&h, data + off, sizeof h);
    if (h.size < sizeof h || h.size > size - off) break;
    const uint8_t* poly = data + off;
    const RPoint start = outline_point(h.start_x, h.start_y);
    canvas_move_to(c, start.x, start.y);
    RPoint cur = start;
    bool drawn = false;
    uint32_t at = sizeof h;
    while (h.size - at >= sizeof(CurveHeader)) {
      CurveHeader ch;
      std::memcpy(&ch, poly + at, sizeof ch);
      at += sizeof ch;
      const uint32_t bytes = 8u * ch.count;
      if (bytes > h.size - at) break;
      const uint8_t* pts = poly + at;
      at += bytes;
      const int n = ch.count;
      if (ch.type == kCurveLine) {
        for (int i = 0; i < n; ++i) {
          const RPoint q = read_point(pts + 8 * i);
          canvas_line_to(c, sub32(q.x, cur.x), sub32(q.y, cur.y));
          cur = q;
        }
        drawn = true;
      } else if (ch.type == kCurveQuadratic) {
        // Every point but the last is a control point, and between two control points the anchor
        // is their midpoint. For points p0 p1 p2 this gives curves p0 to mid(p0, p1), then p1 to
        // p2.
        for (int i = 0; i + 1 < n; ++i) {
          const RPoint b = read_point(pts + 8 * i);
          RPoint anchor = read_point(pts + 8 * (i + 1));
          if (i + 1 < n - 1) point_mid(b, anchor, &anchor);
          canvas_curve_to(c, sub32(b.x, cur.x), sub32(b.y, cur.y), sub32(anchor.x, b.x), sub32(anchor.y, b.y));
          cur = anchor;
        }
        drawn = true;
      } else if (ch.type == kCurveCubic) {
        // Marking a cubic run as drawn still closes the polygon, from the current point left by
        // earlier runs.
        drawn = true;  // cubic runs are not drawn
      }
    }
    // A polygon with no recognised curve runs issues only its move, with no closing line.
    if (drawn) canvas_line_to(c, sub32(start.x, cur.x), sub32(start.y, cur.y));
    off += h.size;
  }
}

// Polygons are checked exactly as draw_outline_records checks them, so both stop at the same
// header.
bool outline_records_end(const uint8_t* data, uint32_t size, RPoint* out) {
  bool any = false;
  uint32_t off = 0;
  while (size - off >= sizeof(PolygonHeader)) {
    PolygonHeader h;
    std::memcpy(&h, data + off, sizeof h);
    if (h.size < sizeof h || h.size > size - off) break;
    *out = outline_point(h.start_x, h.start_y);
    any = true;
    off += h.size;
  }
  return any;
}

}  // namespace kv::raster
