// Image capture mode (tool build): capture notices wake waiters, a notify
// thread and the caller's window; requested pictures arrive in data packets
// that the receive parser hands to TakeImageData.
//
// Stopping is safe while the communication thread or a waiter is inside the
// image code: the events are created once and live as long as the slot; the
// buffer changes only under csRx; every session has its own stop event that
// releases all its waiters; the notify thread is asked to stop and, should
// the caller's callback or window hold it past 200 ms, left to end by itself.
#include "connection.h"

#if !KV_SCAN_BUILD

#include <algorithm>
#include <new>

#include "platform/clock.h"
#include "platform/messages.h"
#include "protocol/api_image.h"

namespace kv::proto {

namespace {

constexpr uint32_t kAckWait = 4000;
constexpr uint32_t kImageWait = 5000;
constexpr uint32_t kEscWait = 3000;
constexpr uint32_t kNotifyStopWait = 200;
constexpr uint8_t kMorePackets = 0x20;
constexpr size_t kFirstPacketHead = 12;  // 8 bytes the scanner keeps to itself, then the length

// In the static TLS block, as kv::Thread's own (platform/src/thread.cpp).
[[gnu::tls_model("initial-exec")]] thread_local ConnectionSlot* tls_notify_slot = nullptr;

bool has_window(intptr_t w) { return w != 0 && w != -1; }

// Under csRx: drops the image being received and wakes the caller.
void discard_image(ConnectionSlot& s) {
  s.dwImageRecv = 0;
  s.dwFlags &= ~kFlagImagePending;
  if (s.hImageDone) s.hImageDone->set();
}

void ImageNotifyThread(ConnectionSlot& s, uint32_t run, std::shared_ptr<kv::Event> ended) {
  tls_notify_slot = &s;
  // Ends when asked to stop, when image mode is off, or when the mode it
  // served ended (a newer thread may serve the next one).
  auto over = [&] {
    return kv::stop_requested() || !(s.dwFlags.load() & kFlagImageMode) || s.dwImageThreadRun.load() != run;
  };
  for (;;) {
    const int w = s.hImageNotify->wait(kv::kInfinite);
    if (over()) break;
    if (w != 0) continue;
    const uint32_t user = s.dwImageUser.load();
    if (auto cb = s.pfnImage.load()) cb(s.handle(), user);
    if (over()) break;
    const intptr_t wnd = s.hImageWnd.load();
    if (has_window(wnd)) kv::messages::send_message(wnd, kv::messages::WM_IMAGE_READY, s.handle(), user);
  }
  tls_notify_slot = nullptr;
  ended->set();
}

int32_t be32(const ReceiveCell* cells, int32_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | cells[(at + k) % static_cast<int32_t>(kCellRingSize)].byte;
  return static_cast<int32_t>(v);
}

}  // namespace

void TakeImageData(ConnectionSlot& s) {
  constexpr int32_t ring = static_cast<int32_t>(kCellRingSize);
  const ReceiveCell* cells = s.pCells.get();
  if (!cells) return;
  const int32_t first = (s.nFrameStart + 1) % ring;  // the command byte
  auto at = [&](int32_t k) { return cells[(first + k) % ring].byte; };
  // Cells between the two flags.
  const int32_t n = (s.nCellIn - s.nFrameStart - 1 + ring) % ring;
  const uint8_t flags = at(3);
  const int32_t check_len = (flags & kPadCrc16) ? 2 : 1;
  const int32_t field = at(4) << 8 | at(5);
  // The length field must tell the bytes the frame really carried.
  if (n < 6 + check_len || n - 6 - check_len != field) {
    discard_image(s);
    return;
  }
  int32_t skip = 0;
  uint32_t count = static_cast<uint32_t>(field);
  if (s.dwImageRecv == 0) {
    if (field < static_cast<int32_t>(kFirstPacketHead)) {
      discard_image(s);
      return;
    }
    const uint32_t length = static_cast<uint32_t>(be32(cells, (first + 6 + 8) % ring));
    if (length == 0 || length > KV_MAX_CAPTURED_IMAGE) {
      discard_image(s);
      return;
    }
    s.dwImageLen = length;
    if (!s.pImageBuf || length > s.dwImageCap) {
      // The next multiple of 32 KB above the length (no wrap below the cap).
      const uint32_t cap = ((length >> 15) + 1) * 32768u;
      s.pImageBuf.reset(new (std::nothrow) uint8_t[cap]);
      s.dwImageCap = s.pImageBuf ? cap : 0;
      if (!s.pImageBuf) {
        discard_image(s);
        return;
      }
    }
    skip = static_cast<int32_t>(kFirstPacketHead);
    count -= kFirstPacketHead;
  }
  if (static_cast<uint64_t>(s.dwImageRecv) + count > s.dwImageLen) {
    discard_image(s);  // more than announced: given up at once
    return;
  }
  uint8_t* dst = s.pImageBuf.get() + s.dwImageRecv;
  for (uint32_t k = 0; k < count; ++k) dst[k] = at(6 + skip + static_cast<int32_t>(k));
  s.dwImageRecv += count;
  if (flags & kMorePackets) return;
  if (s.dwImageRecv != s.dwImageLen) s.dwImageRecv = 0;  // short: discarded
  s.dwFlags &= ~kFlagImagePending;
  s.hImageDone->set();
}

void StopImageMode(ConnectionSlot& s) {
  std::lock_guard<std::mutex> guard(s.csImage);
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    const bool on = (s.dwFlags.load() & kFlagImageMode) || s.bImageEvents.load();
    if (!on && !s.hImageThread.running()) return;
    s.dwFlags &= ~(kFlagImageMode | kFlagImagePending);
    s.bImageEvents = false;
    s.pImageBuf.reset();
    s.dwImageCap = s.dwImageRecv = s.dwImageLen = 0;
  }
  // Every waiter of this session wakes and finds image mode off.
  if (s.hImageStop) s.hImageStop->set();
  s.hImageStop.reset();

