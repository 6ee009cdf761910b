#include "plenzo/page/page_context.h"

namespace plenzo {
namespace {

// The one that lives now (the last made), null when none.
PageContext* g_context = nullptr;

}  // namespace

PageContext::PageContext() : previous_(g_context) { g_context = this; }

// Gone out of order, it leaves the chain all the same.
PageContext::~PageContext() {
  for (PageContext** p = &g_context; *p != nullptr; p = &(*p)->previous_)
    if (*p == this) {
      *p = previous_;
      break;
    }
}

const PageUi& page_ui() {
  static const PageUi kNone;
  return g_context ? g_context->ui : kNone;
}

TabPages* configuration_tab_pages() { return g_context ? g_context->pages : nullptr; }

void (*batch_page_removed_hook())() { return g_context ? g_context->batch_page_removed : nullptr; }

}  // namespace plenzo
