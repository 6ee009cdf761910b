// Shell services in this process, over the headless host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "blocked_thread.h"
#include "fifo_feeder.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/host/headless_host.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "plenzo/shell/services.h"
#include "plenzo/shell/shell.h"
#include "pty_port.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo {
namespace {

// Each test gets a fresh headless host installed as the current UI context, and its own temporary
// folder that TearDown removes.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // folder.
    dir_ = fs::temp_directory_path() / ("kv-services-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The drive-mapping test sets this variable. Clearing it here stops the mapping from reaching
    // later tests, even when an assertion ends a test early.
    unsetenv("KESTRAVON_DRIVES");
    fs::remove_all(dir_);
  }
  // Builds a UTF-16 path inside the test folder, the form the file services take.
  std::u16string path16(const std::string& name) const { return (dir_ / name).u16string(); }

  // The order of these members matters. ui_ is built from host_'s address and scope_ from ui_, and
  // members are built top to bottom and destroyed in reverse, so the scope ends before the context
  // and the host.
  HeadlessHost host_;
  kv::ui::Context ui_{{.host = &host_}};
  kv::ui::ContextScope scope_{ui_};
  fs::path dir_;
};

TEST_F(Services, FilesOpenByModeReadWriteAndClose) {
  const std::u16string f = path16("a.bin");
  // Read alone never creates, so a missing file gives kInvalidHandle.
  EXPECT_EQ(open_file_handle(f.c_str(), kFileRead), kInvalidHandle) << "mode 1 needs the file";
  intptr_t h = open_file_handle(f.c_str(), kFileRead | kFileWrite | kFileCreate);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(write_file_bytes(h, "hello", 5), 5);
  EXPECT_EQ(get_file_size(h), 5u);
  // A second close of the same handle answers 0, so close_file tells a live handle from a spent
  // one.
  EXPECT_EQ(close_file(h), 1);
  EXPECT_EQ(close_file(h), 0);

  h = open_file_handle(f.c_str(), kFileRead);
  char buf[8] = {};
  // The buffer holds 8 but the file has 5 bytes. The answer is the count actually read, and the
  // zeroed buffer ends the string after the fifth byte.
  EXPECT_EQ(read_file_bytes(h, buf, 8), 5);
  EXPECT_EQ(std::string(buf), "hello");
  EXPECT_EQ(read_file_bytes(h, buf, 8), 0) << "at the end";
  EXPECT_EQ(write_file_bytes(h, "x", 1), -1) << "opened for reading only";
  close_file(h);

  // Create truncates; handles are not inherited by started programs.
  h = open_file_handle(f.c_str(), kFileWrite | kFileCreate);
  EXPECT_EQ(get_file_size(h), 0u);
  // The handle is used as a file descriptor here. FD_CLOEXEC on it is what keeps it from started
  // programs.
  EXPECT_NE(fcntl(static_cast<int>(h), F_GETFD) & FD_CLOEXEC, 0);
  close_file(h);
  // A folder is refused, even though opening a directory for reading can succeed at the system
  // level.
  EXPECT_EQ(open_file_handle(dir_.u16string().c_str(), kFileRead), kInvalidHandle) << "a folder";
  // Nor is a fifo a file to read, and nothing waits on it.
  ASSERT_TRUE(kv::test::make_fifo((dir_ / "pipe.pkg").string()));
  // The open runs under the fifo helper with bytes ready for the pipe. It must still answer
  // kInvalidHandle, because a fifo is not a regular file.
  EXPECT_EQ(kv::test::through_fifo((dir_ / "pipe.pkg").string(), "GKPC",
                                   [&] { return open_file_handle(path16("pipe.pkg").c_str(), kFileRead); }),
            kInvalidHandle);
  // An invalid handle reads as -1, the same error value as a write through a read-only handle.
  EXPECT_EQ(read_file_bytes(kInvalidHandle, buf, 1), -1);
}

