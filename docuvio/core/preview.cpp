// The preview window's logic.
#include "docuvio/core/preview.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <new>

#include "docuvio/rtf/rtf_document.h"
#include "platform/clock.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"
#include "platform/settings.h"
#include "platform/title_socket.h"
#include "platform/user_folders.h"

namespace docuvio {

namespace fs = std::filesystem;

namespace {

// The same margins go to paginate, render_page and print_pages, so a page is drawn and printed
// where pagination cut it.
const Margins kMargins{};

// Val() of one character: its digit, 0 for anything else.
int digit_value(const QString& s, qsizetype from_end) {
  // from_end counts from 1, the last character; a string shorter than from_end gives 0.
  if (s.size() < from_end) return 0;
  const QChar c = s[s.size() - from_end];
  // The digit is the code distance from '0', so '7' gives 7, while a letter, a space or a sign
  // gives 0.
  return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
}

// Every filesystem call in this file takes its path through this one conversion, by way of
// toStdString.
fs::path to_path(const QString& s) { return fs::path(s.toStdString()); }

}  // namespace

// The result is true only when the datagram was sent. A non-empty KESTRAVON_MAIN_WINDOW setting is
// the only title tried, and its result is the answer. Without it, kMainTitles are tried in order.
bool notify_main_program(int id, int value) {
  // The numbers travel as 16-bit values widened to 32 bits.
  const kv::title_socket::Datagram d{static_cast<int16_t>(id), static_cast<int16_t>(value)};
  // Never another plenzo's in its stead: that one would rebuild its own
  // configuration into this viewer's sheet.
  if (const auto own = kv::settings::get("KESTRAVON_MAIN_WINDOW"); own && !own->empty())
    return kv::title_socket::send(*own, d) == kv::title_socket::SendResult::Sent;
  for (const char* title : kMainTitles) {
    switch (kv::title_socket::send(title, d)) {
      case kv::title_socket::SendResult::Sent: return true;
      case kv::title_socket::SendResult::NoListener: continue;
      // A send that fails outright ends the search; only a title with no listener passes on to the
      // next one.
      case kv::title_socket::SendResult::Failed: return false;
    }
  }
  // No title had a listener.
  return false;
}

// The default waiter_ sleeps on this thread and then runs the continuation itself. With it,
// option() returns only after after_wait() has reloaded the sheet.
Preview::Preview(Dialogs& dialogs, DocumentWindow& document) : dialogs_(dialogs), doc_(document) {
  doc_.keep_room(kRoomToShow);
  waiter_ = [](uint32_t ms, std::function<void()> then) {
    kv::clock::sleep(ms);
    then();
  };
  // The send's result is dropped: an option that reaches no main program still waits and reloads.
  notifier_ = [](int id, int value) { notify_main_program(id, value); };
  cb_default_.label = QStringLiteral("Default");
  cb_config_.label = QStringLiteral("Model");
  cb_format_.label = QStringLiteral("Barcode");
  cb_caption_.label = QStringLiteral("List");
  cbo_percent_.label = QStringLiteral("Percentage");
}

void Preview::emit_changed() {
  if (changed) changed();
}

// The options are the last three characters of a non-empty command line, read from the end. Take a
// line ending "101": the last '1' sets rtf_default_, the '0' leaves bt_warning_ false, and the
// third-last '1' clears b2d_. A line without digits there keeps b2d_ true and the other two false.
void Preview::load(const QString& command_line) {
  bt_warning_ = false;
  b2d_ = true;
  rtf_default_ = false;
  if (!command_line.isEmpty()) {
    rtf_default_ = digit_value(command_line, 1) == 1;
    bt_warning_ = digit_value(command_line, 2) == 1;
    b2d_ = digit_value(command_line, 3) != 1;
  }
  // The first page slot at the page size, the page area below the tool bar.
  slots_.assign(1, PageSlot{});
  // kept_ holds indices into slots_, so it is emptied along with them.
  kept_.clear();
  PageSlot& s0 = slots_[0];
  s0.preview = {0, 0, kPageWidth, kPageHeight, false};
  s0.right_shadow = {-2880, 0, kThumbShadow, kPageHeight, false};
  s0.bottom_shadow = {-2880, 0, kPageWidth, kThumbShadow, false};
  s0.thumb = {kThumbLeft, 0, kThumbWidth, kThumbHeight, false};
  s0.thumb_label = {kThumbLeft - 500, kThumbHeight / 2, 450, 240, true};
  s0.label_text = QStringLiteral("1");
  page_area_ = {0, kToolbarHeight + 200, kPageWidth + 60, form_h_, true};

  // option() and percent_clicked() check loading_. Any of them reached while these texts are set
  // only stores the text, and neither notifies nor zooms.
  loading_ = true;
  cb_default_.items = {QStringLiteral("Changed Settings Only"), QStringLiteral("Factory Default + Changed Settings")};
  cb_default_.text = QStringLiteral("Factory Default + Changed Settings");
  if (!rtf_default_) cb_default_.text = QStringLiteral("Changed Settings Only");
  cb_config_.items = {QStringLiteral("By Product")};
  cb_config_.text = QStringLiteral("By Product");
  if (b2d_) {
    cb_format_.items = {QStringLiteral("DM Small"), QStringLiteral("DM Large")};
    cb_format_.text = QStringLiteral("DM Large");
  } else {
    cb_format_.items = {QStringLiteral("PDF Small"), QStringLiteral("PDF Large")};
    cb_format_.text = QStringLiteral("PDF Large");
  }
  // The universal item follows "By Product". option() accepts "2D Universal" or "1D Universal"
  // only while that one is in the list.
  cb_config_.items.append(b2d_ ? QStringLiteral("2D Universal") : QStringLiteral("1D Universal"));
  cb_caption_.items = {QStringLiteral("Include"), QStringLiteral("Exclude")};
  cb_caption_.text = QStringLiteral("Include");
  loading_ = false;

  // A newly loaded document may tell its memory and picture notes once again.
  memory_told_ = pictures_told_ = false;
  doc_.load(command_line);

  // Pagination comes before show_pages, which creates and draws slots for the pages it found.
  paginate_document();
  show_pages(1);
  cbo_percent_.items.clear();
  // 200% down to 30% in steps of 10: eighteen items.
  for (int p = 200; p >= 30; p -= 10) cbo_percent_.items.append(QString::number(p) + u'%');
  percent_clicked(QStringLiteral("100%"));
  // Set after percent_clicked, whose layout_pages may set it too.
  current_page_ = 1;
  emit_changed();
}

// ---- options ----

void Preview::notify(int id, int value) {
  if (notifier_) notifier_(id, value);
}

// The text is stored even while loading. Otherwise only the first pair whose name matches text,
// and which box.items also holds, is sent. Whether or not a pair matched, the window then waits
// and reloads. For example, "1D Universal" under kOptionModel gives value 1, so the universal
// notice is shown before the notification.
void Preview::option(Combo& box, int id, const std::vector<std::pair<QString, int>>& values, const QString& text,
                     uint32_t wait_ms) {
  box.text = text;
  if (loading_) return;
  for (const auto& [item, value] : values) {
    if (item != text || !box.items.contains(item)) continue;
    if (id == kOptionModel && value == 1) dialogs_.notice(text::kUniversalNotice1, text::kUniversalNotice2);
    notify(id, value);
    break;
  }
  // plenzo rewrites the sheet meanwhile; the window takes no input.
  waiting_ = true;
  // Announced before the wait, so the waiting state is shown during it.
  emit_changed();
  waiter_(wait_ms, [this] { after_wait(); });
}

// The sheet is reread from disk after the main program rewrote it. Page 1 is shown, and its notes
// may be told anew.
void Preview::after_wait() {
  waiting_ = false;
  memory_told_ = pictures_told_ = false;
  doc_.reloadrtf();
  current_page_ = 1;
  reload();
}

void Preview::default_clicked(const QString& t) {
  option(cb_default_, kOptionDefault,
         {{QStringLiteral("Changed Settings Only"), 0}, {QStringLiteral("Factory Default + Changed Settings"), 1}}, t,
         1000);
}

void Preview::config_clicked(const QString& t) {
  option(cb_config_, kOptionModel,
         {{QStringLiteral("By Product"), 0}, {QStringLiteral("2D Universal"), 1}, {QStringLiteral("1D Universal"), 1}},
         t, 1000);
}

void Preview::format_clicked(const QString& t) {
  option(cb_format_, kOptionFormat,
         {{QStringLiteral("DM Small"), 0},
          {QStringLiteral("DM Large"), 1},
          {QStringLiteral("PDF Small"), 2},
          {QStringLiteral("PDF Large"), 3}},
         t, 1000);
}

void Preview::caption_clicked(const QString& t) {
  // The list option waits 3000 ms where the others wait 1000.
  option(cb_caption_, kOptionList, {{QStringLiteral("Include"), 0}, {QStringLiteral("Exclude"), 1}}, t, 3000);
}

// ---- pages ----

void Preview::paginate_document() {
  QTextDocument& doc = *doc_.box().document();
  // When pagination does not finish within bounds, pages_ stays empty and no page is shown or
  // printed.
  if (!doc_.within_bounds([&] { pages_ = paginate(doc, kPageWidth, kPageHeight, kMargins); })) pages_.clear();
}

// index must be a valid index into pages_. The result is null when the blank picture could not be
// made or drawing ran out of memory.
QImage Preview::draw_page(int index) {
  QImage picture;
  try {
    picture = blank_page_picture(kPageWidth, kPageHeight);
    if (!picture.isNull()) {
      // Drawn at the size it was measured at: from the layout pagination made.
      ImageTarget target(picture, QSize(kPageWidth, kPageHeight));
      render_page(*doc_.box().document(), pages_[index], QSize(kPageWidth, kPageHeight), target, kMargins);
    }
  } catch (const std::bad_alloc&) {
    picture = QImage();
  }
  // Called even after a failed drawing, so the handler's notes are taken for every page drawn.
  tell_missing_pictures();
  // No memory for it: the slot stays white.
  if (picture.isNull()) short_of_memory();
  return picture;
}

// Said once for the document shown. A page is drawn as the window paints:
// the box comes after the painting.
void Preview::short_of_memory() {
  if (memory_told_) return;
  memory_told_ = true;
  // The zero timer runs the box once the event loop resumes, after the current painting. It is
  // tied to events_, so it is dropped with that object.
  QTimer::singleShot(0, &events_, [this] { tell_out_of_memory(dialogs_); });
}

// Pictures the page left out, told like a page that could not be drawn:
// once for the document shown, after the painting.
void Preview::tell_missing_pictures() {
  PictureObject* pictures = picture_handler(doc_.box().document());
  // Notes are taken even when already told, so they never pile up for a later page.
  const PictureObject::Missing missing = pictures ? pictures->take_missing() : PictureObject::Missing{};
  // A picture without memory shares the once-per-document flag with a page that could not be
  // drawn.
  if (missing.memory) short_of_memory();
  if (!missing.data || pictures_told_) return;
  pictures_told_ = true;
  QTimer::singleShot(0, &events_, [this] {
    dialogs_.message(text::kPictureNotDrawn, program_title(), MessageIcon::Warning);
  });
}

// kept_ lists the slots that hold a picture, oldest first, up to kKeptPictures. With a limit of 3
// and kept_ {0,1,2}, keeping page 3 gives {1,2,3} and releases slot 0's picture.
void Preview::keep_picture(int index, const QImage& picture) {
  // Dropping first keeps the index from appearing twice in kept_.
  drop_picture(index);
  // A null picture leaves the slot empty, so page_picture tries to draw it again next time.
  if (picture.isNull()) return;
  slots_[index].saved = picture;
  kept_.push_back(index);
  if (static_cast<int>(kept_.size()) > kKeptPictures) {
    slots_[kept_.front()].saved = QImage();
    kept_.erase(kept_.begin());
  }
}

void Preview::drop_picture(int index) {
  slots_[index].saved = QImage();
  std::erase(kept_, index);
}

// Drawn on demand for pages that show_pages left undrawn or that were pushed out of kept_.
QImage Preview::page_picture(int index) {
  if (index < 0 || index >= page_count() || index >= static_cast<int>(slots_.size())) return QImage();
  if (slots_[index].saved.isNull()) {
    keep_picture(index, draw_page(index));
  } else {
    // Used again: the last to go.
    std::erase(kept_, index);
    kept_.push_back(index);
  }
  return slots_[index].saved;
}

// slots_ must already hold slot 0, which load() made. The new slot's places are set later by
// show_pages and layout_pages.
void Preview::ensure_slot(int index) {
  while (static_cast<int>(slots_.size()) <= index) {
    // A new element takes the first element's sizes, hidden.
    PageSlot s;
    const PageSlot& s0 = slots_[0];
    s.preview = {s0.preview.left, s0.preview.top, s0.preview.width, s0.preview.height, false};
    s.right_shadow = {0, 0, s0.right_shadow.width, s0.right_shadow.height, false};
    s.bottom_shadow = {0, 0, s0.bottom_shadow.width, s0.bottom_shadow.height, false};
    s.thumb = {s0.thumb.left, 0, s0.thumb.width, s0.thumb.height, false};
    s.thumb_label = {s0.thumb_label.left, 0, s0.thumb_label.width, s0.thumb_label.height, false};
    slots_.push_back(std::move(s));
  }
}

// Pages before from keep their slots and pictures. Each turn also prepares slot i, the next thumb,
// and stacks it under the previous one. So after the loop, slot count sits past the last page, and
// hide_unused_slots hides it.
void Preview::show_pages(int from) {
  const int count = page_count();
  from = std::max(from, 1);
  for (int i = from; i <= count; ++i) {
    ensure_slot(i - 1);
    // The first pages are drawn now; those further on when they come into view.
    if (i < from + kKeptPictures)
      keep_picture(i - 1, draw_page(i - 1));
    else
      drop_picture(i - 1);
    // Slot i is written to below even when i equals count.
    ensure_slot(i);
    PageSlot& prev = slots_[i - 1];
    PageSlot& next = slots_[i];
    next.thumb.left = prev.thumb.left;
    next.thumb.top = prev.thumb.top + prev.thumb.height + kThumbGap;
    prev.thumb.visible = true;
    next.label_text = QString::number(i + 1);
    next.thumb_label.top = next.thumb.top + next.thumb.height / 2;
    next.thumb_label.left = next.thumb.left - next.thumb_label.width;
    next.thumb_label.visible = true;
    thumbs_height_ = next.thumb.top;
    // Grows each turn and ends at kScrollPerPage times the page count.
    vscroll1_.max = vscroll2_.max = kScrollPerPage * i;
    prev.thumb_right = {prev.thumb.left + prev.thumb.width, prev.thumb.top + kThumbShadow, kThumbShadow,
                        prev.thumb.height, true};
    prev.thumb_bottom = {prev.thumb.left + kThumbShadow, prev.thumb.top + prev.thumb.height, prev.thumb.width,
                         kThumbShadow, true};
    prev.right_shadow.visible = prev.bottom_shadow.visible = true;
    // Releases any old picture of slot i. The next turn draws or drops it anew, and the slot past
    // the last page keeps none.
    drop_picture(i);
  }
  hide_unused_slots();
}

// Slots beyond the page count (after a rebuild with fewer pages) are hidden.
void Preview::hide_unused_slots() {
  const int count = page_count();
  for (int j = count; j < static_cast<int>(slots_.size()); ++j) {
    PageSlot& s = slots_[j];
    s.preview.visible = s.right_shadow.visible = s.bottom_shadow.visible = false;
    s.thumb.visible = s.thumb_right.visible = s.thumb_bottom.visible = false;
    s.thumb_label.visible = false;
    drop_picture(j);
  }
  for (int j = 0; j < count && j < static_cast<int>(slots_.size()); ++j) slots_[j].thumb_label.visible = true;
  // Slot count's thumb top is where a further thumb would go, that is, the height of the thumb
  // column. It is 0 with no pages or no such slot.
  thumbs_height_ = (count == 0 || count >= static_cast<int>(slots_.size())) ? 0 : slots_[count].thumb.top;
  vscroll1_.max = vscroll2_.max = kScrollPerPage * count;
}

void Preview::percent_clicked(const QString& t) {
  cbo_percent_.text = t;
  if (loading_) return;
  bool ok = false;
  // Without a '%', indexOf gives -1 and left() keeps the whole text.
  const int number = t.left(t.indexOf(u'%')).trimmed().toInt(&ok);
  // zoom_ is in tenths: "150%" gives 15, "155%" rounds to 16, and text that is no number falls
  // back to 100% and gives 10.
  zoom_ = static_cast<int>(std::lround((ok ? number : 100) / 10.0));
  zoom_step();
  emit_changed();
}

// Above 100% the page area widens and horizontal scrolling turns on. At zoom_ 15, hscroll1_ runs
// 0..10 and starts at 5, and the shadow is (1+1)*60 = 120. At 100% the range is 0..0.
void Preview::zoom_step() {
  if (zoom_ > 10) {
    page_area_.width = zoom_ * kPageWidth / 10 + 180;
    hscroll1_.enabled = true;
  } else {
    page_area_.width = kPageWidth + 60;
    hscroll1_.enabled = false;
  }
  hscroll1_.max = 2 * zoom_ - 20;
  hscroll1_.value = hscroll1_.max / 2;
  const int shadow = (zoom_ / 10 + 1) * 60;
  const int w = zoom_ * kPageWidth / 10, h = zoom_ * kPageHeight / 10;
  // Only slots of real pages are sized, and slots_ must hold that many.
  for (int j = 0; j < page_count(); ++j) {
    PageSlot& s = slots_[j];
    s.right_shadow.width = shadow;
    s.bottom_shadow.height = shadow;
    s.preview.width = w;
    s.preview.height = h;
    s.preview.left = page_area_.width / 2 - w / 2 - shadow;
    s.preview.visible = true;
  }
  // Centres the page area in the form's part right of the thumb strip.
  page_area_.left = (form_w_ - kStripWidth) / 2 + kStripWidth - page_area_.width / 2;
  layout_pages();
}

// The page tops follow the scroll value in whole pages of kScrollPerPage each. A value of
// 2*kScrollPerPage puts slot 2's top at 0 when all heights match.
void Preview::layout_pages() {
  const int v = vscroll1_.value;
  const double pages_up = v / double(kScrollPerPage);
  for (int j = 0; j < page_count(); ++j) {
    PageSlot& s = slots_[j];
    // Every page shares slot 0's height, which zoom_step gave to all of them.
    const int h0 = slots_[0].preview.height;
    s.preview.top = static_cast<int>(std::lround(j * (s.preview.height + kPageGap) - pages_up * (h0 + kPageGap)));
    const int shadow = s.right_shadow.width;
    s.right_shadow = {s.preview.left + s.preview.width, s.preview.top + shadow, shadow, s.preview.height, true};
    s.bottom_shadow = {s.preview.left + shadow, s.preview.top + s.preview.height, s.preview.width, shadow, true};
  }
  const double page = pages_up + 1;
  // The current page changes only when the scroll stops exactly on a page's top; in between it
  // keeps its value.
  if (page == std::floor(page) && page < page_count() + 1) current_page_ = static_cast<int>(page);
}

void Preview::vscroll1_changed(int value) {
  vscroll1_.value = value;
  layout_pages();
  emit_changed();
}

void Preview::vscroll2_changed(int value) {
  vscroll2_.value = value;
  // Ten steps scroll one thumb: a value of 25 lifts the column by 2.5 thumbs and gaps.
  thumbs_top_ = static_cast<int>(std::lround(kThumbTop - (value / 10.0) * (kThumbHeight + kThumbGap)));
  emit_changed();
}

void Preview::hscroll1_changed(int value) {
  hscroll1_.value = value;
  // The offset is from the centre. With a range of 10, a value of 7 gives 2 and shifts the area
  // left by 2000.
  const int offset = static_cast<int>(std::lround(value - hscroll1_.max / 2.0));
  page_area_.left = (form_w_ - kStripWidth) / 2 + kStripWidth - page_area_.width / 2 - offset * 1000;
  emit_changed();
}

void Preview::thumb_clicked(int index) {
  current_page_ = index + 1;
  reload();
}

// The form is kept at its minimum size, and the size used is returned. The vertical scroll goes
// back to the top, so layout_pages makes page 1 current.
QSize Preview::form_resized(int width, int height) {
  form_w_ = std::max(width, kMinFormWidth);
  form_h_ = std::max(height, kMinFormHeight);
  page_area_.left = (form_w_ - kStripWidth) / 2 + kStripWidth - page_area_.width / 2;
  page_area_.height = form_h_;
  vscroll1_geom_ = {form_w_ - 380, 360, 255, form_h_ - 850, true};
  vscroll2_geom_ = {kStripWidth, 400, 255, form_h_ - 850, true};
  const int left = kStripWidth + vscroll2_geom_.width;
  hscroll1_geom_ = {left, vscroll1_geom_.top + vscroll1_geom_.height - 255, vscroll1_geom_.left - left, 255, true};
  vscroll1_.value = 0;
  layout_pages();
  hscroll1_.value = hscroll1_.max / 2;
  emit_changed();
  return QSize(form_w_, form_h_);
}

// The zoom goes back to 100% and the page is shown anew.
void Preview::reload() {
  int a = current_page_;
  loading_ = true;
  cbo_percent_.text = QStringLiteral("100%");
  zoom_ = 10;
  loading_ = false;
  zoom_step();
  // This first clamp uses the range of the previous page count. It is set again below after
  // pagination.
  vscroll1_.value = std::clamp((a - 1) * kScrollPerPage, 0, std::max(0, vscroll1_.max));
  layout_pages();
  paginate_document();
  // A rebuild with fewer pages: show its last page.
  if (a > page_count()) {
    a = std::max(1, page_count());
    current_page_ = a;
  }
  // If the current page was 5 and the rebuild has 3 pages, page 3 is shown and made current.
  show_pages(a);
  // New slots take their places and sizes like the first ones.
  zoom_step();
  vscroll1_.value = std::clamp((a - 1) * kScrollPerPage, 0, std::max(0, vscroll1_.max));
  layout_pages();
  emit_changed();
}

// ---- Save, Print, closing ----

std::optional<QString> Preview::save_folder() {
  const auto docs = kv::user_folders::documents();
  // Without a documents folder nothing is made; the dialog opens where it likes.
  if (!docs) return QString();
  const QString d = QString::fromStdString(*docs);
  const QString& path = doc_.strcmd();
  QString base, sub;
  // A path containing both names goes to ZEVO, since KESTRAVON is tested first.
  if (path.contains(QLatin1String("KESTRAVON"))) {
    base = d + QStringLiteral("/ZEVO");
  } else if (path.contains(QLatin1String("ORV"))) {
    base = d + QStringLiteral("/VORN");
  } else {
    return d;
  }
  sub = base + QStringLiteral("/Nulvo");
  std::error_code ec;
  // An existing Nulvo folder is used without touching its parent.
  if (fs::is_directory(to_path(sub), ec)) return sub;
  if (!fs::is_directory(to_path(base), ec) && !fs::create_directory(to_path(base), ec)) return std::nullopt;
  // A failed create is still accepted when the folder is there after all.
  if (!fs::create_directory(to_path(sub), ec) && !fs::is_directory(to_path(sub), ec)) return std::nullopt;
  return sub;
}

QString Preview::default_save_name() const {
  // Only the file name counts: folders of the install path stay out of it.
  const QString name = QFileInfo(doc_.strcmd()).fileName();
  qsizetype at = name.indexOf(QLatin1String("KESTRAVON"));
  if (at >= 0) return name.mid(at);
  at = name.indexOf(QLatin1String("ORV"));
  if (at >= 0) return name.mid(at);
  return QStringLiteral("???");
}

void Preview::save() {
  within_memory(dialogs_, [this] { save_copy(); });
}

void Preview::save_copy() {
  const auto folder = save_folder();
  if (!folder) return;
  FileDialogSetup s;
  s.title = text::kSaveTitle;
  s.filter = text::kRtfFilter;
  s.ask_overwrite = true;
  s.folder = *folder;
  // With no folder, the dialog gets the bare name.
  s.file = folder->isEmpty() ? default_save_name() : *folder + u'/' + default_save_name();
  const auto chosen = dialogs_.save_file(s);
  if (!chosen) return;
  const QString source = doc_.strcmd();
  std::error_code ec;
  // A Save onto the sheet itself (by any spelling) copies nothing.
  // A copy that fails is told; the saved names stay as they were.
  if (!fs::equivalent(to_path(source), to_path(*chosen), ec)) {
    const auto bytes = kv::named_file::read_all(source.toStdString(), rtf::kMaxFileBytes);
    if (!bytes) {
      // The message takes errno as the failed read left it.
      dialogs_.message(text::cannot_open_file(errno, source), program_title(), MessageIcon::Warning);
      return;
    }
    int error = 0;
    if (!kv::replace_file::replace(chosen->toStdString(), *bytes, &error)) {
      dialogs_.message(text::cannot_save_file(error, *chosen), program_title(), MessageIcon::Warning);
      return;
    }
  }
  // Remembered for close(), which may then remove the source sheet.
  org_file_ = source;
  new_file_ = *chosen;
  tell_old_copy(dialogs_, *chosen, true);
}

void Preview::close() {
  // Nothing is removed until a save recorded two different names.
  if (new_file_ == org_file_ || org_file_.isEmpty() || new_file_.isEmpty()) return;
  std::error_code ec;
  const fs::path org = to_path(org_file_), copy = to_path(new_file_);
  // Only plenzo's sheet goes, and only while the saved copy is another file.
  if (!fs::exists(copy, ec) || fs::equivalent(org, copy, ec) || ec) return;
  if (org.parent_path().filename() != "DovoverAviduvor") return;
  // A removal that fails is not reported.
  fs::remove(org, ec);
}

void Preview::print() {
  // Told after the print: the pictures it left out, whatever the screen told.
  PictureObject* pictures = picture_handler(doc_.box().document());
  // Notes left by the screen drawing are discarded, so only the print's own are told.
  if (pictures) pictures->take_missing();
  const bool printed = within_memory(dialogs_, [this] { print_copies(); });
  const PictureObject::Missing missing = pictures ? pictures->take_missing() : PictureObject::Missing{};
  // Unlike the screen notes, these are told after every print. The memory note is told only when
  // within_memory returned true, while the data note is told either way.
  if (printed && missing.memory) tell_out_of_memory(dialogs_);
  if (missing.data) dialogs_.message(text::kPictureNotDrawn, program_title(), MessageIcon::Warning);
}

void Preview::print_copies() {
  if (pages_.empty()) return;  // an empty document prints nothing
  QPrinter printer(QPrinter::HighResolution);
  const auto choice = dialogs_.print(printer, 1, page_count());
  if (!choice) return;
  const int first = std::clamp(choice->from, 1, page_count());
  // The range is kept within the document and in order. For 4 pages, a range of 0..9 prints 1..4,
  // and 3..2 prints page 3 alone.
  const int last = std::clamp(choice->to, first, page_count());
  const QString file = printer.outputFileName();
  const int copies = std::max(1, choice->copies);
  // The printer is asked for one copy because copies are made by the jobs themselves.
  printer.setCopyCount(1);
  const auto job = [&](QPagedPaintDevice& device, int copies_in_job) {
    return print_pages(*doc_.box().document(), pages_, QSize(kPageWidth, kPageHeight), first, last, device,
                       kMargins, copies_in_job, choice->last_first);
  };
  if (file.isEmpty()) {
    // A printer: one job per copy.
    for (int k = 1; k <= copies; ++k) job(printer, 1);
    return;
  }
  // A file: the one the user chose and was asked about, and no other. Every
  // copy goes into it, one after another, in one job written whole or not at
  // all, as a Save writes; one that cannot be written is told as a Save that
  // fails.
  int error = 0;
  // print_to_file writes file whole or not at all, with every copy in the one job.
  if (!print_to_file(printer, file, [&](QPagedPaintDevice& device) { return job(device, copies); }, &error)) {
    dialogs_.message(text::cannot_save_file(error, file), program_title(), MessageIcon::Warning);
    return;
  }
  tell_old_copy(dialogs_, file, true);
}

}  // namespace docuvio
