// Data Matrix encodation: input bytes to data codewords in the six modes.
#include <cstring>

#include "sheets/data_matrix.h"

namespace kv::sheet {
namespace {

// C40 and Text values of one byte below 128: the shift value (0, 1 or 2)
// when one is needed, then the value in the basic or shift set.
int c40_text_values(int mode, int b, uint8_t* v) {
  if (b == ' ') { v[0] = 3; return 1; }
  if (b >= '0' && b <= '9') { v[0] = static_cast<uint8_t>(b - '0' + 4); return 1; }
  const bool text = mode == kDmText;
  if (b >= 'A' && b <= 'Z') {
    if (!text) { v[0] = static_cast<uint8_t>(b - 'A' + 14); return 1; }
    v[0] = 2; v[1] = static_cast<uint8_t>(b - 'A' + 1); return 2;
  }
  if (b >= 'a' && b <= 'z') {
    if (text) { v[0] = static_cast<uint8_t>(b - 'a' + 14); return 1; }
    v[0] = 2; v[1] = static_cast<uint8_t>(b - 'a' + 1); return 2;
  }
  if (b < 32) { v[0] = 0; v[1] = static_cast<uint8_t>(b); return 2; }
  if (b <= 47) { v[0] = 1; v[1] = static_cast<uint8_t>(b - 33); return 2; }
  if (b <= 64) { v[0] = 1; v[1] = static_cast<uint8_t>(b - 58 + 15); return 2; }
  if (b <= 95) { v[0] = 1; v[1] = static_cast<uint8_t>(b - 91 + 22); return 2; }
  if (b == 96) { v[0] = 2; v[1] = 0; return 2; }
  v[0] = 2; v[1] = static_cast<uint8_t>(b - 123 + 27); return 2;  // { | } ~ DEL
}

int x12_value(int b) {
  switch (b) {
    case '\r': return 0;
    case '*': return 1;
    case '>': return 2;
    case ' ': return 3;
    default: return b <= '9' ? b - '0' + 4 : b - 'A' + 14;
  }
}

uint8_t latch_of(int mode) {
  switch (mode) {
    case kDmC40: return kDmLatchC40;
    case kDmText: return kDmLatchText;
    case kDmX12: return kDmLatchX12;
    case kDmEdifact: return kDmLatchEdifact;
    default: return kDmLatchBase256;
  }
}

class Encodation {
 public:
  Encodation(const DataMatrixSymbol* s, uint8_t* out) : d_(s->data), n_(s->data ? s->length : 0), out_(out) {
    if (s->reader_programming == kDmReaderProgramming) put(kDmReaderProgramming);
  }

  int run(int* final_mode) {
    while (i_ < n_) {
      switch (mode_) {
        case kDmAscii: ascii_step(); break;
        case kDmC40:
        case kDmText:
        case kDmX12: triple_step(); break;
        case kDmEdifact: edifact_step(); break;
        default: base256_step(); break;
      }
      if (count_ > kDmMaxDataCodewords) return -2;
    }
    finish();
    if (count_ > kDmMaxDataCodewords) return -2;
    if (final_mode) *final_mode = mode_;
    return count_;
  }

 private:
  void put(int cw) {
    if (count_ < kDmCodewordCapacity) out_[count_] = static_cast<uint8_t>(cw);
    ++count_;
  }
  void put_ascii(int b) {
    if (b >= 128) {
      put(kDmUpperShift);
      put(b - 127);
    } else {
      put(b + 1);
    }
  }
  void switch_to(int mode) {
    mode_ = mode;
    if (mode == kDmBase256) run_start_ = count_;
  }

  void ascii_step() {
    if (is_digit_pair(d_, n_, i_)) {
      put(130 + 10 * (d_[i_] - '0') + (d_[i_ + 1] - '0'));
      i_ += 2;
      return;
    }
    const int m = choose_data_matrix_mode(d_, n_, i_, kDmAscii, 0);
    if (m == kDmAscii) {
      put_ascii(d_[i_++]);
      return;
    }
    put(latch_of(m));
    switch_to(m);
  }

