// Input dispatch: the hit-test walk, press, release, move, drag, double
// click, focus, the modal stack, wheel, broadcasts and a focused text
// field's keys (through a fake field).
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/stage/key_states.h"
#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// Builds controls that can be hit and whose handlers all log through log_event, so each expected
// line reads as container id, event id and two parameters.
class InputTest : public StageTest {
 protected:
  // A component at (x, y) with a drawn w x h rectangle and handlers for
  // the given events.
  Instance* control(Instance* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                    std::initializer_list<int32_t> events, uint32_t flags = kCreateVisible) {
    Instance* i = create_instance(component, parent, x, y, flags, id);
    // The drawn rectangle at the control's origin gives it the area that hit tests below check
    // against.
    draw_rect(i, 0, 0, w, h, {0, 0, 0, 255});
    // Setting each handler also sets that id's bit in the container's event mask.
    for (int32_t e : events) set_event_handler(i, e, log_event);
    return i;
  }
  // Press on the target, click, release outside, leave and hover move.
  static constexpr std::initializer_list<int32_t> kButton = {8, 9, 10, 11, 12};
};

TEST_F(InputTest, AModalDialogTakesThePointer) {
  // In these expectations, 0 is the raw press that reaches every container, 8 is the press on the
  // target, and 14 and 15 are focus lost and gained, each carrying the other container's address.
  Instance* page = control(root, 1, 0, 0, 800, 600, {0, 8, 14, 15});
  Instance* dialog = control(root, 2, 100, 100, 200, 100, {0});
  Instance* ok = control(dialog, 3, 10, 10, 40, 20, {0, 8, 14, 15});
  set_focus(page);
  push_modal(dialog);
  EventLog::lines.clear();

  // Focus events carry a container address, and this prints it the way the log does.
  const auto ptr = [](Instance* i) { return std::to_string(reinterpret_cast<intptr_t>(i->container)); };
  dispatch_mouse_down(stage, 20, 20);  // on the page, outside the dialog
  // With the layer up, only the dialog and its child get raw event 0, each in its own coordinates:
  // 20 - 100 = -80 and 20 - 110 = -90. The page gets nothing and neither focus nor capture
  // changes.
  EXPECT_THAT(EventLog::lines, ElementsAre("2 0 -80 -80", "3 0 -90 -90"));  // only the dialog's subtree
  EXPECT_EQ(stage->focus, page->container);
  EXPECT_EQ(stage->capture, nullptr);

  EventLog::lines.clear();
  dispatch_mouse_down(stage, 115, 115);  // on the button, in the dialog's coordinates
  // First the raw presses arrive, then the page loses the focus to ok (14 with ok's address) and
  // ok gains it from the page (15). Only after that does ok get the target press at local (5, 5)
  // and become the capture.
  EXPECT_THAT(EventLog::lines, ElementsAre("2 0 15 15", "3 0 5 5", "1 14 " + ptr(ok) + " -1",
                                           "3 15 " + ptr(page) + " -1", "3 8 5 5"));
  EXPECT_EQ(stage->capture, ok->container);

  pop_modal(dialog);
  EventLog::lines.clear();
  dispatch_mouse_down(stage, 20, 20);  // front to back, children before their parent
  // Once the layer is popped, the page is reached again: all three get raw 0, the focus moves from
  // ok back to the page, and the page is the target.
  EXPECT_THAT(EventLog::lines, ElementsAre("2 0 -80 -80", "3 0 -90 -90", "1 0 20 20", "3 14 " + ptr(page) + " -1",
                                           "1 15 " + ptr(ok) + " -1", "1 8 20 20"));
}

