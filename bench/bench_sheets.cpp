// Programming-sheet symbols: the 15 slots of a full payload as Data Matrix
// (72 x 72, reader programming; encode, place, draw, export) and as PDF417
// (5 columns, level 5, reader initialisation), each against libzint's
// ZBarcode_Encode of the same bytes in the same run (target: no slower).
// Binary slots carry change bitmaps and values; text slots carry printable
// setting texts, which take the encoders' text modes.
//
//   bench_sheets [--short]
#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_report.h"
#include "sheets/dm_sheet.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/sheet_generator.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Slot i of a full payload: marker, lengths, sequence with the sheet id,
// device header, then `chunk` stream bytes (a change bitmap and values, or
// printable setting text).
Bytes make_slot(int i, int chunk, bool text, std::mt19937& rng) {
  static const char kText[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz =,;-";
  const char* marker = "~~vrohlan~~";
  Bytes s(marker, marker + 11);
  Bytes inner = {0x69, 0x21, 0x42, 0, 0, static_cast<uint8_t>(i + 1), 15};
  for (int k = 0; k < 16; ++k) inner.push_back(static_cast<uint8_t>(rng()));
  const Bytes device = {9, 2, 1, 2, 'H', 'I', 'D', '-', '1', 0};
  inner.insert(inner.end(), device.begin(), device.end());
  for (int k = 0; k < chunk; ++k) {
    if (text) {
      inner.push_back(static_cast<uint8_t>(kText[rng() % (sizeof kText - 1)]));
      continue;
    }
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

// One payload of 15 slots encoded as Data Matrix and as PDF417 by both
// encoders; false when a slot does not encode.
bool run_case(const char* kind, bool text, int rounds, std::mt19937& rng) {
  std::vector<Bytes> dm_slots, pdf_slots;
  for (int i = 0; i < 15; ++i) dm_slots.push_back(make_slot(i, 200, text, rng));
  for (int i = 0; i < 15; ++i) pdf_slots.push_back(make_slot(i, 128, text, rng));
  const Bytes dm_payload = make_payload(dm_slots), pdf_payload = make_payload(pdf_slots);

  kv::sheet::SheetPictures pictures;
  const auto generator = std::make_unique<kv::sheet::SheetGenerator>();
  kv::sheet::SheetGenerator& g = *generator;
  if (kv::sheet::build_data_matrix_pictures(g, dm_payload.data(), kv::sheet::kFormatDmLarge, &pictures) != 15 ||
      kv::sheet::build_pdf417_pictures(g, pdf_payload.data(), &pictures) != 15 ||
      !zint_sheet(dm_slots, BARCODE_DATAMATRIX) || !zint_sheet(pdf_slots, BARCODE_PDF417)) {
    std::fprintf(stderr, "a %s slot did not encode\n", kind);
    return false;
  }
  // Ours and libzint alternate round by round, so both see the same load.
  double dm = 1e30, dm_zint = 1e30, pdf = 1e30, pdf_zint = 1e30;
  for (int r = 0; r < rounds; ++r) {
    dm = std::min(dm, best_ms(1, [&] {
      kv::sheet::build_data_matrix_pictures(g, dm_payload.data(), kv::sheet::kFormatDmLarge, &pictures);
    }));
    dm_zint = std::min(dm_zint, best_ms(1, [&] { zint_sheet(dm_slots, BARCODE_DATAMATRIX); }));
    pdf = std::min(pdf, best_ms(1, [&] { kv::sheet::build_pdf417_pictures(g, pdf_payload.data(), &pictures); }));
    pdf_zint = std::min(pdf_zint, best_ms(1, [&] { zint_sheet(pdf_slots, BARCODE_PDF417); }));
  }
  char figure[96];
  std::snprintf(figure, sizeof figure, "15 %s slots, Data Matrix 72 x 72 vs libzint", kind);
  kv::bench::report_ratio(figure, dm, dm_zint, "ms", 1.0);
  std::snprintf(figure, sizeof figure, "15 %s slots, PDF417 5 col. level 5 vs libzint", kind);
  kv::bench::report_ratio(figure, pdf, pdf_zint, "ms", 1.0);
  const double dm_small = best_ms(rounds, [&] {
    kv::sheet::build_data_matrix_pictures(g, dm_payload.data(), kv::sheet::kFormatDmSmall, &pictures);
  });
  std::printf("15 %s slots, Data Matrix 72 x 72 (DM Small): %.3f ms\n", kind, dm_small);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  const int rounds = quick ? 1 : 30;
  std::mt19937 rng(20240601);
  const bool binary_ok = run_case("binary", false, rounds, rng);
  const bool text_ok = run_case("text", true, rounds, rng);
  return binary_ok && text_ok ? 0 : 1;
}
