// Decode notify: whole decodes delivered to the caller's window
// (WM_DECODE_DATA) or callback, from a notify thread per connection. A whole
// decode ends with the decode terminator or with a pause (the gap).
//
// Hand-shake with the receive parser: when a byte completes the terminator,
// or the bytes waiting here fill the caller's buffer (or, while a delivery
// runs, the whole decode buffer), the parser sets hNotifyEvent and waits for
// hNotifyAck without holding csRx; this thread answers only while holding
// csRx, once it has copied every byte up to that terminator (for a full
// buffer, once it has copied any), so every decode is cut exactly after its
// own terminator and no waiting byte is overwritten. A stream without pauses
// thus arrives whole, in deliveries of the buffer's length; the gap or the
// terminator ends the last of them.
//
// One notify thread delivers at a time (DecodeSlot::notifyTurn), and a
// thread that is no longer the current one takes nothing more.
#include <algorithm>
#include <new>

#include "decode_state.h"
#include "platform/messages.h"

namespace kv::proto {

namespace {

constexpr uint32_t kGapNoTerminator = 50;
constexpr uint32_t kGapWithTerminator = 500;

// One delivery: the bytes copied into the notify buffer and where they go.
struct Delivery {
  uint32_t count = 0;
  uint8_t* buf = nullptr;
  std::shared_ptr<uint8_t[]> keep;  // keeps a library-owned buffer alive until delivered
  HWindow wnd = -1;
  DecodeNotifyCallback cb1 = nullptr;
  DecodeNotifyCallback2 cb2 = nullptr;
  uint32_t user = 0;
};

// Under csRx: the parser waits no longer once what it stopped for is done.
// A terminator it stopped at is done when every byte up to it is taken (the
// terminator state then starts again), a full ring when it has room again:
// answered with none, the parser's next byte would overwrite one not taken
// (a round that ended on an emptying, with the new ring already full).
void settle_parser_locked(ConnectionSlot& s) {
  if (s.dwTermState == 2) {
    if (s.dwNotifyCount > 0) return;
    s.dwTermState = 0;
  }
  if (!s.bNotifyAckWanted) return;
  if (s.pDecodeBuf && s.dwNotifyCount >= s.dwDecodeSize) return;
  s.bNotifyAckWanted = false;
  if (s.hNotifyAck) s.hNotifyAck->set();
}

// Under csRx: nothing waits for delivery any more; a parser stopped at a
// terminator of the dropped bytes reads on.
void drop_waiting_locked(ConnectionSlot& s) {
  s.dwNotifyOut = static_cast<uint32_t>(s.nDecodeIn);
  s.dwNotifyCount = 0;
  settle_parser_locked(s);
}

// Under csRx: copies `n` waiting bytes from dwNotifyOut into the notify
// buffer (n is at most the waiting count and NotifyChunkCap).
void take_locked(ConnectionSlot& s, DecodeSlot& d, uint32_t n, Delivery& out) {
  out = Delivery{};
  const uint32_t size = s.dwDecodeSize;
  while (out.count < n) {
    d.pNotifyBuf[out.count++] = s.pDecodeBuf[s.dwNotifyOut];
    s.dwNotifyOut = (s.dwNotifyOut + 1) % size;
  }
  s.dwNotifyCount -= n;
  if (s.bNotifyCapped) s.dwNotifyCap -= std::min(s.dwNotifyCap, n);
  settle_parser_locked(s);
  s.dwNotifyLen = out.count;
  out.buf = d.pNotifyBuf;
  out.keep = d.notifyKeep;
  out.wnd = d.hDecodeWnd.load();
  out.cb1 = d.pfnNotify1;
  out.cb2 = d.pfnNotify2;
  out.user = d.dwUser;
}

// Delivery goes to exactly one target: the window, else callback 1, else callback 2.
void deliver(ConnectionSlot& s, const Delivery& dl) {
  if (dl.wnd != 0 && dl.wnd != -1) {
    kv::messages::send_message(dl.wnd, kv::messages::WM_DECODE_DATA, reinterpret_cast<intptr_t>(dl.buf),
                               static_cast<intptr_t>(dl.count));
  } else if (dl.cb1) {
    trace("Call back 1. hConnect = %p\n", reinterpret_cast<void*>(static_cast<intptr_t>(s.handle())));
    dl.cb1(dl.buf, dl.count);
  } else if (dl.cb2) {
    trace("Call back 2. hConnect = %p\n", reinterpret_cast<void*>(static_cast<intptr_t>(s.handle())));
    dl.cb2(s.handle(), dl.buf, dl.count, dl.user);
  }
  std::lock_guard<std::mutex> rx(s.csRx);
  s.dwNotifyLen = 0;
}

bool is_current(ConnectionSlot& s, DecodeSlot& d, uint32_t gen) {
  return (s.dwFlags.load() & kFlagNotify) && d.notifyGen.load() == gen;
}

// Copies and delivers waiting bytes in chunks of at most the caller's
// buffer: the first `due` of them however few (a decode that the gap ended),
// every byte up to a terminator the parser stopped at (a decode of its own),
// then every chunk that fills the buffer, also those that fill up while a
// delivery runs. The rest waits for the gap. An emptied decode buffer, or
// this thread no longer being the current one, ends the round.
void deliver_round(ConnectionSlot& s, DecodeSlot& d, std::unique_lock<std::mutex>& rx, uint32_t gen, uint32_t due) {
  const uint32_t epoch = d.bufferEpoch;
  Delivery dl;
  while (d.bufferEpoch == epoch && is_current(s, d, gen)) {
    // The parser stops right after a terminator until it is taken, so every
    // byte waiting then ends with it.
    if (due == 0 && s.dwTermState == 2) due = s.dwNotifyCount;
    // After an upload's end frame: its last records are due at once, and
    // what came after them waits for the caller's own notify.
    if (s.bNotifyCapped) {
      if (s.dwNotifyCap == 0) break;
      due = s.dwNotifyCap;
    }
    const uint32_t cap = NotifyChunkCap(s, d);
    uint32_t n = std::min(s.dwNotifyCount, cap);
    if (due > 0)
      n = std::min(n, due);
    else if (n < cap)
      break;
    if (n == 0 || s.dwNotifyOut >= s.dwDecodeSize) break;
    take_locked(s, d, n, dl);
    due -= std::min(due, n);
    rx.unlock();
    deliver(s, dl);
    dl = Delivery{};  // drop the buffer reference before waiting again
    rx.lock();
  }
  // A terminator whose byte went elsewhere (a waiting GetDecodeData), or
  // bytes emptied away, hold the parser no longer.
  if (is_current(s, d, gen)) settle_parser_locked(s);
}

// Holds the turn to take and deliver (DecodeSlot::notifyTurn) until destroyed.
class Turn {
 public:
  explicit Turn(kv::Event& turn) : turn_(turn), held_(turn.wait(kv::kInfinite) == 0) {}
  ~Turn() {
    if (held_) turn_.set();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  bool held() const { return held_; }

 private:
  kv::Event& turn_;
  bool held_;
};

void DecodeNotifyThread(ConnectionSlot& s, uint32_t gen) {
  DecodeSlot& d = decode_slot(s);
  kv::Event* ev;
  kv::Event* ack;
  bool has_term;
  uint32_t gap;
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    ev = s.hNotifyEvent.get();  // both live as long as the slot
    ack = s.hNotifyAck.get();
    has_term = s.bTerm[0] != 0xFF;
    gap = d.wGap ? d.wGap : (has_term ? kGapWithTerminator : kGapNoTerminator);
  }
  auto current = [&] { return is_current(s, d, gen); };
  uint32_t wait_ms = kv::kInfinite;
  while (current()) {
    const int w = ev->wait(wait_ms);
    if (w == kv::kWaitStopped) break;
    // A thread replaced from its own callback may still be delivering: its
    // successor takes nothing before that delivery is over. The wait ends
    // when this thread is stopped.
    Turn turn(d.notifyTurn);
    if (!turn.held()) break;
    if (!current()) {
      // A newer thread took over: pass the wake-up on.
      if (w == 0 && (s.dwFlags.load() & kFlagNotify)) ev->set();
      break;
    }
    std::unique_lock<std::mutex> rx(s.csRx);
#if KV_SCAN_BUILD
    // Set after every wake-up, unless the parser waits for its bytes to be taken.
    if (!s.bNotifyAckWanted) ack->set();
#else
    (void)ack;
#endif
    if (w == kv::kWaitTimeout) {
      // The gap has passed since the last bytes: they are one decode. A
      // terminator begun and not finished starts again.
      if (s.dwTermState != 2) s.dwTermState = 0;
      deliver_round(s, d, rx, gen, s.dwNotifyCount);
    } else {
      // Bytes came: a terminator the parser stopped at ends a decode now,
      // and so does a full buffer; the rest waits for the gap. Answered
      // only here, holding csRx: what the parser handed over is complete,
      // and is copied before the lock is let go.
      deliver_round(s, d, rx, gen, 0);
    }
    // Bytes that wait, or came during the delivery, wait for their gap.
    wait_ms = s.dwNotifyCount > 0 ? gap : kv::kInfinite;
  }
}

// Under csRx: the notify events, made once and kept for the slot's life.
void make_notify_events_locked(ConnectionSlot& s) {
  if (!s.hNotifyEvent) s.hNotifyEvent = std::make_unique<kv::Event>(false, false);
  if (!s.hNotifyAck) s.hNotifyAck = std::make_unique<kv::Event>(false, false);
}

// Under notifyCtl: starts the notify thread unless one runs.
void ensure_notify_thread_locked(ConnectionSlot& s, DecodeSlot& d) {
  if (d.hNotifyThread && d.hNotifyThread->running()) return;
  const uint32_t gen = ++d.notifyGen;
  d.hNotifyThread = std::make_unique<kv::Thread>();
  d.hNotifyThread->start([&s, gen] { DecodeNotifyThread(s, gen); });
}

// Mode 0: notify off, messages off; waits for the notify thread without
// holding any lock it needs. Never cuts a thread off.
void StopDecodeNotify(ConnectionSlot& s) {
  DecodeSlot& d = decode_slot(s);
  std::unique_ptr<kv::Thread> thread;
  {
    std::lock_guard<std::mutex> ctl(d.notifyCtl);
    {
      std::lock_guard<std::mutex> rx(s.csRx);
      s.dwFlags &= ~(kFlagDecodeMessage | kFlagNotify);
      d.hDecodeWnd = -1;
      s.dwTermState = 0;
      s.dwNotifyOut = s.dwNotifyCount = 0;
      s.bNotifyCapped = false;
      s.bNotifyAckWanted = false;
      ++d.notifyGen;
      // Wake the thread, and the parser should it wait for an answer.
      if (s.hNotifyEvent) s.hNotifyEvent->set();
      if (s.hNotifyAck) s.hNotifyAck->set();
      d.pfnNotify1 = nullptr;
      d.pfnNotify2 = nullptr;
      d.pNotifyBuf = nullptr;
      d.dwNotifyBufLen = 0;
      d.notifyKeep.reset();
    }
    thread = std::move(d.hNotifyThread);
  }
  if (thread) {
    thread->request_stop();
    thread->join();  // on the notify thread itself (a callback stopping notify) this detaches
  }
}

// Under csRx: the waiting bytes that are the current target's: after an
// upload's end frame, only its last records.
uint32_t waiting_for_target_locked(const ConnectionSlot& s) {
  return s.bNotifyCapped ? s.dwNotifyCap : s.dwNotifyCount;
}

}  // namespace

bool NotifyRunning(ConnectionSlot& s) { return (s.dwFlags.load() & kFlagNotify) != 0; }

bool NotifyCaughtUp(ConnectionSlot& s) {
  std::lock_guard<std::mutex> rx(s.csRx);
  if (!(s.dwFlags.load() & kFlagNotify) || !s.pDecodeBuf) return true;
  // dwNotifyLen is not 0 while a copied decode is being delivered.
  return waiting_for_target_locked(s) == 0 && s.dwNotifyLen == 0;
}

bool NotifyPending(ConnectionSlot& s) {
  std::lock_guard<std::mutex> rx(s.csRx);
  return (s.dwFlags.load() & kFlagNotify) && s.pDecodeBuf && waiting_for_target_locked(s) > 0;
}

bool ReaderHeld(ConnectionSlot& s) {
  std::lock_guard<std::mutex> rx(s.csRx);
  return s.bReaderHeld;
}

NotifySettings CurrentNotifySettings(ConnectionSlot& s) {
  DecodeSlot& d = decode_slot(s);
  NotifySettings n;
  std::lock_guard<std::mutex> rx(s.csRx);
  n.flags = s.dwFlags.load() & (kFlagDecodeMessage | kFlagKeyboard | kFlagNotify);
  n.wnd = d.hDecodeWnd.load();
  n.term[0] = s.bTerm[0];
  n.term[1] = s.bTerm[1];
  n.user = d.dwUser;
  n.decode_size = s.dwDecodeSize;
  n.buf = d.pNotifyBuf;
  n.buf_len = d.dwNotifyBufLen;
  n.keep = d.notifyKeep;
  n.cb1 = d.pfnNotify1;
  n.cb2 = d.pfnNotify2;
  n.gap = d.wGap;
  return n;
}

void PutNotifySettings(ConnectionSlot& s, const NotifySettings& n, bool fresh) {
  DecodeSlot& d = decode_slot(s);
  std::lock_guard<std::mutex> ctl(d.notifyCtl);
  {
    std::unique_lock<std::mutex> rx(s.csRx);
    if (fresh) drop_waiting_locked(s);
    // The size goes back with a buffer of that size, never over a smaller
    // one; without memory there is no buffer.
    if (n.decode_size >= 2 && !FitDecodeBufferLocked(s, rx, n.decode_size))
      ReplaceDecodeBufferLocked(s, nullptr, n.decode_size);
    const bool was_on = (s.dwFlags.load() & kFlagNotify) != 0;
    constexpr uint32_t kDelivery = kFlagDecodeMessage | kFlagKeyboard | kFlagNotify;
    s.dwFlags = (s.dwFlags.load() & ~kDelivery) | (n.flags & kDelivery);
    d.hDecodeWnd = n.wnd;
    s.bTerm[0] = n.term[0];
    s.bTerm[1] = n.term[1];
    d.dwUser = n.user;
    d.pNotifyBuf = n.buf;
    d.dwNotifyBufLen = n.buf_len;
    d.notifyKeep = n.keep;
    d.pfnNotify1 = n.cb1;
    d.pfnNotify2 = n.cb2;
    d.wGap = n.gap;
    s.dwNotifyLen = 0;
    // Notify that ran goes on with the bytes waiting for it (also those
    // that came after an upload's end frame); notify that was off starts
    // with the bytes that arrive from now on.
    s.bNotifyCapped = false;
    if (!was_on) {
      s.dwNotifyOut = static_cast<uint32_t>(s.nDecodeIn);
      s.dwNotifyCount = 0;
    }
    if (n.flags & kFlagNotify) make_notify_events_locked(s);
    if ((n.flags & kFlagNotify) && s.dwNotifyCount > 0) s.hNotifyEvent->set();
  }
  // Notify back on needs its thread, even if someone stopped it meanwhile:
  // the parser waits for its answer at every terminator.
  if (n.flags & kFlagNotify) ensure_notify_thread_locked(s, d);
}

int32_t SetDecodeNotify(ConnectionSlot& s, HWindow wnd, uint32_t option, uint8_t* buf, uint32_t len, uint32_t user,
                        void* callback, int kind, std::shared_ptr<uint8_t[]> keep,
                        bool fresh) {
  trace("Notify Option: %x\n", option);
  const uint32_t mode = option & 0x0F;
  if (mode == KV_NOTIFY_STOP) {
    trace("Disable Decode Notify\n");
    StopDecodeNotify(s);
    return KV_OK;
  }
  if (mode == KV_NOTIFY_MESSAGES) {
    SetDecodeNotify(s, wnd, KV_NOTIFY_STOP, nullptr, 0, 0, nullptr, 0);
    SetDecodeMessage(s, wnd, true);
    trace("Enable Decode message\n");
    return KV_OK;
  }
  if (mode != KV_NOTIFY_START || !buf || len < 2) return KV_ERR_ARGUMENT;

  // The terminator is read from the scanner before any lock is taken: the
  // reply it waits for comes through the receive lock.
  uint8_t term[2] = {0xFF, 0xFF};
  uint16_t gap = 0;
  if (option & KV_NOTIFY_READ_TERMINATOR) {
    if (int32_t rc = ReadTerminator(s, term)) return rc;
    gap = static_cast<uint16_t>(option >> 16);
  } else if (option & KV_NOTIFY_GIVEN_TERMINATOR) {
    term[0] = static_cast<uint8_t>(option >> 16);
    term[1] = static_cast<uint8_t>(option >> 24);
  } else if (option & KV_NOTIFY_NO_TERMINATOR) {
    gap = static_cast<uint16_t>(option >> 16);
  } else {
    if (int32_t rc = ReadTerminator(s, term)) return rc;
  }

  DecodeSlot& d = decode_slot(s);
  std::lock_guard<std::mutex> ctl(d.notifyCtl);
  {
    std::unique_lock<std::mutex> rx(s.csRx);
    if (fresh) drop_waiting_locked(s);  // nothing waits for the new target
    // The decode buffer takes the notify buffer's length, so one whole
    // decode always fits the caller's buffer.
    if (!FitDecodeBufferLocked(s, rx, len)) return KV_ERR_ARGUMENT;
    s.bTerm[0] = term[0];
    s.bTerm[1] = term[1];
    d.wGap = gap;
    d.hDecodeWnd = wnd;
    d.pNotifyBuf = buf;
    d.dwNotifyBufLen = len;
    d.notifyKeep = std::move(keep);
    d.dwUser = user;
    if (kind == 2) {
      d.pfnNotify2 = reinterpret_cast<DecodeNotifyCallback2>(callback);
      d.pfnNotify1 = nullptr;
    } else {
      d.pfnNotify1 = reinterpret_cast<DecodeNotifyCallback>(callback);
      d.pfnNotify2 = nullptr;
    }
    s.dwNotifyLen = 0;
    s.bNotifyCapped = false;  // the new target takes every byte waiting
    const bool was_on = (s.dwFlags.load() & kFlagNotify) != 0;
    s.dwFlags |= kFlagNotify;
    make_notify_events_locked(s);
    if (!was_on) {
      // Delivery starts with the bytes that arrive from now on. Enabled
      // again, notify goes on with the bytes waiting for it.
      s.hNotifyEvent->reset();  // a wake-up left from an earlier run
      s.dwNotifyOut = static_cast<uint32_t>(s.nDecodeIn);
      s.dwNotifyCount = 0;
    }
  }
  ensure_notify_thread_locked(s, d);
  trace("Enable Decode Notify\n");
  trace(kind == 2 ? "Notify type 2\n" : "Notify type 1\n");
  return KV_OK;
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t EnableDecodeNotify(HConnect h, HWindow wnd, uint32_t option, uint8_t* buffer, uint32_t length,
                                        DecodeNotifyCallback callback) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return s->store(SetDecodeNotify(*s, wnd, option, buffer, length, 0, reinterpret_cast<void*>(callback), 1));
  });
}

KV_PROTO_API int32_t EnableDecodeNotify2(HConnect h, HWindow wnd, uint32_t option, uint8_t* buffer, uint32_t length,
                                         uint32_t user, DecodeNotifyCallback2 callback) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return s->store(SetDecodeNotify(*s, wnd, option, buffer, length, user, reinterpret_cast<void*>(callback), 2));
  });
}
