// Batch records: counting and deleting the records a scanner stored while
// off-line, and uploading them. An upload borrows the connection's decode
// notify (no terminator, 50 ms gap), so the stream arrives in chunks; each
// chunk goes to a file, a caller callback, or both. The file is written as
// every writer of the suite writes one (platform/replace_file.h): beside the
// caller's path, put in place whole when the upload ends, so a failed write
// leaves the old file as it was. A watcher thread ends the upload after the
// end frame or 3000 ms of the scanner's silence, once every chunk received
// is delivered, however slow the caller.
//
// Teardown order, so that nothing is lost or touched after it is freed:
// the pending chunks are delivered first, then the file is put in place and
// the upload's state taken out (under batchDeliver, so no chunk is half
// written), notify is given back, the caller gets its last call and the
// watcher is stopped. The batch buffer is shared with the notify thread,
// which keeps it alive until its last delivery from it.
#include <new>
#include <string>
#include <thread>

#include "decode_state.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "protocol/api_decode.h"

namespace kv::proto {

namespace {

constexpr uint32_t kDrainMs = 1000;  // at most this long for the last chunks of an ending upload

// Under csBatch: creates the output file once the head frame was seen.
void open_file_locked(ConnectionSlot& s, DecodeSlot& d) {
  if (d.hBatchFile || d.batchFileTried || d.batchPath.empty() || s.dwTranState.load() == 0) return;
  d.batchFileTried = true;
  auto file = std::make_unique<kv::replace_file::Replacement>(d.batchPath);
  // A file that cannot be made leaves the chunks to the callback.
  if (file->ok())
    d.hBatchFile = std::move(file);
  else
    trace("Batch file refused: %d\n", file->error());
}

// The decode notify thread's callback during an upload: one chunk.
void BatchDataCallback(HConnect h, uint8_t* data, uint32_t len, uint32_t user) {
  ConnectionSlot* s = slot_at_handle(h);
  if (!s) return;
  DecodeSlot& d = decode_slot(*s);
  std::lock_guard<std::recursive_mutex> deliver(d.batchDeliver);
  kv::replace_file::Replacement* file;
  DecodeNotifyCallback2 cb;
  {
    std::lock_guard<std::mutex> lock(d.csBatch);
    // Each upload has a buffer of its own: a chunk taken from an earlier
    // one's, delivered only after a new start, is no record of this upload.
    if (!d.batchActive || data != d.pBatchTranBuf.get()) return;
    open_file_locked(*s, d);
    file = d.hBatchFile.get();
    cb = d.pfnBatch;
  }
  trace("Batch Callback\n");
  trace("Batch DataLen = %d\n", static_cast<int>(len));
  trace("Batch buf = 0x%p\n", static_cast<void*>(data));
  if (file && len) file->write(std::string_view(reinterpret_cast<const char*>(data), len));
  if (cb) {
    // A start from in here is refused (in_chunk_callback).
    d.batchChunkThread = std::this_thread::get_id();
    cb(h, data, len, user);
    d.batchChunkThread = std::thread::id();
  }
  kv::Event* activity;
  {
    std::lock_guard<std::mutex> rx(s->csRx);
    activity = s->hBatchActivity.get();  // made by the first start, then kept
  }
  if (activity) activity->set();
}

// Whether the calling thread is in an upload's callback with a chunk, on any
// connection. It holds that upload's delivery lock, which an end of that
// upload waits for while it holds the end lock a start takes.
bool in_chunk_callback() {
  const std::thread::id me = std::this_thread::get_id();
  for (int i = 0; i < kSlotCount; ++i)
    if (decode_slot(i).batchChunkThread.load() == me) return true;
  return false;
}

// Takes the end lock. A thread that whoever holds it may join (the notify
// thread, whose decode callback starts an upload while another ends and
// stops notify) never blocks on it: false once it is asked to stop.
bool lock_end(std::unique_lock<std::recursive_mutex>& end) {
  while (!end.try_lock())
    if (!kv::clock::sleep(5)) return false;
  return true;
}

// Waits until the notify thread has delivered every chunk received so far.
void wait_drained(ConnectionSlot& s) {
  const uint64_t until = kv::clock::now_ms() + kDrainMs;
  while (!NotifyCaughtUp(s) && kv::clock::now_ms() < until) kv::clock::sleep(5);
}

// How an upload ends: by its watcher (after the end frame or the scanner's
// silence) or with the connection, both with the caller's last call; by the
// start of the next upload, without it; or undone after a failed start.
enum class EndKind { Watched, Closed, NextUpload, FailedStart };

// Ends the running upload, if any. `watcher_gen`: called by the watcher of
// that upload (it then gives way to an end already under way, and never acts
// on a later upload). An upload that ends with its last call leaves the
// connection's last result: 0 when the scanner's end frame came, else
// KV_ERR_TIMEOUT (the scanner fell silent) or KV_ERR_FAILED (the connection
// closed first).
void EndBatchTransfer(ConnectionSlot& s, EndKind kind, const uint32_t* watcher_gen) {
  DecodeSlot& d = decode_slot(s);
  std::unique_lock<std::recursive_mutex> end(d.batchEnd, std::defer_lock);
  if (watcher_gen) {
    // The watcher never blocks on batchEnd: whoever holds it while ending
    // this upload stops and joins the watcher. It gives way to such an end,
    // and waits out a holder that is not ending it (a start still returning).
    while (!end.try_lock()) {
      if (kv::stop_requested()) return;
      {
        std::lock_guard<std::mutex> lock(d.csBatch);
        if (!d.batchActive || *watcher_gen != d.batchGen) return;
      }
      kv::clock::sleep(5);
    }
  } else {
    end.lock();
  }
  {
    std::lock_guard<std::mutex> lock(d.csBatch);
    if (!d.batchActive || (watcher_gen && *watcher_gen != d.batchGen)) return;
  }
  bool end_frame;
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    // Only the end frame clears the mode while an upload runs.
    end_frame = s.dwTranMode.load() == 0;
    if (kind == EndKind::NextUpload) {
      // The scanner sends the rest of this upload before it answers the
      // next request: what comes up to its end frame is passed over (also
      // bytes held back, which may begin that end frame). The file keeps
      // what came before this point.
      if (!end_frame && s.dwTranState.load() != 0) PassOverUploadLocked(s);
      s.dwTranState = 0;
      s.dwTranMode = 1;
    } else if (kind == EndKind::FailedStart) {
      // No head frame came (the start took one that came as it gave up):
      // the line is ordinary input again, unless the rest of an upload this
      // start ended is still passed over. Bytes held back go on to the
      // parser: they may begin the head frame of an answer that comes late.
      s.dwTranState = 0;
      s.dwTranMode = 0;
    } else {
      // Bytes held back as the start of a frame that never came whole are
      // records, when the scanner fell silent inside the upload. Others
      // begin the end frame of an upload passed over since.
      if (!end_frame && s.dwTranState.load() != 0) ReleaseBatchHeldLocked(s, true);
      s.dwTranState = 0;
      s.dwTranMode = 0;
    }
  }
  const bool failed = kind == EndKind::FailedStart;
  if (!failed) wait_drained(s);

