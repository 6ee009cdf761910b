/*
 * Tests the serial-port layer against pseudo-terminals that stand in for devices. It covers name
 * and mode parsing, the mapping from COM numbers to device paths, the termios flags a port is
 * opened with, reads and writes and their deadlines on a scaled clock, the reason each failure
 * reports, and waking a blocked call by stop request, cancel or close. Each device test first
 * makes a PtyPort for a port number, then opens "COMn" through kv::SerialPort, and checks the
 * result from outside with stty or through the master end. Tests that speed up the virtual clock
 * with set_scale put it back to 1 afterwards.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "blocked_thread.h"
#include "other_user.h"
#include "pty_port.h"
#include "late_event.h"
#include "termios_mode.h"
#include "watchdog.h"

namespace {

using namespace std::chrono;
using kv::Parity;
using kv::SerialError;

// The port's own descriptor, found among the process's open files.
int descriptor_of(const std::string& device) {
  // Each entry in /proc/self/fd is a symlink to the file open on that descriptor. The first entry
  // whose target equals device gives its number through the entry's filename, and -1 means none
  // matched.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code overload keeps an unreadable link from throwing. It yields an empty path
    // instead, which cannot equal a device path that is not empty.
    if (std::filesystem::read_symlink(e.path(), ec) == device) return std::stoi(e.path().filename());
  }
  return -1;
}

// Runs cmd through the shell and returns everything it writes to stdout. The exit status is
// dropped, and a failed popen gives an empty string.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// `stty -a` of the pseudo-terminal. As root it opens the slave itself
// (TIOCEXCL does not stop root); otherwise it reads the settings through the
// master, which reports the slave's.
std::string stty_of(const kv::test::PtyPort& pty) {
  // 2>&1 folds stty's error messages into the returned text, so a failing check prints why.
  if (geteuid() == 0) return run("stty -a -F " + pty.slave() + " 2>&1");
  // Without root, a child runs plain `stty -a` with the master as its stdin. stty reports the
  // terminal on stdin, and its output and errors both go into the pipe.
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pty.master(), 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execlp("stty", "stty", "-a", static_cast<char*>(nullptr));
    // This line is reached only when execlp fails. _exit keeps the child from returning into the
    // test process's own code.
    _exit(127);
  }
  // The parent must close its write end, or the read loop would never see end of file after the
  // child exits.
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Reaps the child. Its status is not checked, so only the captured text counts.
  waitpid(pid, &status, 0);
  return text;
}

// True when word occurs as a whole token, bounded by the text's ends or by a space, newline or
// semicolon, which is how `stty -a` separates settings. For example, looking for "parenb" in
// "-parenb" fails, because the match is preceded by '-'.
bool has_word(const std::string& text, const std::string& word) {
  size_t pos = 0;
  while ((pos = text.find(word, pos)) != std::string::npos) {
    bool start = pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '\n' || text[pos - 1] == ';';
    size_t end = pos + word.size();
    bool stop = end == text.size() || text[end] == ' ' || text[end] == '\n' || text[end] == ';';
    if (start && stop) return true;
    // The scan resumes after a rejected match, so a later whole-word occurrence is still found.
    pos = end;
  }
  return false;
}

TEST(PortNames, NumbersFromWindowsNames) {
  struct Case {
    const char* name;
    int n;
  } cases[] = {
      {"COM3", 3},        {"com3", 3},          {"Com255", 255},  {"COM1", 1},
      {"\\\\.\\COM7", 7}, {"\\\\.\\com12", 12}, {"\\\\\\\\.\\\\COM9", 9},
      {"COM0", -1},       {"COM256", -1},       {"LPT1", -1},     {"COM", -1},
      {"COM03", -1},      {"COM3 ", -1},        {"\\COM3", -1},   {"\\\\COM3", -1},
      {"COMX", -1},       {"COM1000", -1},      {"", -1},         {"\\\\.\\", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::parse_port_number(c.name), c.n) << c.name;
}

// Modes take the form "baud,parity,data,stop". Missing fields default to no parity, 8 data bits
// and 1 stop bit, spaces around fields are allowed, and "96" expands to 9600. An unknown letter,
// data bits outside 5 to 8, stop bits other than 1 or 2, a trailing extra comma or a zero or
// negative rate is refused.
TEST(PortNames, ModeTextsInBuildCommDcbForm) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t baud;
    Parity parity;
    int data;
    int stop;
  } cases[] = {
      {"115200", true, 115200, Parity::None, 8, 1},
      {"9600,", true, 9600, Parity::None, 8, 1},
      {"9600,e,7,2", true, 9600, Parity::Even, 7, 2},
      {"19200,O,8,1", true, 19200, Parity::Odd, 8, 1},
      {"4800,m", true, 4800, Parity::Mark, 8, 1},
      {"57600,s,,2", true, 57600, Parity::Space, 8, 2},
      {"38400,n,5", true, 38400, Parity::None, 5, 1},
      {" 9600 , e , 8 , 1 ", true, 9600, Parity::Even, 8, 1},
      {"96,n,8,1", true, 9600, Parity::None, 8, 1},  // MODE's short rate
      {"", false, 0, Parity::None, 0, 0},
      {",n,8,1", false, 0, Parity::None, 0, 0},
      {"fast", false, 0, Parity::None, 0, 0},
      {"9600,x", false, 0, Parity::None, 0, 0},
      {"9600,ee", false, 0, Parity::None, 0, 0},
      {"9600,n,9", false, 0, Parity::None, 0, 0},
      {"9600,n,4", false, 0, Parity::None, 0, 0},
      {"9600,n,8,3", false, 0, Parity::None, 0, 0},
      {"9600,n,8,1.5", false, 0, Parity::None, 0, 0},
      {"9600,n,8,1,", false, 0, Parity::None, 0, 0},
      {"-9600", false, 0, Parity::None, 0, 0},
      {"0", false, 0, Parity::None, 0, 0},
  };
  for (const Case& c : cases) {
    kv::SerialMode m;
    bool ok = kv::parse_mode(c.text, m);
    EXPECT_EQ(ok, c.ok) << c.text;
    // A default SerialMode starts at 9600. Checking the baud after either failure shows the mode
    // was not partly written. A mismatch in ok has already been reported above.
    if (!ok || !c.ok) {
      EXPECT_EQ(m.baud, 9600u) << c.text;  // a failed parse leaves the mode alone
      continue;
    }
    EXPECT_EQ(m.baud, c.baud) << c.text;
    EXPECT_EQ(m.parity, c.parity) << c.text;
    EXPECT_EQ(m.data_bits, c.data) << c.text;
    EXPECT_EQ(m.stop_bits, c.stop) << c.text;
  }
  // The port text is split at the colon, and both the name and the mode must parse for it to
  // succeed.
  int port = 0;
  kv::SerialMode m;
  EXPECT_TRUE(kv::parse_port_text("\\\\.\\COM4:9600,e,7,2", port, m));
  EXPECT_EQ(port, 4);
  EXPECT_EQ(m.parity, Parity::Even);
  EXPECT_FALSE(kv::parse_port_text("COM4:9600,q", port, m));
  EXPECT_FALSE(kv::parse_port_text("LPT1:9600", port, m));
}

// The default mapping is COM1 to COM4 to ttyS0 to ttyS3, COM5 to COM20 to ttyACM0 to ttyACM15, and
// COM21 to COM36 to ttyUSB0 to ttyUSB15. Any other number gives an empty path.
TEST(PortNames, DefaultMappingAndLinks) {
  // Clears the variable so that a directory from the environment cannot change the default results
  // below.
  unsetenv("KESTRAVON_PORT_DIR");
  EXPECT_EQ(kv::port_device_path(1), "/dev/ttyS0");
  EXPECT_EQ(kv::port_device_path(4), "/dev/ttyS3");
  EXPECT_EQ(kv::port_device_path(5), "/dev/ttyACM0");
  EXPECT_EQ(kv::port_device_path(20), "/dev/ttyACM15");
  EXPECT_EQ(kv::port_device_path(21), "/dev/ttyUSB0");
  EXPECT_EQ(kv::port_device_path(36), "/dev/ttyUSB15");
  EXPECT_EQ(kv::port_device_path(37), "");
  EXPECT_EQ(kv::port_device_path(0), "");
  EXPECT_EQ(kv::port_device_path(256), "");
  // Once a PtyPort exists for number 5, COM5 resolves to its slave, while COM6 still follows the
  // default mapping.
  kv::test::PtyPort pty(5);
  EXPECT_EQ(kv::port_device_path(5), pty.slave());
  EXPECT_EQ(kv::port_device_path(6), "/dev/ttyACM1");
}

TEST(SerialPort, OpensRawWithTheRequestedSpeedAsSttyShows) {
  kv::test::PtyPort pty(3);
  // Preset to a failure, so that ok() afterwards proves open overwrote it on success.
  kv::PortResult opened = kv::PortResult::failure(SerialError::Io, "open", 0);
  auto port = kv::SerialPort::open("COM3:115200", &opened);
  ASSERT_TRUE(port) << opened.message();
  EXPECT_TRUE(opened.ok());
  EXPECT_EQ(port->device(), pty.slave());
  EXPECT_EQ(port->number(), 3);
  std::string out = stty_of(pty);
  EXPECT_NE(out.find("speed 115200"), std::string::npos) << out;
  // These are the raw-mode flags: 8 data bits, no parity, one stop bit, no hardware or software
  // flow control, and no canonical input, echo or output processing.
  for (const char* w : {"cs8", "-parenb", "-cstopb", "-crtscts", "-ixon", "-ixoff", "-icanon", "-echo", "-opost"})
    EXPECT_TRUE(has_word(out, w)) << w << "\n" << out;
  // Closes the first port, so the second open is not refused as Busy.
  port.reset();

  auto port2 = kv::SerialPort::open("\\\\.\\com3:9600,", &opened);
  ASSERT_TRUE(port2);
  out = stty_of(pty);
  EXPECT_NE(out.find("speed 9600"), std::string::npos) << out;
  EXPECT_TRUE(has_word(out, "cs8")) << out;
}

TEST(SerialPort, ParityDataAndStopBitsBecomeTermiosFlags) {
  // A pseudo-terminal forces cs8 without parity, so the flags are checked
  // where they are made; stop bits and speed are checked on the device too.
  struct Case {
    const char* mode;
    tcflag_t set, clear, size;
  } cases[] = {
      {"9600,e,7,2", PARENB | CSTOPB, PARODD | CMSPAR, CS7},
      {"19200,o,8,1", PARENB | PARODD, CMSPAR | CSTOPB, CS8},
      {"4800,m,8", PARENB | PARODD | CMSPAR, CSTOPB, CS8},
      {"4800,s,6", PARENB | CMSPAR, PARODD | CSTOPB, CS6},
      {"2400,n,5,2", CSTOPB, PARENB | PARODD | CMSPAR, CS5},
      {"115200", 0, PARENB | PARODD | CMSPAR | CSTOPB, CS8},
  };
  for (const Case& c : cases) {
    kv::SerialMode m;
    ASSERT_TRUE(kv::parse_mode(c.mode, m)) << c.mode;
    termios t{};
    // The termios starts with the flags that raw mode must remove: flow control, CR translation,
    // parity, two stop bits, canonical input and echo. Each case therefore proves make_raw_termios
    // clears them, rather than merely never setting them.
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_cflag = CRTSCTS | PARENB | CSTOPB;
    t.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(kv::detail::make_raw_termios(m, t)) << c.mode;
    EXPECT_EQ(t.c_cflag & c.set, c.set) << c.mode;
    EXPECT_EQ(t.c_cflag & c.clear, 0u) << c.mode;
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.mode;
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.mode;
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << c.mode;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u) << c.mode;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << c.mode;
    // The output speed must be the termios constant for the parsed rate.
    EXPECT_EQ(cfgetospeed(&t), kv::detail::speed_constant(m.baud)) << c.mode;
  }
  kv::SerialMode bad;
  // 12345 is not one of the termios line speeds, so there is no constant to set.
  bad.baud = 12345;
  termios t{};
  EXPECT_FALSE(kv::detail::make_raw_termios(bad, t));

  kv::test::PtyPort pty(3);
  // Both modes ask for two stop bits, which the pseudo-terminal keeps even though it forces cs8
  // without parity.
  for (const char* text : {"COM3:9600,e,7,2", "COM3:2400,n,5,2"}) {
    auto port = kv::SerialPort::open(text);
    ASSERT_TRUE(port) << text;
    std::string out = stty_of(pty);
    EXPECT_TRUE(has_word(out, "cstopb")) << text << "\n" << out;
  }
  // set_mode on an open port
  auto port = kv::SerialPort::open("COM3");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->mode().baud, 9600u);
  kv::SerialMode m;
  m.baud = 57600;
  m.parity = Parity::Even;
  EXPECT_TRUE(port->set_mode(m));
  std::string out = stty_of(pty);
  EXPECT_NE(out.find("speed 57600"), std::string::npos) << out;
  m.baud = 12345;  // no such line speed
  EXPECT_FALSE(port->set_mode(m));
  // A refused set_mode leaves the port's recorded mode at the last one that was applied.
  EXPECT_EQ(port->mode().baud, 57600u);
}

TEST(SerialPort, RefusesBadNamesBadModesMissingPortsAndASecondOpen) {
  kv::test::PtyPort pty(3);
  struct Case {
    const char* text;
    SerialError err;
  } cases[] = {
      {"COM0", SerialError::BadName},       {"COM256", SerialError::BadName},
      {"LPT1", SerialError::BadName},       {"COM3:fast", SerialError::BadMode},
      {"COM3:9600,n,9", SerialError::BadMode}, {"COM3:12345", SerialError::BadMode},
      {"COM200", SerialError::NotFound},
  };
  for (const Case& c : cases) {
    kv::PortResult result;
    EXPECT_FALSE(kv::SerialPort::open(c.text, &result)) << c.text;
    EXPECT_EQ(result.error(), c.err) << c.text;
  }
  auto first = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(first);
  kv::PortResult err;
  // While the first port is open, a second open of the same port is refused as Busy.
  EXPECT_FALSE(kv::SerialPort::open("COM3:115200", &err));
  EXPECT_EQ(err.error(), SerialError::Busy);
  int probe = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);  // root passes TIOCEXCL
  int excl = 0;
  // The probe only opens when exclusive mode does not stop it, so without root the flag checks are
  // skipped.
  if (probe >= 0) {
    EXPECT_EQ(ioctl(probe, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
  }
  first->close();
  EXPECT_FALSE(first->is_open());
  if (probe >= 0) {
    // Cleared again on close, so a user without root can open it next.
    EXPECT_EQ(ioctl(probe, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    ::close(probe);
  }
  // After close the port opens again, so close released every claim on it.
  auto again = kv::SerialPort::open("COM3:115200", &err);
  EXPECT_TRUE(again);
}

TEST(SerialPort, ReadsWhatTheOtherEndWritesAndTimesOutOnVirtualTime) {
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(port);
  // The message carries flow-control bytes among ordinary ones, so any software flow control left
  // on would swallow them.
  const char msg[] = "\x7e\x11\x13hello";
  ASSERT_EQ(write(pty.master(), msg, sizeof msg - 1), static_cast<ssize_t>(sizeof msg - 1));
  uint8_t buf[64];
  std::string got;
  // One read may return fewer bytes than were written, so the loop keeps reading, each time for up
  // to 1000 ms, until all have arrived.
  while (got.size() < sizeof msg - 1) {
    int n = port->read(buf, sizeof buf, 1000).count();
    ASSERT_GT(n, 0);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(got, std::string(msg, sizeof msg - 1));  // raw: XON/XOFF pass through

  const uint8_t out[] = {0x7e, 0x0d, 0x0a, 0x00};
  EXPECT_EQ(port->write(out, sizeof out, 1000).count(), 4);
  char back[8] = {};
  ASSERT_EQ(read(pty.master(), back, sizeof back), 4);  // no CR/LF translation
  EXPECT_EQ(std::string(back, 4), std::string(reinterpret_cast<const char*>(out), 4));
  // With room in the line, wait_writable reports a count of 1.
  EXPECT_EQ(port->wait_writable(100).count(), 1);

  // At scale 1000, virtual time runs a thousand times faster than real time, so a 60000 ms
  // deadline passes after about 60 real ms.
  kv::clock::set_scale(1000);
  {
    // A byte 30 real seconds on: a read of 60 virtual seconds times out in
    // 60 real ms; on real time it would get the byte.
    kv::test::LateEvent late(30000, [&] { (void)!::write(pty.master(), "z", 1); });
    auto t0 = steady_clock::now();
    EXPECT_EQ(port->read(buf, sizeof buf, 60000).count(), 0);
    auto real = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    // Called off before the check, so the late write cannot fire after the port or the scale has
    // changed.
    late.call_off();
    kv::clock::set_scale(1);
    // The lower bound shows the read really waited for its scaled deadline rather than returning
    // at once.
    EXPECT_GE(real, 50);
    EXPECT_FALSE(late.happened());
  }

  // purge drops what arrived; the modem-line calls are refused by a pty but harmless
  ASSERT_EQ(write(pty.master(), "junk", 4), 4);
  // Polls the port's own descriptor until the junk has reached the slave. Without this, purge
  // might run before the bytes arrive, and the read below would see them.
  pollfd arrived{descriptor_of(port->device()), POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 10000), 1);
  port->purge(true, true);
  // A 20 ms read getting nothing shows that purge discarded the waiting input.
  EXPECT_EQ(port->read(buf, sizeof buf, 20).count(), 0);
  // The results of these modem-line calls are ignored; only the port staying open is checked.
  port->set_rts(true);
  port->set_rts(false);
  port->set_dtr(true);
  EXPECT_TRUE(port->is_open());
}

// Starts a read without time-out on `t`; `result` holds 100 until the read
// ends, then its count. Returns once the read waits on the device.
void start_blocked_read(kv::Thread& t, kv::SerialPort& port, std::atomic<int>& result) {
  result = 100;
  std::atomic<pid_t> tid{0};
  t.start([&port, &result, &tid] {
    // The thread records its kernel thread id so that wait_blocked can tell when it sits in poll.
    tid = kv::test::thread_id();
    uint8_t buf[16];
    result = port.read(buf, sizeof buf, kv::kInfinite).count();
  });
  // A fatal assertion only returns from this void helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test.
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kPollCalls));
}

TEST(SerialPort, ReadEndsWithAnErrorWhenTheDeviceGoesAway) {
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:9600,");
  ASSERT_TRUE(port);
  std::atomic<int> result{100};
  kv::Thread t;
  ASSERT_NO_FATAL_FAILURE(start_blocked_read(t, *port, result));
  EXPECT_EQ(result.load(), 100);
  // Closing the master hangs up the slave. The blocked read then ends with -1, and later reads and
  // writes fail the same way.
  pty.close_master();
  t.join();
  EXPECT_EQ(result.load(), -1);
  uint8_t b;
  EXPECT_EQ(port->read(&b, 1, 10).count(), -1);
  EXPECT_EQ(port->write(&b, 1, 10).count(), -1);
}

TEST(SerialPort, EveryCallSaysWhyItFailed) {
  uint8_t b = 0;
  {
    kv::test::PtyPort pty(3);
    auto port = kv::SerialPort::open("COM3:9600");
    ASSERT_TRUE(port);
    pty.close_master();  // hang-up: the device went away
    const kv::PortResult read = port->read(&b, 1, 10);
    EXPECT_EQ(read.error(), SerialError::Gone);
    EXPECT_EQ(read.system_error(), EIO);
    EXPECT_EQ(read.message(), std::string("read: ") + strerror(EIO));
    EXPECT_EQ(read.port(), "COM3");
    EXPECT_EQ(read.device(), pty.slave());
    // describe turns the error into the sentence a user sees, naming both the COM name and the
    // device path.
    EXPECT_EQ(read.describe(), "COM3 (" + pty.slave() + ") went away: the scanner was unplugged or switched off.");
    const kv::PortResult write = port->write(&b, 1, 10);
    EXPECT_EQ(write.error(), SerialError::Gone);
    EXPECT_EQ(write.message().rfind("write: ", 0), 0u) << write.message();
    const kv::PortResult writable = port->wait_writable(10);
    EXPECT_EQ(writable.error(), SerialError::Gone);
    EXPECT_EQ(writable.message().rfind("wait_writable: ", 0), 0u) << writable.message();
    // After close, every call reports Closed with a count of -1, whatever it was asked to do.
    port->close();
    for (const kv::PortResult& r : {port->read(&b, 1, 10), port->write(&b, 1, 10), port->wait_writable(10),
                                    port->purge(true, true), port->set_dtr(true), port->set_mode(kv::SerialMode{})}) {
      EXPECT_EQ(r.error(), SerialError::Closed) << r.message();
      EXPECT_EQ(r.count(), -1);
    }
  }
  // A descriptor that cannot do the call: /dev/null opened the other way
  // round takes the port's place.
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:9600");
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->purge(true, true));
  EXPECT_FALSE(port->set_dtr(true)) << "a pseudo-terminal has no modem lines";
  int fd = descriptor_of(pty.slave());
  ASSERT_GE(fd, 0);
  int write_only = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup3 puts a write-only /dev/null in place of the port's descriptor, so the port's next read
  // fails with EBADF.
  ASSERT_GE(dup3(write_only, fd, O_CLOEXEC), 0);
  const kv::PortResult read = port->read(&b, 1, 10);
  EXPECT_EQ(read.error(), SerialError::Io);
  EXPECT_EQ(read.system_error(), EBADF);
  EXPECT_EQ(read.message(), std::string("read: ") + strerror(EBADF));
  EXPECT_EQ(read.describe(), "COM3 (" + pty.slave() + ") cannot be used (read: " + strerror(EBADF) + ").");
  const kv::PortResult purge = port->purge(true, false);  // tcflush on /dev/null: not a terminal
  EXPECT_EQ(purge.error(), SerialError::Io);
  EXPECT_EQ(purge.message(), std::string("purge: ") + strerror(ENOTTY));
  // Swapping in a read-only /dev/null makes the next write fail with EBADF in turn.
  ASSERT_GE(dup3(read_only, fd, O_CLOEXEC), 0);
  const kv::PortResult write = port->write(&b, 1, 10);
  EXPECT_EQ(write.error(), SerialError::Io);
  EXPECT_EQ(write.message(), std::string("write: ") + strerror(EBADF));
  ::close(write_only);
  ::close(read_only);
}

// What a user is told of a port that cannot be opened: nothing more for one
// that is not there, that it is no port for a name that leads to a file or
// /dev/null, its holder for a busy one.
TEST(SerialPort, OpenFailuresTellTheUserWhy) {
  kv::test::PtyPort pty(3);
  kv::PortResult missing;
  EXPECT_FALSE(kv::SerialPort::open("COM200", &missing));
  EXPECT_EQ(missing.error(), SerialError::NotFound);
  // For a missing port, describe returns an empty string.
  EXPECT_EQ(missing.describe(), "");
  const std::string file = pty.dir() + "/plain-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  int n = 10;
  // Links named COM11 to COM13 are created in the pty's directory and point at a plain file,
  // /dev/null and a directory. None of these is a terminal, so each is refused as NotSerial.
  for (const std::string& target : {file, std::string("/dev/null"), pty.dir()}) {
    const std::string name = "COM" + std::to_string(++n);
    std::filesystem::create_symlink(target, pty.dir() + "/" + name);
    kv::PortResult not_serial;
    EXPECT_FALSE(kv::SerialPort::open(name, &not_serial)) << target;
    EXPECT_EQ(not_serial.error(), SerialError::NotSerial) << target;
    // The message names the link's target, not the COM name alone.
    EXPECT_EQ(not_serial.describe(), name + " (" + target + ") is not a serial port.");
  }
  auto first = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(first);
  kv::PortResult busy;
  // A lowercase name for the same port is still refused as Busy while the first handle is open.
  EXPECT_FALSE(kv::SerialPort::open("com3:9600", &busy));
  EXPECT_EQ(busy.error(), SerialError::Busy);
  EXPECT_EQ(busy.describe(),
            "COM3 (" + pty.slave() + ") is in use by another program: close it, or choose another port.");
  kv::PortResult ok;
  // Releasing the first handle lets the open succeed, and a successful result describes as an
  // empty string.
  first.reset();
  EXPECT_TRUE(kv::SerialPort::open("COM3", &ok));
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.describe(), "");
}

// A device node the user may not open, tried by a child switched to an
// unused uid: a node of a group names the group and how to join it; one only
// its owner may use says whose it is.
TEST(SerialPort, AnotherUserIsToldWhichGroupTheDeviceWants) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to act as another user";
  kv::test::PtyPort pty(3);
  ASSERT_EQ(::chmod(pty.dir().c_str(), 0755), 0);  // the other user follows the link
  const group* dialout = ::getgrnam("dialout");
  // Without a dialout group, the group is the number just above the other uid, and its name in the
  // message is that number.
  const gid_t gid = dialout ? dialout->gr_gid : kv::test::kOtherUid + 1;
  const std::string group_name = dialout ? "dialout" : std::to_string(gid);
  const std::string port = "COM3 (" + pty.slave() + ")";
  const std::string user = std::to_string(kv::test::kOtherUid);  // an uid without an account
  struct Case {
    mode_t mode;
    std::string said;
  } cases[] = {
      {0660, port + " belongs to the group " + group_name + ", which you are not in: join it with \"sudo usermod -aG " +
                 group_name + " " + user + "\", then log out and in again."},
      {0600, port + " may not be opened by you (owner root, group " + group_name +
                 ", mode 0600): ask the administrator for access."},
  };
  for (const Case& c : cases) {
    // The slave is owned by root with the chosen group. Mode 0660 lets only group members open it,
    // and 0600 only root, so the other user gets EACCES either way.
    ASSERT_EQ(::chown(pty.slave().c_str(), 0, gid), 0);
    ASSERT_EQ(::chmod(pty.slave().c_str(), c.mode), 0);
    kv::test::OtherUser other(kv::test::kOtherUid, [&](const kv::test::OtherUser::Child& child) {
      kv::PortResult result;
      // Each child exit code marks a different failure: 1 means it opened, 2 means the wrong
      // error, 3 means the text was not passed back.
      if (kv::SerialPort::open("COM3:115200", &result)) return 1;
      if (result.error() != SerialError::Denied || result.system_error() != EACCES) return 2;
      return child.say(result.describe()) ? 0 : 3;
    });
    const std::string text = other.heard();
    EXPECT_EQ(other.wait(), 0) << std::oct << c.mode;
    EXPECT_EQ(text, c.said);
  }
}

TEST(SerialPort, StopRequestAndCancelWakeABlockedRead) {
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(port);
  std::atomic<int> result{100};
  kv::Thread t;
  ASSERT_NO_FATAL_FAILURE(start_blocked_read(t, *port, result));
  // A stop request on the reading thread ends its read with a count of 0.
  t.request_stop();
  t.join();  // the read has no time-out: only the stop ends it
  EXPECT_EQ(result.load(), 0);

  // cancel() from another thread, twice in a row, then the port still reads.
  for (int round = 0; round < 2; ++round) {
    kv::Thread r;
    ASSERT_NO_FATAL_FAILURE(start_blocked_read(r, *port, result));
    port->cancel();
    r.join();
    EXPECT_EQ(result.load(), 0);
  }
  ASSERT_EQ(write(pty.master(), "x", 1), 1);
  uint8_t b = 0;
  EXPECT_EQ(port->read(&b, 1, 1000).count(), 1);
  EXPECT_EQ(b, 'x');

  // close() from another thread ends a blocked read too.
  kv::Thread r;
  ASSERT_NO_FATAL_FAILURE(start_blocked_read(r, *port, result));
  // A close from another thread also ends the blocked read with 0, after which reads fail with -1.
  port->close();
  r.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(port->read(&b, 1, 0).count(), -1);
}

TEST(SerialPort, CancelWakesABlockedReadAndWriteTogetherAndLeavesNoWakeBehind) {
  // Real time is used here, so the 60 ms waits below are measured directly.
  kv::clock::set_scale(1);
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(port);
  std::atomic<int> read_result{100}, write_result{-100};
  // One MiB is more than the pseudo-terminal can buffer, so the writer blocks while nobody reads
  // the master.
  std::vector<uint8_t> big(1 << 20, 0x55);
  kv::Thread reader, writer;
  ASSERT_NO_FATAL_FAILURE(start_blocked_read(reader, *port, read_result));
  std::atomic<pid_t> writer_tid{0};
  writer.start([&] {
    writer_tid = kv::test::thread_id();
    write_result = port->write(big.data(), big.size(), kv::kInfinite).count();
  });
  ASSERT_TRUE(kv::test::wait_blocked(writer_tid, kv::test::kPollCalls));  // the line is full
  EXPECT_EQ(read_result.load(), 100);
  EXPECT_EQ(write_result.load(), -100);
  port->cancel();
  reader.join();
  writer.join();
  EXPECT_EQ(read_result.load(), 0);
  // The writer returns what it managed to send: more than 0 but less than all of it.
  EXPECT_GT(write_result.load(), 0);
  EXPECT_LT(write_result.load(), static_cast<int>(big.size()));
  // Both acknowledged the cancel: a new read waits its full time again.
  auto t0 = steady_clock::now();
  uint8_t b;
  EXPECT_EQ(port->read(&b, 1, 60).count(), 0);
  EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 55);
  // A cancel while nothing waits is kept for the next call only: a read
  // without a time-out ends by it.
  port->cancel();
  {
    // The watchdog ends the test with this message if the read never returns.
    const kv::test::Watchdog guard(120000, "a kept cancel did not end a read without a time-out");
    EXPECT_EQ(port->read(&b, 1, kv::kInfinite).count(), 0);
  }
  t0 = steady_clock::now();
  // A second short read waits its full time, so the kept cancel was spent on exactly one call.
  EXPECT_EQ(port->read(&b, 1, 60).count(), 0);
  EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 55);
}

TEST(SerialPort, WriteStopsAtItsDeadlineWhenNobodyReads) {
  kv::test::PtyPort pty(3);
  auto port = kv::SerialPort::open("COM3:115200");
  ASSERT_TRUE(port);
  std::vector<uint8_t> big(1 << 20, 0x55);
  // At scale 1000, the 60000 ms write deadline ends after about 60 real ms.
  kv::clock::set_scale(1000);
  // The other end starts reading 30 real seconds on: a deadline of 60
  // virtual seconds comes in 60 real ms; on real time the whole would go.
  int n = 0;
  int64_t real = 0;
  {
    // Once called, the late event drains the master until it stays silent for a second.
    kv::test::LateEvent late(30000, [&] {
      char sink[4096];
      pollfd in{pty.master(), POLLIN, 0};
      while (::poll(&in, 1, 1000) > 0 && ::read(pty.master(), sink, sizeof sink) > 0) {
      }
    });
    auto t0 = steady_clock::now();
    n = port->write(big.data(), big.size(), 60000).count();
    real = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    late.call_off();
  }
  kv::clock::set_scale(1);
  EXPECT_GT(n, 0);
  // The write stops at its deadline with a partial count, so the caller learns how much went out.
  EXPECT_LT(n, static_cast<int>(big.size()));
  EXPECT_GE(real, 50);
}

}  // namespace