  // C40, Text and X12: values in triples, two codewords each.
  void triple_step() {
    if (pending_ == 0) {
      const int m = choose_data_matrix_mode(d_, n_, i_, mode_, 0);
      if (m != mode_) {
        put(kDmUnlatch);
        if (m != kDmAscii) put(latch_of(m));
        switch_to(m);
        return;
      }
    }
    const int b = d_[i_];
    if (mode_ == kDmX12) {
      if (!is_x12_char(static_cast<uint8_t>(b))) {
        // X12 cannot hold the byte: leave the mode and write it, with the bytes
        // still pending, in ASCII.
        put(kDmUnlatch);
        flush_pending_as_ascii();
        put_ascii(b);
        ++i_;
        mode_ = kDmAscii;
        return;
      }
      push(static_cast<uint8_t>(x12_value(b)));
    } else {
      uint8_t v[4];
      int k = 0;
      int low = b;
      if (b >= 128) {
        v[k++] = 1;   // Shift 2
        v[k++] = 30;  // Upper Shift
        low = b - 128;
      }
      k += c40_text_values(mode_, low, v + k);
      for (int j = 0; j < k; ++j) push(v[j]);
    }
    ++i_;
    while (pending_ >= 3) {
      const int packed = 1600 * values_[0] + 40 * values_[1] + values_[2] + 1;
      put(packed >> 8);
      put(packed & 0xFF);
      pending_ -= 3;
      std::memmove(values_, values_ + 3, pending_);
      std::memmove(sources_, sources_ + 3, pending_ * sizeof sources_[0]);
    }
  }
  void push(uint8_t value) {
    values_[pending_] = value;
    sources_[pending_++] = i_;
  }
  // Each input byte with a value still pending, once, in ASCII.
  void flush_pending_as_ascii() {
    int last = -1;
    for (int j = 0; j < pending_; ++j) {
      if (sources_[j] == last) continue;
      last = sources_[j];
      put_ascii(d_[last]);
    }
    pending_ = 0;
  }

  void edifact_step() {
    if (edifact_count_ == 3) {
      const int m = choose_data_matrix_mode(d_, n_, i_, kDmEdifact, 0);
      if (m != kDmEdifact) {
        edifact_[edifact_count_++] = 31;
        pack_edifact();
        if (m != kDmAscii) put(latch_of(m));
        switch_to(m);
        return;
      }
    }
    const int b = d_[i_++];
    if (b < 0x20 || b > 0x5E) {
      // EDIFACT cannot hold the byte: unlatch, then the byte in ASCII.
      edifact_[edifact_count_++] = 31;
      pack_edifact();
      put_ascii(b);
      mode_ = kDmAscii;
      return;
    }
    edifact_[edifact_count_++] = static_cast<uint8_t>(b >= 0x40 ? b - 64 : b);
    if (edifact_count_ == 4) pack_edifact();
  }
  // The pending values (1 to 4) in as many codewords as their bits need.
  void pack_edifact() {
    uint32_t bits = 0;
    for (int j = 0; j < 4; ++j) bits = (bits << 6) | (j < edifact_count_ ? (edifact_[j] & 0x3F) : 0);
    const int bytes = (edifact_count_ * 6 + 7) / 8;
    for (int j = 0; j < bytes; ++j) put((bits >> (16 - 8 * j)) & 0xFF);
    edifact_count_ = 0;
  }

  void base256_step() {
    const int m = choose_data_matrix_mode(d_, n_, i_, kDmBase256, 0);
    if (m != kDmBase256) {
      close_base256();
      mode_ = kDmAscii;  // no unlatch: the length field ends the run
      return;
    }
    put(d_[i_++]);
  }
  // Inserts the run length before the run and randomises the field and the run.
  void close_base256() {
    const int length = count_ - run_start_;
    uint8_t field[2];
    int k = 0;
    if (length <= 249) {
      field[k++] = static_cast<uint8_t>(length);
    } else {
      field[k++] = static_cast<uint8_t>(length / 250 + 249);
      field[k++] = static_cast<uint8_t>(length % 250);
    }
    if (count_ + k > kDmCodewordCapacity) {  // past the limit anyway; the caller fails
      count_ += k;
      return;
    }
    std::memmove(out_ + run_start_ + k, out_ + run_start_, length);
    std::memcpy(out_ + run_start_, field, k);
    count_ += k;
    for (int p = run_start_; p < count_; ++p) {
      const int position = p + 1;
      out_[p] = static_cast<uint8_t>(out_[p] + (149 * position) % 255 + 1);
    }
  }

  void finish() {
    switch (mode_) {
      case kDmC40:
      case kDmText:
      case kDmX12:
        // Values not packed in a whole triple: unlatch and write their bytes in ASCII.
        if (pending_ > 0) {
          put(kDmUnlatch);
          flush_pending_as_ascii();
          mode_ = kDmAscii;
        }
        break;
      case kDmEdifact:
        edifact_[edifact_count_++] = 31;
        pack_edifact();
        mode_ = kDmAscii;
        break;
      case kDmBase256:
        close_base256();
        mode_ = kDmAscii;
        break;
      default:
        break;
    }
  }

  const uint8_t* d_;
  int n_;
  uint8_t* out_;
  int i_ = 0;
  int count_ = 0;
  int mode_ = kDmAscii;
  uint8_t values_[8];
  int sources_[8];
  int pending_ = 0;
  uint8_t edifact_[4];
  int edifact_count_ = 0;
  int run_start_ = 0;
};

}  // namespace

int data_matrix_encodation(const DataMatrixSymbol* symbol, uint8_t* codewords, int* final_mode) {
  Encodation e(symbol, codewords);
  return e.run(final_mode);
}

}  // namespace kv::sheet
