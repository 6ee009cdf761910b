// The undo/redo engine.
#include "docuvio/undo/undo.h"

#include <algorithm>

namespace docuvio {

bool Undo::create(UndoTextBox* box, UndoTimer* timer, uint32_t delay_ms) {
  if (!box || !timer) return false;
  box_ = box;
  timer_ = timer;
  timer_->stop();
  timer_->set_interval(delay_ms);
  reset();
  return true;
}

void Undo::raise() {
  if (state_changed) state_changed();
}

void Undo::reset() {
  if (!box_) return;
  undo_.clear();
  redo_.clear();
  last_ = box_->text();
  prev_start_ = cur_start_;
  prev_length_ = cur_length_;
  cur_start_ = box_->sel_start();
  cur_length_ = box_->sel_length();
  active_ = true;
  take_snapshot();
  raise();
}

int Undo::count_matching(std::string_view a, std::string_view b, bool from_right) {
  int hi = static_cast<int>(std::min(a.size(), b.size()));
  if (hi == 0) return 0;
  const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  int lo = 1;
  for (;;) {
    const int mid = lo + (hi - lo) / 2;
    const int n = mid - lo + 1;
    // From the left: characters lo..mid; from the right: lo..mid counted from the end.
    const std::string_view pa = from_right ? a.substr(la - mid, n) : a.substr(lo - 1, n);
    const std::string_view pb = from_right ? b.substr(lb - mid, n) : b.substr(lo - 1, n);
    if (pa == pb) {
      lo = mid + 1;
      if (lo > hi) break;
    } else {
      hi = mid - 1;
      if (hi == 0 || lo > hi) break;
    }
  }
  return hi;
}

// Nothing changes until the step is whole: a snapshot that runs out of
// memory leaves the history as it was, and the next one takes its change.
void Undo::take_snapshot() {
  if (!box_) return;
  std::string t = box_->text();
  const std::string& l = last_;
  const int left = count_matching(l, t, false);
  const int right = count_matching(std::string_view(l).substr(left), std::string_view(t).substr(left), true);
  if (!undo_.empty() && left == static_cast<int>(l.size()) && t.size() == l.size()) return;
  UndoElement e;
  e.before = l.substr(left, l.size() - left - right);
  e.after = t.substr(left, t.size() - left - right);
  e.left = left;
  e.right = right;
  e.sel_start_before = prev_start_;
  e.sel_length_before = prev_length_;
  e.sel_start_after = box_->sel_start();
  e.sel_length_after = box_->sel_length();
  undo_.push_back(std::move(e));
  redo_.clear();
  last_ = std::move(t);
  prev_start_ = cur_start_ = box_->sel_start();
  prev_length_ = cur_length_ = box_->sel_length();
  raise();
}

// A step pending on the timer is stored before the history is used, so the
// stored counts match the text they are spliced into.
void Undo::take_pending() {
  if (timer_ && timer_->running()) {
    timer_->stop();
    if (active_) take_snapshot();
  }
}

std::string Undo::splice(const std::string& current, const UndoElement& e, const std::string& block) {
  const size_t left = std::min<size_t>(static_cast<size_t>(e.left), current.size());
  const size_t right = std::min<size_t>(static_cast<size_t>(e.right), current.size() - left);
  return current.substr(0, left) + block + current.substr(current.size() - right);
}

void Undo::undo(int steps) {
  if (!box_) return;
  take_pending();
  if (undo_.size() < 2 || steps <= 0) return;
  if (steps >= static_cast<int>(undo_.size())) steps = static_cast<int>(undo_.size()) - 1;
  replay(steps, [this] {
    UndoElement e = undo_.back();
    box_->set_redraw(false);
    box_->set_text(splice(box_->text(), e, e.before));
    box_->set_selection(e.sel_start_before, e.sel_length_before);
    box_->set_redraw(true);
    last_ = box_->text();
    undo_.pop_back();
    redo_.push_back(std::move(e));
  });
}

void Undo::redo(int steps) {
  if (!box_) return;
  take_pending();
  if (redo_.empty() || steps <= 0) return;
  steps = std::min(steps, static_cast<int>(redo_.size()));
  replay(steps, [this] {
    UndoElement e = redo_.back();
    box_->set_text(splice(box_->text(), e, e.after));
    last_ = box_->text();
    box_->set_selection(e.sel_start_after, e.sel_length_after);
    redo_.pop_back();
    undo_.push_back(std::move(e));
  });
}

// The steps of an undo or redo, unwatched. After them, also when a step ran
// out of memory part-way, the box is drawn again and watched.
void Undo::replay(int steps, const std::function<void()>& step) {
  active_ = false;
  try {
    for (int i = 0; i < steps; ++i) step();
  } catch (...) {
    resume();
    throw;
  }
  resume();
}

void Undo::resume() {
  box_->set_redraw(true);
  active_ = true;
  raise();
}

bool Undo::can_undo() const { return undo_.size() >= 2 && active_; }

bool Undo::can_redo() const { return !redo_.empty() && active_; }

int Undo::undo_count() const { return static_cast<int>(undo_.size()) - 1; }

int Undo::redo_count() const { return static_cast<int>(redo_.size()); }

void Undo::set_ignore_change(bool ignore) {
  // Changes made while ignored become one step when watching resumes.
  if (!ignore && !active_) take_snapshot();
  active_ = !ignore;
  raise();
}

void Undo::on_change() {
  if (!timer_) return;
  timer_->stop();
  if (active_) timer_->start();
}

void Undo::on_timer() {
  if (!timer_) return;
  timer_->stop();
  if (active_) take_snapshot();
}

void Undo::on_key_down(int& key_code, int shift) {
  if (key_code == kKeyZ && shift == kShiftCtrl) {
    undo(1);
    key_code = 0;
    return;
  }
  if (key_code == kKeyY && shift == kShiftCtrl) {
    redo(1);
    key_code = 0;
    return;
  }
  const bool moves = (key_code >= 32 && key_code <= 44) || (key_code >= 112 && key_code <= 123) || key_code == 13;
  if (moves && timer_ && timer_->running()) {
    timer_->stop();
    take_snapshot();
  }
}

void Undo::on_mouse_down() {
  if (timer_ && timer_->running()) {
    timer_->stop();
    take_snapshot();
  }
}

void Undo::on_sel_change() {
  if (!box_ || (timer_ && timer_->running())) return;
  prev_start_ = cur_start_;
  prev_length_ = cur_length_;
  cur_start_ = box_->sel_start();
  cur_length_ = box_->sel_length();
}

}  // namespace docuvio
