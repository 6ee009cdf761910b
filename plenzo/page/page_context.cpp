#include "plenzo/page/page_context.h"

namespace plenzo {
namespace {

// The window's, installed.
PageContext* g_context = nullptr;

}  // namespace

void set_page_context(PageContext* context) { g_context = context; }

const PageUi& page_ui() {
  static const PageUi kNone;
  return g_context ? g_context->ui : kNone;
}

TabPages* configuration_tab_pages() { return g_context ? g_context->pages : nullptr; }

void (*batch_page_removed_hook())() { return g_context ? g_context->batch_page_removed : nullptr; }

}  // namespace plenzo