// A modal layer ends a hover it puts out of reach, and only such a one.
TEST_F(InputTest, AModalLayerEndsAHoverOutsideIt) {
  Instance* tile = control(root, 1, 0, 0, 40, 20, {11, 12});
  Instance* dialog = control(root, 2, 100, 100, 200, 100, {});
  Instance* ok = control(dialog, 3, 10, 10, 40, 20, {11, 12});
  dispatch_mouse_move(stage, 10, 10, 0);
  EventLog::lines.clear();
  push_modal(dialog);
  // The tile held the hover. Pushing the layer sends it 11 at the last pointer position and clears
  // the hover.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 11 10 10"));
  EXPECT_EQ(stage->hover, nullptr);
  // While the layer is up, moving over the tile logs nothing.
  dispatch_mouse_move(stage, 12, 10, 0);  // still over the tile: nothing reaches it
  EXPECT_THAT(EventLog::lines, ElementsAre("1 11 10 10"));
  pop_modal(dialog);

  dispatch_mouse_move(stage, 115, 115, 0);
  EventLog::lines.clear();
  push_modal(dialog);  // the hovered button lies inside the layer
  // The hover lies inside the layer, so no 11 is sent and the hover stays on ok.
  EXPECT_TRUE(EventLog::lines.empty());
  EXPECT_EQ(stage->hover, ok->container);
  pop_modal(dialog);
  (void)tile;
}

TEST_F(InputTest, HiddenAndDisabledContainers) {
  // Flags 0 leave the control hidden even though it has handlers for 0, 1, 2, 8 and 12.
  Instance* hidden = control(root, 1, 0, 0, 50, 50, {0, 1, 2, 8, 12}, 0);
  Instance* inner = control(hidden, 1, 0, 0, 50, 50, {0, 8});
  Instance* off = control(root, 2, 100, 0, 50, 50, {0, 1, 2, 8});
  control(off, 1, 0, 0, 50, 50, {0, 8});
  off->container->disabled = 1;
  (void)inner;
  // The hidden control logs the raw press, move and release, while its child has only the raw
  // press. The press at x 110 reaches both in their own coordinates but misses the disabled pair.
  dispatch_mouse_down(stage, 10, 10);
  dispatch_mouse_move(stage, 11, 10, 0);
  dispatch_mouse_up(stage, 12, 10);
  dispatch_mouse_down(stage, 110, 10);  // on the disabled one: it and its child get nothing
  // Raw events reach the hidden container and its child; neither is a target.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 0 10 10", "1 0 10 10", "1 2 11 10", "1 1 12 10", "1 0 110 10",
                                           "1 0 110 10"));
  // Neither hidden container becomes the capture or the hover, despite their 8 and 12 handlers.
  EXPECT_EQ(stage->capture, nullptr);
  EXPECT_EQ(stage->hover, nullptr);
}

TEST_F(InputTest, PressHereReleaseThere) {
  Instance* button = control(root, 1, 0, 0, 40, 20, kButton);
  Instance* other = control(root, 2, 100, 0, 40, 20, {12});
  dispatch_mouse_down(stage, 10, 10);
  EXPECT_EQ(stage->capture, button->container);
  dispatch_mouse_up(stage, 110, 10);
  // The capture gets 10 in its own coordinates (110 - 0) for a release outside it. Then other, at
  // x 100, gets 12 at local (10, 10) and becomes the hover.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 8 10 10", "1 10 110 10", "2 12 10 10"));
  EXPECT_EQ(stage->hover, other->container);
  EXPECT_EQ(stage->capture, nullptr);

  // Released where no container wants pointer events: the capture gets 9
  // inside it (edges included) and 10 outside.
  EventLog::lines.clear();
  // Clears the hover left by the release above.
  stage->hover = nullptr;
  Instance* plain = control(root, 3, 0, 100, 40, 20, {9, 10});
  plain->container->event_mask = 0;  // never a target itself
  // Set as the capture by hand, since no press can pick it, and its 9 and 10 handlers still run.
  set_capture(stage, plain->container);
  // Screen (39, 119) against the origin (0, 100) is local (39, 19), which lies inside: the capture
  // gets 9 and the release clears the capture.
  dispatch_mouse_up(stage, 39, 119);
  EXPECT_EQ(get_capture(stage), nullptr);
  set_capture(stage, plain->container);
  // Local x 45 lies past the 40-pixel width, so the capture gets 10.
  dispatch_mouse_up(stage, 45, 105);
  EXPECT_THAT(EventLog::lines, ElementsAre("3 9 39 19", "3 10 45 5"));
}

