/*
 * Starts and stops a headless host, back buffer, renderer and stage around each test, and gives
 * tests helpers to drive controls. Each input helper dispatches one record through the library's
 * entry table and then renders one frame. advance() hands the host a static loop that drains timer
 * records the same way. That loop and the notification listener are plain function pointers, so
 * they reach the running fixture and its notes through two file-scope pointers. SetUp sets those
 * pointers and TearDown clears them. Pixels are read back from the 24-bit back buffer, and skin
 * pixels from the first bitmap fill of a shape class.
 */
#include "controls_fixture.h"

#include <png.h>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/entry/entry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/key_states.h"
#include "raster/bitmap.h"
#include "text/font_service.h"

namespace kv::ui::test {

namespace {

// These are set only between SetUp and TearDown; record_note and record_loop get no fixture
// argument, so they reach it through these.
ControlsTest* g_fixture = nullptr;
std::vector<Note>* g_notes = nullptr;

// The listener behind record(): it appends one Note per notification while a fixture is live and
// answers 0; the third instance argument is dropped.
intptr_t record_note(int32_t notification, Instance* sender, Instance*, intptr_t p, intptr_t n) {
  if (g_notes) g_notes->push_back({notification, sender, p, n});
  return 0;
}

}  // namespace

void ControlsTest::SetUp() {
  g_fixture = this;
  g_notes = &notes;
  // The fixture's fake font service is plugged in only for Fonts::Fake; FreeType tests pass null.
  ui.config.fonts = fonts_ == Fonts::Fake ? &fake_fonts : nullptr;
  // ASSERT in a void function returns at once, so a failed window, buffer or render start skips
  // the rest of SetUp.
  ASSERT_TRUE(host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight}));
  ASSERT_EQ(create_back_buffer(&host), 0);
  ASSERT_EQ(render_init(), 0);
  stage_init();
  register_control_classes();
  // The application's dialog layer.
  dialogs = create(u"normalSprite", root(), 0, 0, 3, kCreateVisible | kCreateLayered);
  set_dialog_layer(dialogs);
  frame();
  // now() subtracts this, so tests count time from 0 after setup's first frame.
  start_ms_ = host.now_ms();
}

void ControlsTest::TearDown() {
  // Teardown runs roughly in the reverse order of SetUp: the dialog layer goes first, then the
  // stage before the renderer and the back buffer.
  set_dialog_layer(nullptr);
  stage_exit();
  render_exit();
  destroy_back_buffer();
  set_draw_text_field(nullptr);
  g_notes = nullptr;
  g_fixture = nullptr;
}

Instance* ControlsTest::root() const { return get_root(); }

Instance* ControlsTest::create(const char16_t* class_name, Instance* parent, int32_t x, int32_t y, int32_t id,
                               uint32_t flags) {
  const int32_t cls = find_control_class(class_name);
  // A class number of 0 means the name is not registered, and no instance is made.
  if (cls == 0) return nullptr;
  // A null parent means the root; create_instance takes flags before id, the reverse of this
  // method's parameters.
  return create_instance(cls, parent ? parent : root(), x, y, flags, id);
}

Instance* ControlsTest::create_text(int32_t text_class, Instance* parent, int32_t x, int32_t y, int32_t id) {
  return create_instance(text_class, parent ? parent : root(), x, y, kCreateVisible, id);
}

std::u16string ControlsTest::text_of(Instance* text) {
  TextField* f = field(text);
  if (!f) return {};
  const char16_t* chars = nullptr;
  int32_t n = 0;
  get_text(f, &chars, &n);
  // A null buffer or a count of 0 or less gives an empty string rather than building one from
  // null.
  return chars && n > 0 ? std::u16string(chars, size_t(n)) : std::u16string();
}

// button_held_ is passed on every record so presses and releases keep the shell's button state
// across calls.
void ControlsTest::dispatch(const kv::host::EventRecord& r) { dispatch_record(library_entry_points(), r, button_held_); }

void ControlsTest::send(int32_t type, int32_t a, int32_t b) {
  dispatch({type, a, b});
  frame();
}

void ControlsTest::press(int32_t x, int32_t y) { send(kv::host::kEventLeftDown, x, y); }
void ControlsTest::release(int32_t x, int32_t y) { send(kv::host::kEventLeftUp, x, y); }
void ControlsTest::move(int32_t x, int32_t y) { send(kv::host::kEventMouseMove, x, y); }

void ControlsTest::click(int32_t x, int32_t y) {
  press(x, y);
  release(x, y);
}