TEST_F(Services, OldStylePathsMapToTheConfiguredDrives) {
  // The mapping is a ';'-separated list of LETTER=folder pairs. The lower-case d and the trailing
  // '/' on C check that letters match either case and that no slash is doubled.
  setenv("KESTRAVON_DRIVES", ("C=" + dir_.string() + "/;d=/media/d").c_str(), 1);
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "f.txt") << "x";
  struct Case {
    const char16_t* in;
    std::string out;
  };
  // Backslashes always become '/'. A bare "C:" maps to the folder with no trailing slash. An
  // unmapped letter keeps its "E:" prefix, and relative or absolute POSIX paths only have their
  // separators changed.
  const Case cases[] = {
      {u"C:\\sub\\f.txt", dir_.string() + "/sub/f.txt"},
      {u"c:/sub/f.txt", dir_.string() + "/sub/f.txt"},
      {u"C:", dir_.string()},
      {u"D:\\x", "/media/d/x"},
      {u"E:\\x", "E:/x"},  // no such drive: left alone
      {u"img\\mask.bmp", "img/mask.bmp"},
      {u"/abs/p", "/abs/p"},
  };
  // The UTF-8 form of the input labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(native_path(c.in), c.out) << kv::text::to_utf8(c.in);
  // open_file_handle applies the same mapping, so the old-style path opens the real file written
  // above.
  const intptr_t h = open_file_handle(u"C:\\sub\\f.txt", kFileRead);
  EXPECT_NE(h, kInvalidHandle);
  close_file(h);
}

TEST_F(Services, ProgramFolderAndTextConversion) {
  // The program's folder as the platform tells it (a test run from where it
  // was built takes the installed layout's).
  const std::string folder = kv::dynlib::program_dir() + "/";
  // exe_directory fills the buffer and returns a pointer to the last character it wrote.
  char16_t wide[1024];
  char16_t* slash = exe_directory(wide, 1024);
  EXPECT_EQ(kv::text::to_utf8(wide), folder);
  // The returned pointer is on the trailing '/', and the text ends right after it.
  EXPECT_EQ(*slash, u'/');
  EXPECT_EQ(slash[1], 0);
  char narrow[1024];
  // The narrow variant must give the same text as the wide one.
  exe_directory_ansi(narrow, sizeof narrow);
  EXPECT_EQ(std::string(narrow), folder);
  // A buffer too small for the whole path holds what fits, cut after a '/'.
  char16_t small[6];
  // Six units leave room for five characters and the terminator. The result is either empty or a
  // prefix ending in '/', never a name cut part way.
  exe_directory(small, 6);
  EXPECT_LE(kv::text::u16len(small), 5u);
  if (small[0]) {
    EXPECT_EQ(small[kv::text::u16len(small) - 1], u'/');
  }

  char16_t w[16];
  ansi_to_wide("caf\xE9", w);  // Windows-1252 e acute
  EXPECT_EQ(std::u16string(w), u"caf\u00E9");
  char a[16];
  // The four characters come back as 5, one more than the visible text, and 0xE9 is restored from
  // U+00E9.
  EXPECT_EQ(wide_to_ansi(u"caf\u00E9", a), 5);
  EXPECT_EQ(std::string(a), "caf\xE9");
}

TEST_F(Services, LogPrintfWritesOnlyToAnOpenConsole) {
  // Before any console exists, log_printf writes nothing and answers 0.
  EXPECT_EQ(log_printf("nothing %d\n", 1), 0);
  EXPECT_EQ(create_debug_console(nullptr), 1);
  // Creating the console is not enough: output is dropped until open_debug_console(1).
  EXPECT_EQ(log_printf("not open yet\n"), 0);
  open_debug_console(1);
  // 6 is the length of "a\tb c\n". In the log the tab is shown as '^', as the last check proves.
  EXPECT_EQ(log_printf("a\tb %s\n", "c"), 6);
  const std::string long_line(5000, 'x');
  // 5000 characters are cut to 4095, which is the 4096-byte buffer less its terminator.
  EXPECT_EQ(log_printf("%s", long_line.c_str()), 4095) << "the 4096-byte buffer holds the line";
  open_debug_console(0);
  // After open_debug_console(0), output is dropped again, so this line never reaches the log.
  log_printf("closed\n");
  EXPECT_EQ(host_.log(), "a^b c\n" + std::string(4095, 'x'));
}

