// The fixture every control test uses: a headless host with the 822 x 610
// window and its back buffer, the render state, a stage, and the control
// registry started on the installed skins (build/bin/*.def, bin/img/), as
// the application starts them, with the dialog layer (a layered
// "normalSprite", id 3, under the root) as the application makes it.
// Instances are made by class name; input goes
// in as EventRecords through the UI library's entry table as a shell
// dispatches them (libplenzo/core/entry), with one frame after each;
// the host's clock is virtual and timers fire as it is advanced; pixels are
// read from the back buffer; a recorder keeps every notification it was
// registered for.
//
// Text is measured with the fake font service (every glyph advance 7,
// ascent 10, descent 3) unless a test class asks for FreeType.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/host/headless_host.h"
#include "picture_file.h"
#include "text/font_service_fake.h"

namespace kv::ui::test {

// A pointer as a message argument.
inline intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// A text box's fill until it is given one.
constexpr uint32_t kYellow = 0xFFFF00;

// One notification as a recorder listener received it.
struct Note {
  int32_t notification;
  Instance* sender;
  intptr_t p;
  intptr_t n;
  bool operator==(const Note&) const = default;
};

class ControlsTest : public ::testing::Test {
 protected:
  enum class Fonts { Fake, FreeType };
  explicit ControlsTest(Fonts fonts = Fonts::Fake) : fonts_(fonts) {}

  void SetUp() override;
  void TearDown() override;

  // --- Instances
  Instance* root() const;
  // An instance of the registered class (find_control_class); null when the
  // name is not registered.
  Instance* create(const char16_t* class_name, Instance* parent, int32_t x, int32_t y, int32_t id,
                   uint32_t flags = kCreateVisible);
  // An instance of a text class (0x4300 edit text, 0x4100 label, ...).
  Instance* create_text(int32_t text_class, Instance* parent, int32_t x, int32_t y, int32_t id);
  static TextField* field(Instance* text) { return text_field_of(text); }
  // The text of a text instance (the real characters of a password field).
  static std::u16string text_of(Instance* text);

  // --- Input: one record through the library's entry table, then one frame.
  void send(int32_t type, int32_t a = 0, int32_t b = 0);
  void press(int32_t x, int32_t y);
  void release(int32_t x, int32_t y);
  void click(int32_t x, int32_t y);  // press and release
  void move(int32_t x, int32_t y);   // dragging while a button is held
  void key_down(int32_t code);       // internal key codes (kv::host::kKey...)
  void key_up(int32_t code);
  void key(int32_t code);  // down and up
  // Key down and up with Shift or Control held around it.
  void shift_key(int32_t code);
  void control_key(int32_t code);
  void type(std::u16string_view text);  // one type-10 record per unit
  // One frame with nothing dispatched.
  void frame();

  // --- The virtual clock: ms since the fixture started. advance() runs the
  // timers due until then, one type-14 record (and one frame) each.
  uint64_t now() const;
  void advance(uint64_t ms);

  // --- The back buffer as 0xRRGGBB, and as a PNG file for looking at.
  static uint32_t pixel(int32_t x, int32_t y);
  static bool save_back_buffer(const std::string& path);

  // --- Notifications: every (notification, sender, p, n) the instance raises
  // for that number from now on, in order.
  void record(Instance* instance, int32_t notification);
  std::vector<Note> notes;
  std::vector<int32_t> note_numbers() const;
  void clear_notes() { notes.clear(); }

  kv::host::HeadlessHost host;
  raster::FakeFontService fake_fonts;
  // The UI library's state for this test; made before the stage and gone after TearDown.
  Context ui{{.host = &host}};
  ContextScope scope{ui};
  Instance* dialogs = nullptr;  // the dialog layer

 private:
  // One record to its receiver, as a shell hands it on.
  void dispatch(const kv::host::EventRecord& r);
  // What advance() runs over the host's records (the fixture's loop).
  static int record_loop();

  Fonts fonts_;
  uint64_t start_ms_ = 0;
  int32_t button_held_ = 0;  // a shell's mouse-button state: presses set it, releases clear it
};

// The FreeType font service (Liberation Sans for "arial" and "Scans").
class FreeTypeControlsTest : public ControlsTest {
 protected:
  FreeTypeControlsTest() : ControlsTest(Fonts::FreeType) {}
};

// 0xRRGGBB of an Rgba.
inline uint32_t rgb(const Rgba& c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
inline uint32_t rgb(const uint8_t* c) { return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]; }

// An RGB PNG of width x height whose pixel (x, y) is rgb_at(x, y) (0xRRGGBB).
bool write_png(const std::string& path, int width, int height, const std::function<uint32_t(int x, int y)>& rgb_at);

// The colour (0xRRGGBB) of a skin picture's pixel: the picture behind the
// bitmap shape class, at (x, y) of the file (0 when there is none).
uint32_t skin_pixel(int32_t shape_class, int32_t x, int32_t y);

}  // namespace kv::ui::test
