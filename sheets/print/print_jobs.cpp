// Printers and print jobs through Qt 6 PrintSupport (CUPS on this system):
// no command line, no shell. A job's painter begins with its first page.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "print.h"

namespace kv::print {

// One open job, its printer and the painter drawing on it. PrintJobs owns each job through a slot
// in jobs_, and a record's handle is that slot's index.
struct PrintJob {
  std::unique_ptr<QPrinter> printer;
  QPainter painter;
  // open_page reads this flag to choose between beginning the painter and asking for a new page.
  // end reads it to skip ending a painter that never began.
  bool pages = false;  // the painter has begun: a page is open
};

namespace {

constexpr char16_t kStandInName[] = u"PDF";
constexpr int32_t kStandInDpi = 600;

// The table the free job calls work in: they run on the window thread.
PrintJobs& program_jobs() {
  // One table serves the free functions below and is built on first use. Jobs started through it
  // must be ended through it, because handles index its own slots.
  static PrintJobs jobs;
  return jobs;
}

QString qs(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
QString qs(const char16_t* s) { return QString::fromUtf16(s); }

void put(char16_t* field, const QString& text) {
  // At most kPrinterTextUnits - 1 UTF-16 units are copied and the field is always terminated, so a
  // longer name or location is cut short instead of overrunning the field.
  const qsizetype n = std::min<qsizetype>(text.size(), kv::ui::kPrinterTextUnits - 1);
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, field);
  field[n] = 0;
}

const char* stand_in_path() {
  const char* path = std::getenv("KESTRAVON_PRINT_PDF");
  return path && *path ? path : nullptr;
}

bool is_stand_in(const PrinterRecord* r) {
  return stand_in_path() && std::u16string_view(r->name) == std::u16string_view(kStandInName);
}

// The narrow code page decides what prints: a character it lacks is '?'.
QString through_code_page(const char16_t* text, int32_t length) {
  // Converting to the narrow code page and back gives the text exactly as it would appear there,
  // so both print paths show the same substitutions.
  const std::string narrow = kv::text::to_ansi(std::u16string_view(text, static_cast<size_t>(length)));
  return qs(kv::text::from_ansi(narrow));
}

QFont courier(int32_t pixels, bool bold) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  // The size is kept at 1 pixel or more, because a zero or negative pixel size is not accepted.
  font.setPixelSize(std::max(pixels, 1));
  font.setBold(bold);
  return font;
}

// Text with its top-left corner at (x, y).
void draw_at(QPainter& p, int32_t x, int32_t y, const QString& text) {
  // drawText places the baseline at the point, so adding the font's ascent makes y the top edge.
  // With an ascent of 90 px, text meant to start at y = 500 is drawn on baseline 590.
  p.drawText(QPoint(x, y + QFontMetrics(p.font(), p.device()).ascent()), text);
}

void draw_right(QPainter& p, int32_t right, int32_t y, const QString& text) {
  draw_at(p, right - QFontMetrics(p.font(), p.device()).horizontalAdvance(text), y, text);
}

void print_page_header(QPainter& p, const PrintHeaderTexts& texts, const QString& title, int32_t u, int32_t h,
                       int32_t right, int32_t dpi) {
  // The caller's body font is kept so it can be put back after the larger bold title.
  const QFont body = p.font();
  // Fourteen points in device pixels: at 600 dpi, 14 * 600 / 72 = 116 pixels.
  const int32_t title_height = 14 * dpi / 72;
  p.setFont(courier(title_height, true));
  p.drawText(QRect(QPoint(4 * h - 5 * u, 5 * h), QPoint(right, 14 * u + 12 * h)), Qt::AlignLeft | Qt::AlignTop,
             title);
  p.setFont(body);
  int32_t y = 5 * h + title_height + 2 * u;
  // The rule holds as many dashes as fit between the left margin and right, plus one so it reaches
  // right when the width does not divide evenly. A zero dash width is taken as 1 so the division
  // is defined.
  const int32_t dash = std::max(QFontMetrics(body, p.device()).horizontalAdvance(QLatin1Char('-')), 1);
  draw_at(p, 4 * h, y, QString((right - 4 * h) / dash + 1, QLatin1Char('-')));
  y += h + 2 * u;
  draw_at(p, 4 * h, y, qs(texts.family + u" " + texts.model + u" Rev. " + texts.revision));
  draw_right(p, right - 10 * u, y, qs(texts.printed_at));
  y += h;
  draw_at(p, 4 * h, y, qs(generated_by_line(texts.product_text)));
  draw_right(p, right - 10 * u, y,
             qs(u"File Name : " + (texts.document_name.empty() ? std::u16string(u"?") : texts.document_name)));
  // Only the barcode pages carry the scanning instruction, and of the titles used here only theirs
  // contains this word.
  if (title.contains(QStringLiteral("Barcodes"))) {
    y += h;
    draw_at(p, 4 * h, y,
            QStringLiteral("To properly configure your scanner, please scan the barcodes in sequence."));
  }
}

// "Page %d of %d" under the body, in the body's font.
void draw_footer(QPainter& p, const PageMeasures& m, int32_t page, int32_t pages) {
  const QString footer = QStringLiteral("Page %1 of %2").arg(page).arg(pages);
  const int32_t footer_width = QFontMetrics(p.font(), p.device()).horizontalAdvance(footer);
  draw_at(p, (m.right - m.left - footer_width) / 2, m.bottom + 2 * m.h, footer);
}

// The page measures of the job's paper.
PageMeasures job_page_measures(const QPrinter& printer, int32_t a4) {
  const int32_t dpi = printer.resolution();
  const QPageLayout layout = printer.pageLayout();
  const QRect full = layout.fullRectPixels(dpi);
  // Without full-page painting the origin is the printable corner, as the
  // offsets assume; with it the offsets are 0.
  const QRect paint = printer.fullPage() ? full : layout.paintRectPixels(dpi);
  // The printable area's offset from the paper's corner and the whole paper size go to
  // page_measures, which lays out the body and the lines per page from them.
  return page_measures(dpi, paint.left() - full.left(), paint.top() - full.top(), full.width(), full.height(), a4);
}

// The first page opens with the painter; later ones with newPage.
bool open_page(PrintJob& job) {
  // Beginning a painter on a QPrinter already opens the first page, so calling newPage here as
  // well would leave that first page blank.
  if (!job.pages) {
    if (!job.painter.begin(job.printer.get())) return false;
    job.pages = true;
    return true;
  }
  return job.printer->newPage();
}

}  // namespace

