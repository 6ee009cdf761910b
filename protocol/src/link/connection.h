// Internal interface of the protocol library: the connection slot, the slot
// table, the transmit ring, the receive parser and the transaction.
//
// How an API function is written (see api_connection.cpp for examples):
//
//   KV_PROTO_API int32_t GetSomething(HConnect h, uint8_t* out) {
//     return kv::guarded(KV_ERR_FAILED, [&] {                 // no exception leaves
//       ConnectionSlot* s = slot_from_handle(h);
//       if (!s) return invalid_handle();                     // 10, global last error
//       uint8_t reply_buf[256] = {};
//       CommandDescriptor cmd = command("SOME_GET", request, request_len);
//       CommandDescriptor rep = reply("SOME_REPLY", reply_buf, sizeof reply_buf);
//       TransactResult r = SendCommandAndWait(*s, cmd, &rep, 4000);
//       if (r == TransactResult::Reply) { ...rep.length bytes of reply_buf are valid... }
//       return s->store(to_result_code(r));                   // nLastResult, returned
//     });
//   }
//
// Files: connection_table.cpp (slots, handles, open/close), comm_thread.cpp
// (port opening, reader and writer threads), transmit_ring.cpp,
// receive_parser.cpp, tunnel.cpp, transaction.cpp, identify.cpp,
// model_table.cpp, decode_delivery.cpp (decode buffer; grown by decode
// delivery), image_capture.cpp (tool build; grown by image capture mode),
// batch_hooks (fields below; the batch transfer sets dwTranMode/dwTranState).
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "platform/serial.h"
#include "platform/thread.h"
#include "protocol/frame_codec.h"
#include "protocol/result_codes.h"
#include "protocol/types.h"

namespace kv::proto {

// ---------------------------------------------------------------- sizes
constexpr int kSlotCount = 256;
constexpr uint32_t kTxRingSize = 131092;      // one 65535-byte frame fully stuffed, plus room
constexpr uint32_t kCellRingSize = 8192;
constexpr uint32_t kTunnelRingSize = 4096;
constexpr uint32_t kReadBufSize = 524288;
constexpr uint32_t kDefaultDecodeSize = 524288;
constexpr uint32_t kStermBufSize = 65536;
constexpr uint32_t kStermEscBufSize = 131092;
constexpr uint32_t kDefaultGapTime = 500;
constexpr uint32_t kNoGap = 0xFFFFFFFFu;
// A batch upload's scanner that sends nothing for this long has ended it.
constexpr uint32_t kBatchSilenceMs = 3000;

// Write deadline of `count` bytes: 10 ms per byte plus 500 ms.
constexpr uint32_t write_deadline_ms(size_t count) { return static_cast<uint32_t>(500 + 10 * count); }

// ---------------------------------------------------------------- receive cells
enum CellFlag : uint16_t {
  kCellHasByte = 0x01,
  kCellInFrame = 0x02,
  kCellEscaped = 0x08,
  kCellOpenFlag = 0x10,
  kCellCloseFlag = 0x20,
  kCellPlain = 0x80,  // decode data to deliver
};

struct ReceiveCell {
  uint16_t flags;
  uint8_t byte;
};

// dwFlags bits.
enum SlotFlag : uint32_t {
  kFlagGetWaiting = 0x01,     // a GetDecodeData waits for bytes
  kFlagDecodeMessage = 0x02,  // every decode byte is posted as a message
  kFlagKeyboard = 0x04,       // keyboard emulation
  kFlagNotify = 0x08,         // decode notify running
  kFlagImageMode = 0x10,      // tool build: image mode
  kFlagImagePending = 0x20,   // tool build: an image capture is pending
};

enum SlotState : int32_t { kSlotFree = 0, kSlotAllocated = 1, kSlotOpen = 2 };

// ---------------------------------------------------------------- the slot
// One connection. Slots live in a static table for the whole process; a
// closed slot keeps the caller's settings (reply time-out, pauses, wake-up
// callback) for the next connection on it.
//
// Locks: csRx guards the cell ring, the reply search and the decode buffer;
// csTx guards the transmit ring; csTunnel guards the tunnel ring. Values read
// or written by more than one thread without those locks are atomics.
struct ConnectionSlot {
  // --- identity of the slot
  int index = 0;                           // place in the table
  HConnect handle() const;
  std::atomic<int32_t> nState{kSlotFree};  // changed only under the slot guard
  std::atomic<uint32_t> dwPort{0};         // 1..255

