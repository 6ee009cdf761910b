// clsUndo: undo and redo for one text box by snapshots. After a burst of
// typing (or when the user moves on) it compares the box's whole text with
// the last snapshot and keeps only the block that differs, found as the
// longest common prefix and suffix; undo and redo splice the blocks back.
//
// The engine knows the box through a small port (text, set text, selection,
// redraw) and a timer port; the document window binds both to Qt.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace docuvio {

class UndoTextBox {
 public:
  virtual ~UndoTextBox() = default;
  virtual std::string text() = 0;  // the whole text (the box's RTF)
  virtual void set_text(const std::string& text) = 0;
  virtual int sel_start() = 0;
  virtual int sel_length() = 0;
  virtual void set_selection(int start, int length) = 0;
  virtual void set_redraw(bool on) = 0;
};

// The typing timer: it ticks every interval while running (the engine stops it at the tick).
class UndoTimer {
 public:
  virtual ~UndoTimer() = default;
  virtual void set_interval(uint32_t ms) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool running() const = 0;
};

struct UndoElement {
  std::string before;  // TextBlock_BeforeChange
  std::string after;   // TextBlock_AfterChange
  int left = 0;        // MatchingCharsFromLeft
  int right = 0;       // MatchingCharsFromRight
  int sel_start_before = 0, sel_length_before = 0;
  int sel_start_after = 0, sel_length_after = 0;
};

// Windows key codes and shift states the engine looks at.
inline constexpr int kKeyZ = 90, kKeyY = 89;
inline constexpr int kShiftCtrl = 2;  // Ctrl alone (1 Shift, 4 Alt)

class Undo {
 public:
  // Binds the engine to the box and its timer (stopped, `delay_ms`), then
  // Reset. False when either is missing; the engine stays unbound.
  bool create(UndoTextBox* box, UndoTimer* timer, uint32_t delay_ms);

  void reset();
  void undo(int steps);
  void redo(int steps);
  void take_snapshot();

  bool can_undo() const;
  bool can_redo() const;
  int undo_count() const;  // steps that can be undone (the baseline not counted)
  int redo_count() const;
  void set_ignore_change(bool ignore);

  // Raised after Reset, each stored snapshot, Undo, Redo and IgnoreChange.
  std::function<void()> state_changed;

  // Events of the bound box and timer.
  void on_change();
  void on_timer();
  // `key_code` becomes 0 when the key was taken (Ctrl+Z, Ctrl+Y).
  void on_key_down(int& key_code, int shift);
  void on_mouse_down();
  void on_sel_change();

  const std::vector<UndoElement>& undo_list() const { return undo_; }

  // Length of the common prefix (or suffix) of two texts, by bisection.
  static int count_matching(std::string_view a, std::string_view b, bool from_right);

 private:
  void raise();
  void take_pending();
  void replay(int steps, const std::function<void()>& step);
  void resume();
  static std::string splice(const std::string& current, const UndoElement& e, const std::string& block);

  UndoTextBox* box_ = nullptr;
  UndoTimer* timer_ = nullptr;
  std::vector<UndoElement> undo_, redo_;
  std::string last_;
  int prev_start_ = 0, prev_length_ = 0, cur_start_ = 0, cur_length_ = 0;
  bool active_ = false;
};

}  // namespace docuvio