TEST_F(Services, ClipboardDropsCarriageReturns) {
  EXPECT_EQ(get_clipboard_text(), nullptr) << "no text yet";
  // put_clipboard_text takes an explicit length and answers 1.
  EXPECT_EQ(put_clipboard_text(u"a\r\nb", 4), 1);
  // Reading strips '\r', while the host's clipboard keeps the raw text.
  EXPECT_EQ(std::u16string(get_clipboard_text()), u"a\nb");
  EXPECT_EQ(host_.clipboard(), std::u16string(u"a\r\nb")) << "the clipboard keeps what was put";
  // A length of 2 keeps only "xy" of "xyz".
  put_clipboard_text(u"xyz", 2);
  EXPECT_EQ(std::u16string(get_clipboard_text()), u"xy");
  // An empty put leaves no text, so reading answers nullptr again, as before the first put.
  put_clipboard_text(u"", 0);
  EXPECT_EQ(get_clipboard_text(), nullptr);
  // Bits above the low 16 are dropped before the shape reaches the host.
  set_cursor_shape(0x10000 | kCursorHand);
  EXPECT_EQ(host_.cursor_shape(), kCursorHand) << "the low 16 bits name the cursor";
}

TEST_F(Services, DateTextsOfTheHostClock) {
  LocalTime t;
  t.year = 2020;
  t.month = 9;
  t.day = 5;
  t.hour = 13;
  t.minute = 4;
  t.second = 9;
  // Every formatter reads the time from the host's clock, not from the system.
  host_.set_local_time(t);
  char16_t buf[32];
  format_printed_date_time(buf);
  EXPECT_EQ(std::u16string(buf), u"Sept. 05,2020 13:04:09");
  format_setting_date_time(buf);
  EXPECT_EQ(std::u16string(buf), u"2020/09/05 13:04");
  // The short form puts a slash between month and day but nothing before the year, and the
  // hour-minute form has no separator at all.
  format_short_date(buf);
  EXPECT_EQ(std::u16string(buf), u"09/052020");
  format_hour_minute(buf);
  EXPECT_EQ(std::u16string(buf), u"1304");
  // The wall time runs with the host clock, across the day and month.
  t = {2021, 1, 31, 23, 59, 59, 0, 0};
  host_.set_local_time(t);
  // Adding 1500 ms to the last second of a month rolls the seconds, minutes, hours, day and month
  // over. The spare half second does not show, because seconds are whole.
  host_.advance(1500);
  format_printed_date_time(buf);
  EXPECT_EQ(std::u16string(buf), u"Feb. 01,2021 00:00:00");
  // A null buffer must be accepted.
  format_printed_date_time(nullptr);
  // tick_count is the host's millisecond clock cut to 32 bits.
  EXPECT_EQ(tick_count(), static_cast<uint32_t>(host_.now_ms()));
}

