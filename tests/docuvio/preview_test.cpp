// The preview window's logic: the command line, the option boxes and what
// reaches plenzo's socket, the reload, zoom and scrolling, thumbnails, Save,
// Print and closing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "docuvio/core/preview.h"
#include "docuvio/ui/qt_dialogs.h"
#include "flow_support.h"
#include "platform/title_socket.h"
#include "replace_checks.h"
#include "scoped_env.h"
#include "sheet_fixture.h"
#include "support.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
namespace ts = kv::title_socket;
using kv::test::ScopedEnv;
using kv::test::flow::FileSizeLimit;
using kv::test::sheets::ScratchDir;

// Builds a sheet with three slot entries for each requested page, each from slot_text(i, 30 + i),
// with list_included off. The print test checks that a request for 3 pages gives sheet.pages == 3.
// format goes into the recipe unchanged, so a caller can rebuild the sheet with a different format
// value.
Sheet sheet_with_pages(int symbol_pages, int format = 1) {
  SheetRecipe recipe;
  recipe.format = format;
  for (int i = 0; i < 3 * symbol_pages; ++i) recipe.slot_data.push_back(slot_text(i, 30 + i));
  recipe.list_included = false;
  return make_sheet(recipe);
}

// plenzo's folder with a sheet, a home with a documents folder, the viewer's logic.
class PreviewTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the scratch folder, the HOME and
  // XDG_CONFIG_HOME overrides and preview_ already exist here. The waiter records each requested
  // delay in waits_, then runs during_wait_ if one is set, then calls the continuation before it
  // returns. The whole send, wait and reload therefore finishes inside the click that started it,
  // and a test can rewrite the sheet at the point where the viewer waits.
  PreviewTest() {
    fs::create_directories(plenzo_dir());
    fs::create_directories(home() / "Documents");
    preview_.set_waiter([this](uint32_t ms, std::function<void()> then) {
      waits_.push_back(ms);
      if (during_wait_) during_wait_();
      then();
    });
  }
  // The sheet sits in a DovoverAviduvor folder. OnlyPlenzosSheetIsDeleted shows that a sheet
  // outside such a folder survives close, so the tests that expect deletion depend on this path.
  fs::path plenzo_dir() const { return dir_.path() / "opt" / "DovoverAviduvor"; }
  fs::path home() const { return dir_.path() / "home"; }
  // The file name holds a blank of its own, so the blank that command_line adds before the digits
  // is not the only one. CommandLineChoosesTheBoxes checks that load keeps the whole name.
  fs::path sheet_file() const { return plenzo_dir() / "KESTRAVON F384.rtf"; }
  // The path, one blank, then the digits, e.g. ".../DovoverAviduvor/KESTRAVON F384.rtf 200". The
  // digits pick the option boxes' contents.
  QString command_line(const char* digits) const {
    return QString::fromStdString(sheet_file().string()) + u' ' + QString::fromLatin1(digits);
  }
  // The sheet is written before load, so load finds a readable file on its first read.
  void start(const Sheet& s, const char* digits = "200") {
    write_sheet(sheet_file(), s);
    preview_.load(command_line(digits));
  }

  // This member is declared first because the two environment overrides below and every path
  // helper use its path. Members are built in declaration order.
  ScratchDir dir_;
  // HOME points into the scratch folder, so the save folders under "Documents" are created there
  // and the tests can check them through home().
  ScopedEnv home_env_{"HOME", (dir_.path() / "home").string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  ScriptedDialogs dialogs_;
  StillTimer timer_;
  // doc_ is declared before preview_ because preview_ is given doc_. Reversing the two
  // declarations would hand Preview an object that is not built yet.
  DocumentWindow doc_{dialogs_, &timer_};
  Preview preview_{dialogs_, doc_};
  // Each delay the viewer asked for, in milliseconds, in the order asked.
  std::vector<uint32_t> waits_;
  // Runs inside every wait. When it is null, a wait only records its delay and continues.
  std::function<void()> during_wait_;
};

TEST_F(PreviewTest, CommandLineChoosesTheBoxes) {
  struct Case {
    const char* digits;
    QStringList format_items;
    QString format_text;
    QStringList model_items;
    QString default_text;
  };
  // With "101" the boxes get PDF formats and 1D Universal. With "200", and also with no command
  // line at all, they get DM formats and 2D Universal. Only the default box's text differs in
  // other ways.
  const Case cases[] = {
      {"101", {"PDF Small", "PDF Large"}, "PDF Large", {"By Product", "1D Universal"}, "Factory Default + Changed Settings"},
      {"200", {"DM Small", "DM Large"}, "DM Large", {"By Product", "2D Universal"}, "Changed Settings Only"},
      {"", {"DM Small", "DM Large"}, "DM Large", {"By Product", "2D Universal"}, "Changed Settings Only"},
  };
  // The sheet is written once, before the loop. Every case that has digits loads the same one-page
  // sheet.
  write_sheet(sheet_file(), sheet_with_pages(1));
  // Bound before any Preview exists, so that every send during the loop would be caught by the
  // check after it.
  auto listener = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(listener);
  for (const Case& c : cases) {
    // Each case builds its own dialogs, timer, window and Preview, so no box state carries from
    // one case to the next.
    ScriptedDialogs dialogs;
    StillTimer timer;
    DocumentWindow doc(dialogs, &timer);
    Preview p(dialogs, doc);
    // An empty digit string stands for no command line at all, not for a path with no digits after
    // it.
    const QString line = *c.digits ? command_line(c.digits) : QString();
    p.load(line);
    EXPECT_EQ(p.cb_format().items, c.format_items) << c.digits;
    EXPECT_EQ(p.cb_format().text, c.format_text) << c.digits;
    EXPECT_EQ(p.cb_config().items, c.model_items) << c.digits;
    EXPECT_EQ(p.cb_config().text, QStringLiteral("By Product"));
    EXPECT_EQ(p.cb_default().text, c.default_text) << c.digits;
    EXPECT_EQ(p.cb_caption().items, (QStringList{"Include", "Exclude"}));
    EXPECT_EQ(p.cb_caption().text, QStringLiteral("Include"));
    // 18 zoom entries, from 200% down to 30%. 100% is selected at the start.
    EXPECT_EQ(p.cbo_percent().items.size(), 18);
    EXPECT_EQ(p.cbo_percent().items.front(), QStringLiteral("200%"));
    EXPECT_EQ(p.cbo_percent().items.back(), QStringLiteral("30%"));
    EXPECT_EQ(p.cbo_percent().text, QStringLiteral("100%"));
    if (*c.digits) {
      // The blank before the digits is no part of the file name.
      EXPECT_EQ(doc.strcmd().toStdString(), sheet_file().string());
      EXPECT_EQ(p.page_count(), 1);
    } else {
      EXPECT_TRUE(doc.strcmd().isEmpty());
      // With no command line nothing is read, and the page count stays 0.
      EXPECT_EQ(p.page_count(), 0);  // an empty document
    }
  }
  // Filling the boxes sends nothing.
  EXPECT_EQ(listener->receive(0), std::nullopt);
}

