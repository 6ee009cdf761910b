// The rich-text box.
#include "docuvio/core/rich_text_box.h"

#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <new>

#include "docuvio/core/rtf_writer.h"
#include "docuvio/core/text_document.h"
#include "platform/memory.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"
#include "platform/text.h"

namespace docuvio {

namespace {

// What a document takes built and laid out, for each byte of its RTF: text
// measured 16 to 19 bytes (1 to 32 MB files), with room to spare.
constexpr size_t kShownBytesPerByte = 24;
// A picture's bytes, two hex digits each in the file, take far less:
// showing sheets of photos peaked at 8.5 to 8.7 bytes a picture byte, the
// three of its file and its model included, which are held already when the
// room is asked. Counted as text, a sheet of one phone photo was refused.
constexpr size_t kShownBytesPerPictureByte = 8;

// The room to ask before `model`, read from `file_bytes` of RTF, is built.
size_t room_to_show(const rtf::Document& model, size_t file_bytes) {
  size_t picture_bytes = 0;
  for (const rtf::Picture& p : model.pictures) picture_bytes += p.data.size();
  const size_t text_bytes = file_bytes - std::min(file_bytes, 2 * picture_bytes);
  return text_bytes * kShownBytesPerByte + picture_bytes * kShownBytesPerPictureByte;
}

}  // namespace

RichTextBox::RichTextBox(QObject* parent) : QObject(parent), doc_(new_text_document(this)), cursor_(doc_) {
  connect(doc_, &QTextDocument::contentsChanged, this, &RichTextBox::changed);
}

RichTextBox::~RichTextBox() = default;

std::string RichTextBox::text_rtf() const { return write_rtf(*doc_); }

void RichTextBox::load_model_text(const std::string& rtf) {
  if (auto model = rtf::read(rtf)) {
    build_document(*model, doc_);
  } else {
    doc_->clear();
    build_document(rtf::Document{}, doc_);
    QTextCursor c(doc_);
    c.insertText(QString::fromUtf8(rtf.data(), static_cast<qsizetype>(rtf.size())));
  }
}

void RichTextBox::set_text_rtf(const std::string& rtf) {
  load_model_text(rtf);
  set_selection(0, 0);
}

QString RichTextBox::text() const { return plain_text(*doc_); }

void RichTextBox::set_text(const QString& plain) {
  build_document(rtf::Document{}, doc_);
  QTextCursor c(doc_);
  c.insertText(plain);
  set_selection(0, 0);
}

int RichTextBox::length() const { return std::max(0, doc_->characterCount() - 1); }

bool RichTextBox::load_file(const QString& path, bool* out_of_memory, size_t spare, int* read_error) {
  if (out_of_memory) *out_of_memory = false;
  if (read_error) *read_error = 0;
  try {
    std::optional<rtf::Document> model;
    size_t size = 0;
    if (!path.isEmpty()) {
      if (const auto bytes = kv::named_file::read_all(path.toStdString(), rtf::kMaxFileBytes)) {
        size = bytes->size();
        model = rtf::read(*bytes);
      } else if (read_error) {
        *read_error = errno;
      }
    }
    // Qt's text document does not live through running out of memory
    // part-way: a file within the reader's bound that the memory cannot
    // take is refused before it is built.
    if (model && !kv::room_for(room_to_show(*model, size) + spare)) throw std::bad_alloc();
    build_document(model ? *model : rtf::Document{}, doc_);
    set_selection(0, 0);
    return model.has_value();
  } catch (const std::bad_alloc&) {
    // What was read goes; the box stays empty.
    if (out_of_memory) *out_of_memory = true;
  }
  build_document(rtf::Document{}, doc_);
  set_selection(0, 0);
  return false;
}

namespace {

bool replace(const QString& path, std::string_view bytes, int* error) {
  if (path.isEmpty()) {
    if (error) *error = ENOENT;
    return false;
  }
  return kv::replace_file::replace(path.toStdString(), bytes, error);
}

}  // namespace

bool RichTextBox::save_rtf(const QString& path, int* error) const { return replace(path, text_rtf(), error); }

bool RichTextBox::save_text(const QString& path, int* error) const {
  const QString t = text();
  const std::string bytes =
      kv::text::to_ansi(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size())));
  return replace(path, bytes, error);
}

int RichTextBox::sel_start() const { return cursor_.selectionStart(); }

int RichTextBox::sel_length() const { return cursor_.selectionEnd() - cursor_.selectionStart(); }

void RichTextBox::set_selection(int start, int len) {
  const int n = length();
  start = std::clamp(start, 0, n);
  const int end = std::clamp(start + std::max(0, len), start, n);
  QTextCursor c(doc_);
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  set_cursor(c);
}

void RichTextBox::set_cursor(const QTextCursor& c) {
  if (c.anchor() == cursor_.anchor() && c.position() == cursor_.position() && c.document() == cursor_.document()) return;
  cursor_ = c;
  emit selection_changed();
}

QString RichTextBox::sel_text() const {
  QString s = cursor_.selectedText();
  s.replace(QChar::ParagraphSeparator, u'\n');
  return s;
}

void RichTextBox::replace_selection(const QString& text) {
  QTextCursor c = cursor_;
  c.insertText(text);
  cursor_ = c;
  emit selection_changed();
}

std::vector<int> RichTextBox::find_all(const QString& what, int start, int options) const {
  std::vector<int> hits;
  if (what.isEmpty()) return hits;
  // The document's text, position for position (table edges read as line ends).
  const QString text = doc_->toPlainText();
  const Qt::CaseSensitivity cs = (options & kFindMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  qsizetype from = std::clamp<qsizetype>(start, 0, text.size());
  for (;;) {
    const qsizetype at = text.indexOf(what, from, cs);
    if (at < 0) break;
    const qsizetype end = at + what.size();
    if (options & kFindWholeWord) {
      const bool open_left = at == 0 || !text.at(at - 1).isLetterOrNumber();
      const bool open_right = end == text.size() || !text.at(end).isLetterOrNumber();
      if (!open_left || !open_right) {
        from = at + 1;
        continue;
      }
    }
    hits.push_back(static_cast<int>(at));
    from = end;
  }
  return hits;
}

int RichTextBox::find(const QString& what, int start, int end, int options) {
  const std::vector<int> hits = find_all(what, start, options);
  if (hits.empty() || (end >= 0 && hits.front() + what.size() > end)) return -1;
  set_selection(hits.front(), static_cast<int>(what.size()));
  return hits.front();
}

void RichTextBox::replace_matches(const std::vector<int>& at, int length, const QString& text) {
  if (at.empty()) return;
  QTextCursor c(doc_);
  c.beginEditBlock();
  // From the last to the first, so the earlier positions still hold.
  for (auto it = at.rbegin(); it != at.rend(); ++it) {
    c.setPosition(*it);
    c.setPosition(*it + length, QTextCursor::KeepAnchor);
    c.insertText(text);
  }
  c.endEditBlock();
  const int delta = static_cast<int>(text.size()) - length;
  set_selection(at.back() + delta * static_cast<int>(at.size() - 1) + static_cast<int>(text.size()), 0);
}

void RichTextBox::set_redraw(bool on) {
  if (redraw_ == on) return;
  redraw_ = on;
  emit redraw_changed(on);
}

}  // namespace docuvio
