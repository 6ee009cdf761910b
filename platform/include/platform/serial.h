// Serial ports over termios, addressed by their Windows names.
//
// "COMn" (n 1..255, optional "\\.\" prefix, any case) resolves to the device
// that $KESTRAVON_PORT_DIR/COMn links to; without such a link, to the default
// mapping of real devices (see port_device_path). A port text may carry a mode
// after a colon in the old BuildCommDCB form "rate[,parity[,data[,stop]]]":
// "COM3:115200", "COM3:9600,", "COM3:9600,e,7,2".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

enum class Parity { None, Odd, Even, Mark, Space };

struct SerialMode {
  uint32_t baud = 9600;
  uint8_t data_bits = 8;  // 5..8
  Parity parity = Parity::None;
  uint8_t stop_bits = 1;  // 1 or 2
};

// Port number of a port name ("COM3", "\\.\com3", "\\\\.\\COM3"), or -1.
int parse_port_number(std::string_view name);
// Parses a mode text "rate[,parity[,data[,stop]]]" over the defaults in `mode`.
bool parse_mode(std::string_view text, SerialMode& mode);
// Splits "COMn[:mode]" into port number and mode. False on any error.
bool parse_port_text(std::string_view text, int& port, SerialMode& mode);
// Device path for COMn: the link in $KESTRAVON_PORT_DIR, else the default
// mapping (COM1..4 -> /dev/ttyS0..3, COM5..20 -> /dev/ttyACM0..15,
// COM21..36 -> /dev/ttyUSB0..15). Empty when n is out of range.
std::string port_device_path(int n);

enum class SerialError { None, BadName, BadMode, NotFound, Busy, Io };

class SerialPort {
 public:
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens "COMn[:mode]" exclusively (TIOCEXCL plus an advisory lock), raw,
  // with the mode applied, DTR and RTS on, no flow control.
  static std::unique_ptr<SerialPort> open(std::string_view port_text, SerialError* err = nullptr);

  bool set_mode(const SerialMode& mode);
  const SerialMode& mode() const;
  int number() const;
  const std::string& device() const;

  // Reads what is there, waiting up to `timeout_ms` (virtual ms) for the first
  // byte. Returns the byte count, 0 on time-out or cancel(), -1 when the device
  // failed or vanished. Never spins.
  int read(uint8_t* buf, size_t cap, uint32_t timeout_ms);
  // Writes all bytes unless `deadline_ms` passes first. Returns the bytes
  // written, -1 on a device error.
  int write(const uint8_t* buf, size_t len, uint32_t deadline_ms);
  // Waits until the port takes bytes; false on time-out, cancel or error.
  bool wait_writable(uint32_t timeout_ms);
  // Discards pending input and/or output.
  void purge(bool input, bool output);
  // Modem lines; a pseudo-terminal refuses them, which is tolerated (returns false).
  bool set_dtr(bool on);
  bool set_rts(bool on);
  // Wakes a read, write or wait_writable blocked in another thread (it returns 0).
  void cancel();
  // Closes at once; further calls fail.
  void close();
  bool is_open() const;
  // Why the last read or write that returned -1 failed: an errno value (0
  // while none has failed) and a text naming the call and the cause.
  int last_error() const;
  std::string last_error_message() const;

 private:
  SerialPort();
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace kv