  ++s.dwImageThreadRun;
  if (s.hImageNotify) s.hImageNotify->set();
  if (tls_notify_slot == &s) {
    // Called from the callback: the thread ends once it returns. It is not
    // asked to stop, so that this call's own command still gets its answer.
    s.hImageThread.join();
  } else {
    s.hImageThread.request_stop();
    if (s.hImageThreadEnded && s.hImageThreadEnded->wait(kNotifyStopWait) == 0)
      s.hImageThread.join();
    else
      s.hImageThread.detach();  // a callback or window still holds it: it ends once they return
  }
  s.hImageThreadEnded.reset();
  s.hImageWnd = 0;
  s.pfnImage = nullptr;
  s.dwImageUser = 0;
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t EnterImageMode(HConnect h, const ImageModeParams* p, intptr_t window, uint32_t user,
                                    ImageCallback callback) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!p || p->p0 > 1 || p->p1 > 3 || p->p2 > 1 || p->p3 > 1 || p->value < 2 || p->value > 22)
      return s->store(KV_ERR_ARGUMENT);
    // A closed slot (which the tool build's handle check lets through) gets no
    // image-mode state that a later connection on it would inherit.
    if (!s->port_open()) return s->store(KV_ERR_FAILED);
    const uint8_t data[10] = {p->p0, p->p1, p->p2, p->p3, static_cast<uint8_t>(p->value >> 8),
                              static_cast<uint8_t>(p->value), 0, 0, 0, 0};
    {
      std::lock_guard<std::mutex> guard(s->csImage);
      const bool notify = callback || has_window(window);
      {
        std::lock_guard<std::mutex> rx(s->csRx);
        if (!s->hImageReady) s->hImageReady = std::make_unique<kv::Event>(false, false);
        if (!s->hImageDone) s->hImageDone = std::make_unique<kv::Event>(false, false);
        if (notify && !s->hImageNotify) s->hImageNotify = std::make_unique<kv::Event>(false, false);
        if (!s->bImageEvents) {
          // A new session: nothing signalled before it counts.
          s->hImageReady->reset();
          s->hImageDone->reset();
          s->hImageStop = std::make_shared<kv::Event>(true, false);
          s->bImageEvents = true;
        }
      }
      if (notify) {
        s->hImageWnd = window;
        s->pfnImage = callback;
        s->dwImageUser = user;
        if (!s->hImageThread.running()) {
          {
            std::lock_guard<std::mutex> rx(s->csRx);
            s->hImageNotify->reset();
          }
          auto ended = std::make_shared<kv::Event>(true, false);
          s->hImageThreadEnded = ended;
          ConnectionSlot* slot = s;
          const uint32_t run = ++s->dwImageThreadRun;
          s->hImageThread.start([slot, run, ended] { ImageNotifyThread(*slot, run, ended); });
        }
      }
      std::lock_guard<std::mutex> rx(s->csRx);
      s->dwFlags |= kFlagImageMode;
    }
    CommandDescriptor cmd = command("PAK_ENTER_EXIT_IM", data, sizeof data);
    CommandDescriptor rep = reply("DTH_ACK");
    return s->store(to_result_code(SendCommandAndWait(*s, cmd, &rep, kAckWait)));
  });
}

