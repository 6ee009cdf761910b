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
#include <mutex>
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

// Why a port call failed.
enum class SerialError {
  None,      // it did not
  BadName,   // not a port name
  BadMode,   // a mode the port does not take
  NotFound,  // no such device: not plugged in, or never there
  NotSerial, // the name leads to something that is no serial port (a file, /dev/null)
  Busy,      // another program holds the port
  Denied,    // the user may not open the device
  Gone,      // the device went away while open
  Closed,    // the port was closed
  Io,        // any other failure of the system
};

// What every port call answers, as libserialport's results do: success
// (read and write: with the bytes moved), or the kind of failure with the
// system's cause.
class PortResult {
 public:
  PortResult() = default;  // success, nothing moved
  static PortResult moved(size_t count);
  // `call` names what failed ("open", "read", ...); `system_error` is the
  // errno value, 0 when the system reported none.
  static PortResult failure(SerialError error, const char* call, int system_error);

  bool ok() const { return error_ == SerialError::None; }
  explicit operator bool() const { return ok(); }
  // Bytes moved by a read or write; -1 when the call failed.
  int count() const { return ok() ? count_ : -1; }
  SerialError error() const { return error_; }
  int system_error() const { return system_error_; }
  // The call and the system's text for the cause ("read: Input/output error").
  std::string message() const;
  // The port it was about ("COM3") and its device, once open has resolved them.
  const std::string& port() const { return port_; }
  const std::string& device() const { return device_; }
  PortResult& on(std::string port, std::string device);

  // What to tell the user of a port that is there but cannot be used: which
  // port, why, and what to do. A device of a group the user is not in names
  // the group and how to join it; one the user joined since logging in says
  // to log in again. Empty on success and for a port that is not there
  // (NotFound, BadName), of which the caller's own words say enough.
  std::string describe() const;

 private:
  SerialError error_ = SerialError::None;
  int count_ = 0;
  int system_error_ = 0;
  const char* call_ = "";
  std::string port_;
  std::string device_;
};

// The first real failure of an open port, noted by whichever thread meets it
// (a reader, a writer): what a user is told when the port stopped working.
// Successes and our own close are no failure.
class PortFailureNote {
 public:
  void note(const PortResult& r);
  // The failure noted, success when none; `set` starts over with `r`.
  PortResult first() const;
  void set(const PortResult& r);

 private:
  mutable std::mutex lock_;
  PortResult first_;
};

class SerialPort {
 public:
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens "COMn[:mode]" exclusively (TIOCEXCL plus an advisory lock), raw,
  // with the mode applied, DTR and RTS on, no flow control. Null when it
  // cannot; `result` (if given) says why.
  static std::unique_ptr<SerialPort> open(std::string_view port_text, PortResult* result = nullptr);

  PortResult set_mode(const SerialMode& mode);
  const SerialMode& mode() const;
  int number() const;
  const std::string& device() const;

  // Reads what is there, waiting up to `timeout_ms` (virtual ms) for the first
  // byte: the bytes read, 0 on time-out or cancel(); a failure when the
  // device failed or vanished. Never spins.
  PortResult read(uint8_t* buf, size_t cap, uint32_t timeout_ms);
  // Writes all bytes unless `deadline_ms` passes first: the bytes written,
  // or a failure of the device.
  PortResult write(const uint8_t* buf, size_t len, uint32_t deadline_ms);
  // Waits until the port takes bytes: success with a count of 1 when it
  // does, 0 on time-out or cancel; a failure when the device failed or vanished.
  PortResult wait_writable(uint32_t timeout_ms);
  // Discards pending input and/or output.
  PortResult purge(bool input, bool output);
  // Modem lines; a pseudo-terminal refuses them, which callers tolerate.
  PortResult set_dtr(bool on);
  PortResult set_rts(bool on);
  // Wakes a read, write or wait_writable blocked in another thread (it returns 0).
  void cancel();
  // Closes at once; further calls fail.
  void close();
  bool is_open() const;

 private:
  SerialPort();
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace kv