TEST_F(InputTest, DraggingReportsLeavingAndComingBack) {
  Instance* button = control(root, 1, 0, 0, 40, 20, {0, 1, 2, 3, 4, 8, 11, 12});
  dispatch_mouse_down(stage, 10, 10);
  EventLog::lines.clear();
  const int32_t held = 0x10000 | 1;  // only the low 16 bits count
  // With bit 1 held, every move outside the 40-pixel width gives 3 and every move back inside
  // gives 4. No raw 2 is logged while the button is held.
  dispatch_mouse_move(stage, 50, 10, held);
  dispatch_mouse_move(stage, 60, 10, held);
  dispatch_mouse_move(stage, 20, 10, held);
  dispatch_mouse_move(stage, 21, 10, held);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 3 50 10", "1 3 60 10", "1 4 20 10", "1 4 21 10"));
  EXPECT_EQ(stage->press_x, 10);  // the hit-test point stays
  // The hover stays null through the drag even though the button has 11 and 12.
  EXPECT_EQ(stage->hover, nullptr);
  EventLog::lines.clear();
  dispatch_mouse_move(stage, 50, 10, 0x10000);  // not held
  // With the low 16 bits clear the move counts as not held, so only raw 2 is logged.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 2 50 10"));
  (void)button;
}

TEST_F(InputTest, DoubleClick) {
  control(root, 1, 0, 0, 40, 20, {8, 9, 10, 11, 12, 18});
  dispatch_mouse_down(stage, 10, 10);
  dispatch_mouse_up(stage, 10, 10);
  // The double click gives 18 and leaves no capture.
  dispatch_double_click(stage, 10, 10);
  EXPECT_EQ(stage->capture, nullptr);
  // Without a capture this release makes no click: the control under the pointer gets only 12.
  dispatch_mouse_up(stage, 10, 10);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 8 10 10", "1 9 10 10", "1 18 10 10", "1 12 10 10"));
}

TEST_F(InputTest, PressesMoveTheFocus) {
  Instance* a = control(root, 1, 0, 0, 40, 20, {14, 15});
  Instance* b = control(root, 2, 100, 0, 40, 20, {14, 15});
  Instance* plain = control(root, 3, 200, 0, 40, 20, {8});
  const auto ptr = [](Instance* i) { return std::to_string(reinterpret_cast<intptr_t>(i->container)); };
  dispatch_mouse_down(stage, 10, 10);
  dispatch_mouse_down(stage, 110, 10);
  dispatch_mouse_down(stage, 500, 500);  // empty space
  dispatch_mouse_down(stage, 210, 10);   // a target that takes no focus
  // a's 15 carries 0 because nothing held the focus before the first press.
  EXPECT_THAT(EventLog::lines,
              ElementsAre("1 15 0 -1", "1 14 " + ptr(b) + " -1", "2 15 " + ptr(a) + " -1", "3 8 10 10"));
  // Neither empty space nor a target without focus handlers takes the focus away from b.
  EXPECT_EQ(stage->focus, b->container);
  (void)plain;
}

TEST_F(InputTest, HoverFollowsThePointer) {
  Instance* a = control(root, 1, 0, 0, 40, 20, {11, 12});
  Instance* b = control(root, 2, 100, 0, 40, 20, {11, 12});
  dispatch_mouse_move(stage, 10, 10, 0);
  dispatch_mouse_move(stage, 11, 10, 0);
  // Moving from a to b gives a 11 in a's coordinates and then gives b 12.
  dispatch_mouse_move(stage, 110, 10, 0);
  EXPECT_EQ(stage->hover, b->container);
  // Off every control, b gets 11 at local (300 - 100, 300) and the hover clears.
  dispatch_mouse_move(stage, 300, 300, 0);
  EXPECT_EQ(stage->hover, nullptr);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 12 10 10", "1 12 11 10", "1 11 110 10", "2 12 10 10", "2 11 200 300"));
  (void)a;
}

