// The host seam of plenzo's UI library: the window host and the services
// over it, the one header the UI library and the application include for them.
//
// A Host stands where the window system stood: one frameless window with a
// client area of 822 x 610 pixels, a queue of input records, one periodic
// timer, the clock, the clipboard and the cursor: what the UI library calls.
// The program implements it (plenzo's QtHost on a Qt 6 window, HeadlessHost
// in memory for tests) and names it in the UI library's context
// (libplenzo/core/context/context.h), which makes it the current one.
//
// The shell's entry-point tables are in plenzo/shell/entry_points.h, the
// program's own services in plenzo/shell/services.h.
//
// Everything here runs on the one thread that runs the loop, except
// Host::post_record, which any thread may call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/local_time.h"

namespace kv::host {

// ---------------------------------------------------------------------------
// Input records

// {type, a, b}, three signed 32-bit values. Pointer records carry client
// coordinates, sign-extended from 16 bits, so a position left of or above the
// client area is negative.
struct EventRecord {
  int32_t type = 18;
  int32_t a = 0;
  int32_t b = 0;
  bool operator==(const EventRecord&) const = default;
};

enum EventType : int32_t {
  kEventEnd = 0,          // the window was closed: the loop ends
  kEventLeftDown = 1,     // a x, b y
  kEventMiddleDown = 2,   // a x, b y
  kEventRightDown = 3,    // a x, b y
  kEventLeftUp = 4,       // a x, b y
  kEventMiddleUp = 5,     // a x, b y
  kEventRightUp = 6,      // a x, b y
  kEventMouseMove = 7,    // a x, b y
  kEventDoubleClick = 8,  // left button; a x, b y
  kEventKeyDown = 9,      // a key code (a virtual key, kv::keys::VK_*, while queued at the host), b 0
  kEventChar = 10,        // a one UTF-16 unit, b 0
  kEventKeyUp = 11,       // as 9
  kEventWheel = 13,       // a (delta << 16) | kMk bits, b (screen y << 16) | (screen x & 0xFFFF)
  kEventTimer = 14,       // a, b unchanged
  kEventActivate = 15,    // a, b unchanged
  kEventPaint = 16,       // a, b unchanged
  kEventCommand = 17,     // a command id, b its value
  kEventNothing = 18,     // nothing new
  kEventMouseLeave = 19,  // the pointer left the window; a, b 0
};

// Button and modifier bits of wheel records.
constexpr int32_t kMkLeft = 0x01, kMkRight = 0x02, kMkShift = 0x04, kMkControl = 0x08, kMkMiddle = 0x10;

// System cursor ids (low 16 bits count).
constexpr int kCursorArrow = 0x7F00, kCursorIBeam = 0x7F01, kCursorWait = 0x7F02, kCursorCross = 0x7F03,
              kCursorUpArrow = 0x7F04, kCursorSizeNWSE = 0x7F82, kCursorSizeNESW = 0x7F83,
              kCursorSizeWE = 0x7F84, kCursorSizeNS = 0x7F85, kCursorSizeAll = 0x7F86, kCursorNo = 0x7F88,
              kCursorHand = 0x7F89, kCursorAppStarting = 0x7F8A;

// Internal key codes (the key table's values; the key-state table's indexes).
enum KeyCode : int32_t {
  kKeyEscape = 0,
  kKeyA = 1,  // .. kKeyA + 25 for Z
  kKey0 = 27,  // .. kKey0 + 9 for 9
  kKeyF1 = 37,  // .. kKeyF1 + 11 for F12
  kKeyPageUp = 49,
  kKeyPageDown = 50,
  kKeyLeft = 51,
  kKeyUp = 52,
  kKeyDown = 53,
  kKeyRight = 54,
  kKeyTab = 55,
  kKeyShift = 56,
  kKeyHome = 57,
  kKeyEnd = 58,
  kKeyBackspace = 59,
  kKeyDelete = 60,
  kKeyReturn = 61,
  kKeyControl = 62,
  kKeySpace = 63,
  kKeyOther = 64,
};

// ---------------------------------------------------------------------------
// Geometry, pictures and time

constexpr int kClientWidth = 822;
constexpr int kClientHeight = 610;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// The back buffer as the render front end keeps it: 24-bit pixels in the byte
// order blue, green, red; the bottom row first; each row padded to 4 bytes.
struct BackBuffer {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, back_buffer_stride(width)
};
constexpr int back_buffer_stride(int width) { return (width * 3 + 3) & ~3; }

using LocalTime = kv::LocalTime;

// ---------------------------------------------------------------------------
// The host

class Host {
 public:
  virtual ~Host();

