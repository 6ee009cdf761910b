#include "plenzo/page/page_context.h"
#include "plenzo/shell/services/living.h"

namespace plenzo {
namespace {

// The one that lives now (the last made), null when none.
PageContext* g_context = nullptr;

}  // namespace

PageContext::PageContext() : previous_(enter_living(g_context, this)) {}

PageContext::~PageContext() { leave_living(g_context, this, &PageContext::previous_); }

const PageUi& page_ui() {
  static const PageUi kNone;
  return g_context ? g_context->ui : kNone;
}

TabPages* configuration_tab_pages() { return g_context ? g_context->pages : nullptr; }

void (*batch_page_removed_hook())() { return g_context ? g_context->batch_page_removed : nullptr; }

}  // namespace plenzo
