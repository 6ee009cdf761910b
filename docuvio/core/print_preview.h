// RTFPrintPreview: the sheet cut into pages by measuring it against the page
// picture (PaginateRichText), one page drawn into a picture or onto the
// printer (RenderPage), and a range of pages printed as one job, onto a
// printer or into a PDF file.
#pragma once
#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "docuvio/core/format_range.h"

class QPagedPaintDevice;
class QPrinter;
class QTextDocument;

namespace docuvio {

struct PageEntry {
  int page = 0;        // the row's own number, from 1
  int first_char = 0;
  int next_char = -1;  // -1 in the last row
  int height = 0;      // twips of text the page holds
  bool operator==(const PageEntry&) const = default;
};

struct Margins {
  int left = 1440, top = 2000, right = 1440, bottom = 2000;
};

// Where a page is drawn: a painter on a device, the device's inner size,
// its physical offsets (the unprintable edge of paper) and the whole paper,
// all in twips.
class PageTarget {
 public:
  virtual ~PageTarget() = default;
  virtual QPainter* painter() = 0;
  virtual int width_twips() const = 0;
  virtual int height_twips() const = 0;
  virtual int offset_x_twips() const { return 0; }
  virtual int offset_y_twips() const { return 0; }
  virtual int paper_width_twips() const { return width_twips() + 2 * offset_x_twips(); }
  virtual int paper_height_twips() const { return height_twips() + 2 * offset_y_twips(); }
};

// A page picture at 15 twips a pixel. Its size in twips is its pixels'
// unless it is given: the page picture of 11930 twips has 795 whole pixels.
class ImageTarget : public PageTarget {
 public:
  explicit ImageTarget(QImage& image, QSize twips = QSize());
  QPainter* painter() override { return &painter_; }
  int width_twips() const override;
  int height_twips() const override;

 private:
  QImage& image_;
  QSize twips_;
  QPainter painter_;
};

// A printer's current job (or a PDF writer's); its page layout gives the
// printable area and the physical offsets. The job is ended by end(), else as
// the target goes.
class PrinterTarget : public PageTarget {
 public:
  explicit PrinterTarget(QPagedPaintDevice& printer);
  ~PrinterTarget() override;
  bool active() const { return painter_ && painter_->isActive(); }
  QPainter* painter() override { return painter_.get(); }
  int width_twips() const override;
  int height_twips() const override;
  int offset_x_twips() const override;
  int offset_y_twips() const override;
  int paper_width_twips() const override;
  int paper_height_twips() const override;
  bool new_page();
  // Ends the job. Memory that runs out as the rest of it is written throws
  // std::bad_alloc, and the painter is let go unended: ending it again
  // could only run out again, and a painter's destructor that throws ends
  // the program.
  void end();

 private:
  QPagedPaintDevice& printer_;
  std::unique_ptr<QPainter> painter_;
};

// The page table for the document measured against a picture of
// picture_w x picture_h twips inside the margins. An empty document has none.
// The layout it measured stays for render_page: a page is drawn without
// laying the document out again.
std::vector<PageEntry> paginate(QTextDocument& doc, int picture_w, int picture_h, const Margins& m);

// The page's request on the page picture it was measured against
// (`picture`, twips): its range in the band inside the margins.
FormatRange page_request(const PageEntry& e, QSize picture, const Margins& m);

// Where the picture's band goes on a target: its top left corner, in twips
// of the target's printable area, and the scale. The band keeps the
// margins' place on the paper (the printer's offsets taken off), drawn
// smaller where the paper's band, or what the printer reaches of it, is
// smaller than the picture's; never larger. A point p of the picture goes
// to (x, y) + scale * (p - (left margin, top margin)).
struct PagePlace {
  double x = 0, y = 0, scale = 1;
};
PagePlace page_place(const PageTarget& target, QSize picture, const Margins& m);

// Draws one page as its page picture holds it, laid out at the picture's
// width, in its place on the target: a printed page holds the lines its
// picture shows, each once, on any paper.
void render_page(QTextDocument& doc, const PageEntry& e, QSize picture, PageTarget& target, const Margins& m);

// Prints pages first..last (numbers from 1) of a table measured against
// `picture` as one job: no blank page after the last. `copies` whole copies
// follow one another in the job, each from its first page (from `last` back
// to `first` when `last_first`). False when the job could not be started.
// Memory that runs out ends the job with the pages drawn so far and throws
// std::bad_alloc.
bool print_pages(QTextDocument& doc, const std::vector<PageEntry>& table, QSize picture, int first, int last,
                 QPagedPaintDevice& printer, const Margins& m, int copies = 1, bool last_first = false);

// Runs the print job `job` (print_pages on the device it is given) into the
// PDF file `file`, set up as `printer` prints to a file (its page layout,
// resolution, title, creator and PDF version; Qt 6.4's PDF writer has no
// grayscale, so a file is in colour whatever the printer's colour mode).
// Qt's printer writes a file without reading a write error back; this job
// goes into a temporary file beside `file` that replaces it once whole
// (kv::replace_file), so a job that cannot be written whole, or that runs
// out of memory (std::bad_alloc, passed on), leaves the file that was there
// as it was. False when it was not written, with *error the errno (0 when
// the job could not be started).
bool print_to_file(const QPrinter& printer, const QString& file,
                   const std::function<bool(QPagedPaintDevice&)>& job, int* error);

// A white page picture of picture_w x picture_h twips (15 twips a pixel).
QImage blank_page_picture(int picture_w, int picture_h);

}  // namespace docuvio
