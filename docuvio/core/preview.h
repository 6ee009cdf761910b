// frmPreview, the preview window, below the window: the command line and
// its flags, the four option boxes and what they send to plenzo, the page
// table with one picture slot per page, zoom, scroll values, thumbnails,
// Save, Print and closing. Sizes and places are twips; the window places
// its widgets from them.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "docuvio/core/dialogs.h"
#include "docuvio/core/document_window.h"
#include "docuvio/core/picture_object.h"
#include "docuvio/core/print_preview.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

// The titles plenzo's main window may carry, in the order they are tried.
inline const char* const kMainTitles[] = {"Kestravon Dravelkit", "ORV Set Up Tool"};

// SheetOptionCommand ids.
enum SheetOptionId : int { kOptionList = 30, kOptionModel = 31, kOptionFormat = 32, kOptionDefault = 33 };

// NotifyMainProgram: {id, value} to the plenzo that started this viewer, the
// window socket it names in KESTRAVON_MAIN_WINDOW (with two plenzo running,
// each viewer's options reach its own); without that name, to the first of
// kMainTitles that listens. With none listening nothing is sent. True when
// it was sent.
bool notify_main_program(int id, int value);

struct Geometry {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  bool operator==(const Geometry&) const = default;
};

struct ScrollModel {
  int max = 0;
  int value = 0;
  bool enabled = true;
};

struct Combo {
  QString label;
  QStringList items;
  QString text;
};

// One page slot: the arrays' elements of one index.
struct PageSlot {
  QImage saved;            // picSave: the page at 100 % while it is kept (Preview::kKeptPictures), else null
  Geometry preview;        // picPreview
  Geometry right_shadow;   // labRight
  Geometry bottom_shadow;  // labBottom
  Geometry thumb;          // imaThumbs
  Geometry thumb_label;    // labThumbs
  QString label_text;
  Geometry thumb_right;    // the thumbnail's shadows (labRightXX, labBottomXX of the next index)
  Geometry thumb_bottom;
};

// Texts of the window.
namespace text {
inline const QString kPreviewCaption = QStringLiteral("Kestravon Programming Sheet");
inline const QString kNoticeCaption = QStringLiteral("-- Notice --");
inline const QString kUniversalNotice1 = QStringLiteral(
    "The \"Universal \" option is used to generate a common bar code programming sheet for Kestravon family "
    "scanners used the same settings.You have to check the configuration bar code command works properly with all "
    "used scanners, especially the \"Interface\" and \"operation\" related settings involved.");
inline const QString kUniversalNotice2 = QStringLiteral(
    "If you are not aware of the setting details, you are recommended to use \"By Product\" option to generate a bar "
    "code configuration sheet with product dependent settings.");
inline const QString kSaveTitle = QStringLiteral("管理系統") + QStringLiteral("   保存文件");
inline const QString kRtfFilter = QStringLiteral("RTF文檔(*.rtf)|*.rtf");
}  // namespace text

class Preview {
 public:
  // Layout constants of the form (twips).
  static constexpr int kPageWidth = 11930, kPageHeight = 16860;
  static constexpr int kPageGap = 500, kThumbGap = 300;
  static constexpr int kScrollPerPage = 10;
  static constexpr int kToolbarHeight = 360;
  static constexpr int kStripWidth = 2700;   // Picture3, the thumbnail strip
  static constexpr int kThumbLeft = 700;
  static constexpr int kThumbWidth = 1500;
  static constexpr int kThumbHeight = 2120;  // the page's proportions
  static constexpr int kThumbShadow = 60;
  static constexpr int kThumbTop = 960;      // picOle's top
  static constexpr int kMinFormWidth = 11790, kMinFormHeight = 5000;
  // Page pictures kept at once (3.6 MB each): more than a screen shows of
  // pages and thumbnails together. Every other page is drawn again from the
  // document's layout when it comes into view.
  static constexpr int kKeptPictures = 24;
  // What a document loaded must leave of the memory: the kept pictures,
  // its own pictures as they are drawn (no larger than a page shows them)
  // and the drawing of the window (Qt's painting threads hold their stacks
  // from the start). Qt does not live through running out of either.
  static constexpr size_t kRoomToShow = size_t{kKeptPictures} * (kPageWidth / kTwipsPerPixel) *
                                            (kPageHeight / kTwipsPerPixel) * 4 +
                                        PictureObject::kKeptBytes + (size_t{64} << 20);

  // The wait after an option change: `then` runs when it is over.
  using Waiter = std::function<void(uint32_t ms, std::function<void()> then)>;
  // Sends a SheetOptionCommand (NotifyMainProgram by default).
  using Notifier = std::function<void(int id, int value)>;