int32_t list_printers(PrinterRecord* records, int32_t capacity, int32_t* count) {
  // With nowhere to put the count the call fails. A capacity of zero or less then succeeds with a
  // count of 0 before records is even looked at.
  if (!count) return -1;
  *count = 0;
  if (capacity <= 0) return 0;
  if (!records) return -1;
  auto add = [&](const QString& name, bool ready, const QString& type, const QString& address) {
    // Printers beyond capacity are dropped without an error, and the count stops at capacity.
    if (*count >= capacity) return;
    PrinterRecord& r = records[(*count)++];
    r = PrinterRecord{};
    put(r.name, name);
    // Only an idle printer reads as ready; printing, stopped or any other state gets the second
    // text.
    put(r.status, ready ? QStringLiteral("Ready!") : QStringLiteral("Out of commission!"));
    put(r.type, type);
    put(r.address, address);
    // -1 marks a record with no job; start sets the real handle.
    r.handle = -1;
  };
  if (const char* path = stand_in_path())
    add(qs(kStandInName), true, qs(kStandInName), QString::fromUtf8(path));
  if (!qGuiApp) return 0;  // the system's printers need the program's application object
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
    add(info.printerName(), info.state() == QPrinter::Idle, info.printerName(), info.location());
  return 0;
}

PrintJobs::PrintJobs(PrintHeaderSource header_source) : header_source_(header_source) {}
PrintJobs::~PrintJobs() = default;

PrintJob* PrintJobs::job_of(const PrinterRecord* r) const {
  // A negative handle, one past the table, or one pointing at an emptied slot gives null, which
  // the callers turn into -1.
  if (!r || r->handle < 0 || r->handle >= static_cast<int32_t>(jobs_.size())) return nullptr;
  return jobs_[static_cast<size_t>(r->handle)].get();
}

int32_t PrintJobs::start(PrinterRecord* record) {
  if (!record || !qGuiApp) return -1;
  auto job = std::make_unique<PrintJob>();
  if (is_stand_in(record)) {
    job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    job->printer->setOutputFormat(QPrinter::PdfFormat);
    job->printer->setOutputFileName(QString::fromUtf8(stand_in_path()));
    job->printer->setResolution(kStandInDpi);
    job->printer->setFullPage(true);
    job->printer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  } else {
    const QPrinterInfo info = QPrinterInfo::printerInfo(qs(record->name));
    if (info.isNull()) return -1;
    job->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // A system printer uses its own default paper, and job_page_measures later reads whatever
    // layout that gives.
    job->printer->setPageSize(info.defaultPageSize());
  }
  job->printer->setDocName(QStringLiteral("Setting"));
  // On any failure here the new job is destroyed and the record's handle is left as it was.
  if (!job->printer->isValid()) return -1;
  // The first emptied slot is reused, which keeps handles small. With slots [job, empty, job] the
  // new job gets handle 1, and the table grows only when no slot is empty.
  auto slot = std::find(jobs_.begin(), jobs_.end(), nullptr);
  if (slot == jobs_.end()) slot = jobs_.insert(jobs_.end(), nullptr);
  *slot = std::move(job);
  record->handle = static_cast<int32_t>(slot - jobs_.begin());
  return 0;
}