TEST_F(PreviewTest, OptionsReachPlenzoThenTheSheetReloads) {
  // "101" starts with the PDF boxes, so "PDF Small" is a valid choice for the format box.
  start(sheet_with_pages(1), "101");
  // The listener is bound after start, so anything it receives comes from the clicks below.
  auto plenzo = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(plenzo);
  // plenzo rewrites the sheet while the viewer waits.
  during_wait_ = [&] { write_sheet(sheet_file(), sheet_with_pages(2, 2)); };
  // The datagram goes out first, then the wait runs. During the wait the sheet is replaced with a
  // two-page one, and the reload after the wait picks it up.
  preview_.format_clicked(QStringLiteral("PDF Small"));
  // The format box sends first field 32, with second field 2 for "PDF Small" here. Exactly one
  // datagram is sent for each click.
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{32, 2}));
  EXPECT_EQ(plenzo->receive(0), std::nullopt);
  EXPECT_EQ(waits_, std::vector<uint32_t>{1000});
  // The reload shows the rewritten sheet's page count and goes back to page 1.
  EXPECT_EQ(preview_.page_count(), 2);  // reloaded after the wait
  EXPECT_EQ(preview_.current_page(), 1);

  during_wait_ = nullptr;
  preview_.caption_clicked(QStringLiteral("Exclude"));
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{30, 1}));
  // A caption click waits 3000 ms, while the format, config and default clicks wait 1000 ms each.
  EXPECT_EQ(waits_.back(), 3000u);

  // Picking a Universal model shows the two-part notice once, before the datagram {31, 1} is sent.
  preview_.config_clicked(QStringLiteral("1D Universal"));
  ASSERT_EQ(dialogs_.notices.size(), 1u);
  EXPECT_EQ(dialogs_.notices[0].first, text::kUniversalNotice1);
  EXPECT_EQ(dialogs_.notices[0].second, text::kUniversalNotice2);
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{31, 1}));
  EXPECT_EQ(plenzo->receive(0), std::nullopt);

  // Going back to "By Product" sends {31, 0} and adds no second notice.
  preview_.config_clicked(QStringLiteral("By Product"));
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{31, 0}));
  EXPECT_EQ(dialogs_.notices.size(), 1u);

  preview_.default_clicked(QStringLiteral("Factory Default + Changed Settings"));
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{33, 1}));
  // Five clicks, five waits, in click order. The 3000 belongs to the caption click.
  EXPECT_EQ(waits_, (std::vector<uint32_t>{1000, 3000, 1000, 1000, 1000}));
}

TEST_F(PreviewTest, TwoDUniversalShowsTheNotice) {
  start(sheet_with_pages(1), "200");
  auto plenzo = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(plenzo);
  // Under "200" the 2D Universal choice also shows the notice and sends {31, 1}.
  preview_.config_clicked(QStringLiteral("2D Universal"));
  ASSERT_EQ(dialogs_.notices.size(), 1u);
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{31, 1}));
  // "DM Small" sends second field 0. With "PDF Small" under "101", the second field was 2.
  preview_.format_clicked(QStringLiteral("DM Small"));
  EXPECT_EQ(plenzo->receive(0), (ts::Datagram{32, 0}));
}

TEST_F(PreviewTest, SecondTitleAndNoListener) {
  // No listener holds "Kestravon Dravelkit" here, so the viewer's datagram goes to the "ORV Set Up
  // Tool" title instead.
  start(sheet_with_pages(1));
  {
    auto setup_tool = ts::Listener::bind("ORV Set Up Tool");
    ASSERT_TRUE(setup_tool);
    preview_.format_clicked(QStringLiteral("DM Small"));
    // Same datagram as the first title would get: {32, 0} for "DM Small".
    EXPECT_EQ(setup_tool->receive(0), (ts::Datagram{32, 0}));
  }
  // Nobody listens: nothing is sent, but the wait and the reload still come.
  during_wait_ = [&] { write_sheet(sheet_file(), sheet_with_pages(3)); };
  // setup_tool's scope has ended, so no title has a listener. The click still waits once and
  // reloads, and the page count reflects the three-page sheet written during the wait.
  preview_.format_clicked(QStringLiteral("DM Large"));
  EXPECT_EQ(waits_.size(), 2u);
  EXPECT_EQ(preview_.page_count(), 3);
  // Sending to a title with no listener creates no socket file at that title's path.
  EXPECT_FALSE(fs::exists(*ts::path_for("Kestravon Dravelkit")));
}

