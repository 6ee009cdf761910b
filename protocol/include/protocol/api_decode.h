// Decoded barcode data: the decode buffer, window messages, decode-notify
// callbacks, keyboard emulation, and the batch records a scanner stores
// while off-line.
#pragma once
#include <stdint.h>

#include "protocol/types.h"

// A window: the name of a message target (platform/messages.h); 0 or -1 is none.
typedef intptr_t HWindow;

// Window messages to the caller's window.
#define KV_WM_DECODE_BYTE 0x410  // posted for every decode byte: wparam the byte, lparam 0
#define KV_WM_DECODE_DATA 0x411  // sent for every whole decode: wparam the buffer address, lparam the count

// Called on the decode notify thread once per whole decode. A callback (or
// the window procedure of WM_DECODE_DATA) must not wait for the reader
// thread. An upload started from a batch callback's chunk is refused (see
// BatchTransmitData).
typedef void (*DecodeNotifyCallback)(uint8_t* data, uint32_t count);
typedef void (*DecodeNotifyCallback2)(HConnect connection, uint8_t* data, uint32_t count, uint32_t user);

// NotifyOption: bits 0-3 the mode (0 stop, 1 start, 2 stop and post
// WM_DECODE_BYTE); 0x10 read the terminator from the scanner, gap in bits
// 16-31; 0x20 the terminator given in bits 16-23 and 24-31 (0xFF: one byte);
// 0x40 no terminator, gap in bits 16-31; none of them: the scanner's
// terminator and the default gap (50 ms without a terminator, 500 ms with one).
#define KV_NOTIFY_STOP 0x0u
#define KV_NOTIFY_START 0x1u
#define KV_NOTIFY_MESSAGES 0x2u
#define KV_NOTIFY_READ_TERMINATOR 0x10u
#define KV_NOTIFY_GIVEN_TERMINATOR 0x20u
#define KV_NOTIFY_NO_TERMINATOR 0x40u

// Resizes the decode buffer and empties it. 0, or 2 for a size below 2 or no memory.
KV_PROTO_API int32_t SetDecodeDataBufferSize(HConnect h, uint32_t size);
// Every decode byte is posted to `wnd` as WM_DECODE_BYTE while on. Returns 0.
KV_PROTO_API int32_t EnableDecodeMessage(HConnect h, HWindow wnd, int32_t on);
// Every decode byte is typed as keystrokes while on. Returns the handle (0 for an invalid one).
KV_PROTO_API HConnect EnableKeyboardEmulation(HConnect h, int32_t on);
// Copies up to `length` decode bytes to `buffer`: returns when the length is
// complete, when `gap_ms` (> 0; 0 = no gap) passed after a byte, or after
// `timeout_ms`. The number copied; -1 for a null buffer, a negative gap or an
// invalid handle. The records of a batch upload are the upload's alone: it
// takes none of them, waiting or from the buffer, and their pauses are no gap.
KV_PROTO_API int32_t GetDecodeData(HConnect h, uint8_t* buffer, uint32_t length, uint32_t timeout_ms, int32_t gap_ms);
// Decode bytes waiting in the buffer for GetDecodeData (an upload's records
// are none of them); -1 for an invalid handle.
KV_PROTO_API int32_t QueryDecodeDataLength(HConnect h);
// Empties the decode buffer.
KV_PROTO_API void PurgeDecodeData(HConnect h);
// Whole decodes to `wnd` (WM_DECODE_DATA) or else to `callback`. The decode
// buffer takes the notify buffer's length. 0, 2, or the result of reading
// the terminator from the scanner.
KV_PROTO_API int32_t EnableDecodeNotify(HConnect h, HWindow wnd, uint32_t option, uint8_t* buffer, uint32_t length,
                                        DecodeNotifyCallback callback);
KV_PROTO_API int32_t EnableDecodeNotify2(HConnect h, HWindow wnd, uint32_t option, uint8_t* buffer, uint32_t length,
                                         uint32_t user, DecodeNotifyCallback2 callback);

// Batch records.
KV_PROTO_API int32_t BatchDeleteRecord(HConnect h);
// The number of stored records; written only on 0.
KV_PROTO_API int32_t BatchQueryRecordCount(HConnect h, uint32_t* count);
// Starts an upload of the stored records to a file (narrow path, at most 255
// characters), to a callback, or both; returns the result of the start: 0
// with the upload under way, or an error with no file made and nothing given
// to the callback. The callback gets each chunk on the decode notify thread
// and one last call with no data and count 0 when the upload is over.
// An upload is what the scanner sends between its head frame and its end
// frame, and goes to the upload alone: GetDecodeData takes none of it,
// waiting or later from the decode buffer, and the caller's own notify gets
// none of it. Decodes still waiting for notify when the upload starts, and
// whatever comes before the head frame while the start waits, are dropped;
// what follows the end frame is decode data for the caller's own notify, put
// back as the upload ends. The records travel unescaped: a record that holds
// the end frame's 9 bytes (7E 01 02 01 00 00 00 02 7E) ends the upload there.
// While an upload arrives, or is passed over (below), all the scanner sends
// is taken as part of it, but for a block that begins with an ACK or NAK: an
// upload without its end frame takes the user's scans and the scanner's
// replies until the line has been silent for 3 s.
// The upload ends on the scanner's end frame, after 3 s in which the scanner
// sent nothing, or when the port hangs up; every chunk received is delivered
// first, however long the callback takes. From the last call on,
// GetLastErrorCode tells how it ended: 0 after the end frame, 7 when the
// scanner fell silent without it, 5 when the connection closed or the port
// hung up first.
// The start returns 7 when no head frame came within 3 s (a head frame that
// comes as it gives up is still taken), 6 for a NAK, and 5 when the port
// hangs up or the connection closes first, or when notify is stopped while a
// decode callback makes the start. After a 7 the line carries the user's
// decodes and the scanner's replies again at once. Should the scanner answer
// that start late, its upload, from its head frame to its end frame (or 3 s
// of silence), is passed over: it never reaches the caller, and a head
// frame's bytes in it are records of it. A start made meanwhile takes the
// first head frame that comes after it, so it gets its upload whether or not
// the scanner also answers the earlier start; the other upload is passed
// over.
// A start while an upload runs ends that one without its last call: its file
// and callback keep the records delivered until then (the start waits up to
// 1 s for the callback), and the rest of it, up to its end frame, is passed
// over, never given to the caller's own notify. The scanner sends that rest
// before it answers, so the start returns 7 when the rest takes it over 3 s.
// From the upload callback's call with a chunk, on any connection, a start
// is refused with 2 at once (the end of that upload waits for the chunk).
KV_PROTO_API int32_t BatchTransmitData(HConnect h, const char* path, uint32_t user, DecodeNotifyCallback2 callback);
