// The preview window on Qt (offscreen): its widgets follow the model, an
// option chosen in its box goes to plenzo and the window takes no input until
// the wait on the platform clock is over, then shows the rebuilt sheet.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <filesystem>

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

TEST(PreviewWindow, WaitsOnThePlatformClockWithoutInputThenReloads) {
  kv::test::sheets::ScratchDir dir;
  const fs::path sheet = dir.path() / "DovoverAviduvor" / "KESTRAVON F384.rtf";
  fs::create_directories(sheet.parent_path());
  write_sheet(sheet, pages_sheet(1));
  ScriptedDialogs dialogs;
  StillTimer timer;
  DocumentWindow doc(dialogs, &timer);
  Preview preview(dialogs, doc);
  DocumentWindowUi doc_ui(doc);
  PreviewWindow window(preview, &doc_ui);
  preview.load(QString::fromStdString(sheet.string()) + QStringLiteral(" 200"));
  window.resize(1024, 768);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The widgets follow the model.
  QComboBox* format = window.box(QStringLiteral("Barcode"));
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->currentText(), QStringLiteral("DM Large"));
  EXPECT_EQ(window.box(QStringLiteral("Percentage"))->currentText(), QStringLiteral("100%"));
  ASSERT_NE(window.page_view(0), nullptr);
  EXPECT_TRUE(window.page_view(0)->isVisible());
  EXPECT_EQ(window.page_view(0)->width(), 11930 / 15);
  EXPECT_EQ(window.tool_button(1)->text(), QStringLiteral("Save"));
  EXPECT_EQ(window.tool_button(3)->text(), QStringLiteral("Exit"));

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
  window.tool_button(3)->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(fs::exists(sheet));
}

}  // namespace

}  // namespace docuvio::test
