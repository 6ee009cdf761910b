// The scanner's internal blocks (parameter image, formatting image, the
// scan build's default block and four further blocks), moved one 1024-byte
// device page per frame. The caller's offset only chooses the first device
// page; the caller's data are consumed from their start.
#include <algorithm>
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {

constexpr uint32_t kPage = 1024;
constexpr size_t kPageHead = 4;             // area, page, and two more bytes
constexpr size_t kGetReplyArea = 1152;
constexpr uint32_t kSetPageTimeout = 6000;
constexpr uint32_t kGetPageTimeout = 4000;

struct InternalBlock {
  uint32_t block;
  uint32_t area;        // first data byte of every page request
  uint32_t first_page;  // device page of the block's first page
  uint32_t last_page;   // highest device page a transfer may touch
  uint32_t page_limit;  // the start page from the caller's offset must be below this
};

constexpr InternalBlock kInternalBlockTable[] = {
    {1, 0, 0, 1, 2},
    {2, 0, 2, 3, 2},
#if KV_SCAN_BUILD
    {7, 0, 4, 5, 2},  // the scanner's default parameters
#endif
    {3, 1, 100, 100, 1},
    {4, 1, 0, 31, 32},
    {5, 1, 32, 64, 32},
    {6, 1, 80, 95, 16},
};

const InternalBlock* find_block(uint32_t block) {
  for (const auto& b : kInternalBlockTable)
    if (b.block == block) return &b;
  return nullptr;
}

struct PageRun {
  const InternalBlock* block = nullptr;
  uint32_t first = 0;  // device pages
  uint32_t last = 0;
};

// The device pages a transfer touches; false for a block, offset or length
// the table does not allow.
bool plan_pages(uint32_t block, uint32_t offset, uint32_t length, PageRun& run) {
  run.block = find_block(block);
  if (!run.block) return false;
  const uint32_t start = offset / kPage;
  if (start >= run.block->page_limit) return false;
  run.first = run.block->first_page + start;
  const uint64_t pages = (static_cast<uint64_t>(length) + kPage - 1) / kPage;
  if (pages == 0) {  // nothing to move
    run.last = run.first;
    return true;
  }
  const uint64_t last = run.first + pages - 1;
  if (last > run.block->last_page) return false;
  run.last = static_cast<uint32_t>(last);
  return true;
}

}  // namespace

KV_PROTO_API int32_t SetInternalMisc(HConnect h, uint32_t block, uint32_t offset, const uint8_t* data,
                                     uint32_t length, MiscProgressCallback progress, uint32_t user) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    PageRun run;
    if (!plan_pages(block, offset, length, run)) return s->store(KV_ERR_ARGUMENT);
    if (length == 0) return s->store(KV_OK);
    if (!data) return s->store(KV_ERR_ARGUMENT);

    uint8_t frame_data[kPageHead + kPage];
    uint32_t remaining = length;
    const uint8_t* from = data;
    for (uint32_t p = run.first; p <= run.last && remaining > 0; ++p) {
      const uint32_t chunk = std::min(remaining, kPage);
      frame_data[0] = static_cast<uint8_t>(run.block->area);
      frame_data[1] = static_cast<uint8_t>(p);
      frame_data[2] = 0x04;
      frame_data[3] = 0x00;
      std::memcpy(frame_data + kPageHead, from, chunk);
      std::memset(frame_data + kPageHead + chunk, 0xFF, kPage - chunk);  // a short last page is padded
      CommandDescriptor cmd = command("MISC_SET", frame_data, sizeof frame_data);
      CommandDescriptor rep = reply("DTH_ACK");
      const int32_t rc = RunDeviceCommand(*s, cmd, &rep, kSetPageTimeout);
      if (rc != KV_OK) return rc;  // pages already written stay written
      remaining -= chunk;
      from += chunk;
      if (progress) progress(user, length - remaining);
    }
    return s->store(KV_OK);
  });
}

KV_PROTO_API int32_t GetInternalMisc(HConnect h, uint32_t block, uint32_t offset, uint8_t* buffer,
                                     uint32_t length) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    PageRun run;
    if (!plan_pages(block, offset, length, run)) return s->store(KV_ERR_ARGUMENT);
    if (length == 0) return s->store(KV_OK);
    if (!buffer) return s->store(KV_ERR_ARGUMENT);

    uint32_t remaining = length;
    uint8_t* to = buffer;
    for (uint32_t p = run.first; p <= run.last && remaining > 0; ++p) {
      const uint8_t request[kPageHead] = {static_cast<uint8_t>(run.block->area), static_cast<uint8_t>(p), 0x00,
                                          0x00};
      uint8_t reply_data[kGetReplyArea];
      CommandDescriptor cmd = command("MISC_GET", request, sizeof request);
      CommandDescriptor rep = reply("MISC_GET_REPLY", reply_data, sizeof reply_data);
      const int32_t rc = RunDeviceCommand(*s, cmd, &rep, kGetPageTimeout);
      if (rc != KV_OK) return rc;
      const uint32_t chunk = std::min(remaining, kPage);
      // The reply's four leading bytes are skipped unread; a reply too short to
      // hold the wanted bytes of its page is refused rather than padded with
      // whatever the buffer held.
      if (rep.length < kPageHead + chunk) return s->store(KV_ERR_BAD_REPLY);
      std::memcpy(to, reply_data + kPageHead, chunk);
      to += chunk;
      remaining -= chunk;
    }
    return s->store(KV_OK);
  });
}
