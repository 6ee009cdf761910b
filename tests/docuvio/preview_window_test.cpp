// The preview window on Qt (offscreen): its widgets follow the model, an
// option chosen in its box goes to plenzo and the window takes no input until
// the wait on the platform clock is over, then shows the rebuilt sheet.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "platform/clock.h"
#include "platform/title_socket.h"
#include "sheet_fixture.h"
#include "support.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
namespace ts = kv::title_socket;

Sheet pages_sheet(int symbol_pages) {
  SheetRecipe recipe;
  for (int i = 0; i < 3 * symbol_pages; ++i) recipe.slot_data.push_back(slot_text(i, 40));
  recipe.list_included = false;
  return make_sheet(recipe);
}

// The viewer's two windows over a sheet (command-line digits 200), the
// preview shown at 1024 x 768.
struct PreviewBench {
  ScriptedDialogs dialogs;
  StillTimer timer;
  DocumentWindow doc{dialogs, &timer};
  Preview preview{dialogs, doc};
  DocumentWindowUi doc_ui{doc};
  PreviewWindow window{preview, &doc_ui};
  explicit PreviewBench(const fs::path& sheet) {
    preview.load(QString::fromStdString(sheet.string()) + QStringLiteral(" 200"));
    window.resize(1024, 768);
    window.show();
  }
};

TEST(PreviewWindow, WaitsOnThePlatformClockWithoutInputThenReloads) {
  kv::test::sheets::ScratchDir dir;
  const fs::path sheet = dir.path() / "DovoverAviduvor" / "KESTRAVON F384.rtf";
  fs::create_directories(sheet.parent_path());
  write_sheet(sheet, pages_sheet(1));
  PreviewBench bench(sheet);
  Preview& preview = bench.preview;
  PreviewWindow& window = bench.window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The widgets follow the model.
  QComboBox* format = window.box(QStringLiteral("Barcode"));
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->currentText(), QStringLiteral("DM Large"));
  EXPECT_EQ(window.box(QStringLiteral("Percentage"))->currentText(), QStringLiteral("100%"));
  ASSERT_NE(window.page_view(0), nullptr);
  EXPECT_TRUE(window.page_view(0)->isVisible());
  EXPECT_EQ(window.page_view(0)->width(), 11930 / 15);
  EXPECT_EQ(window.tool_button(QStringLiteral("Save"))->text(), QStringLiteral("Save"));
  EXPECT_EQ(window.tool_button(QStringLiteral("Exit"))->text(), QStringLiteral("Exit"));

  auto plenzo = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(plenzo);
  const double old_scale = kv::clock::scale();
  kv::clock::set_scale(50);
  const uint64_t t0 = kv::clock::now_ms();
  format->setCurrentIndex(0);
  emit format->activated(0);  // the user picks "DM Small"
  EXPECT_FALSE(window.isEnabled());  // no input during the wait
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{32, 0}));
  write_sheet(sheet, pages_sheet(2));  // plenzo rebuilds meanwhile
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isEnabled(); }, 5000));
  EXPECT_GE(kv::clock::now_ms() - t0, 1000u);
  kv::clock::set_scale(old_scale);
  EXPECT_EQ(preview.page_count(), 2);
  EXPECT_TRUE(window.page_view(1)->isVisible());
  EXPECT_TRUE(window.thumbnail(1)->isVisible());

  // The zoom box scales the pages; a thumbnail goes back to 100 % at its page.
  QComboBox* percent = window.box(QStringLiteral("Percentage"));
  percent->setCurrentText(QStringLiteral("50%"));
  emit percent->activated(percent->currentIndex());
  EXPECT_EQ(window.page_view(0)->width(), qRound(5965 / 15.0));
  EXPECT_FALSE(window.hscroll1()->isEnabled());
  QTest::mouseClick(window.thumbnail(1), Qt::LeftButton);
  EXPECT_EQ(preview.current_page(), 2);
  EXPECT_EQ(percent->currentText(), QStringLiteral("100%"));
  EXPECT_EQ(window.vscroll1()->value(), 10);

  // Exit closes both windows.
  window.tool_button(QStringLiteral("Exit"))->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(fs::exists(sheet));
}

