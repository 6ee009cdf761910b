// Long documents in the preview: the document is laid out once and every
// page drawn from that layout; a bounded number of page pictures is kept and
// the others drawn again as they come into view; a text of a megabyte and a
// sheet of large pictures show within a limited address space, a document
// that does not fit in the memory is refused with a message, and memory
// that runs out later (the undo timer's snapshot, printing) is told, never
// an abort. A sheet taller than Qt lays a document out is refused too.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "address_limit.h"
#include "docuvio/core/format_range.h"
#include "docuvio/core/preview.h"
#include "docuvio/rtf/rtf_document.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "platform/clock.h"
#include "sheet_fixture.h"
#include "support.h"
#include "watchdog.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
using kv::test::sheets::ScratchDir;

// Numbered lines of ordinary text, `bytes` of RTF at least.
std::string text_rtf(size_t bytes) {
  static const char* const kWords[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "and",
                                       "runs", "along", "the", "river", "bank"};
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
  for (int i = 0; rtf.size() < bytes; ++i) {
    for (int k = 0; k < 12; ++k) rtf += std::string(kWords[(i + k) % 15]) + ' ';
    rtf += std::to_string(i) + "\\par\n";
  }
  return rtf + "}";
}

void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

void put_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void png_chunk(std::string& out, const char* type, const std::string& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The pixels of a white `side` x `side` RGB picture with black bands a
// quarter of its height, compressed as PNG's IDAT holds them. Noisy, each
// byte's low bits are random and the pixels are stored as they are: a
// photo's bytes, which do not compress either.
std::string banded_pixels(int side, bool noisy = false) {
  std::string idat;
  z_stream z{};
  deflateInit(&z, noisy ? 0 : 1);
  std::string row(1 + 3 * static_cast<size_t>(side), '\xFF');
  row[0] = 0;  // no filter
  std::vector<unsigned char> out(1 << 16);
  uint32_t noise = 1;
  for (int y = 0; y <= side; ++y) {
    const bool last = y == side;
    if (!last) std::fill(row.begin() + 1, row.end(), (y / (side / 20)) % 4 == 0 ? '\0' : '\xFF');
    for (size_t k = 1; noisy && k < row.size(); ++k) {
      noise = noise * 1664525u + 1013904223u;
      row[k] = static_cast<char>(row[k] ^ (noise >> 26));
    }
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return idat;
}

// The PNG file of those pixels, titled `title`: the same picture as bytes
// of its own.
std::string png_file(int side, const std::string& idat, const std::string& title) {
  std::string png = "\x89PNG\r\n\x1a\n", ihdr;
  put_be32(ihdr, static_cast<uint32_t>(side));
  put_be32(ihdr, static_cast<uint32_t>(side));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  png_chunk(png, "IHDR", ihdr);
  png_chunk(png, "tEXt", std::string("Title") + '\0' + title);
  png_chunk(png, "IDAT", idat);
  png_chunk(png, "IEND", "");
  return png;
}

// A sheet of `count` `side` x `side` pictures, each three inches square: at
// 5000, 100 MB each decoded whole.
std::string pictures_rtf(int count, int side = 5000, bool noisy = false) {
  static const char kHex[] = "0123456789abcdef";
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
  const std::string pixels = banded_pixels(side, noisy);
  const std::string size = "\\picw" + std::to_string(side) + "\\pich" + std::to_string(side);
  for (int i = 1; i <= count; ++i) {
    const std::string png = png_file(side, pixels, std::to_string(i));
    rtf += "Picture " + std::to_string(i) + "\\par\n{\\pict\\pngblip" + size + "\\picwgoal4320\\pichgoal4320\n";
    for (size_t k = 0; k < png.size(); ++k) {
      rtf += kHex[static_cast<unsigned char>(png[k]) >> 4];
      rtf += kHex[static_cast<unsigned char>(png[k]) & 15];
      if (k % 64 == 63) rtf += '\n';
    }
    rtf += "}\\par\n";
  }
  return rtf + "}";
}

// Qt's layouts of a document's first paragraph while it begins with `head`,
// counted. Each time Qt lays a paragraph out it gives the paragraph's layout
// the document's text option, so a mark left in that option is gone once it
// did so again. Looked at whenever the document's layout reports a change,
// and when asked.
class FirstParagraphLayouts {
 public:
  FirstParagraphLayouts(const QTextDocument& doc, const QString& head) : doc_(doc), head_(head) {
    QObject::connect(doc.documentLayout(), &QAbstractTextDocumentLayout::update, &receiver_, [this] { look(); });
  }
  int count() {
    look();
    return count_;
  }

 private:
  static constexpr QTextOption::WrapMode kMark = QTextOption::NoWrap;  // what Qt never gives this document
  void look() {
    const QTextBlock first = doc_.begin();
    QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0 || layout->textOption().wrapMode() == kMark) return;
    if (!first.text().startsWith(head_)) return;
    ++count_;
    QTextOption marked = layout->textOption();
    marked.setWrapMode(kMark);
    layout->setTextOption(marked);
  }
  const QTextDocument& doc_;
  const QString head_;
  QObject receiver_;
  int count_ = 0;
};

int kept_pictures(const Preview& p) {
  int n = 0;
  for (const PageSlot& s : p.page_slots()) n += s.saved.isNull() ? 0 : 1;
  return n;
}

TEST(LongDocument, IsLaidOutOnceAndKeepsABoundedNumberOfPictures) {
  ScratchDir dir;
  const fs::path file = dir.file("KESTRAVON long.rtf");
  write_text(file, text_rtf(160 * 1024));
  PreviewOnDocument shown;
  Preview& preview = shown.preview;
  const QTextDocument& layout_of = *shown.doc.box().document();
  FirstParagraphLayouts qt_layouts(layout_of, QStringLiteral("The quick"));
  preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
  const int count = preview.page_count();
  ASSERT_GT(count, Preview::kKeptPictures + 10);
  EXPECT_EQ(layouts_made(layout_of), 1);
  EXPECT_EQ(qt_layouts.count(), 1);
  // The first pages are drawn at once, the others when they are shown.
  EXPECT_EQ(kept_pictures(preview), Preview::kKeptPictures);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(preview.page_slots()[i].saved.isNull(), i >= Preview::kKeptPictures) << i;
  const QImage first = preview.page_slots()[0].saved;

  // Every page, as the window paints them: drawn from the same layout, and
  // never more pictures kept than the bound.
  for (int i = 0; i < count; ++i) {
    ASSERT_FALSE(preview.page_picture(i).isNull()) << i;
    EXPECT_LE(kept_pictures(preview), Preview::kKeptPictures) << i;
  }
  EXPECT_EQ(layouts_made(layout_of), 1);
  ASSERT_TRUE(preview.page_slots()[0].saved.isNull());  // let go for later pages
  EXPECT_TRUE(preview.page_picture(0) == first);       // and drawn again as it was

  // The last page as a box of its own, laid out afresh, draws it.
  RichTextBox fresh;
  ASSERT_TRUE(fresh.load_file(QString::fromStdString(file.string())));
  const auto pages = paginate(*fresh.document(), Preview::kPageWidth, Preview::kPageHeight, Margins{});
  ASSERT_EQ(pages, preview.pages());
  QImage last = blank_page_picture(Preview::kPageWidth, Preview::kPageHeight);
  {
    ImageTarget target(last, QSize(Preview::kPageWidth, Preview::kPageHeight));
    render_page(*fresh.document(), pages.back(), QSize(Preview::kPageWidth, Preview::kPageHeight), target, Margins{});
  }
  EXPECT_TRUE(preview.page_picture(count - 1) == last);

  // Zoom and a thumbnail's reload of the same document lay nothing out again.
  preview.percent_clicked(QStringLiteral("50%"));
  preview.thumb_clicked(count - 3);
  EXPECT_EQ(preview.current_page(), count - 2);
  EXPECT_EQ(layouts_made(layout_of), 1);
  EXPECT_EQ(qt_layouts.count(), 1);
  EXPECT_LE(kept_pictures(preview), Preview::kKeptPictures);
  // A rebuilt sheet is laid out once more.
  write_text(file, text_rtf(20 * 1024));
  preview.format_clicked(QStringLiteral("DM Small"));
  EXPECT_EQ(layouts_made(layout_of), 2);
  EXPECT_EQ(qt_layouts.count(), 2);
  EXPECT_LT(preview.page_count(), count);
  EXPECT_EQ(kept_pictures(preview), std::min(preview.page_count(), Preview::kKeptPictures));
}

// Qt lays a document out no taller than 8,388,606 pixels, and went round a
// loop for ever at that foot. A sheet laid out past it, whatever its shape,
// is refused with the message (the box left empty), never hung on; one
// laid out just short of it, a page break in it, is shown, a page a line.
TEST(LongDocument, ASheetTallerThanALayoutCanBeIsRefusedNeverHungOn) {
  const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
  const auto paragraphs = [](int n, const char* word) {
    std::string out;
    for (int i = 0; i < n; ++i) out += word + std::to_string(i) + "\\par\n";
    return out;
  };
  // The largest spacing word processors offer: exactly 1584 pt.
  const std::string exact = "\\pard\\sl-31680\\slmult0 ";
  struct Case {
    const char* shape;
    std::string body;
    int pages;  // 0: refused
  };
  const Case cases[] = {
      {"4000 lines 1584 pt apart", exact + paragraphs(4000, "w"), 0},
      {"900 letters in a narrow cell, lines at least 107 in apart",
       "\\trowd\\cellx300\\pard\\intbl\\sl154770 " + std::string(900, 'W') + "\\cell\\row\\pard\\par", 0},
      {"4000 paragraphs 1584 pt apart in one cell",
       "\\trowd\\cellx3000" + exact + "\\intbl " + paragraphs(4000, "c") + "\\cell\\row\\pard\\par", 0},
      {"3800 lines 1584 pt apart, a page break in them",
       exact + paragraphs(1900, "a") + "\\page " + paragraphs(1900, "b"), 3800},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path file = dir.file("KESTRAVON tall.rtf");
    write_text(file, head + c.body + "}");
    PreviewOnDocument shown;
    shown.preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
    EXPECT_EQ(shown.preview.page_count(), c.pages);
    if (c.pages > 0) {
      EXPECT_TRUE(shown.dialogs.messages.empty());
      continue;
    }
    ASSERT_EQ(shown.dialogs.messages.size(), 1u);
    EXPECT_EQ(shown.dialogs.messages[0].text, text::kTooLong);
    EXPECT_EQ(shown.doc.box().length(), 0);
  }
}

using kv::test::Watchdog;

// Runs the event loop until it has nothing left to do: its dispatcher is
// about to wait for the next event.
void run_until_idle() {
  QEventLoop loop;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                   &QEventLoop::quit);
  loop.exec();
}

