/*
 * Makes the context's controls part on first use, and when the part goes, frees any tip record the
 * popup left before deleting the part.
 */
#include "libplenzo/controls/controls_part.h"

#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/context/context.h"

namespace kv::ui {

namespace {

constexpr SkinProperty kNoSkin{};

}  // namespace

const SkinProperty& no_skin() { return kNoSkin; }

ControlsPart* controls_part() {
  return installed_part(&Context::controls, [](ControlsPart* p) {
    free_tip_data(p->tip.data);
    delete p;
  });
}

}  // namespace kv::ui