KV_PROTO_API int32_t ExitImageMode(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    StopImageMode(*s);
    CommandDescriptor cmd = command("PAK_ENTER_EXIT_IM");
    cmd.head.sub2 = 0x01;
    CommandDescriptor rep = reply("DTH_ACK");
    return s->store(to_result_code(SendCommandAndWait(*s, cmd, &rep, kAckWait)));
  });
}

KV_PROTO_API int32_t WaitForImage(HConnect h, uint32_t timeout_ms) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    std::shared_ptr<kv::Event> stop;
    {
      std::lock_guard<std::mutex> guard(s->csImage);
      if (!s->bImageEvents.load() || !s->hImageReady) return s->store(KV_ERR_ARGUMENT);
      if (!(s->dwFlags.load() & kFlagImageMode)) return s->store(KV_ERR_NO_IMAGE_MODE);
      stop = s->hImageStop;
    }
    kv::Event* events[2] = {s->hImageReady.get(), stop.get()};
    const int w = kv::wait_any(events, 2, timeout_ms == 0 ? kv::kInfinite : timeout_ms);
    if (w == 0 && !stop->is_set() && (s->dwFlags.load() & kFlagImageMode)) return s->store(KV_OK);
    if (w == kv::kWaitTimeout) return s->store(KV_ERR_TIMEOUT);
    return s->store(KV_ERR_NO_IMAGE_MODE);
  });
}

KV_PROTO_API int32_t GetCapturedImage(HConnect h, const uint8_t** image, uint32_t* length) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!image || !length) return s->store(KV_ERR_ARGUMENT);
    std::shared_ptr<kv::Event> stop;
    {
      std::lock_guard<std::mutex> guard(s->csImage);
      if (!(s->dwFlags.load() & kFlagImageMode) || !s->hImageStop) return s->store(KV_ERR_NO_IMAGE_MODE);
      stop = s->hImageStop;
      std::lock_guard<std::mutex> rx(s->csRx);
      s->dwImageRecv = 0;
      s->dwImageLen = 0;
      s->hImageDone->reset();
      s->dwFlags |= kFlagImagePending;  // before the request goes out
    }
    auto clear_pending = [s] {
      std::lock_guard<std::mutex> rx(s->csRx);
      s->dwFlags &= ~kFlagImagePending;
    };
    const TransactResult sent = SendCommandAndWait(*s, command("PAK_GET_CAPTURE_IMAGE"), nullptr, 0);
    if (sent != TransactResult::Reply) {
      clear_pending();
      return s->store(to_result_code(sent));
    }
    kv::Event* events[2] = {s->hImageDone.get(), stop.get()};
    const int w = kv::wait_any(events, 2, kImageWait);
    if (w == 0) {
      std::lock_guard<std::mutex> rx(s->csRx);
      const uint32_t flags = s->dwFlags.load();
      if (!(flags & kFlagImageMode) || stop->is_set()) return s->store(KV_ERR_NO_IMAGE_MODE);
      if (flags & kFlagImagePending) return s->store(KV_ERR_TIMEOUT);
      if (s->dwImageRecv == 0) return s->store(KV_ERR_NO_IMAGE);
      *image = s->pImageBuf.get();
      *length = s->dwImageRecv;
      return s->store(KV_OK);
    }
    if (w == 1) return s->store(KV_ERR_NO_IMAGE_MODE);
    if (w == kv::kWaitTimeout) {
      clear_pending();
      return s->store(KV_ERR_TIMEOUT);
    }
    clear_pending();
    return s->store(KV_ERR_FAILED);
  });
}

KV_PROTO_API int32_t PakEsc(HConnect h, const uint8_t* data, uint32_t data_count, uint8_t* reply_buf,
                            uint32_t* count) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!data || !reply_buf || !count || data_count != 16 || *count < 16) return s->store(KV_ERR_ARGUMENT);
    // Neither block is a row of the command table.
    CommandDescriptor cmd = command(FrameHead{0x80, 0x2F, 0x00, 0x00}, data, 16);
    CommandDescriptor rep = reply(FrameHead{0x0F, 0x2F, 0x00, 0x00}, reply_buf, *count);
    const TransactResult r = SendCommandAndWait(*s, cmd, &rep, kEscWait);
    *count = rep.length;  // never more than the capacity
    int32_t rc = to_result_code(r);
    if (rc == KV_OK && rep.announced > rep.length) rc = KV_ERR_TOO_LONG;  // cut at the capacity
    return s->store(rc);
  });
}

#endif  // !KV_SCAN_BUILD
