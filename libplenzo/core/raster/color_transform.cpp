/*
 * Implements the colour transform's arithmetic: each channel is scaled by mult/256, shifted by its
 * offset and clamped to 0..255, and the file also keeps the flags, composes transforms and applies
 * them to packed colours, gradient stops and wide colours. Every query and apply function reads
 * flags first and treats 0 as identity. Code that edits the fields directly must call
 * ctf_update_flags before use; ctf_concat does this itself. The sampling tables are built at
 * compile time in the header.
 */
#include "raster/color_transform.h"

namespace kv::raster {

namespace {

int32_t clamp255(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v)); }

// Keeps only the low 16 bits, so out-of-range values wrap: 40000 becomes -25536.
int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// One channel of ctf_concat: t's offset gains t's scaling of other's offset.
void concat_channel(int16_t* mult, int16_t* add, int16_t other_mult, int16_t other_add) {
  *add = low16(int64_t{*add} + ((int64_t{*mult} * other_add) >> 8));
  *mult = low16((int64_t{*mult} * other_mult) >> 8);
}

}  // namespace

// The shift floors, so negative products round down. For example v 200, mult 128, add 10 gives
// 25600 >> 8 = 100, plus 10, which is 110. A negative multiplier drives the result to 0.
int32_t channel_scale_add(int32_t v, int32_t mult, int32_t add) {
  return clamp255(((int64_t{v} * mult) >> 8) + add);
}

int32_t channel_add(int32_t v, int32_t add) { return clamp255(int64_t{v} + add); }

void ctf_identity(RColorTransform* t) { *t = RColorTransform{}; }

int ctf_is_active(const RColorTransform& t) { return t.flags != 0 ? 1 : 0; }

void ctf_update_flags(RColorTransform* t) {
  // Cleared first, so a transform edited back to identity becomes inactive again.
  t->flags = 0;
  if (t->alpha_mult != 256 || t->red_mult != 256 || t->green_mult != 256 || t->blue_mult != 256)
    t->flags |= kCtfMultipliers;
  if (t->alpha_add != 0 || t->red_add != 0 || t->green_add != 0 || t->blue_add != 0) t->flags |= kCtfOffsets;
}

int ctf_may_add_transparency(const RColorTransform& t) {
  // The fields are only read when flags is nonzero, so a transform whose flags were never updated
  // reports 0.
  return t.flags != 0 && (t.alpha_mult < 256 || t.alpha_add < 0) ? 1 : 0;
}

int ctf_changes_alpha(const RColorTransform& t) {
  return t.flags != 0 && (t.alpha_mult != 256 || t.alpha_add != 0) ? 1 : 0;
}

void ctf_concat(RColorTransform* t, const RColorTransform& other) {
  if (other.flags == 0) return;
  // An inactive t takes other whole, flags included, so no composition arithmetic is needed.
  if (t->flags == 0) {
    *t = other;
    return;
  }
  // Each channel becomes t(other(v)) with no clamp in between. For example, t mult 128 add 10 over
  // other mult 512 add 20 gives add 10 + (128*20 >> 8) = 20 and mult 128*512 >> 8 = 256.
  concat_channel(&t->alpha_mult, &t->alpha_add, other.alpha_mult, other.alpha_add);
  concat_channel(&t->red_mult, &t->red_add, other.red_mult, other.red_add);
  concat_channel(&t->green_mult, &t->green_add, other.green_mult, other.green_add);
  concat_channel(&t->blue_mult, &t->blue_add, other.blue_mult, other.blue_add);
  // Recomputed because the composition may cancel to 256 and 0, or create new non-identity values.
  ctf_update_flags(t);
}

uint32_t ctf_apply_packed(const RColorTransform& t, uint32_t colour) {
  if (t.flags == 0) return colour;
  auto ch = [colour](int shift, int16_t mult, int16_t add) {
    return static_cast<uint32_t>(channel_scale_add((colour >> shift) & 0xFF, mult, add)) << shift;
  };
  return ch(0, t.red_mult, t.red_add) | ch(8, t.green_mult, t.green_add) | ch(16, t.blue_mult, t.blue_add) |
         ch(24, t.alpha_mult, t.alpha_add);
}

void ctf_apply_table(const RColorTransform& t, uint8_t* rgba_stops, int count) {
  if (t.flags == 0) return;
  for (int i = 0; i < count; ++i) {
    uint8_t* s = rgba_stops + 4 * i;
    s[0] = static_cast<uint8_t>(channel_scale_add(s[0], t.red_mult, t.red_add));
    s[1] = static_cast<uint8_t>(channel_scale_add(s[1], t.green_mult, t.green_add));
    s[2] = static_cast<uint8_t>(channel_scale_add(s[2], t.blue_mult, t.blue_add));
    s[3] = static_cast<uint8_t>(channel_scale_add(s[3], t.alpha_mult, t.alpha_add));
  }
}

void ctf_apply_wide(const RColorTransform& t, Rgbi* colours, int count) {
  if (t.flags == 0) return;
  // An offsets-only transform skips the multiply; channel_add matches channel_scale_add with mult
  // 256, since (v*256) >> 8 = v.
  const bool scale = (t.flags & kCtfMultipliers) != 0;
  auto one = [scale](uint16_t v, int16_t mult, int16_t add) {
    return static_cast<uint16_t>(scale ? channel_scale_add(v, mult, add) : channel_add(v, add));
  };
  for (int i = 0; i < count; ++i) {
    Rgbi& c = colours[i];
    c.blue = one(c.blue, t.blue_mult, t.blue_add);
    c.green = one(c.green, t.green_mult, t.green_add);
    c.red = one(c.red, t.red_mult, t.red_add);
    c.alpha = one(c.alpha, t.alpha_mult, t.alpha_add);
  }
}

// No work is needed, because kSamplingTables is a constexpr built by the compiler.
void sampling_tables_init() {}

const SamplingTables& sampling_tables() { return kSamplingTables; }

}  // namespace kv::raster