// Started by a plenzo that is not the first, the viewer is given that
// plenzo's socket: its options go there, and never to the first plenzo's
// title, also once its own plenzo has gone.
TEST_F(PreviewTest, OptionsGoOnlyToThePlenzoThatStartedIt) {
  start(sheet_with_pages(1));
  // KESTRAVON_MAIN_WINDOW names the second plenzo's title, with its ".4242" suffix, as the
  // viewer's only destination.
  kv::test::ScopedEnv own("KESTRAVON_MAIN_WINDOW", "Kestravon Dravelkit.4242");
  auto first = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(first);
  {
    auto second = ts::Listener::bind("Kestravon Dravelkit.4242");
    ASSERT_TRUE(second);
    preview_.format_clicked(QStringLiteral("DM Small"));
    // The datagram reaches the named title, not the first title bound just above.
    EXPECT_EQ(second->receive(0), (ts::Datagram{32, 0}));
  }
  // The second listener is gone now. Even so, the first title receives nothing, while the click
  // still waits and reloads.
  preview_.format_clicked(QStringLiteral("DM Large"));
  EXPECT_EQ(first->receive(0), std::nullopt);
  EXPECT_EQ(waits_.size(), 2u) << "the wait and the reload come all the same";
}

TEST_F(PreviewTest, ARebuildWithMorePagesGetsSlotsThumbnailsAndNumbers) {
  start(sheet_with_pages(1));
  ASSERT_EQ(preview_.page_count(), 1);
  auto plenzo = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(plenzo);
  // The stand-in for plenzo: takes the command, rebuilds the sheet larger.
  during_wait_ = [&] {
    const auto d = plenzo->receive(0);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (ts::Datagram{30, 0}));
    write_sheet(sheet_file(), sheet_with_pages(3));
  };
  preview_.caption_clicked(QStringLiteral("Include"));
  ASSERT_EQ(preview_.page_count(), 3);
  const auto& ps = preview_.page_slots();
  // There is one slot more than the pages shown. Slot 3 is hidden, and its thumbnail top marks the
  // end of the thumbnail strip.
  ASSERT_GE(ps.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ps[i].preview.visible) << i;
    EXPECT_FALSE(ps[i].saved.isNull()) << i;
    EXPECT_EQ(ps[i].preview.width, Preview::kPageWidth);
    // Pages stack at a stride of kPageHeight + kPageGap, e.g. page 3's top is 2 * (kPageHeight +
    // kPageGap). Thumbnails stack the same way with kThumbHeight + kThumbGap.
    EXPECT_EQ(ps[i].preview.top, i * (Preview::kPageHeight + Preview::kPageGap));
    EXPECT_TRUE(ps[i].thumb.visible) << i;
    EXPECT_EQ(ps[i].thumb.top, i * (Preview::kThumbHeight + Preview::kThumbGap));
    EXPECT_EQ(ps[i].label_text, QString::number(i + 1));
    EXPECT_TRUE(ps[i].thumb_label.visible);
  }
  EXPECT_FALSE(ps[3].preview.visible);
  EXPECT_EQ(preview_.thumbs_height(), ps[3].thumb.top);  // the slot after the last stays out of view
  // Both vertical bars end at 30 for three pages. After the one-page rebuild below, the page bar
  // ends at 10.
  EXPECT_EQ(preview_.vscroll1().max, 30);
  EXPECT_EQ(preview_.vscroll2().max, 30);

  // A rebuild with fewer pages hides the slots beyond them.
  during_wait_ = [&] { write_sheet(sheet_file(), sheet_with_pages(1)); };
  preview_.caption_clicked(QStringLiteral("Exclude"));
  EXPECT_EQ(preview_.page_count(), 1);
  for (size_t i = 1; i < ps.size(); ++i) {
    EXPECT_FALSE(ps[i].preview.visible) << i;
    EXPECT_FALSE(ps[i].thumb.visible) << i;
    EXPECT_FALSE(ps[i].right_shadow.visible) << i;
  }
  EXPECT_EQ(preview_.vscroll1().max, 10);
}

TEST_F(PreviewTest, AReloadWithoutASheetShowsNothingAndPrintsNothing) {
  start(sheet_with_pages(2));
  ASSERT_EQ(preview_.page_count(), 2);
  struct Case {
    const char* name;
    std::function<void()> rebuild;
  };
  // Three ways the rebuilt sheet can be unreadable: removed, plain text, or zero bytes. Each is
  // followed by a good sheet, so every case starts from a shown page.
  const Case cases[] = {
      {"no file", [&] { fs::remove(sheet_file()); }},
      {"not RTF", [&] { std::ofstream(sheet_file()) << "not a sheet"; }},
      {"empty", [&] { std::ofstream(sheet_file()) << ""; }},
  };
  for (const Case& c : cases) {
    during_wait_ = c.rebuild;
    preview_.format_clicked(QStringLiteral("DM Small"));
    EXPECT_EQ(preview_.page_count(), 0) << c.name;
    // The document window's box is emptied too, not only the page slots.
    EXPECT_EQ(doc_.box().length(), 0) << c.name;
    for (const PageSlot& s : preview_.page_slots()) EXPECT_FALSE(s.preview.visible) << c.name;
    preview_.print();
    // print_limits gathers one entry for each print dialog offered. Across the three cases it
    // stays empty, so no broken reload ever offers a dialog.
    EXPECT_TRUE(dialogs_.print_limits.empty()) << c.name;
    // And a sheet again afterwards.
    during_wait_ = [&] { write_sheet(sheet_file(), sheet_with_pages(1)); };
    // The viewer recovers from the bad reload. The next click with a readable sheet shows its page
    // again.
    preview_.format_clicked(QStringLiteral("DM Large"));
    EXPECT_EQ(preview_.page_count(), 1) << c.name;
  }
}