TEST_F(Services, GuidsAreRandomVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    uint8_t g[16];
    // The bytes start as 0xAA, so the version and variant bits must have been written and were not
    // left over.
    std::memset(g, 0xAA, sizeof g);
    // new_guid_bytes returns the buffer it filled.
    EXPECT_EQ(new_guid_bytes(g), g);
    // The version sits in byte 7, not byte 6, as in the little-endian in-memory layout of a GUID.
    EXPECT_EQ(g[7] >> 4, 4) << "version in Data3's high byte";
    EXPECT_EQ(g[8] >> 6, 2) << "variant in Data4[0]";
    seen.insert(std::string(reinterpret_cast<char*>(g), 16));
  }
  // 50 distinct values show the bytes are not fixed.
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(Services, ComPortsComeFromThePortList) {
  // The helper makes ports numbered 1 and 12 visible, and these must appear as COM1 and COM12.
  kv::test::PtyPort pty(1);
  pty.link(12);
  const std::vector<kv::PortInfo> ports = kv::list_serial_ports();
  char16_t name[257];
  int index = 0;
  std::vector<std::pair<int, std::u16string>> got;
  // Enumeration goes by index from 0 until it answers -1. Each hit returns the port number and
  // fills name.
  for (int n; (n = enum_com_port(index, name)) != -1; ++index) got.emplace_back(n, name);
  // enum_com_port lists exactly what list_serial_ports reports, no more and no fewer.
  ASSERT_EQ(got.size(), ports.size());
  EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(1, std::u16string(u"COM1"))), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(12, std::u16string(u"COM12"))), got.end());
  // Order is checked only when these two are the only ports, and then it is ascending by number.
  if (ports.size() == 2) {  // nothing else on this machine
    EXPECT_EQ(got[0], std::make_pair(1, std::u16string(u"COM1")));
    EXPECT_EQ(got[1], std::make_pair(12, std::u16string(u"COM12")));
  }
  // One past the end, and a negative index, both answer -1.
  EXPECT_EQ(enum_com_port(static_cast<int>(ports.size()), name), -1);
  EXPECT_EQ(enum_com_port(-1, name), -1);
}

TEST_F(Services, SheetPathKeepsTheModelOneFileName) {
  char16_t folder[1024];
  exe_directory(folder, 1024);
  char16_t out[1024];
  // '/' and '\\' in the model name become '_', dots are kept, and the name goes into a fixed
  // subfolder of the program folder with an .rtf suffix.
  build_sheet_path(out, 1024, u"KT/55\\..\\x");
  EXPECT_EQ(std::u16string(out), std::u16string(folder) + u"DovoverAviduvor/KT_55_.._x.rtf");
  char16_t small[8];
  // Eight units hold 7 characters plus the terminator: the path is cut, not overrun.
  build_sheet_path(small, 8, u"M");
  EXPECT_EQ(kv::text::u16len(small), 7u) << "cut to the buffer";
}

TEST_F(Services, SimulateClickStaysInOurWindow) {
  host_.create_window({101, 79, 923, 689});
  host_.minimise();
  // simulate_click restores the minimised window and activates it once. It then queues an activate
  // record and ten left press and release pairs at client (10, 10).
  simulate_click();
  EXPECT_FALSE(host_.window().minimised);
  EXPECT_EQ(host_.window().activations, 1);
  std::vector<EventRecord> want = {{kEventActivate, 0, 0}};
  for (int i = 0; i < 10; ++i) {
    want.push_back({kEventLeftDown, 10, 10});
    want.push_back({kEventLeftUp, 10, 10});
  }
  EXPECT_EQ(host_.queue(), want);
}

TEST_F(Services, RecordsPostedFromAnotherThreadWakeASystemClockHost) {
  HeadlessHost h(HeadlessHost::Clock::System);
  // Joining before the wait makes sure the record is already queued when wait_record runs.
  std::thread poster([&] { h.post_record({kEventCommand, 30, 1}); });
  poster.join();
  EventRecord r;
  ASSERT_TRUE(h.wait_record(r));
  EXPECT_EQ(r, (EventRecord{kEventCommand, 30, 1}));
  // With a limit ahead and a thread posting the end once the loop waits, the wait ends with it.
  std::atomic<pid_t> waiting{kv::test::thread_id()};
  std::thread late([&] {
    EXPECT_TRUE(kv::test::wait_blocked(waiting, kv::test::kLockCalls));
    h.post_record({kEventEnd, 0, 0});
  });
  {
    kv::ui::Context context({.host = &h});
    kv::ui::ContextScope current(context);
    // main_loop needs a current shell. Empty entry points are enough, because only the end record
    // is read.
    const ::plenzo::Shell shell(kv::ui::UiEntryPoints{}, AppEntryPoints{});  // the loop's, with nothing behind it
    // The end record makes main_loop answer 0, and run_until passes that on long before the
    // one-minute limit.
    EXPECT_EQ(h.run_until(h.now_ms() + 60000, main_loop), 0);
  }
  late.join();
}

}  // namespace
}  // namespace plenzo