  Preview(Dialogs& dialogs, DocumentWindow& document);

  void set_waiter(Waiter w) { waiter_ = std::move(w); }
  void set_notifier(Notifier n) { notifier_ = std::move(n); }
  // Called after every change of what the window shows.
  std::function<void()> changed;

  // Form_Load with the command line (argv joined by blanks).
  void load(const QString& command_line);

  // The option boxes' click events: the box's text was set to `text`.
  void default_clicked(const QString& text);
  void config_clicked(const QString& text);
  void format_clicked(const QString& text);
  void caption_clicked(const QString& text);
  void percent_clicked(const QString& text);

  void vscroll1_changed(int value);
  void vscroll2_changed(int value);
  void hscroll1_changed(int value);
  void thumb_clicked(int index);
  // Form_Resize; answers the size the form keeps (at least the minimum).
  QSize form_resized(int width, int height);

  void reload();
  void save();
  void print();
  // Form_Unload: the sheet in plenzo's folder goes after a Save elsewhere.
  void close();

  // State.
  bool loading() const { return loading_; }
  const QString& org_file() const { return org_file_; }
  const QString& new_file() const { return new_file_; }
  int current_page() const { return current_page_; }
  int zoom() const { return zoom_; }
  int page_count() const { return static_cast<int>(pages_.size()); }
  const std::vector<PageEntry>& pages() const { return pages_; }
  const std::vector<PageSlot>& page_slots() const { return slots_; }
  // The picture of page slot `index` at 100 %: the kept one, or the page
  // drawn now (and kept, letting the least recently used one go). Null
  // beyond the pages.
  QImage page_picture(int index);
  const Combo& cb_default() const { return cb_default_; }
  const Combo& cb_config() const { return cb_config_; }
  const Combo& cb_format() const { return cb_format_; }
  const Combo& cb_caption() const { return cb_caption_; }
  const Combo& cbo_percent() const { return cbo_percent_; }
  const ScrollModel& vscroll1() const { return vscroll1_; }
  const ScrollModel& vscroll2() const { return vscroll2_; }
  const ScrollModel& hscroll1() const { return hscroll1_; }
  Geometry page_area() const { return page_area_; }   // Picture1
  Geometry vscroll1_geometry() const { return vscroll1_geom_; }
  Geometry vscroll2_geometry() const { return vscroll2_geom_; }
  Geometry hscroll1_geometry() const { return hscroll1_geom_; }
  int thumbs_top() const { return thumbs_top_; }       // picOle's top
  int thumbs_height() const { return thumbs_height_; } // picOle cut here
  bool waiting() const { return waiting_; }

  // The folder Save offers (made when missing; nullopt when it cannot be
  // made) and the file name it offers.
  std::optional<QString> save_folder();
  QString default_save_name() const;

 private:
  void option(Combo& box, int id, const std::vector<std::pair<QString, int>>& values, const QString& text,
              uint32_t wait_ms);
  void notify(int id, int value);
  void after_wait();
  void paginate_document();
  void show_pages(int from);
  QImage draw_page(int index);
  void short_of_memory();
  void tell_missing_pictures();
  void save_copy();
  void print_copies();
  void keep_picture(int index, const QImage& picture);
  void drop_picture(int index);
  void ensure_slot(int index);
  void zoom_step();
  void layout_pages();
  void hide_unused_slots();
  void emit_changed();

  Dialogs& dialogs_;
  DocumentWindow& doc_;
  Waiter waiter_;
  Notifier notifier_;

  bool b2d_ = true, bt_warning_ = false, rtf_default_ = false;
  QString org_file_, new_file_;
  bool loading_ = false;
  bool waiting_ = false;
  int current_page_ = 1;
  int zoom_ = 10;
  std::vector<PageEntry> pages_;
  std::vector<PageSlot> slots_;
  std::vector<int> kept_;  // slots holding a picture, the least recently used first
  Combo cb_default_, cb_config_, cb_format_, cb_caption_, cbo_percent_;
  ScrollModel vscroll1_, vscroll2_, hscroll1_;
  Geometry page_area_;
  Geometry vscroll1_geom_, vscroll2_geom_, hscroll1_geom_;
  int thumbs_top_ = kThumbTop;
  int thumbs_height_ = 0;
  int form_w_ = kMinFormWidth + kStripWidth, form_h_ = kMinFormHeight * 2;
  bool memory_told_ = false;    // a page could not be drawn, and that was told
  bool pictures_told_ = false;  // a picture with bad data was left out, and that was told
  QObject events_;              // what is told after the window's painting
};

}  // namespace docuvio
