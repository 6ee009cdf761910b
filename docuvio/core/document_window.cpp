// The document window's logic.
#include "docuvio/core/document_window.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocument>
#include <QTimer>
#include <new>

#include "docuvio/core/format_range.h"
#include "docuvio/rtf/rtf_document.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "platform/text.h"

namespace docuvio {

namespace {

// The undo engine's view of the box: its RTF, its selection, its redrawing.
class BoxPort : public UndoTextBox {
 public:
  // Holds only a reference. port_ is declared after box_, so it is built after the box and
  // destroyed before it.
  explicit BoxPort(RichTextBox& box) : box_(box) {}
  std::string text() override { return box_.text_rtf(); }
  void set_text(const std::string& t) override { box_.set_text_rtf(t); }
  int sel_start() override { return box_.sel_start(); }
  int sel_length() override { return box_.sel_length(); }
  void set_selection(int start, int length) override { box_.set_selection(start, length); }
  void set_redraw(bool on) override { box_.set_redraw(on); }

 private:
  RichTextBox& box_;
};

// A timer control on the platform clock (KESTRAVON_CLOCK_SCALE).
class ClockTimer : public UndoTimer {
 public:
  // The QTimer is a member, so the tick's connection lasts exactly as long as this object.
  explicit ClockTimer(std::function<void()> tick) {
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
  }
  // The interval comes in platform-clock milliseconds and is turned into real ones, narrowed to
  // int, before QTimer gets it.
  void set_interval(uint32_t ms) override { timer_.setInterval(static_cast<int>(kv::clock::to_real_ms(ms))); }
  void start() override { timer_.start(); }
  void stop() override { timer_.stop(); }
  bool running() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

// Only the ASCII digits 0 to 9 count, so any other character makes the line all path.
bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

namespace text {

namespace {

// Error 0 leaves the line alone. Otherwise the system's text for that code, decoded from the local
// 8-bit encoding, goes on a second line.
QString with_reason(const QString& line, int error) {
  return error != 0 ? line + u'\n' + QString::fromLocal8Bit(kv::text::system_reason(error)) : line;
}

}  // namespace

QString cannot_open_file(int error, const QString& path) {
  return with_reason(QStringLiteral("Can not open file(%1): %2").arg(error).arg(path), error);
}

QString cannot_save_file(int error, const QString& path) {
  const QString text = with_reason(QStringLiteral("Can not save file(%1): %2").arg(error).arg(path), error);
  // The replace-file layer may add a note for this path and error. An empty note leaves the
  // message as the text above.
  const std::string note = kv::replace_file::failure_note(path.toStdString(), error);
  return note.empty() ? text : text + u'\n' + QString::fromStdString(note);
}

QString out_of_memory(const QString& path) {
  return QStringLiteral("Out of memory: %1 is too large to show.").arg(path);
}

}  // namespace text

int find_options(const FindState& f) { return (f.match_case ? kFindMatchCase : 0) + (f.whole_word ? kFindWholeWord : 0); }

// Worked cases: "C:\a.rtf 001" gives "C:\a.rtf", "sheet123" gives "sheet", "C:\a.rtf" comes back
// whole, and "ab" gives an empty path.
QString sheet_path_of(const QString& line) {
  if (line.size() < 3) return QString();
  const QString tail = line.right(3);
  if (!is_digit(tail[0]) || !is_digit(tail[1]) || !is_digit(tail[2])) return line;
  QString path = line.left(line.size() - 3);
  // The blank before the digits separates them; it is no part of the name.
  if (path.endsWith(u' ')) path.chop(1);
  return path;
}

// A caller's timer is used but not owned. Without one, the window makes and owns a ClockTimer
// whose tick calls undo_timer_tick.
DocumentWindow::DocumentWindow(Dialogs& dialogs, UndoTimer* timer, QObject* parent)
    : QObject(parent), dialogs_(dialogs), box_(this), port_(std::make_unique<BoxPort>(box_)), timer_(timer) {
  if (!timer_) {
    own_timer_ = std::make_unique<ClockTimer>([this] { undo_timer_tick(); });
    timer_ = own_timer_.get();
  }
  connect(&box_, &RichTextBox::changed, this, [this] { undo_.on_change(); });
  // A selection change first refreshes the toolbar states, then tells the undo engine.
  connect(&box_, &RichTextBox::selection_changed, this, [this] {
    sel_change();
    undo_.on_sel_change();
  });
  undo_.state_changed = [this] { undo_state_changed(); };
}

// The engine's callback is cleared and the box's signals are cut before the members go, so nothing
// torn down afterwards calls back into this window.
DocumentWindow::~DocumentWindow() {
  undo_.state_changed = nullptr;
  disconnect(&box_, nullptr, this, nullptr);
}

void DocumentWindow::load(const QString& command_line) {
  // A failed create is told and loading goes on, so the box still gets the file.
  if (!undo_.create(port_.get(), timer_, 250)) {
    dialogs_.message(QStringLiteral("The undo engine has no text box."),
                     program_title() + QStringLiteral(" - Unexpected Error No. 91"), MessageIcon::Warning);
  }
  // An empty command line keeps the strcmd already held. The old-copy note follows only a load
  // that did not run out of memory.
  if (!command_line.isEmpty()) strcmd_ = sheet_path_of(command_line);
  if (load_box(strcmd_)) tell_old_copy(dialogs_, strcmd_);
}

void DocumentWindow::reloadrtf() {
  // The single blank clears the old text even when the reload puts nothing in.
  box_.set_text(QStringLiteral(" "));
  load_box(strcmd_);
}

bool DocumentWindow::load_box(const QString& path) {
  // loading_box goes out first so a view lets go of the document before it is refilled. A read
  // error is told, but the load still returns true; only running out of memory makes it false.
  emit loading_box();
  bool out_of_memory = false;
  int read_error = 0;
  box_.load_file(path, &out_of_memory, room_, &read_error);
  if (out_of_memory) dialogs_.message(text::out_of_memory(path), program_title(), MessageIcon::Warning);
  // A sheet that cannot be read is told as a Save of it would tell it.
  if (read_error != 0)
    dialogs_.message(text::cannot_open_file(read_error, path), program_title(), MessageIcon::Warning);
  emit box_loaded();
  return !out_of_memory;
}

void DocumentWindow::refuse_too_large() {
  box_.set_text(QString());
  dialogs_.message(text::out_of_memory(strcmd_), program_title(), MessageIcon::Warning);
}

void DocumentWindow::refuse_too_long() {
  box_.set_text(QString());
  dialogs_.message(text::kTooLong, program_title(), MessageIcon::Warning);
}

bool DocumentWindow::within_bounds(const std::function<void()>& lay_out) {
  QTextDocument& doc = *box_.document();
  try {
    lay_out();
    // too_tall is read before format_range_done, because that call resets it along with the cached
    // units. The units are dropped before the box is emptied.
    if (!too_tall(doc)) return true;
    // Taller than a layout can be: refused, never shown in part.
    format_range_done(doc);
    refuse_too_long();
    return false;
  } catch (const std::bad_alloc&) {
    // Laying the document out took more than the memory: it is refused.
  }
  format_range_done(doc);
  refuse_too_large();
  return false;
}

void DocumentWindow::check_for_view(qreal width) {
  within_bounds([&] { lay_out(*box_.document(), width); });
}

void DocumentWindow::open() {
  command([this] { open_file(); });
}

void DocumentWindow::open_file() {
  FileDialogSetup s;
  s.title = QStringLiteral("RTF格式文件列印預覽") + QStringLiteral("   打開文件");
  s.must_exist = true;
  s.default_suffix = QStringLiteral("RTF");
  s.filter = QStringLiteral("RTF Files|*.RTF|Text Files|*.TXT|All Files|*.*");
  const auto path = dialogs_.open_file(s);
  if (!path) return;
  // The file is parsed as RTF only to test it, before the box is touched. An empty path or a parse
  // that yields nothing counts as unreadable and gets the bad-file-name message with no icon.
  bool readable = false;
  try {
    readable = !path->isEmpty() && rtf::read_file(path->toStdString()).has_value();
  } catch (const std::bad_alloc&) {
    // The box keeps what it had, and strcmd its value.
    dialogs_.message(text::out_of_memory(*path), program_title(), MessageIcon::Warning);
    return;
  }
  if (!readable) {
    dialogs_.message(text::kBadFileName + *path, program_title(), MessageIcon::None);
    return;
  }
  // strcmd takes the new path only after the box holds the file, so a load that ran out of memory
  // keeps the old path.
  if (!load_box(*path)) return;
  strcmd_ = *path;
  tell_old_copy(dialogs_, strcmd_);
}

void DocumentWindow::save() {
  command([this] { save_file(); });
}

void DocumentWindow::save_file() {
  FileDialogSetup s;
  s.title = QStringLiteral("系統管理") + QStringLiteral("   保存文件");
  s.filter = QStringLiteral("RTF文檔(*.rtf)|*.rtf");
  s.ask_overwrite = true;
  const auto path = dialogs_.save_file(s);
  if (!path) return;
  // The ending is the file name's last three characters, lowercased: "Out.RTF" gives "rtf" and
  // "a.Txt" gives "txt". Each format has its own writer, which fills `error` when it fails.
  const QString ending = QFileInfo(*path).fileName().right(3).toLower();
  int error = 0;
  bool saved = true;
  if (ending == QLatin1String("txt"))
    saved = box_.save_text(*path, &error);
  else if (ending == QLatin1String("rtf"))
    saved = box_.save_rtf(*path, &error);
  // The file keeps what it held; the box, strcmd and the preview stay as they were.
  if (!saved) {
    dialogs_.message(text::cannot_save_file(error, *path), program_title(), MessageIcon::Warning);
    return;
  }
  // Passing true words the note for a save that landed.
  tell_old_copy(dialogs_, *path, true);
}

void DocumentWindow::cut() {
  // copy() runs as its own command first, so the selection reaches the clipboard before it is
  // deleted. With nothing selected, neither step does anything.
  copy();
  command([this] {
    if (box_.sel_length() > 0) box_.replace_selection(QString());
  });
  emit focus_box();
}

void DocumentWindow::copy() {
  command([this] {
    if (box_.sel_length() > 0) {
      if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(box_.sel_text());
    }
  });
  emit focus_box();
}

// This does not go through command(), so running out of memory here shows no message.
void DocumentWindow::paste() {
  // Whatever goes wrong, a paste is ignored.
  try {
    if (QClipboard* cb = QGuiApplication::clipboard()) {
      const QString t = cb->text();
      if (!t.isEmpty()) box_.replace_selection(t);
    }
  } catch (const std::bad_alloc&) {
  }
  emit focus_box();
}

void DocumentWindow::undo_click() {
  command([this] { undo_.undo(1); });
  emit focus_box();
}

void DocumentWindow::redo_click() {
  command([this] { undo_.redo(1); });
  emit focus_box();
}

void DocumentWindow::show_find() {
  find_.loaded = true;
  emit find_changed();
}

void DocumentWindow::unload_find() {
  find_.loaded = false;
  emit find_changed();
}

bool DocumentWindow::key_down(int key_code, int shift) {
  int code = key_code;
  // The code is passed by reference. When the undo engine sets it to 0, the key counts as taken,
  // so a nonzero key turned to 0 answers true.
  command([&] { undo_.on_key_down(code, shift); });
  return code == 0 && key_code != 0;
}

void DocumentWindow::mouse_down() {
  command([this] { undo_.on_mouse_down(); });
}

// The snapshot after a change holds the whole RTF twice for a moment.
void DocumentWindow::undo_timer_tick() {
  command([this] { undo_.on_timer(); });
}

void DocumentWindow::sel_change() {
  const bool any = box_.sel_length() > 0;
  cut_enabled_ = copy_enabled_ = any;
  // Paste stays enabled whatever the clipboard holds, while cut and copy follow whether anything
  // is selected.
  paste_enabled_ = true;
  emit states_changed();
}

void DocumentWindow::undo_state_changed() {
  undo_enabled_ = undo_.can_undo();
  redo_enabled_ = undo_.can_redo();
  emit states_changed();
}

int DocumentWindow::run_find(int start) {
  // The search runs from `start` to the end (-1) with the dialog's options. find_click always
  // starts it at 0.
  find_.found_pos = box_.find(find_.find_text, start, -1, find_options(find_));
  if (find_.found_pos != -1) {
    find_.replace_enabled = true;
  } else {
    find_.replace_enabled = false;
    // A miss during replace-all only clears the flag, and any other miss shows the not-found
    // message. Replace then stays enabled only while text is selected.
    if (find_.replace_all)
      find_.replace_all = false;
    else
      dialogs_.message(text::kNotFound, program_title(), MessageIcon::Warning);
    find_.replace_enabled = box_.sel_length() > 0;
  }
  emit find_changed();
  emit focus_box();
  return find_.found_pos;
}

void DocumentWindow::find_click() {
  command([this] { run_find(0); });
}

void DocumentWindow::replace_click() {
  command([this] { box_.replace_selection(find_.replace_text); });
  find_.replace_enabled = false;
  emit find_changed();
  emit focus_box();
}

void DocumentWindow::replace_all_click() {
  command([this] { replace_all(); });
}

void DocumentWindow::replace_all() {
  // Find, replace, and find on after the text just put in, until nothing is
  // found: the matches of the text as it was, left to right. A replacement
  // that holds the find text is never found again; the count has 32 bits.
  const std::vector<int> hits = box_.find_all(find_.find_text, 0, find_options(find_));
  box_.replace_matches(hits, static_cast<int>(find_.find_text.size()), find_.replace_text);
  find_.replace_all = true;
  const int32_t count = static_cast<int32_t>(hits.size());
  // The search that ended the loop found nothing: no message there.
  find_.found_pos = -1;
  find_.replace_all = false;
  find_.replace_enabled = box_.sel_length() > 0;
  emit find_changed();
  emit focus_box();
  // A count of zero or more gets a blank before its digits, between the head and tail texts.
  const QString number = count >= 0 ? QStringLiteral(" ") + QString::number(count) : QString::number(count);
  dialogs_.message(text::kReplaceResultHead + number + text::kReplaceResultTail, text::kReplaceResultTitle,
                   MessageIcon::Information);
}

}  // namespace docuvio