// No move comes once the pointer is out of the window: leaving ends the
// hover. A held button keeps its press through it, as moves and the release
// still come.
TEST_F(InputTest, LeavingTheWindowEndsTheHoverButNotAPress) {
  Instance* button = control(root, 1, 0, 0, 40, 20, {3, 4, 8, 9, 10, 11, 12});
  dispatch_mouse_move(stage, 10, 10, 0);
  // With nothing held, leaving the window sends 11 to the hovered button at its last position.
  dispatch_mouse_leave(stage, 0);
  EXPECT_EQ(stage->hover, nullptr);
  dispatch_mouse_leave(stage, 0);  // nothing left to end
  EXPECT_THAT(EventLog::lines, ElementsAre("1 12 10 10", "1 11 10 10"));

  EventLog::lines.clear();
  dispatch_mouse_move(stage, 10, 10, 0);
  dispatch_mouse_down(stage, 10, 10);
  dispatch_mouse_move(stage, -30, 10, 1);
  // A leave while the button is held keeps both the capture and the hover, so the move back gives
  // 4 and the release inside gives 9.
  dispatch_mouse_leave(stage, 1);
  EXPECT_EQ(stage->capture, button->container);
  EXPECT_EQ(stage->hover, button->container);
  dispatch_mouse_move(stage, 12, 10, 1);
  dispatch_mouse_up(stage, 12, 10);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 12 10 10", "1 8 10 10", "1 3 -30 10", "1 4 12 10", "1 9 12 10"));
}

TEST_F(InputTest, ClipsOfAncestorsCutTheHitArea) {
  Instance* panel = control(root, 1, 100, 100, 10, 10, {});
  set_container_clip_size(panel, 20, 20);  // (100, 100) .. (120, 120), edges included
  // The child spans screen (110, 110) to (160, 160), but the panel's clip ends at 120.
  Instance* child = control(panel, 1, 10, 10, 50, 50, {8});
  // x 115 and x 120 hit the child at local x 5 and 10. x 121 and x 150 lie inside the child's
  // rectangle but outside the clip, so they hit nothing.
  for (int32_t x : {115, 120, 121, 150}) dispatch_mouse_down(stage, x, 115);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 8 5 5", "1 8 10 5"));
  (void)child;

  // A clipped container's own hit area is its clip.
  EventLog::lines.clear();
  set_event_handler(panel, 8, log_event);
  // Screen (101, 101) is panel-local (1, 1).
  dispatch_mouse_down(stage, 101, 101);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 8 1 1"));
}

// A text field that records the calls the dispatch makes.
struct FakeText {
  std::u16string text = u"abc";
  int32_t caret = 1;
  // A selection counts only when 0 <= sel_start <= sel_end, and its end is inclusive, so (1, 2) of
  // "abc" is "bc". The starting values (-1, -2) mean no selection.
  int32_t sel_start = -1, sel_end = -2;
  bool editable = true;
  Rect bounds{0, 0, 600, 300};
  std::vector<std::string> calls;
};
// The ops are captureless lambdas used as function pointers, so they reach the fake through this
// global, which SetUp sets and TearDown clears.
FakeText* g_text = nullptr;

FakeText& ft(TextField*) { return *g_text; }
void note(std::string s) { g_text->calls.push_back(std::move(s)); }