  // --- caller's options (kept across connections)
  std::atomic<int32_t> nReplyTimeout{-1};  // default reply time-out; -1 none
  std::atomic<uint32_t> dwCmdPause{0};     // pause after a transaction that did not end in a NAK
  std::atomic<uint32_t> dwNakPause{0};     // pause after a NAK
  std::atomic<WakeupCallback> pfnWakeup{nullptr};
  std::atomic<uint32_t> dwWakeUser{0};

  // --- results and identity
  std::atomic<int32_t> nLastResult{0};
  std::atomic<uint32_t> dwNakCode{0};   // error code of the last DTH_NAK seen by the reply search
  std::atomic<int32_t> nModel{0};       // 0..37, see model_table.cpp
  std::atomic<uint32_t> dwSeFmModel{0};
  std::atomic<uint8_t> bBluetooth{0};
  char identity[64] = {};  // Get ID reply text of the last identification (under csRx)

  // --- the port and its threads
  std::unique_ptr<kv::SerialPort> hComm;  // null when closed
  std::atomic<bool> commOpen{false};      // hComm is set and usable (read without the guard)
  std::atomic<uint32_t> dwCommRun{0};
  kv::Thread hCommThread;  // reads the port and runs the receive parser
  kv::Thread hTxThread;    // writes the transmit ring to the port
  std::unique_ptr<uint8_t[]> pReadBuf;

  // --- why the port stopped working while open (the first failure the
  // reader or the writer met). Cleared when the slot opens a port, kept after
  // a close.
  kv::PortFailureNote portFailure;
  void note_port_failure(const kv::PortResult& r) { portFailure.note(r); }
  // In the user's words; empty while the port works.
  std::string port_failure() const { return portFailure.first().describe(); }
  // The port failed or vanished while open: the reader has stopped.
  bool port_failed() const { return !portFailure.first().ok(); }

  // --- transmit ring (csTx). Empty when nTxIn == dwTxOut. Bytes between
  // dwTxOut and dwTxOut + txInFlight are being written and never overwritten.
  std::mutex csTx;
  std::unique_ptr<uint8_t[]> pTxBuf;
  uint32_t dwTxSize = kTxRingSize;
  uint32_t nTxIn = 0;
  uint32_t dwTxOut = 0;
  std::unique_ptr<kv::Event> hTxEvent;    // manual: the ring holds bytes
  std::unique_ptr<kv::Event> hTxRoom;     // auto: bytes left the ring

  // --- receive cell ring (csRx)
  std::mutex csRx;
  std::unique_ptr<ReceiveCell[]> pCells;
  int32_t nCellIn = 0;
  int32_t nCellOut = 0;
  int32_t nReplyFrom = 0;
  int32_t nFrameStart = 0;
  uint32_t dwFrameCells = 0;  // cells since nFrameStart; a frame longer than the ring is bad
  uint16_t wCarry = 0;
  std::unique_ptr<kv::Event> hReplyEvent;  // manual: a checked frame arrived

  // --- tunnel ring (csTunnel)
  std::mutex csTunnel;
  std::unique_ptr<uint8_t[]> pTunnelBuf;
  uint32_t dwTunnelSize = kTunnelRingSize;
  uint32_t dwTunnelIn = 0;
  uint32_t dwTunnelOut = 0;
  std::atomic<uint32_t> dwTunnelMode{0};
  std::unique_ptr<kv::Event> hTunnelEvent;  // manual: the ring holds bytes