int32_t PrintJobs::print_text_pages(PrinterRecord* record, const char16_t* text, int32_t length, int32_t copies,
                                    int32_t a4) {
  PrintJob* job = job_of(record);
  if (!job) return -1;
  // A missing job is an error, but having nothing to print is success with no page opened.
  if (!text || length <= 0 || copies <= 0) return 0;
  const int32_t dpi = job->printer->resolution();
  const PageMeasures m = job_page_measures(*job->printer, a4);
  if (m.lines_per_page <= 0) return -1;  // no line fits a page
  const int32_t lines = count_lines(text, length);
  // The page count rounds up: 130 lines at 60 per page make (130 + 59) / 60 = 3 pages. The
  // footer's total uses this count.
  const int32_t pages = (lines + m.lines_per_page - 1) / m.lines_per_page;
  const QFont body = courier(m.h, false);
  // Each copy repeats every page from the start of the text, header and footer included.
  for (int32_t copy = 0; copy < copies; ++copy) {
    int32_t position = 0;
    // The check on position also ends the loop early if the text runs out before the counted
    // pages.
    for (int32_t page = 1; page <= pages && position < length; ++page) {
      if (!open_page(*job)) return -1;
      QPainter& p = job->painter;
      // save and restore keep one page's font, pen and clip from carrying over into the next page.
      p.save();
      p.setFont(body);
      p.setPen(Qt::black);
      print_page_header(p, header_texts(), QStringLiteral("Configurations List"), m.u, m.h, m.right, dpi);
      p.setFont(body);
      const QRect body_rect(QPoint(m.left, m.top), QPoint(m.right, m.bottom));
      // Long lines are clipped at the body's right edge. Clipping is turned off again before the
      // footer, which sits below the body's bottom.
      p.setClipRect(body_rect);
      // end is the offset just past this page's lines, and the next page starts there.
      const int32_t end = skip_lines(text, length, position, m.lines_per_page);
      for (int32_t i = 0, start = position; start < end; ++i) {
        int32_t stop = start;
        while (stop < end && text[stop] != u'\n') ++stop;
        int32_t visible = stop;
        // A line ends at '\n' or at the page's end. The '\r' of a CRLF pair is dropped so it is
        // not printed, and start then steps over the '\n'.
        if (visible > start && text[visible - 1] == u'\r') --visible;
        draw_at(p, m.left, m.top + i * m.h, through_code_page(text + start, visible - start));
        start = stop + 1;
      }
      p.setClipping(false);
      draw_footer(p, m, page, pages);
      p.restore();
      position = end;
    }
  }
  return 0;
}

int32_t PrintJobs::end(PrinterRecord* record) {
  PrintJob* job = job_of(record);
  if (!job) return -1;
  // A job that never opened a page has no painter to end, so it counts as ended. The slot is freed
  // either way, so the handle is gone even after a failed end.
  const bool ended = !job->pages || job->painter.end();
  jobs_[static_cast<size_t>(record->handle)].reset();
  record->handle = -1;
  return ended ? 0 : -1;
}

