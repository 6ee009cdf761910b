// clsUndo over a text-box port and a timer the tests drive, and its binding
// to the document window's editor on Qt (keys as Windows key codes).
#include <gtest/gtest.h>

#include <QTest>
#include <QTextEdit>

#include "docuvio/core/document_window.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/undo/undo.h"
#include "support.h"

namespace docuvio::test {

namespace {

// The typing timer on a clock the test moves.
class ManualTimer : public UndoTimer {
 public:
  std::function<void()> tick;
  uint64_t now = 0;
  void set_interval(uint32_t ms) override { interval_ = ms; }
  void start() override { due_ = now + interval_; }
  void stop() override { due_.reset(); }
  bool running() const override { return due_.has_value(); }
  void advance(uint64_t ms) {
    now += ms;
    if (due_ && *due_ <= now && tick) tick();
  }

 private:
  uint32_t interval_ = 0;
  std::optional<uint64_t> due_;
};

// A text box of plain text: typing changes the text and raises Change.
class FakeBox : public UndoTextBox {
 public:
  std::string text_;
  int start_ = 0, length_ = 0;
  int redraw_offs = 0;
  bool drawn = true;
  int out_of_memory = 0;  // set_text calls still to run out of memory
  Undo* engine = nullptr;
  std::string text() override { return text_; }
  void set_text(const std::string& t) override {
    if (out_of_memory > 0 && out_of_memory--) throw std::bad_alloc();
    text_ = t;
    if (engine) engine->on_change();
  }
  int sel_start() override { return start_; }
  int sel_length() override { return length_; }
  void set_selection(int s, int l) override {
    start_ = s;
    length_ = l;
  }
  void set_redraw(bool on) override {
    redraw_offs += on ? 0 : 1;
    drawn = on;
  }
  // A key that types a character at the caret.
  void type(Undo& u, char c) {
    int code = std::toupper(static_cast<unsigned char>(c));
    u.on_key_down(code, 0);
    text_.insert(static_cast<size_t>(start_), 1, c);
    ++start_;
    u.on_change();
    u.on_sel_change();
  }
};

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.engine = &engine_;
    timer_.tick = [this] { engine_.on_timer(); };
    engine_.state_changed = [this] { ++events_; };
  }
  void start(const std::string& text) {
    box_.text_ = text;
    box_.start_ = static_cast<int>(text.size());
    ASSERT_TRUE(engine_.create(&box_, &timer_, 250));
    events_ = 0;
  }
  FakeBox box_;
  ManualTimer timer_;
  Undo engine_;
  int events_ = 0;
};

TEST_F(UndoTest, ResetLeavesTheBaselineOnly) {
  start("abc");
  EXPECT_FALSE(engine_.can_undo());
  EXPECT_FALSE(engine_.can_redo());
  EXPECT_EQ(engine_.undo_count(), 0);
  ASSERT_EQ(engine_.undo_list().size(), 1u);
  EXPECT_FALSE(Undo().create(nullptr, &timer_, 250));
}