  // Window. create_window makes the one window hidden, frameless, with its
  // client area at `client` in screen coordinates.
  virtual Rect available_area() = 0;
  virtual bool create_window(const Rect& client) = 0;
  virtual void set_title(std::u16string_view title) = 0;
  virtual void show() = 0;
  virtual void minimise() = 0;
  virtual void activate() = 0;
  virtual void move_window(int x, int y) = 0;  // top-left of the client area, screen coordinates
  virtual Point window_position() = 0;
  // Removes these client pixels from the window's shape (they show what lies behind).
  virtual void cut_pixels(const std::vector<Point>& pixels) = 0;
  // Copies `area` (client coordinates, top-down) of the back buffer to the
  // window, clipped to the buffer and to the client area. Causes no record.
  virtual void present(const BackBuffer& buffer, const Rect& area) = 0;

  // Pointer and keyboard.
  virtual Point cursor_position() = 0;  // screen coordinates
  virtual bool control_down() = 0;      // the Control key, at this moment
  virtual void set_cursor(int id) = 0;  // a kCursor id

  // Records. The host queues what its window receives; key records carry the
  // virtual key in a, which the shell maps through the key table.
  virtual void post_record(const EventRecord& record) = 0;  // any thread
  // Takes the next record, waiting for one. False when none will come (a
  // headless host with nothing left to do).
  virtual bool wait_record(EventRecord& record) = 0;

  // The periodic timer: a type-14 record every `ms` milliseconds; at most one
  // waits in the queue. start_timer replaces an earlier period.
  virtual void start_timer(uint32_t ms) = 0;
  virtual void stop_timer() = 0;

  // Clock: monotonic milliseconds (tick_count is its low half), the local
  // wall time, and a sleep on the same clock.
  virtual uint64_t now_ms() = 0;
  virtual LocalTime local_time() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;

  // Clipboard text; nullopt when the clipboard holds no text.
  virtual bool set_clipboard(std::u16string_view text) = 0;
  virtual std::optional<std::u16string> clipboard() = 0;

  // One line of the debug log (standard error unless a host keeps it).
  virtual void write_log(std::string_view text);

  // What the services below keep for this host between calls; only they
  // touch it.
  struct DebugConsole {
    std::u16string title;
    bool open = false;
  };
  struct ServiceState {
    std::vector<char16_t> clipboard;        // get_clipboard_text's buffer, reused by every call
    std::unique_ptr<DebugConsole> console;  // absent until create_debug_console
    bool timer_armed = false;               // the system timer is armed
  };
  ServiceState service_state;
};

// The host of the installed UI context (Context::Config::host), which the
// services and the shell use; null when no context or no host is installed.
// The window thread only.
Host* host();

// ---------------------------------------------------------------------------
// Services. Paths are UTF-16; '\' and drive letters are mapped to the
// native form (see native_path). Narrow text is the system code page.

// Text
void ansi_to_wide(const char* src, char16_t* dst);  // dst holds the whole result
int wide_to_ansi(const char16_t* src, char* dst);   // bytes written with the terminator
// The program's folder with a trailing '/'; answers the position of that '/'
// in the buffer (the buffer holds what fits, terminated).
char* exe_directory_ansi(char* buf, size_t size);
char16_t* exe_directory(char16_t* buf, size_t capacity);
std::string native_path(const char16_t* path);  // UTF-8

// Files. Mode bits: kFileRead, kFileWrite, kFileCreate (create or truncate;
// without it the file must exist). Handles are never inherited by started programs.
constexpr int kFileRead = 1, kFileWrite = 2, kFileCreate = 4;
constexpr intptr_t kInvalidHandle = -1;
intptr_t open_file_handle(const char16_t* path, int mode);
uint32_t get_file_size(intptr_t handle);  // the low 32 bits
int read_file_bytes(intptr_t handle, void* buf, uint32_t count);  // bytes read, 0 at the end, -1 on failure
int write_file_bytes(intptr_t handle, const void* buf, uint32_t count);  // bytes written or -1
int close_file(intptr_t handle);  // non-zero on success

// Debug log: nothing is written until the console is created and opened.
int log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The console belongs to the current host (none without one).
int create_debug_console(const char16_t* title);  // 1, or -1 without a host
void open_debug_console(int on);
void free_debug_console();

// Clock and the one system timer.
uint32_t tick_count();
void stop_system_timer();
// Arms the timer with `ms` (at least 10), replacing an earlier arming; a
// negative delay stops it until it is armed again. Non-zero when armed.
int start_system_timer(int32_t ms);
void sleep_ms(uint32_t ms);

// Cursor and clipboard.
void set_cursor_shape(int id);
int put_clipboard_text(const char16_t* text, int count);  // non-zero on success
// The clipboard text without carriage returns, in a buffer the shell keeps
// until the next call; null when there is none.
const char16_t* get_clipboard_text();

}  // namespace kv::host