TEST_F(PreviewTest, ZoomSteps) {
  start(sheet_with_pages(4));
  ASSERT_EQ(preview_.page_count(), 4);
  struct Case {
    const char* text;
    int zoom, w, h, shadow, area, max, value;
    bool enabled;
  };
  // Width is 1193 times the zoom and height is 1686 times it, e.g. 200% gives zoom 20, so 23860 by
  // 33720. Page tops step by height plus 500. The horizontal bar's max is 2 * (zoom - 10) and its
  // value is half of that, e.g. 20 and 10 at 200%. The bar is enabled only when max is above 0.
  // The page area never drops below 11990.
  const Case cases[] = {
      {"200%", 20, 23860, 33720, 180, 24040, 20, 10, true},
      {"50%", 5, 5965, 8430, 60, 11990, -10, -5, false},
      {"150%", 15, 17895, 25290, 120, 18075, 10, 5, true},
      {"30%", 3, 3579, 5058, 60, 11990, -14, -7, false},
      {"100%", 10, 11930, 16860, 120, 11990, 0, 0, false},
  };
  for (const Case& c : cases) {
    preview_.percent_clicked(QString::fromLatin1(c.text));
    EXPECT_EQ(preview_.zoom(), c.zoom) << c.text;
    for (int i = 0; i < 4; ++i) {
      const PageSlot& s = preview_.page_slots()[i];
      EXPECT_EQ(s.preview.width, c.w) << c.text;
      EXPECT_EQ(s.preview.height, c.h) << c.text;
      EXPECT_EQ(s.right_shadow.width, c.shadow) << c.text;
      EXPECT_EQ(s.bottom_shadow.height, c.shadow) << c.text;
      EXPECT_EQ(s.preview.top, i * (c.h + 500)) << c.text;
    }
    EXPECT_EQ(preview_.page_area().width, c.area) << c.text;
    EXPECT_EQ(preview_.hscroll1().max, c.max) << c.text;
    EXPECT_EQ(preview_.hscroll1().value, c.value) << c.text;
    EXPECT_EQ(preview_.hscroll1().enabled, c.enabled) << c.text;
  }
  // Zooming scales the kept pictures; it paginates nothing again.
  const qint64 key = preview_.page_slots()[0].saved.cacheKey();
  preview_.percent_clicked(QStringLiteral("70%"));
  EXPECT_EQ(preview_.page_slots()[0].saved.cacheKey(), key);
}

TEST_F(PreviewTest, ScrollingThumbnailsAndHorizontalOffset) {
  start(sheet_with_pages(4));
  // The form is enlarged first so that the scroll values below are not limited by a small window.
  preview_.form_resized(16000, 12000);
  EXPECT_EQ(preview_.current_page(), 1);
  // The page bar moves in tenths of a page stride. 25 shifts the pages by 2.5 * 17360 = 43400,
  // where 17360 is page height 16860 plus gap 500.
  preview_.vscroll1_changed(25);  // half-way between pages 3 and 4
  EXPECT_EQ(preview_.current_page(), 1);
  // Page 4's top is 3 * 17360 - 43400 = 8680.
  EXPECT_EQ(preview_.page_slots()[3].preview.top, 3 * 17360 - 43400);
  preview_.vscroll1_changed(30);
  // The current page changes only at a whole-page value: 30 gives page 30 / 10 + 1 = 4. Going back
  // to 25 keeps page 4.
  EXPECT_EQ(preview_.current_page(), 4);
  preview_.vscroll1_changed(25);
  EXPECT_EQ(preview_.current_page(), 4);

  preview_.vscroll2_changed(10);
  // One step on the thumbnail bar moves the strip up by kThumbHeight + 300, from a resting top of
  // 960.
  EXPECT_EQ(preview_.thumbs_top(), 960 - (Preview::kThumbHeight + 300));

  preview_.percent_clicked(QStringLiteral("200%"));
  const int centred = preview_.page_area().left;
  // At 200% the bar's middle is 10. Each step moves the pages 1000 sideways, so 12 shifts them
  // 2000 to the left.
  preview_.hscroll1_changed(12);  // two steps right of the middle
  EXPECT_EQ(preview_.page_area().left, centred - 2000);

  // The third thumbnail: page 3, back at 100 %, page 3 at the top, pages 3 on rendered again.
  std::vector<qint64> before;
  for (const PageSlot& s : preview_.page_slots()) before.push_back(s.saved.cacheKey());
  // Clicking the third thumbnail goes to page 3 at 100% and sets the page bar to 20, page 3's
  // whole-page value. Slots before it keep their pictures, while page 3 and the pages after it are
  // rendered again.
  preview_.thumb_clicked(2);
  EXPECT_EQ(preview_.current_page(), 3);
  EXPECT_EQ(preview_.zoom(), 10);
  EXPECT_EQ(preview_.cbo_percent().text, QStringLiteral("100%"));
  EXPECT_EQ(preview_.vscroll1().value, 20);
  EXPECT_EQ(preview_.page_slots()[2].preview.top, 0);
  EXPECT_EQ(preview_.page_slots()[0].saved.cacheKey(), before[0]);
  EXPECT_EQ(preview_.page_slots()[1].saved.cacheKey(), before[1]);
  EXPECT_NE(preview_.page_slots()[2].saved.cacheKey(), before[2]);
  EXPECT_NE(preview_.page_slots()[3].saved.cacheKey(), before[3]);
}

TEST_F(PreviewTest, FormKeepsItsMinimumSizeAndPlacesTheBars) {
  start(sheet_with_pages(1));
  // The form refuses sizes under 11790 wide and 5000 high. The returned size is the one actually
  // used.
  EXPECT_EQ(preview_.form_resized(5000, 3000), QSize(11790, 5000));
  preview_.form_resized(15360, 10000);
  // The page bar stands 380 in from the right edge, 360 from the top, 255 wide and 850 shorter
  // than the form. The thumbnail bar sits just right of the strip, 400 from the top.
  EXPECT_EQ(preview_.vscroll1_geometry(), (Geometry{15360 - 380, 360, 255, 10000 - 850, true}));
  EXPECT_EQ(preview_.vscroll2_geometry(), (Geometry{Preview::kStripWidth, 400, 255, 10000 - 850, true}));
  const Geometry h = preview_.hscroll1_geometry();
  // The horizontal bar ends where the vertical bars end, and it spans from the thumbnail bar's
  // right edge to the page bar's left edge.
  EXPECT_EQ(h.top + h.height, 360 + 10000 - 850);
  EXPECT_EQ(h.left, Preview::kStripWidth + 255);
  EXPECT_EQ(h.left + h.width, 15360 - 380);
  // At 100% the 11990-wide page area is centred in the space right of the strip: (15360 -
  // kStripWidth) / 2 + kStripWidth - 5995.
  EXPECT_EQ(preview_.page_area().left, (15360 - Preview::kStripWidth) / 2 + Preview::kStripWidth - 11990 / 2);
}

