// Pagination, page rendering and printing.
#include "docuvio/core/print_preview.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>
#include <new>
#include <string_view>

#include "docuvio/core/text_document.h"
#include "platform/replace_file.h"

namespace docuvio {

namespace {

int points_to_twips(qreal pt) { return qRound(pt * 20); }

// A PDF's bytes into the replacement of its file. Qt's PDF engine does not
// look at what a write answers: the replacement keeps the first error.
class ReplacementDevice : public QIODevice {
 public:
  explicit ReplacementDevice(kv::replace_file::Replacement& file) : file_(file) { open(QIODevice::WriteOnly); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    return file_.write(std::string_view(data, static_cast<size_t>(size))) ? size : -1;
  }

 private:
  kv::replace_file::Replacement& file_;
};

}  // namespace

ImageTarget::ImageTarget(QImage& image, QSize twips) : image_(image), twips_(twips), painter_(&image) {
  // Smooth glyphs, but lines of a pixel on whole pixels.
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

int ImageTarget::width_twips() const { return twips_.isValid() ? twips_.width() : image_.width() * kTwipsPerPixel; }
int ImageTarget::height_twips() const {
  return twips_.isValid() ? twips_.height() : image_.height() * kTwipsPerPixel;
}

PrinterTarget::PrinterTarget(QPagedPaintDevice& printer)
    : printer_(printer), painter_(std::make_unique<QPainter>(&printer)) {}

PrinterTarget::~PrinterTarget() {
  if (!active()) return;
  try {
    end();
  } catch (const std::bad_alloc&) {
    // end() has let the painter go: nothing may leave a destructor.
  }
}

int PrinterTarget::width_twips() const {
  return points_to_twips(printer_.pageLayout().paintRect(QPageLayout::Point).width());
}
int PrinterTarget::height_twips() const {
  return points_to_twips(printer_.pageLayout().paintRect(QPageLayout::Point).height());
}
int PrinterTarget::offset_x_twips() const {
  return points_to_twips(printer_.pageLayout().paintRect(QPageLayout::Point).left());
}
int PrinterTarget::offset_y_twips() const {
  return points_to_twips(printer_.pageLayout().paintRect(QPageLayout::Point).top());
}
int PrinterTarget::paper_width_twips() const {
  return points_to_twips(printer_.pageLayout().fullRect(QPageLayout::Point).width());
}
int PrinterTarget::paper_height_twips() const {
  return points_to_twips(printer_.pageLayout().fullRect(QPageLayout::Point).height());
}
bool PrinterTarget::new_page() { return printer_.newPage(); }
void PrinterTarget::end() {
  try {
    painter_->end();
  } catch (const std::bad_alloc&) {
    (void)painter_.release();  // still active: its destructor would end it again
    throw;
  }
}

std::vector<PageEntry> paginate(QTextDocument& doc, int picture_w, int picture_h, const Margins& m) {
  std::vector<PageEntry> table;
  int start = 0;
  for (;;) {
    // The rest of the document on a page of the picture.
    FormatRange fr = page_request({0, start, -1, 0}, QSize(picture_w, picture_h), m);
    const int next = format_range(doc, fr);
    if (next <= start) break;
    table.push_back({static_cast<int>(table.size()) + 1, start, next, fr.rc.bottom - fr.rc.top});
    start = next;
  }
  if (!table.empty()) table.back().next_char = -1;
  return table;
}

FormatRange page_request(const PageEntry& e, QSize picture, const Margins& m) {
  FormatRange fr;
  fr.rc = {m.left, m.top, picture.width() - m.right, picture.height() - m.bottom};
  fr.rc_page = {0, 0, picture.width(), picture.height()};
  fr.cp_min = e.first_char;
  fr.cp_max = e.next_char;
  return fr;
}

PagePlace page_place(const PageTarget& target, QSize picture, const Margins& m) {
  const int w = target.width_twips(), h = target.height_twips();
  const int ox = target.offset_x_twips(), oy = target.offset_y_twips();
  // The paper's band inside the margins, as far as the printer reaches.
  int left = std::max(0, m.left - ox), top = std::max(0, m.top - oy);
  int right = std::min(w, target.paper_width_twips() - m.right - ox);
  int bottom = std::min(h, target.paper_height_twips() - m.bottom - oy);
  if (right <= left || bottom <= top) {  // margins wider than the paper: what it has
    left = top = 0;
    right = w;
    bottom = h;
  }
  const double band_w = picture.width() - m.left - m.right, band_h = picture.height() - m.top - m.bottom;
  PagePlace p;
  p.x = left;
  p.y = top;
  if (band_w > 0 && band_h > 0) p.scale = std::min({1.0, (right - left) / band_w, (bottom - top) / band_h});
  return p;
}

void render_page(QTextDocument& doc, const PageEntry& e, QSize picture, PageTarget& target, const Margins& m) {
  FormatRange fr = page_request(e, picture, m);
  const PagePlace place = page_place(target, picture, m);
  QPainter* painter = target.painter();
  const double dots = painter->device()->logicalDpiX() / double(kTwipsPerInch);
  painter->save();
  painter->translate(place.x * dots, place.y * dots);
  painter->scale(place.scale, place.scale);
  painter->translate(-m.left * dots, -m.top * dots);
  format_range(doc, fr, painter);
  painter->restore();
}

bool print_pages(QTextDocument& doc, const std::vector<PageEntry>& table, QSize picture, int first, int last,
                 QPagedPaintDevice& printer, const Margins& m, int copies, bool last_first) {
  first = std::max(first, 1);
  last = std::min(last, static_cast<int>(table.size()));
  if (first > last) return false;
  const int per_copy = last - first + 1;
  const int total = std::max(copies, 1) * per_copy;
  PrinterTarget target(printer);
  if (!target.active()) return false;
  // Memory that runs out on a page ends the job here, once the bad_alloc is
  // caught and what ran out given back, not in the target's destructor
  // while it unwinds: ending writes the rest of the job and may run out too.
  bool ran_out = false;
  try {
    for (int n = 0; n < total; ++n) {
      const int i = n % per_copy;
      const int p = last_first ? last - i : first + i;
      render_page(doc, table[p - 1], picture, target, m);
      if (n + 1 != total) target.new_page();
    }
  } catch (const std::bad_alloc&) {
    ran_out = true;
  }
  target.end();
  if (ran_out) throw std::bad_alloc();
  return true;
}

bool print_to_file(const QPrinter& printer, const QString& file,
                   const std::function<bool(QPagedPaintDevice&)>& job, int* error) {
  // Declared first, it goes last: a job that ran out of memory, or whose
  // writer could not be ended, takes its temporary file with it.
  kv::replace_file::Replacement replacement(file.toStdString());
  bool printed = false;
  if (replacement.ok()) {
    ReplacementDevice device(replacement);
    QPdfWriter pdf(&device);
    pdf.setPageLayout(printer.pageLayout());
    pdf.setResolution(printer.resolution());
    pdf.setTitle(printer.docName());
    pdf.setCreator(printer.creator());
    pdf.setPdfVersion(printer.pdfVersion());
    printed = job(pdf);
  }
  if (printed && replacement.commit()) return true;
  if (error) *error = replacement.error();
  return false;
}

QImage blank_page_picture(int picture_w, int picture_h) {
  QImage img(picture_w / kTwipsPerPixel, picture_h / kTwipsPerPixel, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

}  // namespace docuvio
