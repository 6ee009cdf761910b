// A programming sheet made the way a user makes it from the demo scanner
// (scanner-sim as scripts/demo.sh starts it): Upload through the real
// libscan.so, settings changed, the Nulvo build of the sheet flow; Docuvio
// paginates it into exactly the pages its "n/P" marks number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docuvio/core/preview.h"
#include "docuvio/core/print_preview.h"
#include "docuvio/core/rich_text_box.h"
#include "flow_support.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "sim_process.h"
#include "support.h"

namespace docuvio::test {
namespace {

using plenzo::scan_binding;

class UploadedSheet : public kv::test::flow::RealConfig {
 protected:
  void TearDown() override {
    if (auto leave = scan_binding().ExitHostLinkMode) leave();
    sim_.reset();
    RealConfig::TearDown();
  }

  // Upload as the operation page does it: search the port, then read the
  // configuration; bounded waits on the platform clock.
  void upload_from(const std::string& port) {
    auto& b = scan_binding();
    b.ClearError();
    ASSERT_EQ(b.SearchComPort(kv::text::from_utf8(port).c_str(), 0), 0);
    ASSERT_TRUE(wait_for([&] { return b.IsConneted() == 1 || b.GetError() != 0; })) << "no connection";
    ASSERT_EQ(b.IsConneted(), 1) << "search failed with " << b.GetError();
    b.ClearError();
    b.ResetUploadProgress();
    ASSERT_EQ(b.UploadConfig(), 0);
    ASSERT_TRUE(wait_for([&] { return b.GetUploadProgress() > 9998 || b.GetError() != 0; })) << "upload did not end";
    ASSERT_EQ(b.GetError(), 0);
    b.ResetUploadProgress();
    came_from_scanner = 1;
  }

  template <typename Done>
  static bool wait_for(Done done) {
    const uint64_t end = kv::clock::now_ms() + 60000;
    while (!done() && kv::clock::now_ms() < end) kv::clock::sleep(5);
    return done();
  }

  std::unique_ptr<kv::test::SimProcess> sim_;
};

// The simulator starts with its parameters at their defaults, so its own
// configuration makes no sheet ("No parameters been change !"). The user then
// changes every setting on every settings page below the data-formatting
// rules: one symbol page and two list pages with a tab title every few rows,
// the full list page that used to spill onto a fourth page ("1/3 .. 3/3"
// showed four).
TEST_F(UploadedSheet, SheetFromTheDemoScannerPaginatesIntoItsNumberedPages) {
  sim_ = kv::test::SimProcess::launched_by(KV_SOURCE_DIR "/scripts/demo-scanner.sh");
  ASSERT_TRUE(sim_->running());
  ASSERT_NO_FATAL_FAILURE(upload_from(sim_->port_name()));
  auto& b = scan_binding();
  EXPECT_EQ(plenzo::run_nulvo_button(flow, services).kind, plenzo::NulvoButtonResult::kNothingChanged);

  // Each setting still at its default gets another value, as the setting
  // pages store it into the library.
  plenzo::BoundSettingRows rows;
  const plenzo::ConfigurationListTables t = plenzo::bound_list_tables(services, rows);
  ASSERT_NE(t.tab_list, nullptr);
  std::vector<std::pair<int32_t, int32_t>> settings;  // id and parameter index of each on those pages
  for (const kv::scan::TreeRow* r = t.tab_list; r->text[0]; ++r) {
    if (r->tab < 0 || (t.rule1_tab > 0 && r->tab >= t.rule1_tab)) continue;
    for (int32_t id : t.tabs[r->tab].cells) {
      if (id == 0) break;
      const kv::scan::SettingCell* cell = t.rows->row(id);
      if (!cell || cell->param == 0) continue;
      const int32_t param = cell->param & 0xFFFF;
      settings.emplace_back(id, param);
      if (b.IfDefaultValue(param, 1) == 1) b.put_ConfigParam(param, b.get_ConfigParam(param) == 0 ? 1 : 0);
    }
  }
  // What the list shows as changed: the library's own default check.
  for (const auto& [id, param] : settings)
    if (b.IfDefaultValue(param, 1) == 0) changed_ids.push_back(id);
  ASSERT_GE(changed_ids.size(), 30u);

  ASSERT_EQ(plenzo::run_nulvo_button(flow, services).kind, plenzo::NulvoButtonResult::kStartViewer);
  RichTextBox box;
  ASSERT_TRUE(box.load_file(QString::fromStdString(sheet().string())));
  const std::string text = box.text().toStdString();
  const int stated = sheet_page_total(text);
  ASSERT_GE(stated, 3) << text;
  for (int p = 1; p <= stated; ++p)
    EXPECT_NE(text.find(std::to_string(p) + "/" + std::to_string(stated)), std::string::npos) << p;
  const auto pages = paginate(*box.document(), Preview::kPageWidth, Preview::kPageHeight, Margins{});
  EXPECT_EQ(static_cast<int>(pages.size()), stated);
}

}  // namespace
}  // namespace docuvio::test
