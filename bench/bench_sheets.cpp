// Programming-sheet symbols: the 15 slots of a full payload as Data Matrix
// (72 x 72, reader programming; encode, place, draw, export) and as PDF417
// (5 columns, level 5, reader initialisation), each against libzint's
// ZBarcode_Encode of the same bytes in the same run (target: within 2x).
#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "dovover/dm_sheet.h"
#include "dovover/pdf417_sheet.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Slot i of a full payload: marker, lengths, sequence with the sheet id,
// device header, then `chunk` stream bytes (a change bitmap and values).
Bytes make_slot(int i, int chunk, std::mt19937& rng) {
  const char* marker = "~~vrohlan~~";
  Bytes s(marker, marker + 11);
  Bytes inner = {0x69, 0x21, 0x42, 0, 0, static_cast<uint8_t>(i + 1), 15};
  for (int k = 0; k < 16; ++k) inner.push_back(static_cast<uint8_t>(rng()));
  const Bytes device = {9, 2, 1, 2, 'H', 'I', 'D', '-', '1', 0};
  inner.insert(inner.end(), device.begin(), device.end());
  for (int k = 0; k < chunk; ++k) {
    const int kind = rng() % 4;
    inner.push_back(kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng()));
  }
  const int inner_len = static_cast<int>(inner.size()) - 5;
  inner[3] = static_cast<uint8_t>(inner_len >> 8);
  inner[4] = static_cast<uint8_t>(inner_len);
  s.push_back(static_cast<uint8_t>(0x80 | (inner_len + 5) >> 8));
  s.push_back(static_cast<uint8_t>(inner_len + 5));
  s.insert(s.end(), inner.begin(), inner.end());
  return s;
}

Bytes make_payload(const std::vector<Bytes>& slots) {
  Bytes p(16384, 0);
  p[0] = static_cast<uint8_t>(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    p[1 + 2 * i] = static_cast<uint8_t>(slots[i].size());
    p[2 + 2 * i] = static_cast<uint8_t>(slots[i].size() >> 8);
    std::copy(slots[i].begin(), slots[i].end(), p.begin() + 256 + 1024 * i);
  }
  return p;
}

template <typename F>
double best_ms(int rounds, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

bool zint_sheet(const std::vector<Bytes>& slots, int symbology) {
  for (const Bytes& s : slots) {
    zint_symbol* z = ZBarcode_Create();
    z->symbology = symbology;
    z->input_mode = DATA_MODE;
    z->output_options = READER_INIT;
    if (symbology == BARCODE_DATAMATRIX) {
      z->option_2 = 17;                // 72 x 72
      z->option_3 = DM_SQUARE;
    } else {
      z->option_1 = 5;                 // level 5
      z->option_2 = 5;                 // 5 columns
    }
    const int rc = ZBarcode_Encode(z, s.data(), static_cast<int>(s.size()));
    ZBarcode_Delete(z);
    if (rc >= ZINT_ERROR) return false;
  }
  return true;
}

void report(const char* what, double ours, double theirs) {
  std::printf("%-34s ours %7.3f ms  libzint %7.3f ms  ratio %.2f (target <= 2)\n", what, ours, theirs,
              ours / theirs);
}

}  // namespace

int main() {
  std::mt19937 rng(20240601);
  const int rounds = 30;

  std::vector<Bytes> dm_slots, pdf_slots;
  for (int i = 0; i < 15; ++i) dm_slots.push_back(make_slot(i, 200, rng));
  for (int i = 0; i < 15; ++i) pdf_slots.push_back(make_slot(i, 128, rng));
  const Bytes dm_payload = make_payload(dm_slots), pdf_payload = make_payload(pdf_slots);

  kv::sheet::SheetPictures pictures;
  if (kv::sheet::build_data_matrix_pictures(dm_payload.data(), kv::sheet::kFormatDmLarge, &pictures) != 15 ||
      kv::sheet::build_pdf417_pictures(pdf_payload.data(), &pictures) != 15 ||
      !zint_sheet(dm_slots, BARCODE_DATAMATRIX) || !zint_sheet(pdf_slots, BARCODE_PDF417)) {
    std::fprintf(stderr, "a slot did not encode\n");
    return 1;
  }
  const double dm = best_ms(rounds, [&] {
    kv::sheet::build_data_matrix_pictures(dm_payload.data(), kv::sheet::kFormatDmLarge, &pictures);
  });
  const double dm_zint = best_ms(rounds, [&] { zint_sheet(dm_slots, BARCODE_DATAMATRIX); });
  const double pdf = best_ms(rounds, [&] { kv::sheet::build_pdf417_pictures(pdf_payload.data(), &pictures); });
  const double pdf_zint = best_ms(rounds, [&] { zint_sheet(pdf_slots, BARCODE_PDF417); });

  std::printf("15 slots of a full payload, best of %d runs\n", rounds);
  report("Data Matrix 72 x 72 (DM Large)", dm, dm_zint);
  report("PDF417 5 columns, level 5", pdf, pdf_zint);
  const double dm_small = best_ms(rounds, [&] {
    kv::sheet::build_data_matrix_pictures(dm_payload.data(), kv::sheet::kFormatDmSmall, &pictures);
  });
  std::printf("%-34s ours %7.3f ms\n", "Data Matrix 72 x 72 (DM Small)", dm_small);
  return 0;
}
