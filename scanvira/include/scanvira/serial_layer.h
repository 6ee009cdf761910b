// The first-generation library's serial layer: one open port per process, a
// reader thread filling an 8192-byte receive ring, and the three primitives
// everything above is built from: write a run of bytes, take one byte with a
// time-out, empty the ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::scanvira {

// The ring holds at most kReceiveRingSize - 1 unread bytes; a new byte beyond
// that drops the oldest.
constexpr size_t kReceiveRingSize = 8192;

// Opens the port ("COMn", UTF-16 or narrow) exclusively, raw 8N1 at `rate`
// with DTR and RTS on, empties the ring and starts the reader thread. A port
// already open is closed first. 0, or -1 when the port cannot be opened.
int SerialOpen(const char16_t* port_name, uint32_t rate);
int SerialOpen(const char* port_name, uint32_t rate);
// Stops the reader thread (cancel and join), purges, waits 1000 ms and closes
// the port. 0; does nothing when no port is open.
int SerialClose();
// True while a port is open (the callers' "valid handle" test).
bool SerialIsOpen();
// Why the port could not be opened or stopped working while open, in the
// user's words (GetPortErrorText); empty while it works. Kept after a close
// until the next open.
std::string SerialFailure();

// Writes the bytes in order, in up to five passes that move nothing (each
// waiting up to 10000 ms). Returns the number of bytes left unwritten.
int writeToComm(const uint8_t* bytes, size_t length);
// The oldest unread byte (0..255), or -1 when none arrives within `timeout_ms`;
// 0 takes only a byte that is already waiting. Callers pass distinct
// time-outs so that a trace line tells which wait failed.
int ReadCommData(uint32_t timeout_ms);
// Empties the ring.
void SerialFlush();
// Reads with `quiet_ms` and empties the ring until a read times out or gives
// a NUL byte; a peer that never pauses is given up on after 10000 ms.
void SerialDrain(uint32_t quiet_ms);
// Unread bytes in the ring.
size_t SerialPending();

}  // namespace kv::scanvira