TEST_F(UndoTest, MatchingCharsAndTheStoredBlock) {
  struct Case {
    std::string before, after;
    int left, right;
    std::string block_before, block_after;
  };
  const Case cases[] = {
      {"cat", "cart", 2, 1, "", "r"},
      {"aaa", "aa", 2, 0, "a", ""},  // the suffix is sought only after the prefix
      {"", "xyz", 0, 0, "", "xyz"},
      {"hello world", "hello brave world", 6, 5, "", "brave "},
      {"abcdef", "abXdef", 2, 3, "c", "X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Undo::count_matching(c.before, c.after, false), c.left) << c.before << ">" << c.after;
    start(c.before);
    box_.text_ = c.after;
    engine_.take_snapshot();
    ASSERT_EQ(engine_.undo_list().size(), 2u);
    const UndoElement& e = engine_.undo_list().back();
    EXPECT_EQ(e.left, c.left) << c.before;
    EXPECT_EQ(e.right, c.right) << c.before;
    EXPECT_EQ(e.before, c.block_before) << c.before;
    EXPECT_EQ(e.after, c.block_after) << c.before;
  }
  // Long texts: the bisection finds the exact prefix.
  std::string a(100000, 'x'), b = a;
  b[77777] = 'y';
  EXPECT_EQ(Undo::count_matching(a, b, false), 77777);
  EXPECT_EQ(Undo::count_matching(a, b, true), 100000 - 77778);
}

TEST_F(UndoTest, ABurstOfTypingIsOneStep) {
  start("");
  box_.start_ = 0;
  for (char c : std::string("cat")) {
    box_.type(engine_, c);
    timer_.advance(200);  // under the delay
  }
  EXPECT_EQ(engine_.undo_count(), 0);
  timer_.advance(250);
  ASSERT_EQ(engine_.undo_count(), 1);
  EXPECT_EQ(engine_.undo_list().back().before, "");
  EXPECT_EQ(engine_.undo_list().back().after, "cat");
  engine_.undo(1);
  EXPECT_EQ(box_.text_, "");
  EXPECT_EQ(box_.start_, 0);  // the selection before the burst
  EXPECT_EQ(box_.redraw_offs, 1);
}

TEST_F(UndoTest, AnArrowKeyEndsAStep) {
  start("");
  box_.type(engine_, 'a');
  int right = 39;
  engine_.on_key_down(right, 0);  // takes the pending snapshot at once
  EXPECT_EQ(engine_.undo_count(), 1);
  box_.type(engine_, 'b');
  timer_.advance(300);
  EXPECT_EQ(engine_.undo_count(), 2);
  // An unchanged text at a tick stores nothing and says nothing.
  const int events = events_;
  box_.type(engine_, 'c');
  box_.text_ = "ab";
  timer_.advance(300);
  EXPECT_EQ(engine_.undo_count(), 2);
  EXPECT_EQ(events_, events);
}

TEST_F(UndoTest, UndoAndRedoManySteps) {
  start("");
  for (const char* t : {"one", "one two", "one two three"}) {
    box_.text_ = t;
    engine_.take_snapshot();
  }
  ASSERT_EQ(engine_.undo_count(), 3);
  engine_.undo(10);
  EXPECT_EQ(box_.text_, "");
  EXPECT_EQ(engine_.undo_count(), 0);  // the baseline stays
  EXPECT_EQ(engine_.redo_count(), 3);
  EXPECT_TRUE(engine_.can_redo());
  engine_.redo(10);
  EXPECT_EQ(box_.text_, "one two three");
  EXPECT_EQ(engine_.redo_count(), 0);
  // A change after an undo empties the redo list.
  engine_.undo(1);
  EXPECT_TRUE(engine_.can_redo());
  box_.text_ = "one two!";
  engine_.take_snapshot();
  EXPECT_FALSE(engine_.can_redo());
  EXPECT_EQ(engine_.redo_count(), 0);
  // Nothing to do: no event.
  const int events = events_;
  engine_.redo(1);
  engine_.undo(0);
  EXPECT_EQ(events_, events);
}

TEST_F(UndoTest, KeysOfUndoAndRedo) {
  start("");
  box_.text_ = "typed";
  engine_.take_snapshot();
  int shift_z = kKeyZ;
  engine_.on_key_down(shift_z, 1 | kShiftCtrl);  // Ctrl+Shift+Z is no undo
  EXPECT_EQ(shift_z, kKeyZ);
  EXPECT_EQ(box_.text_, "typed");
  int z = kKeyZ;
  engine_.on_key_down(z, kShiftCtrl);
  EXPECT_EQ(z, 0);  // taken
  EXPECT_EQ(box_.text_, "");
  int y = kKeyY;
  engine_.on_key_down(y, kShiftCtrl);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(box_.text_, "typed");
}

// Undo while a step is still pending on the timer takes that step first, so
// the stored counts still fit the text.
TEST_F(UndoTest, UndoTakesThePendingStepFirst) {
  start("");
  box_.start_ = 0;
  box_.text_ = "first";
  engine_.take_snapshot();
  box_.start_ = 5;
  for (char c : std::string(" more")) box_.type(engine_, c);
  ASSERT_TRUE(timer_.running());
  engine_.undo(1);
  EXPECT_EQ(box_.text_, "first");
  engine_.undo(1);
  EXPECT_EQ(box_.text_, "");
  engine_.redo(2);
  EXPECT_EQ(box_.text_, "first more");
}

TEST_F(UndoTest, ChangesWhileIgnoredBecomeOneStep) {
  start("x");
  engine_.set_ignore_change(true);
  EXPECT_FALSE(engine_.can_undo());
  box_.text_ = "xy";
  engine_.on_change();
  EXPECT_FALSE(timer_.running());
  box_.text_ = "xyz";
  engine_.set_ignore_change(false);
  ASSERT_EQ(engine_.undo_count(), 1);
  EXPECT_EQ(engine_.undo_list().back().after, "yz");
}

// An undo or redo that runs out of memory part-way leaves the box drawn
// and the engine watching: the next change is a step as any other.
TEST_F(UndoTest, AStepThatRunsOutOfMemoryLeavesTheEngineWorking) {
  start("");
  box_.text_ = "one";
  engine_.take_snapshot();
  for (const bool undoing : {true, false}) {
    SCOPED_TRACE(undoing ? "undo" : "redo");
    if (!undoing) engine_.undo(1);
    box_.out_of_memory = 1;
    EXPECT_THROW(undoing ? engine_.undo(1) : engine_.redo(1), std::bad_alloc);
    EXPECT_TRUE(box_.drawn);
    const int steps = engine_.undo_count();
    box_.text_ += " more";
    engine_.on_change();
    timer_.advance(300);
    EXPECT_EQ(engine_.undo_count(), steps + 1);
  }
}

// ---- bound to the document window on Qt ----

TEST(UndoBinding, EditorKeysReachTheEngine) {
  ScriptedDialogs dialogs;
  ManualTimer timer;
  DocumentWindow doc(dialogs, &timer);
  timer.tick = [&] { doc.undo().on_timer(); };
  doc.load(QString());
  DocumentWindowUi ui(doc);
  ui.show();  // its editor shows and edits the box's document while it is shown
  QTextEdit* editor = ui.editor();
  // The engine compares the box's RTF.
  EXPECT_EQ(doc.undo().undo_list().size(), 1u);
  QTest::keyClicks(editor, QStringLiteral("cat"));
  timer.advance(300);
  EXPECT_EQ(doc.box().text(), QStringLiteral("cat"));
  ASSERT_EQ(doc.undo().undo_count(), 1);
  EXPECT_TRUE(ui.tool(QStringLiteral("Undo"))->isEnabled());
  EXPECT_FALSE(ui.tool(QStringLiteral("Redo"))->isEnabled());
  QTest::keyClick(editor, Qt::Key_Left);
  QTest::keyClick(editor, Qt::Key_R);
  timer.advance(300);
  EXPECT_EQ(doc.box().text(), QStringLiteral("car"
                                             "t"));
  ASSERT_EQ(doc.undo().undo_count(), 2);
  EXPECT_EQ(doc.box().text_rtf().substr(0, 6), "{\\rtf1");

  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // no undo
  EXPECT_EQ(doc.box().text(), QStringLiteral("cart"));
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc.box().text(), QStringLiteral("cat"));
  EXPECT_TRUE(ui.tool(QStringLiteral("Redo"))->isEnabled());
  QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(doc.box().text(), QStringLiteral("cart"));
  ui.tool(QStringLiteral("Undo"))->trigger();
  ui.tool(QStringLiteral("Undo"))->trigger();
  EXPECT_EQ(doc.box().text(), QString());
  EXPECT_FALSE(ui.tool(QStringLiteral("Undo"))->isEnabled());
}

TEST(UndoBinding, ShiftStates) {
  EXPECT_EQ(shift_state(Qt::NoModifier), 0);
  EXPECT_EQ(shift_state(Qt::ShiftModifier), 1);
  EXPECT_EQ(shift_state(Qt::ControlModifier), 2);
  EXPECT_EQ(shift_state(Qt::ControlModifier | Qt::ShiftModifier), 3);
  EXPECT_EQ(shift_state(Qt::AltModifier), 4);
}

}  // namespace

}  // namespace docuvio::test