  // --- batch transfer hooks (set by the batch transfer)
  std::atomic<uint32_t> dwTranMode{0};   // 1 while a batch transfer runs
  std::atomic<uint32_t> dwTranState{0};  // 0 idle, 2 head received, 1 head taken
  std::unique_ptr<kv::Event> hBatchActivity;  // set by every block received in batch mode, if present
  // (csRx) The last bytes of a batch-mode block that begin a head or end
  // frame: the read cut the frame, and the next block tells whether they are one.
  uint8_t batchHeld[8] = {};
  uint32_t batchHeldLen = 0;
  // (csRx) An upload no start takes is passed over from its head frame to
  // its end frame: one that came while no start waited (a start gave up on
  // it), and the rest of one a new start ended. While batchDrain is on,
  // the parser drops what arrives and looks for nothing but the end
  // frame; the line's silence for kBatchSilenceMs also ends it, as it ends an
  // upload.
  bool batchDrain = false;
  // While batchDrain is on: when the line, silent since the last block (or
  // the drain's start), has ended it (kv::clock::deadline).
  std::chrono::steady_clock::time_point batchQuietAt{};

  // --- decode delivery (csRx; see decode_delivery.cpp)
  std::atomic<uint32_t> dwFlags{0};
  std::unique_ptr<uint8_t[]> pDecodeBuf;
  uint32_t dwDecodeSize = 0;
  int32_t nDecodeCount = 0;
  int32_t nDecodeIn = 0;
  int32_t nDecodeOut = 0;
  // A bit per cell of the decode buffer: the cell holds a record of an
  // upload, which GetDecodeData passes over (nDecodeCount leaves it out).
  // Made for a buffer of dwRecordMarkCells cells when first needed.
  std::unique_ptr<uint8_t[]> pRecordMarks;
  uint32_t dwRecordMarkCells = 0;
  uint8_t* pGetDest = nullptr;  // not owned
  uint32_t dwWantLen = 0;
  int32_t nGotLen = 0;
  std::unique_ptr<kv::Event> hGetDone;
  uint32_t dwNotifyOut = 0;
  // Bytes the notify delivery has not taken yet. Positions alone cannot tell
  // a full ring from an empty one.
  uint32_t dwNotifyCount = 0;
  uint32_t dwNotifyLen = 0;
  // Set at an upload's end frame: of the bytes waiting for notify, only the
  // first dwNotifyCap are the upload's (its last records); notify takes none
  // past them. What came after the end frame waits for the caller's own
  // notify, and any change of the notify target clears this.
  bool bNotifyCapped = false;
  uint32_t dwNotifyCap = 0;
  bool bNotifyAckWanted = false;  // the parser waits for hNotifyAck
  // The parser waits for the notify thread (set and cleared by the parser
  // itself): no byte is read meanwhile, so the line's silence is not heard.
  bool bReaderHeld = false;
  uint32_t dwTermState = 0;
  uint8_t bTerm[2] = {0xFF, 0xFF};
  std::unique_ptr<kv::Event> hNotifyEvent;  // made by decode notify, then kept; notify is on when dwFlags has 0x08
  std::unique_ptr<kv::Event> hNotifyAck;
  std::atomic<uint32_t> dwGapTime{kDefaultGapTime};
  std::atomic<uint32_t> dwGapRun{0};
  std::unique_ptr<kv::Event> hGapEvent;
  std::unique_ptr<kv::Event> hByteEvent;
  kv::Thread hGapThread;

  // --- terminal-message work buffers (allocated at open)
  std::unique_ptr<uint8_t[]> pStermBuf;
  std::unique_ptr<uint8_t[]> pStermEscBuf;
  uint32_t dwStermBufSize = kStermBufSize;

#if !KV_SCAN_BUILD
  // --- image capture mode (tool build; see image_capture.cpp). The three
  // events are created under csRx by the first EnterImageMode and then live
  // as long as the slot, so the parser and waiters never see one freed;
  // bImageEvents says whether image mode currently "has" them.
  std::unique_ptr<kv::Event> hImageReady;   // auto: a capture notice arrived
  std::unique_ptr<kv::Event> hImageNotify;  // auto: drives the image notify thread
  std::unique_ptr<kv::Event> hImageDone;    // auto: a requested image is complete or discarded
  std::atomic<bool> bImageEvents{false};
  std::mutex csImage;                       // guards hImageStop and the notify thread's start and stop
  std::shared_ptr<kv::Event> hImageStop;    // manual, one per image-mode session: set when it ends
  kv::Thread hImageThread;
  std::shared_ptr<kv::Event> hImageThreadEnded;  // set by the notify thread as it returns
  std::atomic<uint32_t> dwImageThreadRun{0};     // a notify thread whose run differs ends
  std::atomic<intptr_t> hImageWnd{0};
  std::atomic<void (*)(HConnect, uint32_t)> pfnImage{nullptr};
  std::atomic<uint32_t> dwImageUser{0};
  // The assembled image (csRx).
  std::unique_ptr<uint8_t[]> pImageBuf;
  uint32_t dwImageCap = 0;
  uint32_t dwImageRecv = 0;
  uint32_t dwImageLen = 0;
#endif