// ---- Save and closing ----

TEST_F(PreviewTest, SaveOffersTheSheetNameInZevoNulvo) {
  start(sheet_with_pages(1));
  const fs::path nulvo = home() / "Documents" / "ZEVO" / "Nulvo";
  ASSERT_FALSE(fs::exists(home() / "Documents" / "ZEVO"));
  // An empty answer cancels the save dialog. The folder is still created before the dialog is
  // shown, as the next checks show.
  dialogs_.save_answers.push_back(QString());  // cancelled: nothing copied
  preview_.save();
  ASSERT_EQ(dialogs_.saved.size(), 1u);
  const FileDialogSetup& s = dialogs_.saved[0];
  EXPECT_TRUE(fs::is_directory(nulvo));
  EXPECT_EQ(s.title, QStringLiteral("管理系統   保存文件"));
  EXPECT_EQ(s.filter, QStringLiteral("RTF文檔(*.rtf)|*.rtf"));
  EXPECT_TRUE(s.ask_overwrite);
  EXPECT_EQ(s.folder.toStdString(), nulvo.string());
  EXPECT_EQ(s.file.toStdString(), (nulvo / "KESTRAVON F384.rtf").string());
  // A cancelled save sets neither name, so close treats the session as unsaved and keeps the
  // sheet.
  EXPECT_TRUE(preview_.org_file().isEmpty());
  EXPECT_TRUE(preview_.new_file().isEmpty());
  preview_.close();
  EXPECT_TRUE(fs::exists(sheet_file()));  // Exit without a Save keeps the sheet
}

TEST_F(PreviewTest, SaveFolderAndNameByTheSheetsName) {
  struct Case {
    std::string path;
    std::string folder;  // under the documents folder
    QString name;
  };
  const Case cases[] = {
      {"/opt/DovoverAviduvor/ORV 1200.rtf", "VORN/Nulvo", "ORV 1200.rtf"},
      {"/opt/KESTRAVON/DovoverAviduvor/ORV 1200.rtf", "ZEVO/Nulvo", "ORV 1200.rtf"},  // the name from the file only
      {"/srv/KESTRAVON/DovoverAviduvor/x KESTRAVON A1.rtf", "ZEVO/Nulvo", "KESTRAVON A1.rtf"},
      {"/opt/DovoverAviduvor/sheet.rtf", "", "???"},
  };
  for (const Case& c : cases) {
    ScriptedDialogs dialogs;
    StillTimer timer;
    DocumentWindow doc(dialogs, &timer);
    Preview p(dialogs, doc);
    // Only the path is used here. No sheet is written for these paths, and the test checks only
    // the folder and the name.
    p.load(QString::fromStdString(c.path) + QStringLiteral(" 200"));
    const auto folder = p.save_folder();
    ASSERT_TRUE(folder) << c.path;
    EXPECT_EQ(folder->toStdString(), c.folder.empty() ? (home() / "Documents").string()
                                                        : (home() / "Documents" / c.folder).string())
        << c.path;
    EXPECT_EQ(p.default_save_name(), c.name) << c.path;
  }
}