int32_t PrintJobs::print_barcode_pages(PrinterRecord* record, const kv::ui::BarcodeSheetEntry* entries,
                                       int32_t count, int32_t copies, int32_t a4) {
  PrintJob* job = job_of(record);
  if (!job) return -1;
  if (!entries || count <= 0 || copies <= 0) return 0;
  const int32_t dpi = job->printer->resolution();
  const PageMeasures m = job_page_measures(*job->printer, a4);
  if (m.lines_per_page <= 0) return -1;
  // A symbol 12 mm high in modules of about 0.33 mm, narrower when the
  // string would not fit the line; its caption on the line below.
  const int32_t bar_height = 12 * m.u, body_width = m.right - m.left;
  // Every symbol is built before page breaks are chosen, so each entry's height is known in
  // advance.
  std::vector<std::vector<uint8_t>> symbols(static_cast<size_t>(count));
  std::vector<int32_t> heights(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const kv::ui::BarcodeSheetEntry& e = entries[k];
    if (e.program) symbols[size_t(k)] = code128_widths(e.program);
    // An entry without a symbol (no program, or an empty width list) takes two lines. One with a
    // symbol takes the bar plus three lines, which leaves room for its caption below.
    heights[size_t(k)] = symbols[size_t(k)].empty() ? 2 * m.h : bar_height + 3 * m.h;
  }
  // starts holds the index of each page's first entry, and the page count is the number of those
  // indexes.
  const std::vector<int32_t> starts = page_starts(heights, m.bottom - m.top);
  const int32_t pages = static_cast<int32_t>(starts.size());
  const QFont body = courier(m.h, false), heading = courier(m.h, true);
  for (int32_t copy = 0; copy < copies; ++copy) {
    for (int32_t page = 1; page <= pages; ++page) {
      if (!open_page(*job)) return -1;
      QPainter& p = job->painter;
      p.save();
      p.setFont(body);
      p.setPen(Qt::black);
      print_page_header(p, header_texts(), QStringLiteral("Modified Configurations Barcodes"), m.u, m.h, m.right, dpi);
      // A page runs up to the next page's first entry; the last page runs up to count.
      const int32_t end = page < pages ? starts[size_t(page)] : count;
      int32_t y = m.top;
      for (int32_t k = starts[size_t(page - 1)]; k < end; ++k) {
        const std::vector<uint8_t>& widths = symbols[size_t(k)];
        const char16_t* text = entries[k].caption ? entries[k].caption : u"";
        const QString caption = through_code_page(text, static_cast<int32_t>(kv::text::u16len(text)));
        if (widths.empty()) {
          // An entry without a program prints its caption in bold as a heading. A program that
          // gave no symbol prints its caption in the body font.
          p.setFont(entries[k].program ? body : heading);
          draw_at(p, m.left, y + m.h / 2, caption);
        } else {
          int32_t modules = 20;  // the quiet zones
          for (uint8_t w : widths) modules += w;
          // The module is a third of u, shrunk so the symbol plus 20 quiet modules fits the body
          // width, but never under one pixel. With u = 24 and 200 modules on a 1500-pixel body,
          // min(8, 7) = 7.
          const int32_t module = std::max(1, std::min(m.u / 3, body_width / modules));
          int32_t x = m.left + 10 * module;
          for (size_t b = 0; b < widths.size(); ++b) {
            // Widths alternate bar, space, bar, starting with a bar, so only even positions are
            // filled; spaces just move x on.
            if (b % 2 == 0) p.fillRect(x, y, widths[b] * module, bar_height, Qt::black);
            x += widths[b] * module;
          }
          p.setFont(body);
          draw_at(p, m.left + 10 * module, y + bar_height + m.h / 2, caption);
        }
        y += heights[size_t(k)];
      }
      p.setFont(body);
      draw_footer(p, m, page, pages);
      p.restore();
    }
  }
  return 0;
}

int32_t start_print_job(PrinterRecord* record) { return program_jobs().start(record); }

int32_t print_text_pages(PrinterRecord* record, const char16_t* text, int32_t length, int32_t copies, int32_t a4) {
  return program_jobs().print_text_pages(record, text, length, copies, a4);
}

int32_t end_print_job(PrinterRecord* record) { return program_jobs().end(record); }

int32_t print_barcode_pages(PrinterRecord* record, const kv::ui::BarcodeSheetEntry* entries, int32_t count,
                            int32_t copies, int32_t a4) {
  return program_jobs().print_barcode_pages(record, entries, count, copies, a4);
}

PrintHeaderTexts PrintJobs::header_texts() const { return header_source_ ? header_source_() : PrintHeaderTexts{}; }

kv::ui::PrintServices PrintJobs::services() {
  kv::ui::PrintServices s{
      [](void*, PrinterRecord* records, int32_t capacity, int32_t* count) {
        return list_printers(records, capacity, count);
      },
      [](void* self, PrinterRecord* record) { return static_cast<PrintJobs*>(self)->start(record); },
      [](void* self, PrinterRecord* record, const char16_t* text, int32_t length, int32_t copies, int32_t a4) {
        return static_cast<PrintJobs*>(self)->print_text_pages(record, text, length, copies, a4);
      },
      [](void* self, PrinterRecord* record) { return static_cast<PrintJobs*>(self)->end(record); },
      [](void* self, PrinterRecord* record, const kv::ui::BarcodeSheetEntry* entries, int32_t count, int32_t copies,
         int32_t a4) { return static_cast<PrintJobs*>(self)->print_barcode_pages(record, entries, count, copies, a4); },
  };
  // self is set after the braces so every callback receives this table as its first argument; the
  // services are only good while this table lives.
  s.self = this;
  return s;
}

}  // namespace kv::print
