// Decode delivery's per-connection state beyond the slot's decode buffer:
// the notify target (window, buffer, callbacks), the notify thread, the
// pending GetDecodeData guard, and the batch upload. One record per slot of
// the connection table, kept for the life of the process like the slots.
//
// Files: decode_delivery.cpp (DeliverDecodeByte, open/close hooks),
// idle_gap.cpp, decode_buffer.cpp (GetDecodeData and the buffer calls),
// decode_notify.cpp (SetDecodeNotify and its thread), decode_messages.cpp,
// keyboard_emulation.cpp (TypeKey), read_terminator.cpp, batch_records.cpp.
//
// Events of decode delivery (hNotifyEvent, hNotifyAck, hGetDone,
// hBatchActivity) are created once and then live as long as the slot: a
// thread still waiting on one never touches freed memory. "Decode notify is
// on" is dwFlags 0x08, not the existence of hNotifyEvent.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connection.h"
#include "platform/replace_file.h"
#include "protocol/api_decode.h"

namespace kv::proto {

constexpr uint32_t kBatchBufSize = 0x80000;
constexpr uint32_t kBatchNotifyOption = 0x320041;  // notify, no terminator, 50 ms gap

// Notify settings that a batch upload borrows and gives back.
struct NotifySettings {
  uint32_t flags = 0;  // only the delivery bits 0x02, 0x04, 0x08
  HWindow wnd = -1;
  uint8_t term[2] = {0xFF, 0xFF};
  uint32_t user = 0;
  uint32_t decode_size = 0;
  uint8_t* buf = nullptr;
  uint32_t buf_len = 0;
  std::shared_ptr<uint8_t[]> keep;
  DecodeNotifyCallback cb1 = nullptr;
  DecodeNotifyCallback2 cb2 = nullptr;
  uint16_t gap = 0;
};

struct DecodeSlot {
  // --- notify target (csRx). hDecodeWnd is also read without the lock.
  std::atomic<HWindow> hDecodeWnd{-1};
  uint8_t* pNotifyBuf = nullptr;          // not owned (unless `notifyKeep` holds it)
  uint32_t dwNotifyBufLen = 0;            // the length given with pNotifyBuf; no copy goes past it
  std::shared_ptr<uint8_t[]> notifyKeep;  // a library-owned notify buffer (batch), alive while delivered from
  uint16_t wGap = 0;
  uint32_t bufferEpoch = 0;  // (csRx) counts emptyings of the decode buffer: positions of an older epoch are void
  DecodeNotifyCallback pfnNotify1 = nullptr;
  DecodeNotifyCallback2 pfnNotify2 = nullptr;
  uint32_t dwUser = 0;

  // --- the notify thread. notifyCtl serialises starts and stops; it is
  // never held while waiting for the thread.
  std::mutex notifyCtl;
  std::unique_ptr<kv::Thread> hNotifyThread;
  std::atomic<uint32_t> notifyGen{0};  // a thread runs while its generation is current
  // Set while no notify thread takes or delivers bytes (auto-reset: taken by
  // one). A thread started while a replaced one still delivers (notify
  // stopped and started from its callback) waits for it, so deliveries never
  // overlap and keep the order the bytes were taken in.
  kv::Event notifyTurn{false, true};

  // --- GetDecodeData: one pending call per connection at a time.
  std::mutex getLock;