TextFieldOps fake_text_ops() {
  TextFieldOps ops{};
  // The fake itself is handed out as the field, so every op receives it back.
  ops.create = [](TextClass*, Container*) { return reinterpret_cast<TextField*>(g_text); };
  ops.rectangle = [](TextField* f, Rect* out) { *out = ft(f).bounds; };
  ops.set_text = [](TextField*, const char16_t* t, int32_t n, int32_t mode) {
    // Narrows each UTF-16 unit to a char for the log; the test texts are ASCII.
    note("set_text " + std::string(t, t + n) + " " + std::to_string(mode));
    return n;
  };
  ops.editable = [](TextField* f) { return ft(f).editable ? 1 : 0; };
  ops.caret_index = [](TextField* f) { return ft(f).caret; };
  ops.text_length = [](TextField* f) { return static_cast<int32_t>(ft(f).text.size()); };
  ops.has_valid_selection = [](TextField* f) { return ft(f).sel_start >= 0 && ft(f).sel_start <= ft(f).sel_end ? 1 : 0; };
  ops.selection_length = [](TextField* f) {
    return ft(f).sel_start >= 0 && ft(f).sel_start <= ft(f).sel_end ? ft(f).sel_end - ft(f).sel_start + 1 : 0;
  };
  ops.copy_selection = [](TextField* f, char16_t* out, int32_t max) {
    // Copies at most max units. In the copy test max is 2, the selection's length.
    const int32_t n = std::min(max, ft(f).sel_end - ft(f).sel_start + 1);
    for (int32_t k = 0; k < n; ++k) out[k] = ft(f).text[ft(f).sel_start + k];
    note("copy " + std::to_string(max));
    return n;
  };
  // Logs the count and the shift flag that the dispatch passes.
  ops.caret_left = [](TextField*, int32_t n, int32_t s) { note("left " + std::to_string(n) + " " + std::to_string(s)); return 0; };
  ops.caret_right = [](TextField*, int32_t n, int32_t s) { note("right " + std::to_string(n) + " " + std::to_string(s)); return 0; };
  ops.caret_up = [](TextField*, int32_t s) { note("up " + std::to_string(s)); };
  ops.caret_down = [](TextField*, int32_t s) { note("down " + std::to_string(s)); };
  ops.caret_to_start = [](TextField*, int32_t s) { note("start " + std::to_string(s)); };
  ops.caret_to_end = [](TextField*, int32_t s) { note("end " + std::to_string(s)); };
  ops.delete_backward = [](TextField*) { note("delete_backward"); };
  ops.delete_selection = [](TextField*) {
    note("delete_selection");
    return 1;
  };
  return ops;
}

// Logs the notification, its sender's id, and the ids of p and n read as instances.
intptr_t log_listener(int32_t m, Instance* sender, Instance*, intptr_t p, intptr_t n) {
  EventLog::add("notify " + std::to_string(m) + " from " + std::to_string(get_instance_id(sender)) + " p " +
                std::to_string(get_instance_id(reinterpret_cast<Instance*>(p))) + " n " +
                std::to_string(get_instance_id(reinterpret_cast<Instance*>(n))));
  return 0;
}

class TextKeysTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_text = &field;
    ops = fake_text_ops();
    set_text_field_ops(&ops);
    // A zeroed 64-byte pool block whose first bytes hold a Rect serves as the text class
    // definition.
    auto* text_class = static_cast<Rect*>(pool_calloc(stage_pool(), 64));
    *text_class = {0, 0, 600, 300};
    auto* record = static_cast<ClassRecord*>(pool_calloc(stage_pool(), sizeof(ClassRecord)));
    record->definition = text_class;
    record->kind = kClassText;
    // Registered under class id 0x4400, which create_instance uses below for the field.
    set_class_record(stage, 0x4400, record);
    form = create_instance(component, root, 0, 0, kCreateVisible, 7);
    text = create_instance(0x4400, form, 10, 10, kCreateVisible, 8);
    set_event_handler(text, kEventKeyDown, log_event);
    // The form listens for the field's Enter and Escape notifications.
    add_listener(text, form, NT_ENTER, log_listener);
    add_listener(text, form, NT_ESCAPE, log_listener);
    set_focus(text);
  }
  void TearDown() override {
    InputTest::TearDown();
    g_text = nullptr;
  }
  // Key down with the key state set as the shell sets it.
  void key(int32_t code) {
    // The dispatch reads key states, so the key is marked down only while it runs.
    set_key_state(code, 1);
    dispatch_key_down(stage, code);
    set_key_state(code, 0);
  }
  bool dirty_after(int32_t code) {
    // Clearing the dirty flag first makes the result reflect this key alone.
    text->container->flags &= ~kContainerDirty;
    key(code);
    return (text->container->flags & kContainerDirty) != 0;
  }

  // Holds the clipboard that the copy and paste test reads and sets.
  kv::host::HeadlessHost host;
  Context keys_ui{{.host = &host}};  // made after the stage test's own, so the one in force
  ContextScope keys_scope{keys_ui};
  FakeText field;
  TextFieldOps ops;
  Instance* form = nullptr;
  Instance* text = nullptr;
};