// A sheet of 400 pages gets widgets for the pages and thumbnails in or near
// the view only, at any zoom; as the view moves they go to the pages come
// into it, each showing its own page, and a thumbnail far down still goes to
// its page.
TEST(PreviewWindow, MakesWidgetsOnlyForThePagesInOrNearTheView) {
  kv::test::sheets::ScratchDir dir;
  const fs::path sheet = dir.path() / "KESTRAVON pages.rtf";
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs96 ";
  for (int i = 1; i < 400; ++i) rtf += "P" + std::to_string(i) + "\\page ";
  std::ofstream(sheet, std::ios::binary) << rtf << "P400\\par}";
  PreviewBench bench(sheet);
  Preview& preview = bench.preview;
  PreviewWindow& window = bench.window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_EQ(preview.page_count(), 400);
  // The widget of a page stands where the model puts the page and shows it.
  const auto shows = [&](int index) {
    PageView* page = window.page_view(index);
    if (!page || !page->isVisible()) return false;
    const Geometry& g = preview.page_slots()[index].preview;
    const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = preview.page_picture(index).scaled(shot.size(), Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation);
    return page->geometry() == QRect(qRound(g.left / 15.0), qRound(g.top / 15.0), qRound(g.width / 15.0),
                                     qRound(g.height / 15.0)) &&
           shot == picture.convertToFormat(QImage::Format_RGB32);
  };
  for (const char* zoom : {"100%", "30%"}) {
    SCOPED_TRACE(zoom);
    QComboBox* percent = window.box(QStringLiteral("Percentage"));
    percent->setCurrentText(QString::fromLatin1(zoom));
    emit percent->activated(percent->currentIndex());
    window.vscroll1()->setValue(0);
    EXPECT_TRUE(shows(0));
    EXPECT_TRUE(window.thumbnail(0) && window.thumbnail(0)->isVisible());
    EXPECT_EQ(window.page_view(399), nullptr);
    window.vscroll1()->setValue(window.vscroll1()->maximum());  // the last page at the top
    EXPECT_TRUE(shows(399));
    EXPECT_EQ(window.page_view(0), nullptr);
    // A screen's worth, not a set for each of the 400 pages.
    EXPECT_LT(window.widget_sets(), 40);
  }
  window.vscroll2()->setValue(window.vscroll2()->maximum() - 10);  // the strip at its end
  PageView* last = window.thumbnail(399);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(window.thumbnail(0), nullptr);
  QTest::mouseClick(last, Qt::LeftButton);
  EXPECT_EQ(preview.current_page(), 400);
  EXPECT_TRUE(shows(399));
  EXPECT_LT(window.widget_sets(), 40);
}

// Save, Print and Exit are found by their names and each does its own
// command, with a picture drawn for it.
TEST(PreviewWindow, ButtonsByNameDoTheirOwnCommandsWithTheirOwnPictures) {
  kv::test::sheets::ScratchDir dir;
  const fs::path sheet = dir.path() / "sheet.rtf";
  write_sheet(sheet, pages_sheet(1));
  PreviewBench bench(sheet);
  const ScriptedDialogs& dialogs = bench.dialogs;
  PreviewWindow& window = bench.window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* name;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"Save", [&] { return dialogs.saved.size() == 1 && dialogs.print_limits.empty() && window.isVisible(); }},
      {"Print", [&] { return dialogs.saved.size() == 1 && dialogs.print_limits.size() == 1 && window.isVisible(); }},
      {"Exit", [&] { return dialogs.saved.size() == 1 && dialogs.print_limits.size() == 1 && !window.isVisible(); }},
  };
  std::vector<std::pair<QString, QIcon>> icons;
  for (const Case& c : cases) {
    QToolButton* b = window.tool_button(QString::fromLatin1(c.name));
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->toolTip(), QString::fromLatin1(c.name));
    b->click();
    EXPECT_TRUE(c.done()) << c.name;
    icons.emplace_back(b->text(), b->icon());
  }
  expect_own_pictures(icons);
  EXPECT_TRUE(fs::exists(sheet));  // nothing saved elsewhere, nothing deleted
}