void ControlsTest::key_down(int32_t code) {
  // record_loop reads this host flag to store the Control key's state before each timer record.
  if (code == kv::host::kKeyControl) host.set_control_down(true);
  send(kv::host::kEventKeyDown, code);
}

void ControlsTest::key_up(int32_t code) {
  if (code == kv::host::kKeyControl) host.set_control_down(false);
  send(kv::host::kEventKeyUp, code);
}

void ControlsTest::key(int32_t code) {
  key_down(code);
  key_up(code);
}

void ControlsTest::shift_key(int32_t code) {
  key_down(kv::host::kKeyShift);
  key(code);
  key_up(kv::host::kKeyShift);
}

void ControlsTest::control_key(int32_t code) {
  key_down(kv::host::kKeyControl);
  key(code);
  key_up(kv::host::kKeyControl);
}

void ControlsTest::type(std::u16string_view text) {
  // One char record goes out per UTF-16 unit, each followed by a frame, so a surrogate pair is two
  // records.
  for (char16_t unit : text) send(kv::host::kEventChar, unit);
}

void ControlsTest::frame() { render_frame(library_entry_points()); }

// const_cast is needed because the host's now_ms() is not const.
uint64_t ControlsTest::now() const { return const_cast<kv::host::HeadlessHost&>(host).now_ms() - start_ms_; }

// The part of a shell's main loop the controls see: every record the host
// has (the fixture queues only timer records), the Control key's state
// stored first, dispatched through the library's table, one frame after it.
int ControlsTest::record_loop() {
  const UiEntryPoints& ui = library_entry_points();
  kv::host::EventRecord r;
  for (;;) {
    set_key_state(kv::host::kKeyControl, g_fixture->host.control_down() ? 1 : 0);
    // A failed wait or an end record stops the loop with 0.
    if (!g_fixture->host.wait_record(r) || r.type == kv::host::kEventEnd) return 0;
    g_fixture->dispatch(r);
    render_frame(ui);
  }
}

void ControlsTest::advance(uint64_t ms) { host.run_until(host.now_ms() + ms, &record_loop); }

uint32_t ControlsTest::pixel(int32_t x, int32_t y) {
  // Out-of-range points give 0, the same value as a black pixel.
  if (x < 0 || y < 0 || x >= kv::host::kClientWidth || y >= kv::host::kClientHeight) return 0;
  // Rows are stored bottom-up, 3 bytes per pixel in blue, green, red order: y = 0 reads the last
  // row, row 609 for a 610-high window.
  const uint8_t* p =
      back_buffer_bits() + size_t(kv::host::kClientHeight - 1 - y) * size_t(back_buffer_stride()) + 3 * size_t(x);
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

bool ControlsTest::save_back_buffer(const std::string& path) {
  // pixel() is static, so the lambda needs no capture.
  return write_png(path, kv::host::kClientWidth, kv::host::kClientHeight, [](int x, int y) { return pixel(x, y); });
}

bool write_png(const std::string& path, int width, int height, const std::function<uint32_t(int x, int y)>& rgb_at) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb_at(x, y);
      uint8_t* o = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      o[0] = uint8_t(c >> 16);
      o[1] = uint8_t(c >> 8);
      o[2] = uint8_t(c);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The row stride is width * 3; libpng's nonzero result means success.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

void ControlsTest::record(Instance* instance, int32_t notification) {
  // The instance is both the sender listened to and the listener's owner.
  add_listener(instance, instance, notification, &record_note);
}

uint32_t skin_pixel(int32_t shape_class, int32_t x, int32_t y) {
  const ClassRecord* r = get_class_record(current_stage(), shape_class);
  if (!r || r->kind != kClassShape) return 0;
  const ShapeCmd* block = static_cast<const ShapeDefinition*>(r->definition)->first;
  int index = 0;
  while (const ShapeRecord* rec = next_shape_record(&block, &index)) {
    // Only style records whose first fill is a bitmap are used; other records are skipped.
    if (rec->type != kShapeStyles || !rec->fills || rec->fills[0].kind != kShapeFillBitmap) continue;
    const raster::Bitmap* b = get_bitmap(rec->fills[0].image_class);
    // The first matching record decides: a missing bitmap or a point outside it gives 0 without
    // trying later records.
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0;
    // Skin bitmaps use 4 bytes per pixel with rows top-down, in the same blue, green, red order as
    // the back buffer.
    const uint8_t* p = b->pixels + size_t(y) * size_t(b->stride) + 4 * size_t(x);
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  return 0;
}

std::vector<int32_t> ControlsTest::note_numbers() const {
  std::vector<int32_t> numbers;
  for (const Note& n : notes) numbers.push_back(n.notification);
  return numbers;
}

}  // namespace kv::ui::test
