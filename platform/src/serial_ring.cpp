/*
 * Buffers bytes from a serial port in a fixed ring that a background thread fills and callers
 * drain. open() starts a reader thread that reads the port in one-second slices and passes each
 * chunk to put(). put() stores the chunk under ring_lock, sets data_available and then hands the
 * same bytes to the receive hook. read_byte(), clear(), count() and drain() consume from the ring,
 * while write() goes straight to the port. port_lock serializes open, close and destruction, and
 * close_locked stops the reader before the port is closed.
 */
#include "platform/serial_ring.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace kv {

struct SerialRingLink::Impl {
  explicit Impl(size_t size, ReceiveHook h) : ring(size), mask(size - 1), hook(std::move(h)) {}

  std::vector<uint8_t> ring;
  // Indices wrap by masking with size - 1, which wraps correctly only for a power-of-two size;
  // equal indices mean empty, so at most size - 1 bytes stay unread.
  const size_t mask;
  const ReceiveHook hook;
  mutable std::mutex ring_lock;
  size_t write_index = 0;
  size_t read_index = 0;
  Event data_available{true, false};

  std::mutex port_lock;  // open and close
  std::unique_ptr<SerialPort> port;
  std::atomic<bool> open{false};
  Thread reader;

  PortFailureNote failure;  // why the open failed, or the first failure since

  void reset_ring() {
    std::lock_guard lk(ring_lock);
    write_index = read_index = 0;
    data_available.reset();
  }

  // Runs with port_lock held; cancel() comes before join() so a reader blocked in its one-second
  // read returns at once rather than at its time-out.
  void close_locked(uint32_t settle_ms) {
    open = false;
    reset_ring();
    if (!port) return;
    reader.request_stop();
    port->cancel();
    reader.join();
    port->purge(true, true);
    if (settle_ms) clock::sleep(settle_ms);
    port->close();
    port.reset();
  }
};

SerialRingLink::SerialRingLink(size_t ring_size, ReceiveHook hook) : p_(std::make_unique<Impl>(ring_size, std::move(hook))) {}

SerialRingLink::~SerialRingLink() {
  std::lock_guard lk(p_->port_lock);
  p_->close_locked(0);
}

PortResult SerialRingLink::open(int port_number, uint32_t baud) {
  Impl& l = *p_;
  std::lock_guard lk(l.port_lock);
  l.close_locked(0);
  // A port number below 1 never reaches SerialPort::open, so this BadName result is what is
  // recorded and returned.
  PortResult result = PortResult::failure(SerialError::BadName, "open", 0);
  std::unique_ptr<SerialPort> port;
  if (port_number >= 1)
    port = SerialPort::open("COM" + std::to_string(port_number) + ":" + std::to_string(baud), &result);
  l.failure.set(result);
  if (!port) return result;
  // Flushes bytes that arrived before the open so the ring starts with fresh data only.
  port->purge(true, true);
  l.reset_ring();
  l.port = std::move(port);
  l.open = true;
  SerialPort* sp = l.port.get();
  l.reader.start([this, sp] {
    std::vector<uint8_t> buf(8192);
    while (!stop_requested()) {
      const PortResult got = sp->read(buf.data(), buf.size(), 1000);
      // The thread ends here but open stays true; failure() reports why.
      if (!got) {  // the device failed or went away
        p_->failure.note(got);
        break;
      }
      if (got.count() > 0) put(buf.data(), static_cast<size_t>(got.count()));
    }
  });
  return result;
}

bool SerialRingLink::close(uint32_t settle_ms) {
  std::lock_guard lk(p_->port_lock);
  if (!p_->open) return false;
  p_->close_locked(settle_ms);
  return true;
}

bool SerialRingLink::is_open() const { return p_->open; }

PortResult SerialRingLink::failure() const { return p_->failure.first(); }

SerialPort* SerialRingLink::port() { return p_->port.get(); }

void SerialRingLink::put(const uint8_t* bytes, size_t n) {
  Impl& l = *p_;
  {
    std::lock_guard lk(l.ring_lock);
    for (size_t i = 0; i < n; ++i) {
      l.ring[l.write_index] = bytes[i];
      l.write_index = (l.write_index + 1) & l.mask;
      // A full ring drops its oldest unread byte; the writer never waits.
      if (l.write_index == l.read_index) l.read_index = (l.read_index + 1) & l.mask;
    }
    // After a full-ring overwrite the indices still differ, so the event is set whenever any byte
    // was stored.
    if (l.write_index != l.read_index) l.data_available.set();
  }
  // Called outside ring_lock, with every byte of the chunk, including any already overwritten in
  // the ring.
  if (l.hook) l.hook(bytes, n);
}

// Returns the byte as 0 to 255, or -1 on time-out or an empty ring; the event is reset once the
// last byte is taken so later waits block.
int SerialRingLink::read_byte(uint32_t timeout_ms) {
  Impl& l = *p_;
  if (l.data_available.wait(timeout_ms) != 0) return -1;
  std::lock_guard lk(l.ring_lock);
  if (l.write_index == l.read_index) {
    l.data_available.reset();
    return -1;
  }
  const uint8_t b = l.ring[l.read_index];
  l.read_index = (l.read_index + 1) & l.mask;
  if (l.write_index == l.read_index) l.data_available.reset();
  return b;
}

void SerialRingLink::clear() {
  Impl& l = *p_;
  std::lock_guard lk(l.ring_lock);
  l.read_index = l.write_index;
  // Left set, the event would wake the next read on an empty ring.
  l.data_available.reset();
}

void SerialRingLink::drain(uint32_t quiet_ms, uint32_t limit_ms) {
  const uint64_t start = clock::now_ms();
  for (;;) {
    // Each byte that arrives throws away the rest of the ring; the loop ends after quiet_ms
    // without data, or on a byte of value 0.
    if (read_byte(quiet_ms) <= 0) break;
    clear();
    // A peer that never pauses must not hold the caller for ever.
    if (clock::now_ms() - start >= limit_ms) break;
  }
}

size_t SerialRingLink::count() const {
  std::lock_guard lk(p_->ring_lock);
  // Unsigned wrap gives the distance: size 8, write 2, read 6 gives (2 - 6) & 7 = 4.
  return (p_->write_index - p_->read_index) & p_->mask;
}

size_t SerialRingLink::write(const uint8_t* bytes, size_t length, uint32_t pass_ms, int passes,
                             const std::function<void(int)>& on_failed_pass) {
  SerialPort* port = p_->port.get();
  size_t written = 0;
  // Only passes that move nothing use up a pass: length 10, passes 2, writes of 6, 0 and 4 finish
  // with 10 and one failed pass reported.
  while (port && bytes && written < length && passes > 0) {
    const PortResult wrote = port->write(bytes + written, length - written, pass_ms);
    p_->failure.note(wrote);
    const int n = wrote.count();
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else {
      --passes;
      if (on_failed_pass) on_failed_pass(n);
    }
  }
  return written;
}

}  // namespace kv
