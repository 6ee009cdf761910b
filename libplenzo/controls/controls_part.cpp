#include "libplenzo/controls/controls_part.h"

#include "libplenzo/core/context/context.h"

namespace kv::ui {

namespace {

constexpr SkinProperty kNoSkin{};

}  // namespace

const SkinProperty& no_skin() { return kNoSkin; }

ControlsPart* controls_part() {
  Context* c = current_context();
  if (!c) return nullptr;
  if (!c->controls)
    c->controls = Context::Part<ControlsPart>(new ControlsPart{}, [](ControlsPart* p) { delete p; });
  return c->controls.get();
}

}  // namespace kv::ui