  DecodeNotifyCallback2 cb;
  std::unique_ptr<kv::Thread> watcher;
  bool had_callback, saved_on;
  NotifySettings saved;
  uint32_t user;
  {
    std::lock_guard<std::recursive_mutex> deliver(d.batchDeliver);
    std::lock_guard<std::mutex> lock(d.csBatch);
    // Every chunk is in the file: it stands at the path before the upload
    // counts as ended and before the caller's last call.
    if (d.hBatchFile && !d.hBatchFile->commit()) trace("Batch file not saved: %d\n", d.hBatchFile->error());
    d.hBatchFile.reset();
    cb = d.pfnBatch;
    watcher = std::move(d.hBatchThread);
    had_callback = d.batchHadCallback;
    saved_on = d.savedNotify;
    saved = std::move(d.saved);
    user = d.batchUser;
    d.pfnBatch = nullptr;
    d.pBatchTranBuf.reset();
    d.batchPath.clear();
    d.batchActive = false;
    d.savedNotify = false;
    d.saved = NotifySettings{};
    ++d.batchGen;
  }
  // Notify as it was before the upload; a file-only upload leaves it off.
  // Records the upload's callback did not take in time, when a new start
  // ends it, are dropped with the rest of it: they are no decodes of the
  // caller's.
  if ((had_callback || failed) && saved_on) {
    PutNotifySettings(s, saved, kind == EndKind::NextUpload);
  } else {
    SetDecodeNotify(s, -1, KV_NOTIFY_STOP, nullptr, 0, 0, nullptr, 0);
    // A start that failed leaves even the message switch and the decode
    // buffer's size as it found them.
    if (failed) {
      if (saved.flags & kFlagDecodeMessage) SetDecodeMessage(s, saved.wnd, true);
      bool resized;
      {
        std::lock_guard<std::mutex> rx(s.csRx);
        resized = saved.decode_size >= 2 && saved.decode_size != s.dwDecodeSize;
      }
      if (resized) ResizeDecodeBuffer(s, saved.decode_size);
    }
  }
  if (kind == EndKind::Watched || kind == EndKind::Closed) {
    // The caller's last call tells it the upload is over, and the last
    // result whether it was whole.
    s.store(end_frame                                           ? KV_OK
            : kind == EndKind::Watched && !s.port_failed() ? KV_ERR_TIMEOUT
                                                            : KV_ERR_FAILED);
    std::lock_guard<std::recursive_mutex> deliver(d.batchDeliver);
    if (cb) cb(s.handle(), nullptr, 0, user);
  }
  if (watcher) {
    watcher->request_stop();
    watcher->join();  // on the watcher itself this detaches; it returns right after
  }
}

// Waits, however long the caller takes, until every chunk received so far
// has been delivered. False when the watcher was stopped or its upload
// ended otherwise meanwhile.
bool wait_delivered(ConnectionSlot& s, uint32_t gen) {
  DecodeSlot& d = decode_slot(s);
  while (!NotifyCaughtUp(s)) {
    if (!kv::clock::sleep(5)) return false;
    std::lock_guard<std::mutex> lock(d.csBatch);
    if (!d.batchActive || gen != d.batchGen) return false;
  }
  return true;
}

// Ends the upload on the end frame, when the scanner has been silent for
// kBatchSilenceMs, or when the port hung up. Time in which the reader waits
// for the caller to take a chunk is no silence: the scanner cannot be heard
// then, and the reader starts the silence again when it reads on.
void BatchWatchThread(ConnectionSlot& s, uint32_t gen) {
  kv::Event* activity = s.hBatchActivity.get();  // lives as long as the slot
  int w;
  for (;;) {
    // A hang-up before the watcher began woke no one.
    w = s.port_failed() ? 0 : activity->wait(kBatchSilenceMs);
    if (w == kv::kWaitStopped) {
      trace("Exit batch thread\n");
      return;  // whoever stopped the watcher ends the upload
    }
    // Nothing more can come (the reader wakes us as it stops).
    if (s.port_failed()) break;
    if (w == kv::kWaitTimeout) {
      if (s.dwTranMode.load() == 0) break;  // after the end frame only delivery is left
      if (ReaderHeld(s) || activity->is_set()) continue;
      break;  // silent
    }
    // Reset before looking, so a chunk delivered while we look wakes us again.
    activity->reset();
    // The end frame was seen and no chunk waits to be copied (csRx is taken
    // first, so a block still being parsed has finished).
    if (!NotifyPending(s) && s.dwTranMode.load() == 0) break;
  }
  trace("WAIT_TIMEOUT: %d\n", w == kv::kWaitTimeout ? 258 : w);
  trace("get_tran_mode: %d\n", static_cast<int>(s.dwTranMode.load()));
  // Every chunk received reaches the file and the caller before the end.
  if (!wait_delivered(s, gen)) {
    trace("Exit batch thread\n");
    return;
  }
  EndBatchTransfer(s, EndKind::Watched, &gen);
  trace("Exit batch thread\n");
}

void StartBatchThread(ConnectionSlot& s, uint32_t gen) {
  DecodeSlot& d = decode_slot(s);
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    if (!s.hBatchActivity) s.hBatchActivity = std::make_unique<kv::Event>(true, false);
    // The reader may have parsed the whole upload, end frame included, and
    // the notify thread delivered it, before this start got here: the
    // watcher looks once at once rather than wait out the silence.
    s.hBatchActivity->set();
  }
  auto t = std::make_unique<kv::Thread>();
  t->start([&s, gen] { BatchWatchThread(s, gen); });
  std::lock_guard<std::mutex> lock(d.csBatch);
  d.hBatchThread = std::move(t);
}

}  // namespace

