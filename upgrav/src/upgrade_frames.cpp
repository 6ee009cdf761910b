/*
 * Frames the upgrade commands and reads the replies on the upgrade serial link. Frames are encoded
 * by the shared codec and written with WriteToComm. Reading unstuffs bytes into the single static
 * g_frame, so every data pointer handed out stays valid only until the next read, and reads must
 * not overlap. A read frame is laid out as flag, command, sub, sub2, fourth byte, two length
 * bytes, data, XOR byte and flag. dth_wait_reply reads frames until one matches its list, and
 * dth_wait_ack and dth_get_id are built on it.
 */
#include "upgrav/upgrade_frames.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "upgrav/serial_link.h"

namespace kv::upg {

namespace {

// Unstuffed bytes of the frame being read, from its opening 0x7E on.
uint8_t g_frame[kFrameBufferSize];

}  // namespace

int dth_send_frame(const CommandDescriptor& d) {
  uint8_t wire[8192];
  // The length is announced even when there is no data, but data bytes are sent only with a
  // pointer.
  size_t n = d.data ? d.length : 0;
  size_t len = proto::encode_frame(proto::FrameHead{d.cmd, d.sub, d.sub2, 0}, d.length, d.data, n, wire,
                                   sizeof wire);
  // Nothing is written when encoding gives 0 bytes, yet the result is still 0.
  if (len) WriteToComm(wire, len);
  return 0;
}

int dth_check_frame(const uint8_t* bytes, size_t count) {
  if (!bytes || count < 9) return 0;
  // The XOR runs from the byte after the opening flag up to the one before the check byte: in a
  // 9-byte frame it covers bytes 1 to 6 and is compared with byte 7.
  return proto::xor_check(bytes + 1, count - 3) == bytes[count - 2] ? 1 : 0;
}

int dth_read_frame(FrameRead* out, uint32_t idle_timeout_ms, uint64_t deadline_ms) {
  if (!out) return -2;
  size_t n = 0;
  bool escaped = false;
  uint64_t last = clock::now_ms();
  for (;;) {
    // Reads in 250 ms steps, so the idle limit and deadline are checked about that often.
    int b = ReadCommData(250);
    uint64_t now = clock::now_ms();
    if (b < 0) {
      // Idle time counts from the last byte received, not from the start.
      if (now - last >= idle_timeout_ms) return -1;
      if (deadline_ms && now >= deadline_ms) return -1;
      continue;
    }
    last = now;
    // A byte that arrives after the deadline still ends the read.
    if (deadline_ms && now >= deadline_ms) return -1;
    uint8_t c = static_cast<uint8_t>(b);
    if (n == 0) {
      // Bytes before an opening flag are dropped.
      if (c == proto::kFrameFlag) g_frame[n++] = c;
      continue;
    }
    if (c == proto::kFrameFlag) {
      g_frame[n++] = c;
      if (dth_check_frame(g_frame, n)) {
        out->cmd = g_frame[1];
        out->sub = g_frame[2];
        out->sub2 = g_frame[3];
        out->fourth = g_frame[4];
        out->length = static_cast<uint16_t>(g_frame[5] << 8 | g_frame[6]);
        out->data = g_frame + 7;
        // Nine bytes are framing: a 12-byte frame carries 3 data bytes.
        out->data_count = n - 9;
        return 0;
      }
      // The failed candidate's closing flag may open the next frame.
      g_frame[0] = c;
      n = 1;
      escaped = false;
      continue;
    }
    // A second escape prefix right after one is not a prefix; it is stored, unescaped.
    if (c == proto::kEscapePrefix && !escaped) {
      escaped = true;
      continue;
    }
    // An over-long frame is dropped whole; with n at 0, bytes are skipped until the next flag.
    if (n >= kFrameBufferSize - 1) {
      // Too long for any frame: wait for the next flag.
      n = 0;
      escaped = false;
      continue;
    }
    g_frame[n++] = escaped ? proto::unescape_code(c) : c;
    escaped = false;
  }
}

int dth_wait_reply(CommandDescriptor* expected, int count, uint32_t timeout_ms) {
  if (!expected || count <= 0) return -2;
  const uint64_t start = clock::now_ms();
  // Bytes that keep trickling in restart the idle clock; this bounds the wait.
  const uint64_t hard_end = start + 2ull * timeout_ms;
  for (;;) {
    FrameRead f;
    if (dth_read_frame(&f, timeout_ms, hard_end) == 0) {
      for (int i = 0; i < count; ++i) {
        CommandDescriptor& e = expected[i];
        // NAK entries ignore sub2 so that any refusal code matches; the code is then copied back
        // into the entry.
        bool match = e.cmd == kNakCmd ? (f.cmd == e.cmd && f.sub == e.sub)
                                      : (f.cmd == e.cmd && f.sub == e.sub && f.sub2 == e.sub2);
        if (!match) continue;
        if (e.cmd == kNakCmd) e.sub2 = f.sub2;
        e.fourth = f.fourth;
        e.length = f.length;
        e.data = f.data;
        e.data_count = f.data_count;
        return i;
      }
    }
    // The overall limit is counted from the start, so frames that match nothing do not extend it.
    // A read in progress is cut at twice the timeout: with 3000 ms, at 6000 ms at the latest.
    if (clock::now_ms() - start >= timeout_ms) return -1;
  }
}

int dth_wait_ack(uint32_t timeout_ms, int* refusal) {
  CommandDescriptor replies[2];
  replies[0].name = "DTH_NAK";
  replies[0].cmd = kNakCmd;
  replies[1].name = "DTH_ACK";
  replies[1].cmd = kAckCmd;
  // Index 0 is the NAK and index 1 is the ACK, which the mapping below relies on.
  int r = dth_wait_reply(replies, 2, timeout_ms);
  if (r == 0) {
    // The refusal code is the NAK's sub2.
    if (refusal) *refusal = replies[0].sub2;
    return 0;
  }
  return r == 1 ? 1 : -1;
}

int dth_get_id(char* vendor, char* model, char* item2, char* firmware, uint32_t timeout_ms) {
  if (!vendor || !model || !item2 || !firmware) return -3;
  // The 16-byte request body, sent as is.
  static const uint8_t kItems[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0};
  CommandDescriptor req;
  req.name = "Get ID";
  req.cmd = 0xD6;
  req.sub2 = 0x01;
  req.length = sizeof kItems;
  req.data = kItems;
  dth_send_frame(req);

  CommandDescriptor reply;
  reply.name = "Get ID REPLY";
  reply.cmd = 0x17;
  reply.sub2 = 0x01;
  if (dth_wait_reply(&reply, 1, timeout_ms) != 0) return -1;

  char* fields[4] = {vendor, model, item2, firmware};
  // Never past the bytes received, whatever the length field claims.
  const size_t end = std::min<size_t>(reply.length, reply.data_count);
  const uint8_t* d = reply.data;
  size_t pos = 0;
  // At most four records are read. Each one has a 4-byte head, with the id at offset 1 and the
  // length at offset 3, followed by its text.
  for (int items = 0; items < 4 && pos < end; ++items) {
    if (pos + 4 > end) break;
    uint8_t id = d[pos + 1];
    size_t len = d[pos + 3];
    // Records with ids above 3 are skipped, but they still move `pos` on.
    if (id <= 3) {
      size_t avail = end - (pos + 4);
      // The copy is bounded by the bytes left and by the field less its terminator. A record with
      // id 1 and length 5 at position 0 fills the model field and moves `pos` to 9.
      size_t n = std::min({len, avail, kIdFieldSize - 1});
      std::memcpy(fields[id], d + pos + 4, n);
      fields[id][n] = '\0';
    }
    pos += 4 + len;
  }
  return 0;
}

}  // namespace kv::upg
