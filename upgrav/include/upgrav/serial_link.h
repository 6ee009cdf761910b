// The upgrade library's own serial link: one process-wide port, a reader
// thread that moves received bytes into a 4096-byte ring, a timed read of one
// byte, the drain of old input and a write with retries.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::upg {

constexpr size_t kRingSize = 4096;

// Opens the port (a "COMn" name, with or without "\\.\" prefixes) at `baud`.
// 0, or -1 when it cannot be opened.
int upg_open_port(const char* name, uint32_t baud);
// Stops the reader thread and closes the port; 0, also when nothing is open.
int upg_close_port();
bool upg_port_is_open();

// Next byte of the ring (0..255), or -1 after `timeout_ms` without one.
int ReadCommData(uint32_t timeout_ms);
// Empties the ring and resets its data event.
void upg_clear_ring();
// Discards input until one second passes without any (or a NUL byte comes);
// gives up after kDrainLimitMs of constant input. Returns 1.
constexpr uint32_t kDrainLimitMs = 10000;
int upg_drain_input();
// Writes with up to five attempts that move nothing; the count written.
int WriteToComm(const uint8_t* bytes, size_t length);

// Appends received bytes to the ring (the reader thread's job; tests may call it).
void upg_on_receive(const uint8_t* bytes, size_t count);
// Unread bytes in the ring.
size_t upg_ring_count();
// True once a write happened and nothing was received since.
bool upg_sent_since_receive();

// Trace lines (the debug output of the original platform) go to standard
// error, and received bytes are echoed to standard output, only while the
// setting KESTRAVON_TRACE is 1.
bool upg_trace_on();
int upg_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Console lines of the transfer; printed only while tracing, like upg_log.
void upg_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv::upg
