/*
 * Cuts the host's byte stream into items in arrival order. feed walks the bytes one at a time and
 * keeps the open frame's raw bytes and unstuffed body across calls, and close_frame judges that
 * body when a closing flag arrives. Bytes outside frames gather in loose_ and are emitted just
 * before the next frame opens and at the end of every feed call.
 */
#include "frame_reader.h"

namespace kvsim::wire {

void FrameReader::reset() {
  in_frame_ = false;
  escape_ = false;
  wire_.clear();
  body_.clear();
}

void FrameReader::flush_loose(std::vector<ReadItem>& out) {
  if (loose_.empty()) return;
  ReadItem item;
  item.kind = ReadItem::Kind::Bytes;
  item.wire.swap(loose_);
  out.push_back(std::move(item));
  loose_.clear();
}

void FrameReader::close_frame(std::vector<ReadItem>& out) {
  ReadItem item;
  item.wire = wire_;
  item.wire.push_back(kFlag);
  const size_t n = body_.size();
  bool good = false;
  // A body starting 80 80 00 00 is judged only as a terminal frame, and if its check or length is
  // wrong it is bad, never retried as an ordinary frame. Example: two data bytes give n = 11,
  // covered = 10, and the announced length must be 2.
  if (n >= 9 && body_[0] == kTermCmd && body_[1] == kTermSub && body_[2] == 0 && body_[3] == 0) {
    // A terminal frame: a 32-bit length after the command, the XOR check.
    const size_t covered = n - 1;
    const size_t announced = (static_cast<size_t>(body_[4]) << 24) | (static_cast<size_t>(body_[5]) << 16) |
                             (static_cast<size_t>(body_[6]) << 8) | body_[7];
    if (body_[covered] == xor_check(body_.data(), covered) && announced == covered - 8) {
      good = true;
      item.kind = ReadItem::Kind::Frame;
      item.frame.cmd = body_[0];
      item.frame.sub = body_[1];
      item.frame.data.assign(body_.begin() + 8, body_.begin() + static_cast<long>(covered));
    }
  } else if (n >= 7) {
    // Ordinary layout: six header bytes, the data, then one XOR byte or, when pad has 0x10, two
    // CRC bytes high first. Example: three data bytes with XOR give n = 10, covered = 9, and the
    // announced length must be 3.
    const uint8_t pad = body_[3];
    const size_t check_len = (pad & kPadCrc16) ? 2 : 1;
    if (n >= 6 + check_len) {
      const size_t covered = n - check_len;
      const size_t announced = (static_cast<size_t>(body_[4]) << 8) | body_[5];
      bool check_ok;
      if (check_len == 2) {
        const uint16_t crc = crc16(body_.data(), covered);
        check_ok = body_[covered] == (crc >> 8) && body_[covered + 1] == (crc & 0xFF);
      } else {
        check_ok = body_[covered] == xor_check(body_.data(), covered);
      }
      if (check_ok && announced == covered - 6) {
        good = true;
        item.kind = ReadItem::Kind::Frame;
        item.frame.cmd = body_[0];
        item.frame.sub = body_[1];
        item.frame.sub2 = body_[2];
        item.frame.pad = pad;
        item.frame.data.assign(body_.begin() + 6, body_.begin() + static_cast<long>(covered));
      }
    }
  }
  if (!good) item.kind = ReadItem::Kind::BadFrame;
  out.push_back(std::move(item));
}

void FrameReader::feed(const uint8_t* bytes, size_t len, std::vector<ReadItem>& out) {
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = bytes[i];
    if (b == kFlag) {
      escape_ = false;
      // A flag after at least seven body bytes closes the frame and opens none, so the next flag
      // opens the following frame.
      if (in_frame_ && body_.size() >= 7) {
        close_frame(out);
        in_frame_ = false;
        wire_.clear();
        body_.clear();
        continue;
      }
      if (in_frame_ && wire_.size() == 1) continue;  // repeated flag: still the same opening
      if (in_frame_) {
        // Too short to be a frame: report it as bad; this flag opens the next one.
        close_frame(out);
        // close_frame appended this flag to the bad item's bytes, but the flag belongs to the
        // frame it opens.
        out.back().wire.pop_back();
      }
      flush_loose(out);
      in_frame_ = true;
      wire_.assign(1, kFlag);
      body_.clear();
      continue;
    }
    if (!in_frame_) {
      loose_.push_back(b);
      continue;
    }
    // wire_ keeps escape prefixes but body_ does not, so a flag followed only by 0x5C is already
    // more than a repeated opening flag.
    wire_.push_back(b);
    if (escape_) {
      escape_ = false;
      body_.push_back(unescape_code(b));
    } else if (b == kEscape) {
      escape_ = true;
    } else {
      body_.push_back(b);
    }
  }
  flush_loose(out);
}

}  // namespace kvsim::wire