TEST_F(PreviewTest, SaveElsewhereThenExitDeletesTheSheet) {
  const Sheet sheet = sheet_with_pages(1);
  start(sheet);
  const fs::path copy = dir_.path() / "mine.rtf";
  // The answer is a full path outside plenzo's folder, so the save copies the sheet byte for byte
  // to it and records both names.
  dialogs_.save_answers.push_back(QString::fromStdString(copy.string()));
  preview_.save();
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(kv::test::sheets::read_file(copy), Bytes(sheet.rtf.begin(), sheet.rtf.end()));
  EXPECT_EQ(preview_.org_file().toStdString(), sheet_file().string());
  EXPECT_EQ(preview_.new_file().toStdString(), copy.string());
  preview_.close();
  // After a save to another file, close deletes plenzo's sheet and keeps the copy.
  EXPECT_FALSE(fs::exists(sheet_file()));
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(PreviewTest, SaveOntoTheSheetByAnotherSpellingKeepsIt) {
  const Sheet sheet = sheet_with_pages(1);
  start(sheet);
  const fs::path link = dir_.path() / "link";
  fs::create_directory_symlink(plenzo_dir(), link);
  // Both spellings name the sheet itself, one through a symlinked folder and one through "." in
  // the path. Saving onto it must not truncate it, and close must not delete it.
  for (const fs::path& same : {link / "KESTRAVON F384.rtf", plenzo_dir() / "." / "KESTRAVON F384.rtf"}) {
    dialogs_.save_answers.push_back(QString::fromStdString(same.string()));
    preview_.save();
    EXPECT_EQ(preview_.new_file().toStdString(), same.string());
    preview_.close();
    ASSERT_TRUE(fs::exists(sheet_file())) << same;
    // The content is compared, not just the file's existence, since copying a file onto itself
    // could leave it empty.
    EXPECT_EQ(kv::test::sheets::read_file(sheet_file()), Bytes(sheet.rtf.begin(), sheet.rtf.end())) << same;
  }
}

TEST_F(PreviewTest, OnlyPlenzosSheetIsDeleted) {
  // A sheet outside a DovoverAviduvor folder is the user's own file.
  const fs::path own = dir_.path() / "KESTRAVON own.rtf";
  // The sheet is written under the scratch folder, not a DovoverAviduvor one, so close keeps it
  // even after a save to another file.
  write_sheet(own, sheet_with_pages(1));
  preview_.load(QString::fromStdString(own.string()) + QStringLiteral(" 200"));
  dialogs_.save_answers.push_back(QString::fromStdString((dir_.path() / "copy.rtf").string()));
  preview_.save();
  preview_.close();
  EXPECT_TRUE(fs::exists(own));
}

TEST_F(PreviewTest, SavedCopiesReplaceFilesThePlatformsWay) {
  start(sheet_with_pages(1));
  // The sheet is read by the user the checks act as.
  for (const fs::path& p : {dir_.path(), dir_.path() / "opt", plenzo_dir()}) ::chmod(p.c_str(), 0755);
  ::chmod(sheet_file().c_str(), 0644);
  // replace_faults calls this with each target path it sets up and collects the cases where the
  // save did not end with new_file equal to that path. An empty list means every case passed.
  const auto faults = kv::test::replace_faults(
      [&](const std::string& path) {
        dialogs_.save_answers.push_back(QString::fromStdString(path));
        preview_.save();
        return preview_.new_file().toStdString() == path;
      },
      "copy.rtf");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(PreviewTest, ACopyThatFailsChangesNothing) {
  start(sheet_with_pages(1));
  // The folder "missing" does not exist, so the copy fails. new_file stays empty, and close
  // therefore keeps the sheet.
  dialogs_.save_answers.push_back(QString::fromStdString((dir_.path() / "missing" / "x.rtf").string()));
  preview_.save();
  EXPECT_TRUE(preview_.new_file().isEmpty());
  preview_.close();
  EXPECT_TRUE(fs::exists(sheet_file()));
}

// A Save that fails, in the preview (Save) and in the document window
// (Save, as RTF and as text): the user is told, with the file and the
// system's reason, and nothing else changes: the saved names, the file
// that was there, the box, the sheet's path and the pages shown.
TEST_F(PreviewTest, ASaveThatFailsIsToldAndChangesNothing) {
  start(sheet_with_pages(2));
  // A Save that works first: the names it set must stay.
  const fs::path first = dir_.path() / "first.rtf";
  dialogs_.save_answers.push_back(QString::fromStdString(first.string()));
  // A save that works is done first, so the later failed saves can be checked against a non-empty
  // new_file that must not change.
  preview_.save();
  ASSERT_EQ(preview_.new_file().toStdString(), first.string());
  ASSERT_TRUE(dialogs_.messages.empty());
  // The box text, its modified flag and each page's picture key are taken before the failures.
  // They are compared after each one.
  const QString text_before = doc_.box().text();
  const bool modified_before = doc_.box().document()->isModified();
  std::vector<qint64> pictures_before;
  for (int i = 0; i < preview_.page_count(); ++i) pictures_before.push_back(preview_.page_slots()[i].saved.cacheKey());

  struct Case {
    const char* what;
    std::function<void()> save;
    fs::path target;
    bool limit;  // under the file-size limit, else into a folder that is not there
  };
  // "missing" is never created, which gives ENOENT. "full" exists, and the size limit gives EFBIG
  // there.
  const fs::path missing = dir_.path() / "missing";
  const fs::path full = dir_.path() / "full";
  fs::create_directory(full);
  const Case cases[] = {
      {"preview, no folder", [&] { preview_.save(); }, missing / "copy.rtf", false},
      {"preview, size limit", [&] { preview_.save(); }, full / "copy.rtf", true},
      {"document RTF, no folder", [&] { doc_.save(); }, missing / "doc.rtf", false},
      {"document RTF, size limit", [&] { doc_.save(); }, full / "doc.rtf", true},
      {"document text, size limit", [&] { doc_.save(); }, full / "doc.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An older file is placed at each size-limited target, so the check below can show a failed
    // save leaves it as it was.
    if (c.limit) std::ofstream(c.target) << "old";
    dialogs_.messages.clear();
    dialogs_.save_answers.push_back(QString::fromStdString(c.target.string()));
    if (c.limit) {
      // The limit is active only in this block. The message and file checks below run after it is
      // lifted, so reading the files is not limited.
      FileSizeLimit limit(16);  // writes past 16 bytes fail (EFBIG)
      c.save();
    } else {
      c.save();
    }
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const auto& m = dialogs_.messages[0];
    const int error = c.limit ? EFBIG : ENOENT;
    // The first line is "Can not save file(<errno>): <path>" and the second is the system's text
    // for the errno. For example, ENOENT on a missing folder gives that code and strerror(ENOENT).
    EXPECT_EQ(m.text, text::cannot_save_file(error, QString::fromStdString(c.target.string())));
    EXPECT_EQ(m.text.section(u'\n', 0, 0).toStdString(),
              "Can not save file(" + std::to_string(error) + "): " + c.target.string());
    EXPECT_EQ(m.text.section(u'\n', 1).toStdString(), std::strerror(error));
    EXPECT_EQ(m.title, program_title());
    EXPECT_EQ(m.icon, MessageIcon::Warning);
    if (c.limit) {
      EXPECT_EQ(kv::test::sheets::read_file(c.target), Bytes({'o', 'l', 'd'}));
    } else {
      // A save into a missing folder must not create that folder.
      EXPECT_FALSE(fs::exists(missing));
    }
    EXPECT_EQ(preview_.org_file().toStdString(), sheet_file().string());
    EXPECT_EQ(preview_.new_file().toStdString(), first.string());
    EXPECT_EQ(doc_.strcmd().toStdString(), sheet_file().string());
    EXPECT_EQ(doc_.box().text(), text_before);
    EXPECT_EQ(doc_.box().document()->isModified(), modified_before);
    ASSERT_EQ(preview_.page_count(), static_cast<int>(pictures_before.size()));
    for (int i = 0; i < preview_.page_count(); ++i)
      EXPECT_EQ(preview_.page_slots()[i].saved.cacheKey(), pictures_before[i]) << i;
  }
  // No work file is left beside the files kept.
  std::set<std::string> left;
  // Only the three targets remain in "full", so no temporary file from a failed save is left
  // beside them.
  for (const auto& e : fs::directory_iterator(full)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"copy.rtf", "doc.rtf", "doc.txt"}));

  // The preview's sheet itself gone: its copy cannot be read, and says so.
  fs::rename(sheet_file(), dir_.path() / "moved.rtf");
  dialogs_.messages.clear();
  dialogs_.save_answers.push_back(QString::fromStdString((dir_.path() / "second.rtf").string()));
  preview_.save();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, text::cannot_open_file(ENOENT, QString::fromStdString(sheet_file().string())));
  EXPECT_EQ(dialogs_.messages[0].text.section(u'\n', 0, 0).toStdString(),
            "Can not open file(" + std::to_string(ENOENT) + "): " + sheet_file().string());
  EXPECT_FALSE(fs::exists(dir_.path() / "second.rtf"));
  EXPECT_EQ(preview_.new_file().toStdString(), first.string());
}