  // Stores `rc` as the connection's last result and returns it.
  int32_t store(int32_t rc) {
    nLastResult = rc;
    return rc;
  }
  bool port_open() const { return commOpen.load(); }
};

// ---------------------------------------------------------------- slot table
// The slot a handle designates when valid (tool build: any slot of the table;
// scan build: only an open slot), else nullptr.
ConnectionSlot* slot_from_handle(HConnect h);
// The slot of a handle whatever its state (nullptr only outside the table).
ConnectionSlot* slot_at_handle(HConnect h);
ConnectionSlot& slot_at(int index);
// Sets the global last error to 10 and returns 10.
int32_t invalid_handle();
void set_global_last_error(int32_t rc);
int32_t global_last_error();

// The slot for a port text's port number (closing an open connection on the
// same port), marked allocated; nullptr when the number is out of range or
// no slot is free.
ConnectionSlot* AllocConnectionSlot(std::u16string_view port_text);
// Frees the slot; takes the slot guard when `take_guard`.
void CloseConnection(ConnectionSlot& s, bool take_guard);
// Returns an allocated slot to free after a failed open.
void ReleaseSlot(ConnectionSlot& s);

// ---------------------------------------------------------------- port and threads
// Allocates a slot, opens and configures the port, starts the threads. When
// the port cannot be opened, `why` (if given) says why in the user's words,
// or is empty when there is nothing to add (no such port).
ConnectionSlot* InitComm(std::u16string_view port_text, std::string* why = nullptr);
// Stops the reader, writer and idle-gap threads and closes the port (close path).
void StopCommThreads(ConnectionSlot& s);

// ---------------------------------------------------------------- transmit ring
// Appends bytes to the transmit ring. When there is no room it waits for the
// writer up to the write deadline of `count`; false (nothing queued) when the
// room did not come, the count cannot fit the ring, or the port is closed.
bool QueueTransmit(ConnectionSlot& s, const uint8_t* bytes, size_t count);
// Writer thread body.
void TransmitLoop(ConnectionSlot& s);

// ---------------------------------------------------------------- receive parser
// Parses one received block (called on the reader thread; exposed for tests).
void onCommReceiveData(ConnectionSlot& s, const uint8_t* block, size_t len);
// Hands a block read from the port to the parser, in pieces of at most half
// the cell ring (the reader thread; exposed for tests).
void HandReceivedBlock(ConnectionSlot& s, const uint8_t* block, size_t len);
// Resets the cell ring (open).
void ResetReceiveState(ConnectionSlot& s);
// Under csRx, when batch mode ends without its end frame: bytes held back as
// the start of a frame are records after all (when the head frame came) and
// go to decode delivery; otherwise they are dropped.
void ReleaseBatchHeldLocked(ConnectionSlot& s, bool records);
// Under csRx: what arrives from now on is the rest of an upload no start
// takes, passed over up to its end frame or the line's silence.
void PassOverUploadLocked(ConnectionSlot& s);

// ---------------------------------------------------------------- tunnel
void SetTunnelMode(ConnectionSlot& s, uint32_t on);
int ReadTunnelByte(ConnectionSlot& s, uint32_t timeout_ms);
void PurgePort(ConnectionSlot& s);

// ---------------------------------------------------------------- transactions
enum class TransactResult : int { NoReply = 0, Reply = 1, Nak = 2, PortClosed = 3 };

// The usual mapping: reply 0, no reply 7, NAK 6, anything else 5.
int32_t to_result_code(TransactResult r);

// Per-call copy of a command-table row. As a command: `data`/`length` are
// the bytes to send. As a reply: `data`/`capacity` is the caller's buffer;
// the search sets `announced` to the length the reply announced and `length`
// to the bytes really copied (never above `capacity`, never above the data
// the frame carried).
struct CommandDescriptor {
  const char* name = nullptr;
  FrameHead head;
  uint16_t length = 0;
  uint8_t* data = nullptr;
  size_t capacity = 0;
  uint16_t announced = 0;
  bool valid = false;  // false when the row name is not in this build's table
};

// This build's command table.
const CommandRow* active_command_table();
const CommandRow* find_command_row(std::string_view name);
// A command built from the row `name` carrying `len` bytes of `data`.
CommandDescriptor command(std::string_view name, const void* data = nullptr, size_t len = 0);
// A command with explicit bytes (for descriptors that are not table rows).
CommandDescriptor command(const FrameHead& head, const void* data = nullptr, size_t len = 0);
// A reply expectation of row `name` into `buf` of `cap` bytes (buf may be null).
CommandDescriptor reply(std::string_view name, void* buf = nullptr, size_t cap = 0);
CommandDescriptor reply(const FrameHead& head, void* buf = nullptr, size_t cap = 0);

// Sends `cmd` and, with a reply row, waits up to `timeout_ms` (0 = the
// connection's default) for the frame matching all four bytes of `rep`; then
// pauses dwNakPause after a NAK, dwCmdPause otherwise (not after PortClosed).
TransactResult SendCommandAndWait(ConnectionSlot& s, const CommandDescriptor& cmd,
                                  CommandDescriptor* rep, uint32_t timeout_ms);
// Sends the frame of `cmd` with no reply search and no pause (acknowledgements).
bool SendFrameRaw(ConnectionSlot& s, const CommandDescriptor& cmd);

// ---------------------------------------------------------------- identification
void WakeupEngine(ConnectionSlot& s);
bool IdentifyDevice(ConnectionSlot& s);
bool IdentifyBluetoothBase(ConnectionSlot& s);
// Sets nModel from the Get ID reply data; true when a table name matched.
bool MatchModelName(ConnectionSlot& s, const uint8_t* reply_data, size_t len);
// Model name of an index 1..37, or "" for others.
const char* model_name(int index);

// ---------------------------------------------------------------- decode delivery hooks
// Called under csRx for every decode byte. A result other than 0 asks the
// parser to hand the waiting bytes to the notify thread now:
// kDeliverTerminator when the byte completed the terminator,
// kDeliverChunkFull when the bytes waiting for notify fill the caller's
// buffer, or fill the decode buffer while a delivery runs.
constexpr int kDeliverTerminator = 0x1;
constexpr int kDeliverChunkFull = 0x2;
// `record`: a byte of a batch upload, which goes to the upload alone (not to
// a waiting GetDecodeData, nor into its idle gap).
int DeliverDecodeByte(ConnectionSlot& s, uint8_t byte, bool record);
// Open: allocate the decode buffer if none, start the idle-gap thread.
bool DecodeOnOpen(ConnectionSlot& s);
// Close: stop decode notify and the idle-gap thread; free and clear the decode buffer.
void DecodeOnClose(ConnectionSlot& s);

// ---------------------------------------------------------------- image capture hooks (tool build)
#if !KV_SCAN_BUILD
// Under csRx: a checked PAK_IMAGE_OUTPUT_DATA frame while a capture is pending;
// the frame's cells run from nFrameStart to nCellIn.
void TakeImageData(ConnectionSlot& s);
// Close: end image mode and its thread.
void StopImageMode(ConnectionSlot& s);
#endif

// ---------------------------------------------------------------- trace
// Scan build: printf-style line to standard output while the trace flag is on.
// Tool build: nothing.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool trace_on();
// Prints "--%d\n": the ms since its previous call (the first call: the tick
// itself). Both builds print it. Returns 0.
int TraceTick();

}  // namespace kv::proto
