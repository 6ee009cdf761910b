/*
 * Builds and shares palette records. A record holds a clamped copy of a colour table and its
 * inverse map. share_palette reuses a list record whose RGB entries match, and otherwise pushes a
 * new one at the head. The reference count decides when a record is unlinked and freed.
 * build_inverse_map fills the 4096-cell map by growing cubes around each entry's cell; the
 * remaining functions set the standard table and inspect or clear a PixelBuffer.
 */
#include "raster/palette.h"

#include <cstring>
#include <new>

namespace kv::raster {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;

int clamp_count(int32_t n) { return n < 0 ? 0 : (n > 256 ? 256 : n); }

// A cell coordinate's colour value: 255 for the last cell, else 16 * coordinate.
int cell_value(int v) { return v == 15 ? 255 : v * 16; }

int absd(int v) { return v < 0 ? -v : v; }

}  // namespace

void build_inverse_map(const uint32_t* entries, int n, uint8_t inverse[4096]) {
  uint8_t dist[4096];
  // 255 marks an unreached cell. Distances are capped at 254 so that a reached cell never looks
  // unreached, and open counts the cells still at 255 so the passes stop once every cell is
  // reached.
  std::memset(dist, 255, sizeof dist);
  std::memset(inverse, 0, 4096);
  int open = 4096;
  // Each radius rescans the cells of the smaller cubes too. With n = 0 no cell is reached, and the
  // map stays all index 0.
  for (int r = 3; r <= 15 && open > 0; ++r) {
    for (int i = 0; i < n; ++i) {
      const int red = (entries[i] >> 16) & 0xFF, green = (entries[i] >> 8) & 0xFF, blue = entries[i] & 0xFF;
      const int cr = red >> 4, cg = green >> 4, cb = blue >> 4;
      for (int x = cr - r < 0 ? 0 : cr - r; x <= cr + r && x <= 15; ++x) {
        const int dx = absd(cell_value(x) - red);
        for (int y = cg - r < 0 ? 0 : cg - r; y <= cg + r && y <= 15; ++y) {
          const int dxy = dx + absd(cell_value(y) - green);
          for (int z = cb - r < 0 ? 0 : cb - r; z <= cb + r && z <= 15; ++z) {
            int d = dxy + absd(cell_value(z) - blue);
            if (d > 254) d = 254;
            const int cell = x << 8 | y << 4 | z;
            if (d < dist[cell]) {
              if (dist[cell] == 255) --open;
              dist[cell] = static_cast<uint8_t>(d);
              inverse[cell] = static_cast<uint8_t>(i);
            }
          }
        }
      }
    }
  }
}

Palette* create_palette(const ColorTable& table) {
  auto* p = new (std::nothrow) Palette{};
  if (!p) return nullptr;
  p->next = nullptr;
  p->refs = 1;
  // Clamping before the copy keeps memcpy within the 256 entries.
  p->table.count = clamp_count(table.count);
  std::memcpy(p->table.entries, table.entries, sizeof(uint32_t) * static_cast<size_t>(p->table.count));
  build_inverse_map(p->table.entries, p->table.count, p->inverse);
  return p;
}

int palette_tables_equal(const ColorTable& table, const Palette& p) {
  const int n = clamp_count(table.count);
  if (n != p.table.count) return 0;
  for (int i = 0; i < n; ++i)
    if (((table.entries[i] ^ p.table.entries[i]) & kRgbMask) != 0) return 0;
  return 1;
}

Palette* share_palette(PaletteList& list, const ColorTable& table) {
  for (Palette* p = list.head; p; p = p->next) {
    if (palette_tables_equal(table, *p)) {
      add_palette_reference(p);
      return p;
    }
  }
  Palette* p = create_palette(table);
  if (!p) return nullptr;
  p->next = list.head;
  list.head = p;
  return p;
}

void add_palette_reference(Palette* p) { ++p->refs; }

void release_palette(PaletteList& list, Palette* p) {
  if (!p || --p->refs > 0) return;
  // Walking the link pointers unlinks a head record and an inner record alike. The record is
  // cleared before it is freed.
  for (Palette** link = &list.head; *link; link = &(*link)->next) {
    if (*link == p) {
      *link = p->next;
      break;
    }
  }
  *p = Palette{};
  delete p;
}

void release_palette(Palette* p) {
  if (!p || --p->refs > 0) return;
  *p = Palette{};
  delete p;
}

void standard_palette(ColorTable* table) {
  static constexpr uint32_t kLevels[6] = {0, 51, 102, 153, 204, 255};
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 6; ++l) {
        uint32_t& e = table->entries[j * 36 + k * 6 + l];
        // Only the low three bytes are rewritten; l varies fastest and sets red.
        e = (e & 0xFF000000u) | kLevels[l] << 16 | kLevels[k] << 8 | kLevels[j];
      }
  table->count = 216;
}

int pixel_buffer_valid(const PixelBuffer& pb) { return pb.owner && pb.pixels ? 1 : 0; }

int lock_pixel_buffer(const PixelBuffer& pb) { return pixel_buffer_valid(pb); }

void clear_pixel_buffer(PixelBuffer* pb) {
  pb->owner = nullptr;
  pb->bottom_up = 0;
  pb->x_offset = 0;
  pb->palette = nullptr;
}

}  // namespace kv::raster