// ---- Print ----

// The "p/P" label of each page of a PDF, in the file's order.
std::vector<std::string> page_labels(const fs::path& pdf) {
  // pdftotext with -layout writes each page's text, ending each page with a form feed. The output
  // is split on '\f' to get one piece per page.
  const RunResult text = run_in(pdf.parent_path(), {"pdftotext", "-layout", pdf.string(), "-"});
  std::vector<std::string> labels;
  std::string page;
  std::istringstream pages(text.out);
  // A p/P pair not touching other digits or slashes. The leading group takes the place of a
  // lookbehind, which std::regex lacks. For example, "page 2/3" gives "2/3", while "1/2/3" gives
  // nothing, because each candidate touches a slash.
  static const std::regex label("(?:^|[^0-9/])([0-9]+/[0-9]+)(?![0-9/])");
  while (std::getline(pages, page, '\f')) {
    std::smatch m;
    labels.push_back(std::regex_search(page, m, label) ? m[1].str() : "?");
  }
  // The last page's form feed leaves an empty final piece, which finds no label. Only that
  // trailing "?" is dropped.
  if (!labels.empty() && labels.back() == "?") labels.pop_back();  // after the last page's form feed
  return labels;
}

// Print to File with copies writes the one file the user chose and was
// asked about: every copy in it, one after another, each from its first
// page (its last, with Reverse). Another file of the user's by the name of
// a second copy ("job-2.pdf") stays as it was.
TEST_F(PreviewTest, PrintToFileWritesEveryCopyIntoTheChosenFileOnly) {
  Sheet sheet = sheet_with_pages(3);
  ASSERT_EQ(sheet.pages, 3);
  start(sheet);
  const fs::path job = dir_.path() / "job.pdf", other = dir_.path() / "job-2.pdf";
  const std::string others = "another document of the user's\n";
  // Both files exist before printing. job.pdf must be replaced, and job-2.pdf must keep its bytes.
  std::ofstream(other, std::ios::binary) << others;
  std::ofstream(job, std::ios::binary) << "an older print\n";
  bool last_first = false;
  // The scripted dialog sets PDF output to job.pdf and two copies, then chooses pages 2 to 3, two
  // copies and the Reverse flag from last_first. The expected labels show two whole copies of
  // pages 2 and 3.
  dialogs_.print_answer = [&](QPrinter& printer, int, int) -> std::optional<PrintChoice> {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(job.string()));
    printer.setCopyCount(2);
    return PrintChoice{2, 3, 2, last_first};
  };
  struct Case {
    bool last_first;
    std::vector<std::string> pages;
  };
  // In order, each copy runs 2/3 then 3/3. With Reverse, each copy starts from its last page: 3/3
  // then 2/3.
  for (const Case& c : {Case{false, {"2/3", "3/3", "2/3", "3/3"}}, Case{true, {"3/3", "2/3", "3/3", "2/3"}}}) {
    SCOPED_TRACE(c.last_first ? "reverse" : "in order");
    last_first = c.last_first;
    preview_.print();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(page_labels(job), c.pages);
    EXPECT_TRUE(kv::test::read_text(other) == others) << "job-2.pdf was replaced";
    std::set<std::string> left;
    // Every regular file in the scratch folder is listed, so a second output file or a leftover
    // work file would show up here.
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.is_regular_file()) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"job.pdf", "job-2.pdf"}));
  }
  ASSERT_EQ(dialogs_.print_limits.size(), 2u);
  // The dialog is offered the sheet's whole range, pages 1 to 3.
  EXPECT_EQ(dialogs_.print_limits[0], std::make_pair(1, 3));
  // A cancelled dialog prints nothing.
  dialogs_.print_answer = nullptr;
  fs::remove(job);
  preview_.print();
  EXPECT_FALSE(fs::exists(job));
}