TEST_F(TextKeysTest, EnterAndEscapeRaiseNotifications) {
  // None of these keys dirties the field. Tab and Return raise the same notification and Escape
  // raises another, and each notification comes before the field's key-down handler runs.
  for (int32_t k : {kv::host::kKeyTab, kv::host::kKeyReturn, kv::host::kKeyEscape}) EXPECT_FALSE(dirty_after(k)) << k;
  EXPECT_THAT(EventLog::lines,
              ElementsAre("notify 36978 from 8 p 8 n 7", "8 5 55 0", "notify 36978 from 8 p 8 n 7", "8 5 61 0",
                          "notify 36979 from 8 p 8 n 7", "8 5 0 0"));
  // Escape's character deletes a selection and inserts nothing.
  dispatch_char(stage, 27, 0);
  EXPECT_THAT(field.calls, ElementsAre("delete_selection"));
}

TEST_F(TextKeysTest, TypedCharacters) {
  // A typed character first calls delete_selection, with or without a valid selection, and then
  // inserts with mode 1.
  dispatch_char(stage, 'x', 0);
  dispatch_char(stage, 13, 0);  // Return types a line feed
  dispatch_char(stage, 8, 0);   // Backspace's character inserts nothing
  set_key_state(kv::host::kKeyControl, 1);
  dispatch_char(stage, 'v', 0);  // with Control down nothing is typed
  set_key_state(kv::host::kKeyControl, 0);
  // A field that is not editable gets no calls for 'y'.
  field.editable = false;
  dispatch_char(stage, 'y', 0);
  EXPECT_THAT(field.calls, ElementsAre("delete_selection", "set_text x 1", "delete_selection", "set_text \n 1",
                                       "delete_selection"));
  // Not a text field: characters go nowhere, keys still give 5.
  Instance* plain = control(root, 9, 0, 0, 5, 5, {5});
  set_focus(plain);
  field.calls.clear();
  dispatch_char(stage, 'z', 0);
  key(kv::host::kKeyLeft);
  EXPECT_TRUE(field.calls.empty());
  // Left still reaches the plain control's handler as 5.
  EXPECT_EQ(EventLog::lines.back(), "9 5 51 0");
}

TEST_F(TextKeysTest, CaretAndDeletionKeys) {
  struct Case {
    int32_t code;
    bool shift;
    std::vector<std::string> calls;
  } cases[] = {
      {kv::host::kKeyLeft, false, {"left 1 0"}},      {kv::host::kKeyRight, true, {"right 1 1"}},
      {kv::host::kKeyUp, true, {"up 1"}},             {kv::host::kKeyDown, false, {"down 0"}},
      {kv::host::kKeyHome, true, {"start 1"}},        {kv::host::kKeyEnd, false, {"end 0"}},
      {kv::host::kKeyBackspace, false, {"delete_backward"}},
      // Caret index 1 of "abc": a character follows.
      {kv::host::kKeyDelete, false, {"right 1 0", "delete_backward"}},
  };
  for (const Case& c : cases) {
    field.calls.clear();
    // The shift state becomes the last argument of the caret calls.
    set_key_state(kv::host::kKeyShift, c.shift ? 1 : 0);
    EXPECT_TRUE(dirty_after(c.code)) << c.code;
    EXPECT_EQ(field.calls, c.calls) << c.code;
  }
  set_key_state(kv::host::kKeyShift, 0);
  field.calls.clear();
  field.caret = 2;  // after the last character: Delete does nothing
  EXPECT_FALSE(dirty_after(kv::host::kKeyDelete));
  field.sel_start = 0;
  field.sel_end = 1;
  key(kv::host::kKeyDelete);  // a selection: deleted as by Backspace
  EXPECT_THAT(field.calls, ElementsAre("delete_backward"));

  field.calls.clear();
  field.editable = false;
  // A field that is not editable gets no call for Backspace.
  key(kv::host::kKeyBackspace);
  EXPECT_TRUE(field.calls.empty());
  EXPECT_EQ(EventLog::lines.back(), "8 5 59 0");  // the key still reaches the field's handler
}