  // --- batch upload (csBatch guards the fields; batchDeliver is held while
  // a chunk is written or handed to the caller, so the end of an upload
  // never closes the file under a write and its last call comes last).
  // batchEnd serialises the start and the end of uploads.
  std::mutex csBatch;
  std::recursive_mutex batchDeliver;
  std::recursive_mutex batchEnd;
  bool batchActive = false;  // an upload has borrowed decode notify
  uint32_t batchGen = 0;     // which upload the watcher belongs to
  // The output file, written beside the caller's path and put in place
  // whole when the upload ends.
  std::unique_ptr<kv::replace_file::Replacement> hBatchFile;
  std::string batchPath;  // UTF-8; "" none
  bool batchFileTried = false;
  DecodeNotifyCallback2 pfnBatch = nullptr;
  bool batchHadCallback = false;
  uint32_t batchUser = 0;
  std::shared_ptr<uint8_t[]> pBatchTranBuf;
  std::unique_ptr<kv::Thread> hBatchThread;
  bool savedNotify = false;  // hSavedNotifyThread: notify ran when the upload began
  NotifySettings saved;
  // The thread in the upload's callback with a chunk, while it is there.
  std::atomic<std::thread::id> batchChunkThread{};
};

DecodeSlot& decode_slot(ConnectionSlot& s);
DecodeSlot& decode_slot(int index);

// Under csRx: the most one notify delivery holds (the caller's buffer, at
// most the decode buffer), 0 without a notify buffer.
inline uint32_t NotifyChunkCap(const ConnectionSlot& s, const DecodeSlot& d) {
  if (!s.pDecodeBuf || !d.pNotifyBuf) return 0;
  return std::min(s.dwDecodeSize, d.dwNotifyBufLen);
}

// ---------------------------------------------------------------- decode buffer (decode_buffer.cpp)
// Under csRx: a new empty buffer of `size` bytes (allocated by the caller, may
// be null after a failed allocation) replaces the old one.
void ReplaceDecodeBufferLocked(ConnectionSlot& s, std::unique_ptr<uint8_t[]> buf, uint32_t size);
// Empties the buffer for both readers (csRx held).
void EmptyDecodeBufferLocked(ConnectionSlot& s);
// Under csRx: whether the decode buffer's cell `at` holds an upload's record.
bool RecordMarkedLocked(const ConnectionSlot& s, uint32_t at);
// Under csRx: takes up to `length` bytes for GetDecodeData, passing over an
// upload's records; the number taken.
uint32_t TakeDecodeBytesLocked(ConnectionSlot& s, uint8_t* out, uint32_t length);
// Resizes and empties; KV_OK or KV_ERR_ARGUMENT (size below 2, no memory).
int32_t ResizeDecodeBuffer(ConnectionSlot& s, uint32_t size);
// Under csRx, held by `rx` and let go while allocating: a decode buffer of
// `size` bytes unless it has that size already. While notify runs, the bytes
// waiting for it move over in order (the buffer is then one byte longer than
// they are when `size` would not hold them); the other reader's bytes are
// dropped. False, with nothing changed, when there is no memory.
bool FitDecodeBufferLocked(ConnectionSlot& s, std::unique_lock<std::mutex>& rx, uint32_t size);

// ---------------------------------------------------------------- idle gap (idle_gap.cpp)
bool StartIdleGapThread(ConnectionSlot& s);
void StopIdleGapThread(ConnectionSlot& s);

// ---------------------------------------------------------------- notify (decode_notify.cpp)
// Applies a NotifyOption (modes 0, 1, 2). `keep` holds a library-owned buffer.
// Notify enabled again goes on with the bytes waiting for it, unless
// `fresh`: then, as for notify that was off, only bytes that arrive from now
// on are delivered (an upload's records, not the caller's decodes).
int32_t SetDecodeNotify(ConnectionSlot& s, HWindow wnd, uint32_t option, uint8_t* buf, uint32_t len, uint32_t user,
                        void* callback, int kind, std::shared_ptr<uint8_t[]> keep = nullptr, bool fresh = false);
// Notify settings as they are now (csRx taken inside).
NotifySettings CurrentNotifySettings(ConnectionSlot& s);
// Puts settings back while the notify thread keeps running (csRx taken
// inside; the decode buffer is resized when its size differs). Notify that
// ran goes on with the bytes waiting for it, unless `fresh`: then they are
// dropped (the rest of an upload that a new start ended).
void PutNotifySettings(ConnectionSlot& s, const NotifySettings& n, bool fresh = false);
bool NotifyRunning(ConnectionSlot& s);
// True when no decode bytes wait for the notify delivery or are being
// delivered (csRx taken inside).
bool NotifyCaughtUp(ConnectionSlot& s);
// True when decode bytes wait to be copied by the notify delivery (csRx taken inside).
bool NotifyPending(ConnectionSlot& s);
// True while the receive parser waits for the notify thread (csRx taken inside).
bool ReaderHeld(ConnectionSlot& s);

// ---------------------------------------------------------------- messages and keys
void SetDecodeMessage(ConnectionSlot& s, HWindow wnd, bool on);
void PostDecodeByte(ConnectionSlot& s, uint8_t byte);
void TypeKey(uint8_t byte);

// ---------------------------------------------------------------- terminator (read_terminator.cpp)
// The scanner's two terminator bytes (output settings, field mask 0x10).
// Must be called without csRx. Returns a ResultCode; `out` is written only on 0.
int32_t ReadTerminator(ConnectionSlot& s, uint8_t* out);

// ---------------------------------------------------------------- batch (batch_records.cpp)
// Close: ends an upload still running on the connection and waits for its watcher.
void BatchOnClose(ConnectionSlot& s);

}  // namespace kv::proto