// The same through Qt's print dialog as a user fills it: Print to File,
// the name, Options > Copies 2 and Reverse, Print, and Yes to the one
// question, about the chosen file. No Collate box is offered (copies are
// always whole); Reverse is taken.
TEST_F(PreviewTest, PrintToFileThroughQtsDialogWritesOnlyTheChosenFile) {
  start(sheet_with_pages(2));
  QtDialogs qt_dialogs;
  StillTimer timer;
  DocumentWindow doc{qt_dialogs, &timer};
  Preview preview{qt_dialogs, doc};
  // This waiter just continues, since the test drives only printing and needs no wait recorded.
  preview.set_waiter([](uint32_t, std::function<void()> then) { then(); });
  preview.load(command_line("200"));
  const fs::path job = dir_.path() / "report.pdf", other = dir_.path() / "report-2.pdf";
  const std::string others = "another document of the user's\n";
  std::ofstream(other, std::ios::binary) << others;
  std::ofstream(job, std::ios::binary) << "an older print\n";

  bool filled = false, collate_offered = true, reverse_offered = false;
  QStringList questions;
  // A zero-delay timer fires once the print dialog's own event loop runs, so the dialog is the
  // active modal widget at that point.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    auto* printers = dlg ? dlg->findChild<QComboBox*>(QStringLiteral("printers")) : nullptr;
    auto* name = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("filename")) : nullptr;
    auto* copies = dlg ? dlg->findChild<QSpinBox*>(QStringLiteral("copies")) : nullptr;
    auto* collate = dlg ? dlg->findChild<QCheckBox*>(QStringLiteral("collate")) : nullptr;
    auto* reverse = dlg ? dlg->findChild<QCheckBox*>(QStringLiteral("reverse")) : nullptr;
    auto* buttons = dlg ? dlg->findChild<QDialogButtonBox*>() : nullptr;
    // If any widget is not found under these object names, the dialog is rejected, so print
    // returns and the test does not hang. filled stays false, and the assertion after print
    // reports it.
    if (!printers || !name || !copies || !collate || !reverse || !buttons) {
      if (dlg) dlg->reject();
      return;
    }
    printers->setCurrentIndex(printers->findText(QStringLiteral("Print to File (PDF)")));
    name->setText(QString::fromStdString(job.string()));
    copies->setValue(2);
    // Whether Collate and Reverse are offered is read before Reverse is ticked. Collate must be
    // hidden and Reverse shown.
    collate_offered = !collate->isHidden();
    reverse_offered = !reverse->isHidden();
    reverse->setChecked(true);
    filled = true;
    // Qt asks before it lets a file be replaced: Yes.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        questions << box->text();
        box->button(QMessageBox::Yes)->click();
      }
    });
    buttons->button(QDialogButtonBox::Ok)->click();
    // If OK did not close the dialog, it is rejected so print cannot block.
    if (dlg->isVisible()) dlg->reject();  // never left waiting
  });
  preview.print();
  ASSERT_TRUE(filled) << "Qt's print dialog was not found as expected";
  EXPECT_FALSE(collate_offered);
  EXPECT_TRUE(reverse_offered);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(job.string()))) << questions[0].toStdString();
  // Two copies of two pages with Reverse give 2/2, 1/2, 2/2, 1/2.
  EXPECT_EQ(page_labels(job), (std::vector<std::string>{"2/2", "1/2", "2/2", "1/2"}));
  EXPECT_TRUE(kv::test::read_text(other) == others) << "report-2.pdf was replaced";
}

// A print to a file that cannot be written whole, on a full file system (a
// small tmpfs holding an older print, needs root) or into a folder that is
// not there, is told as a Save that fails, with the system's reason; the
// older print stays byte for byte and nothing is left beside it (two
// copies: one file all the same).
TEST_F(PreviewTest, APrintToAFileThatCannotBeWrittenIsToldAndKeepsTheOldFile) {
  start(sheet_with_pages(2));
  const fs::path full = dir_.path() / "full", missing = dir_.path() / "missing";
  fs::create_directory(full);
  // A 1 MB tmpfs on "full" can be filled quickly. The mount fails without privileges, and then
  // only the missing-folder case runs.
  const bool can_mount =
      ::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=1m,mode=0755") == 0;
  // Detaches the tmpfs when the test returns, including on a failed assertion, so the scratch
  // folder can be removed afterwards.
  struct Unmount {
    fs::path at;
    bool mounted;
    ~Unmount() {
      if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{full, can_mount};
  fs::path target;
  int last_page = 1, copies = 1;
  // The target, last page and copies are read when the dialog is answered, so each print below can
  // change them before calling print.
  dialogs_.print_answer = [&](QPrinter& printer, int first, int) -> std::optional<PrintChoice> {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(target.string()));
    return PrintChoice{first, last_page, copies};
  };
  std::string older;
  if (can_mount) {
    // The older print, of the first page, then the rest of the file system
    // filled: the print of both pages does not fit where it stood.
    target = full / "out.pdf";
    preview_.print();
    ASSERT_TRUE(dialogs_.messages.empty());
    older = kv::test::read_text(target);
    ASSERT_EQ(older.rfind("%PDF-", 0), 0u);
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Writes 4096-byte blocks until a write or flush fails, which leaves the file system full.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

  struct Case {
    const char* what;
    fs::path target;
    int error;
    bool on_tmpfs;
  };
  const Case cases[] = {
      {"a full file system", full / "out.pdf", ENOSPC, true},
      {"a folder that is not there", missing / "out.pdf", ENOENT, false},
  };
  last_page = 2;
  copies = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The full file system case needs the mount. Without it, that case is skipped and the
    // missing-folder case still runs.
    if (c.on_tmpfs && !can_mount) continue;
    target = c.target;
    dialogs_.messages.clear();
    preview_.print();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const auto& m = dialogs_.messages[0];
    EXPECT_EQ(m.text, text::cannot_save_file(c.error, QString::fromStdString(c.target.string())));
    EXPECT_EQ(m.text.section(u'\n', 1).toStdString(), std::strerror(c.error));
    EXPECT_EQ(m.icon, MessageIcon::Warning);
    if (c.on_tmpfs) {
      // A failed print leaves the older print byte for byte and leaves nothing beside it but the
      // filler.
      EXPECT_TRUE(kv::test::read_text(c.target) == older) << "the older print was not kept";
      std::set<std::string> left;
      for (const auto& e : fs::directory_iterator(full)) left.insert(e.path().filename().string());
      EXPECT_EQ(left, (std::set<std::string>{"out.pdf", "filler"}));
    } else {
      EXPECT_FALSE(fs::exists(missing));
    }
  }
  // The skip is reported after the missing-folder case has already run and been checked.
  if (!can_mount) GTEST_SKIP() << "a full file system needs root to mount a tmpfs";
}

}  // namespace

}  // namespace docuvio::test
