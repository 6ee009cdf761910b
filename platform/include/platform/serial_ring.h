// One open serial port whose reader thread copies every received byte into a
// ring, with a timed read of one byte, the emptying of the ring, a drain of
// the line and a write with retries. The upgrade library and the
// first-generation library each keep one, sized to their own needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/serial.h"

namespace kv {

class SerialRingLink {
 public:
  // Runs on the reader thread for every run of bytes, once they are in the ring.
  using ReceiveHook = std::function<void(const uint8_t* bytes, size_t count)>;

  // `ring_size` is a power of two; the ring holds at most ring_size - 1 unread
  // bytes and drops its oldest byte when a new one would fill it.
  explicit SerialRingLink(size_t ring_size, ReceiveHook hook = nullptr);
  ~SerialRingLink();
  SerialRingLink(const SerialRingLink&) = delete;
  SerialRingLink& operator=(const SerialRingLink&) = delete;

  // Opens COMn at `baud`, 8N1 raw, DTR and RTS on, purges it, empties the
  // ring and starts the reader. A port already open is closed first. A
  // failure says why the port cannot be opened (the link is then closed).
  PortResult open(int port_number, uint32_t baud);
  // Stops the reader (cancel and join, never a killed thread), purges both
  // directions, waits `settle_ms` and closes. False when nothing was open.
  bool close(uint32_t settle_ms = 0);
  bool is_open() const;
  // Why the port could not be opened, or stopped working while open (a read
  // of the reader, a write); success while it works. Kept after a close,
  // cleared by the next open that succeeds.
  PortResult failure() const;
  // The open port (null when closed), for mode changes.
  SerialPort* port();

  // The oldest unread byte (0..255), or -1 when none comes within `timeout_ms`
  // (0: only a byte already waiting).
  int read_byte(uint32_t timeout_ms);
  // Empties the ring and resets its data event.
  void clear();
  // Reads with `quiet_ms` and empties the ring until a read times out or
  // gives a NUL byte, or until `limit_ms` have passed.
  void drain(uint32_t quiet_ms, uint32_t limit_ms);
  // Unread bytes in the ring.
  size_t count() const;
  // Appends bytes as the reader does (tests feed the ring through it).
  void put(const uint8_t* bytes, size_t count);

  // Writes in passes of up to `pass_ms` each; a pass that moves nothing uses
  // up one of `passes`, and `on_failed_pass` (if any) hears its count (0, or
  // -1 for a failure). Returns the bytes written.
  size_t write(const uint8_t* bytes, size_t length, uint32_t pass_ms, int passes = 5,
               const std::function<void(int)>& on_failed_pass = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace kv
