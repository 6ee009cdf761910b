#include "libplenzo/core/context/context.h"

#include <utility>

namespace kv::ui {

namespace {

// The one process-wide pointer the UI library keeps: which context is in force.
Context* g_current = nullptr;

}  // namespace

Context::Context(Config c) : config(std::move(c)) {}

Context::~Context() {
  if (g_current == this) g_current = nullptr;
}

Context* current_context() { return g_current; }

ContextScope::ContextScope(Context& context) : previous_(g_current) { g_current = &context; }

ContextScope::~ContextScope() { g_current = previous_; }

}  // namespace kv::ui
