// The dialogs' tests: the controls fixture (headless host, installed skins,
// dialog layer) with libscan.so bound as plenzo binds it and the A334
// configuration selected, and readers for the dialogs on the layer.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/controls/grid/grid.h"
#include "page_support.h"

namespace kv::test {

// The setting-value fixture used as a helper object.
class Binder : public PageTest {
 public:
  void TestBody() override {}
  using PageTest::SetUp;
  using PageTest::TearDown;
};

class RuleUiTest : public kv::ui::test::ControlsTest {
 protected:
  explicit RuleUiTest(Fonts fonts = Fonts::Fake) : ControlsTest(fonts) {}
  void SetUp() override;
  void TearDown() override;
  // The dialogs on the layer, oldest first, and the newest with a title or
  // a text (null when none).
  std::vector<kv::ui::Instance*> layer_dialogs();
  kv::ui::Instance* dialog_titled(std::u16string_view title);
  kv::ui::Instance* box_with_text(std::u16string_view text);
  // Presses a dialog's button of that value (closing it through its callback).
  void answer(kv::ui::Instance* dialog, intptr_t value);
  static intptr_t msg(kv::ui::Instance* i, int32_t m, intptr_t p = 0, intptr_t n = 0) {
    return kv::ui::send_message(i, i, m, p, n);
  }
  static std::u16string cell(kv::ui::Instance* grid, int row, int column);
  static std::vector<std::u16string> column_texts(kv::ui::Instance* grid, int column);

  Binder bound;
  plenzo::BoundSettingRows rows;
};

}  // namespace kv::test