// At 1024 x 768 and 150 %: the pages show only between the strip, the tool
// bar and the two scroll bars, and every box shows its longest item whole.
TEST(PreviewWindow, ZoomedPagesStayInsideTheScrollBarsAndBoxesShowTheirItems) {
  kv::test::sheets::ScratchDir dir;
  const fs::path sheet = dir.path() / "KESTRAVON F384.rtf";
  write_sheet(sheet, pages_sheet(2));
  ScriptedDialogs dialogs;
  StillTimer timer;
  DocumentWindow doc(dialogs, &timer);
  Preview preview(dialogs, doc);
  PreviewWindow window(preview, nullptr);
  preview.load(QString::fromStdString(sheet.string()) + QStringLiteral(" 201"));
  window.resize(1024, 768);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QComboBox* percent = window.box(QStringLiteral("Percentage"));
  percent->setCurrentText(QStringLiteral("150%"));
  emit percent->activated(percent->currentIndex());
  ASSERT_EQ(preview.zoom(), 15);
  ASSERT_EQ(window.page_view(0)->width(), 17895 / 15);

  const QImage shot = window.grab().toImage();
  shot.save(QString::fromLatin1(KV_TEST_OUT_DIR "/docuvio_zoom150.png"));
  const QRect v = window.vscroll1()->geometry(), h = window.hscroll1()->geometry();
  const QRgb form = window.palette().color(QPalette::Window).rgb();
  auto page_coloured = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) != (form & 0xFFFFFF);
    return n;
  };
  // The page is white right up to the bars, and nothing of it beyond them.
  EXPECT_EQ(shot.pixel(v.left() - 3, v.top() + 100) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(page_coloured(QRect(v.right() + 1, v.top(), shot.width() - v.right() - 1, v.height())), 0);
  EXPECT_EQ(page_coloured(QRect(h.left(), h.bottom() + 1, h.width(), shot.height() - h.bottom() - 1)), 0);

  for (const char* label : {"Barcode", "Model", "Default", "List", "Percentage"}) {
    QComboBox* box = window.box(QString::fromLatin1(label));
    for (int i = 0; i < box->count(); ++i) {
      QStyleOptionComboBox opt;
      opt.initFrom(box);
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
      EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(i)), field.width()) << label << " " << i;
    }
    EXPECT_LE(box->mapTo(&window, QPoint(box->width(), 0)).x(), window.width()) << label;
  }
  EXPECT_EQ(window.box(QStringLiteral("Default"))->currentText(),
            QStringLiteral("Factory Default + Changed Settings"));
}

// A thumbnail shrinks its page about eight times, each dot the average of
// what it covers: the thin lines of a table come out as even light grey,
// none lost and none a solid bar.
TEST(PreviewWindow, AThumbnailAveragesWhatItShrinks) {
  QImage page(795, 1124, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (int y = 150; y < 1000; y += 21)  // rows of a table, a pixel's line each
    for (int x = 100; x < 700; ++x) page.setPixel(x, y, qRgb(0, 0, 0));
  PageView thumb;
  thumb.set_source([&] { return page; });
  thumb.resize(Preview::kThumbWidth / 15, Preview::kThumbHeight / 15);
  const QImage shot = thumb.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto ink = [](const QImage& img) {
    double sum = 0;
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        sum += 255 - qGray(img.pixel(x, y));
        darkest = std::min(darkest, qGray(img.pixel(x, y)));
      }
    return std::pair{sum, darkest};
  };
  const auto [page_ink, page_darkest] = ink(page);
  const auto [thumb_ink, thumb_darkest] = ink(shot);
  const double shrink = double(page.width()) * page.height() / (shot.width() * shot.height());
  EXPECT_NEAR(thumb_ink * shrink / page_ink, 1.0, 0.1);
  EXPECT_GT(thumb_darkest, 160);
  // Every line of the table is there, each as light as the others.
  int rows = 0;
  for (int y = 0; y < shot.height(); ++y) rows += qGray(shot.pixel(shot.width() / 2, y)) < 250;
  EXPECT_GE(rows, 41);
}

}  // namespace

}  // namespace docuvio::test
