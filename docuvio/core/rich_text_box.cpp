// The rich-text box.
#include "docuvio/core/rich_text_box.h"

#include <QFile>
#include <QTextDocument>
#include <algorithm>

#include "docuvio/core/rtf_writer.h"
#include "docuvio/core/text_document.h"
#include "platform/text.h"

namespace docuvio {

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

bool RichTextBox::load_file(const QString& path) {
  QFile f(path);
  std::optional<rtf::Document> model;
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = f.readAll();
    model = rtf::read(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }
  build_document(model ? *model : rtf::Document{}, doc_);
  set_selection(0, 0);
  return model.has_value();
}

bool RichTextBox::save_rtf(const QString& path) const {
  const std::string rtf = text_rtf();
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(rtf.data(), static_cast<qint64>(rtf.size())) == static_cast<qint64>(rtf.size());
}

bool RichTextBox::save_text(const QString& path) const {
  const QString t = text();
  const std::string bytes =
      kv::text::to_ansi(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size())));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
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

int RichTextBox::find(const QString& what, int start, int end, int options) {
  if (what.isEmpty()) return -1;
  QTextDocument::FindFlags flags;
  if (options & kFindMatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (options & kFindWholeWord) flags |= QTextDocument::FindWholeWords;
  const QTextCursor hit = doc_->find(what, std::clamp(start, 0, length()), flags);
  if (hit.isNull() || (end >= 0 && hit.selectionEnd() > end)) return -1;
  QTextCursor c(doc_);
  c.setPosition(hit.selectionStart());
  c.setPosition(hit.selectionEnd(), QTextCursor::KeepAnchor);
  set_cursor(c);
  return hit.selectionStart();
}

void RichTextBox::set_redraw(bool on) {
  if (redraw_ == on) return;
  redraw_ = on;
  emit redraw_changed(on);
}

}  // namespace docuvio