// The program's windows as it opens a sheet, offscreen: the preview window
// over the hidden document window. These sheets pass the estimate and are
// refused only once laid out, and Qt's editor, bound to the same document,
// laid them out again with no bound, for ever. Refused with the message,
// the program idle; so too a sheet taken with Open in the document window
// shown, whose editor lays it out at its own width. A sheet that cannot be
// read at all (none there, or past the reader's bound) says why as it is
// opened, in the words of a Save of it, with the system's reason.
TEST(LongDocument, TheProgramRefusesTheSheetsItsLayoutRefusesAndGoesIdle) {
  const auto repeat = [](int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Sheet {
    const char* shape;
    std::string body;
    int error = 0;  // the sheet cannot be read: ENOENT none there, EFBIG past the bound
  };
  const Sheet sheets[] = {
      {"9 paragraphs 41,943,030 twips apart", "\\sb41943030\\sa41943030 " + repeat(9, "a\\par ")},
      {"200 lines exactly 2,000,000 twips apart", "\\sl-2000000\\slmult0 " + repeat(200, "w\\par ")},
      {"no sheet at its name", "", ENOENT},
      {"a sheet a byte past the reader's bound", "w\\par ", EFBIG},
  };
  ScratchDir dir;
  for (const Sheet& sheet : sheets) {
    const fs::path file = dir.file("KESTRAVON tall.rtf");
    write_text(file, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\pard" + sheet.body + "}");
    if (sheet.error == ENOENT) fs::remove(file);
    if (sheet.error == EFBIG) fs::resize_file(file, rtf::kMaxFileBytes + 1);
    const QString path = QString::fromStdString(file.string());
    for (const bool opened_in_document_window : {false, true}) {
      SCOPED_TRACE(std::string(sheet.shape) + (opened_in_document_window ? ", Open in the document window" : ""));
      ScriptedDialogs dialogs;
      StillTimer timer;
      DocumentWindow doc(dialogs, &timer);
      Preview preview(dialogs, doc);
      preview.set_notifier([](int, int) {});
      DocumentWindowUi document_window(doc);
      PreviewWindow window(preview, &document_window);
      window.resize(1024, 768);
      const Watchdog watchdog(120'000, "the program still lays out " + std::string(sheet.shape));
      if (opened_in_document_window) {
        preview.load(QString());
        document_window.show();
        dialogs.open_answers.push_back(path);
        document_window.tool(QStringLiteral("Open"))->trigger();
        EXPECT_EQ(document_window.editor()->document(), doc.box().document());
      } else {
        preview.load(path + QStringLiteral(" 200"));
        window.show();
        EXPECT_NE(document_window.editor()->document(), doc.box().document());
      }
      run_until_idle();
      ASSERT_EQ(dialogs.messages.size(), 1u);
      if (!sheet.error) {
        EXPECT_EQ(dialogs.messages[0].text, text::kTooLong);
      } else if (opened_in_document_window) {
        EXPECT_EQ(dialogs.messages[0].text, text::kBadFileName + path);  // Open's own word
      } else {
        EXPECT_EQ(dialogs.messages[0].text, text::cannot_open_file(sheet.error, path));
        EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                  "Can not open file(" + std::to_string(sheet.error) + "): " + file.string() + '\n' +
                      std::strerror(sheet.error));
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
      }
      EXPECT_EQ(doc.box().length(), 0);
      EXPECT_EQ(preview.page_count(), 0);
    }
  }
}

// ---- memory ----

// The viewer on `file` in a process that may map `mib` mebibytes more than
// it holds once Qt has started (memory_child.cpp): "shown", or the messages
// it gave; "ended" when it did not end by itself.
std::string show_with_room(const fs::path& file, int mib, const std::string& mode = "") {
  std::vector<std::string> argv{KV_MEMORY_CHILD, file.string(), std::to_string(mib)};
  if (!mode.empty()) argv.push_back(mode);
  const RunResult r = run_in(file.parent_path(), argv);
  return r.status == 0 ? r.out : "ended with status " + std::to_string(r.status);
}

TEST(LongDocument, AMegabyteOfTextShowsInALimitedAddressSpace) {
  ScratchDir dir;
  const fs::path file = dir.file("KESTRAVON text.rtf");
  write_text(file, text_rtf(1 << 20));
  // Far less than a picture for each of its 260 pages would take.
  EXPECT_EQ(show_with_room(file, 384), "shown\n");
}

// Twelve pictures of 100 MB each, decoded whole, in 384 MiB: each is decoded
// at the size a page shows it, and every page shows its pictures. So does a
// picture of 12 MB that do not compress, as a photo's: 24 MB of RTF, whose
// hex digits take far less than as many bytes of text would.
TEST(LongDocument, ASheetOfLargePicturesShowsInALimitedAddressSpace) {
  ScratchDir dir;
  const fs::path file = dir.file("KESTRAVON pictures.rtf");
  write_text(file, pictures_rtf(12));
  EXPECT_EQ(show_with_room(file, 384, "pictures"), "shown\n");
  const fs::path photo = dir.file("KESTRAVON photo.rtf");
  write_text(photo, pictures_rtf(1, 2000, true));
  EXPECT_EQ(show_with_room(photo, 384, "pictures"), "shown\n");
}

// The undo timer's snapshot (the sheet's whole RTF) with no memory left:
// told, and the program goes on; the change is kept at the next tick.
TEST(LongDocument, RunningOutOfMemoryAtTheUndoTimerIsTold) {
  if (!kv::test::kCanLimit) return;  // no limit there: nothing would run out
  ScratchDir dir;
  const fs::path file = dir.file("KESTRAVON pictures.rtf");
  write_text(file, pictures_rtf(2));
  EXPECT_EQ(show_with_room(file, 384, "undo"), text::kOutOfMemory.toStdString() + "\nstep kept\n");
}

// The memory runs out on the printer and stays short while the job is
// ended (ended by the painter's destructor as the bad_alloc unwound, that
// ran out again and ended the program): told, the file printed to is left
// as it was (it held an older print), and the program goes on and prints
// once the memory is back. Where no limit can be set, the memory only runs
// out on the printer.
TEST(LongDocument, RunningOutOfMemoryWhilePrintingIsTold) {
  ScratchDir dir;
  const fs::path file = dir.file("KESTRAVON pictures.rtf");
  write_text(file, pictures_rtf(2));
  EXPECT_EQ(show_with_room(file, 384, "print"), text::kOutOfMemory.toStdString() + "\nprinted\n");
}

// Too little room for the document: refused with a message, and the
// process lives and ends by itself, whether the memory ran out reading it
// or building and laying it out would leave too little for the window.
TEST(LongDocument, ADocumentTooLargeForTheMemoryIsRefused) {
  ScratchDir dir;
  const auto refused = [](const fs::path& file) {
    return text::out_of_memory(QString::fromStdString(file.string())).toStdString() + "\n";
  };
  // Room no address space has, asked of the same preview in this process,
  // as a limit makes it happen (the sanitizers' builds can set none).
  {
    const fs::path file = dir.file("KESTRAVON small.rtf");
    write_text(file, text_rtf(64 * 1024));
    PreviewOnDocument shown;
    shown.doc.keep_room(size_t{1} << 62);
    shown.preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
    ASSERT_EQ(shown.dialogs.messages.size(), 1u);
    EXPECT_EQ(shown.dialogs.messages[0].text.toStdString() + "\n", refused(file));
    EXPECT_EQ(shown.doc.box().length(), 0);
  }
  if (!kv::test::kCanLimit) return;
  struct Case {
    int file_mib, room_mib;
  };
  for (const Case c : {Case{8, 128}, Case{32, 128}, Case{32, 512}}) {
    const fs::path file = dir.file("KESTRAVON " + std::to_string(c.file_mib) + ".rtf");
    if (!fs::exists(file)) write_text(file, text_rtf(size_t(c.file_mib) << 20));
    EXPECT_EQ(show_with_room(file, c.room_mib), refused(file)) << c.file_mib << " MiB in " << c.room_mib << " MiB";
  }
}

}  // namespace

}  // namespace docuvio::test