TEST_F(TextKeysTest, CopyAndPaste) {
  field.sel_start = 1;
  field.sel_end = 2;
  // kKeyA + 2 is C.
  EXPECT_FALSE(dirty_after(kv::host::kKeyA + 2));  // C without Control: nothing
  EXPECT_TRUE(field.calls.empty());
  set_key_state(kv::host::kKeyControl, 1);
  // With Control down, C writes the selection (1, 2), "bc", to the clipboard and leaves the field
  // clean.
  EXPECT_FALSE(dirty_after(kv::host::kKeyA + 2));
  EXPECT_EQ(host.clipboard(), std::optional<std::u16string>(u"bc"));

  host.set_clipboard(u"X\r\nY");
  // kKeyA + 21 is V, and the paste dirties the field.
  EXPECT_TRUE(dirty_after(kv::host::kKeyA + 21));
  // "copy 2" comes from the Control+C above. The paste deletes the selection and inserts the text
  // with CR LF turned into LF.
  EXPECT_THAT(field.calls, ElementsAre("copy 2", "delete_selection", "set_text X\nY 1"));

  field.calls.clear();
  field.sel_start = -1;
  key(kv::host::kKeyA + 21);  // no selection: only the insertion
  EXPECT_THAT(field.calls, ElementsAre("set_text X\nY 1"));
  set_key_state(kv::host::kKeyControl, 0);
  field.calls.clear();
  // V without Control does nothing.
  key(kv::host::kKeyA + 21);
  EXPECT_TRUE(field.calls.empty());
}

TEST_F(TextKeysTest, TextContainersAreHitThroughTheirRectangle) {
  // The field's rectangle (30 x 15 px) at (10, 10) in the form.
  field.bounds = {0, 0, 600, 300};
  set_event_handler(text, kEventTargetPress, log_event);
  // (40, 25) in the form is (30, 15) from the field's origin at (10, 10), which hits with the edge
  // included. x 41 misses.
  dispatch_mouse_down(stage, 40, 25);
  dispatch_mouse_down(stage, 41, 25);
  EXPECT_THAT(EventLog::lines, ElementsAre("8 8 30 15"));
}

TEST_F(InputTest, WheelAndKeysGoToTheFocus) {
  Instance* a = control(root, 1, 0, 0, 5, 5, {5, 6, 17});
  // No control holds the focus yet, so this wheel event reaches nobody.
  dispatch_wheel(stage, 120 << 16, 7);
  set_focus(a);
  dispatch_wheel(stage, 120 << 16, -5);
  dispatch_key_down(stage, 3);
  dispatch_key_up(stage, 3);
  // 120 << 16 = 7864320 arrives unchanged as the first parameter. The keys give 5 and 6 with code
  // 3.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 17 7864320 -5", "1 5 3 0", "1 6 3 0"));
}

TEST_F(InputTest, Broadcasts) {
  Instance* a = control(root, 1, 0, 0, 5, 5, {19, 20});
  control(a, 1, 0, 0, 5, 5, {19});
  control(root, 2, 0, 0, 5, 5, {19}, 0);  // hidden
  Instance* off = control(root, 3, 0, 0, 5, 5, {19});
  off->container->disabled = 1;
  control(root, 4, 0, 0, 5, 5, {20});
  broadcast_event(stage, 1);
  broadcast_event(stage, 0);
  // Argument 1 sends 19 and argument 0 sends 20. a and its child (both id 1) get 19, and the
  // hidden id 2 and disabled id 3 get nothing.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 19 0 0", "1 19 0 0", "1 20 0 0", "4 20 0 0"));
}

int32_t remove_self(int32_t e, Instance* owner, intptr_t x, intptr_t y) {
  log_event(e, owner, x, y);
  Instance* ref = owner;
  remove_instance(&ref);
  return 0;
}

TEST_F(InputTest, AContainerRemovedOnTheWayGetsNothingMore) {
  Instance* button = control(root, 1, 0, 0, 40, 20, {8, 9, 12});
  // Replaces log_event in the raw press slot, so the first raw press removes the button.
  set_event_handler(button, kEventPress, remove_self);
  dispatch_mouse_down(stage, 10, 10);
  dispatch_mouse_up(stage, 10, 10);
  // Only the raw press is logged: the removed button gets no target press, release or hover, and
  // holds no capture or hover.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 0 10 10"));
  EXPECT_EQ(stage->capture, nullptr);
  EXPECT_EQ(stage->hover, nullptr);
  stage_collect_deleted(stage);
  (void)button;
}

}  // namespace
}  // namespace kv::ui::test