void BatchOnClose(ConnectionSlot& s) { EndBatchTransfer(s, EndKind::Closed, nullptr); }

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t BatchDeleteRecord(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    CommandDescriptor cmd = command("BDELETERECORD");
    CommandDescriptor rep = reply("DTH_ACK");
    return s->store(to_result_code(SendCommandAndWait(*s, cmd, &rep, 3000)));
  });
}

KV_PROTO_API int32_t BatchQueryRecordCount(HConnect h, uint32_t* count) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!count) return s->store(KV_ERR_ARGUMENT);
    uint8_t area[64] = {};
    CommandDescriptor cmd = command("BQRECORDCOUNT");
    CommandDescriptor rep = reply("RET_BQRECORDCOUNT", area, sizeof area);
    TransactResult r = SendCommandAndWait(*s, cmd, &rep, 3000);
    if (r == TransactResult::Reply) *count = static_cast<uint32_t>(area[0]) << 8 | area[1];
    return s->store(to_result_code(r));
  });
}

KV_PROTO_API int32_t BatchTransmitData(HConnect h, const char* path, uint32_t user, DecodeNotifyCallback2 callback) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      trace("Batch hConnect invalid\n");
      return invalid_handle();
    }
    trace("Batch hConnect valid\n");
    const bool has_path = path && *path;
    if (!has_path && !callback) return s->store(KV_ERR_ARGUMENT);
    std::string file_path;
    if (has_path) {
      std::u16string wide = kv::text::from_ansi(path);
      // The path and its ending zero must fit 256 UTF-16 units.
      if (wide.size() + 1 > 256) return s->store(KV_ERR_ARGUMENT);
      file_path = kv::text::to_utf8(wide);
      trace("Batch Path = %s\n", path);
    }
    trace("Batch callback = 0x%p\n", reinterpret_cast<void*>(callback));

    // Its end would wait for the chunk's delivery, which waits for the start.
    if (in_chunk_callback()) return s->store(KV_ERR_ARGUMENT);
    DecodeSlot& d = decode_slot(*s);
    std::unique_lock<std::recursive_mutex> end(d.batchEnd, std::defer_lock);
    if (!lock_end(end)) return s->store(KV_ERR_FAILED);
    // An earlier upload ends here, without its last call.
    EndBatchTransfer(*s, EndKind::NextUpload, nullptr);

    std::shared_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kBatchBufSize]);
    if (!buf) {
      std::lock_guard<std::mutex> rx(s->csRx);
      s->dwTranMode = 0;  // an earlier upload's end left it on for this one
      return s->store(KV_ERR_ARGUMENT);
    }
    trace("Batch pBatchTranBuf = 0x%p\n", static_cast<void*>(buf.get()));
    const bool notify_on = NotifyRunning(*s);
    NotifySettings saved = CurrentNotifySettings(*s);
    uint32_t gen;
    {
      std::lock_guard<std::mutex> lock(d.csBatch);
      d.batchActive = true;
      d.pfnBatch = callback;
      d.batchHadCallback = callback != nullptr;
      d.batchUser = user;
      d.pBatchTranBuf = buf;
      d.batchPath = file_path;
      d.hBatchFile.reset();
      d.batchFileTried = false;
      d.savedNotify = notify_on;
      d.saved = std::move(saved);
      gen = d.batchGen;
    }
    // Batch mode goes on before notify is taken over: a parser held at a
    // decode's terminator, which the take-over lets go, then drops the rest
    // of what it read rather than pass it on as records, as it drops all
    // the scanner sends before its head frame. An upload passed over is
    // passed over to its end: this start's head frame comes after it.
    {
      std::lock_guard<std::mutex> rx(s->csRx);
      s->dwTranState = 0;
      s->dwTranMode = 1;
    }
    // Decodes still waiting for the caller's notify are no records of the
    // upload: they are dropped, and it takes only what arrives from now on.
    int32_t rc = SetDecodeNotify(*s, 0, kBatchNotifyOption, buf.get(), kBatchBufSize, user,
                                 reinterpret_cast<void*>(&BatchDataCallback), 2, buf, true);
    if (rc != KV_OK) {
      EndBatchTransfer(*s, EndKind::FailedStart, nullptr);
      return s->store(rc);
    }
    trace("Batch EnableNotify success\n");
    CommandDescriptor cmd = command("BTRANSMITDATA");
    CommandDescriptor rep = reply("BATCH_TRANS_HEAD");
    TransactResult r = SendCommandAndWait(*s, cmd, &rep, 3000);
    if (r != TransactResult::Reply) {
      std::lock_guard<std::mutex> rx(s->csRx);
      uint32_t head_arrived = 2;
      if (s->dwTranState.compare_exchange_strong(head_arrived, 1)) {
        // The head frame came as the wait gave up: the upload is this start's.
        r = TransactResult::Reply;
      } else {
        // From here on no head frame is taken: a start that fails has no
        // record, and an answer that comes late is passed over.
        s->dwTranMode = 0;
      }
    }
    if (r == TransactResult::Reply) {
      {
        std::lock_guard<std::recursive_mutex> deliver(d.batchDeliver);
        std::lock_guard<std::mutex> lock(d.csBatch);
        open_file_locked(*s, d);
      }
      StartBatchThread(*s, gen);
    } else {
      // A failed start gives everything back: notify, buffer, callback.
      EndBatchTransfer(*s, EndKind::FailedStart, nullptr);
    }
    return s->store(to_result_code(r));
  });
}
