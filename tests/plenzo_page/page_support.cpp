/*
 * Implements the in-memory tab panel and the page fixture's setup. MemoryTabPages keeps its pages
 * in a vector; the index-taking methods quietly ignore indexes out of range, and build() looks the
 * title up with plenzo::tab_name_by_id before inserting, counting and selecting the new page.
 * PageTest::SetUp runs the values fixture first, then clears the document name and the
 * came-from-scanner state and selects the KESTRAVON A334 at revision 1.00.05.
 */
#include "page_support.h"

#include "platform/text.h"
#include "plenzo/page/document_state.h"
#include "plenzo/values/configuration.h"

namespace kv::test {

int MemoryTabPages::find(std::u16string_view title) {
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].title == title) return static_cast<int>(i);
  return -1;
}

std::u16string MemoryTabPages::title(int index) {
  return index >= 0 && index < page_count() ? pages[static_cast<size_t>(index)].title : std::u16string();
}

void MemoryTabPages::remove(int index) {
  if (index >= 0 && index < page_count()) pages.erase(pages.begin() + index);
}

void MemoryTabPages::set_close_box(int index, bool on) {
  if (index >= 0 && index < page_count()) pages[static_cast<size_t>(index)].close_box = on;
}

int MemoryTabPages::build(int tab, int position) {
  const char16_t* name = plenzo::tab_name_by_id(tab);
  // A tab with no name builds nothing and leaves builds unchanged.
  if (name == nullptr) return -1;
  ++builds;
  // A negative or too large position appends; otherwise the page goes right after it, e.g.
  // position 1 among three pages inserts at index 2.
  const size_t at = position < 0 || position >= page_count() ? pages.size() : static_cast<size_t>(position) + 1;
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), Page{name, true});
  selected = static_cast<int>(at);
  return selected;
}

std::string MemoryTabPages::titles() const {
  std::string t;
  for (const Page& p : pages) t += (t.empty() ? "" : "|") + u8(p.title);
  return t;
}

void PageTest::SetUp() {
  ValuesTest::SetUp();
  plenzo::set_document_name(u"");
  plenzo::set_came_from_scanner(0);
  select(u"KESTRAVON A334", u"1.00.05");
}

void PageTest::TearDown() {
  ValuesTest::TearDown();
}

std::string PageTest::exe_dir() const {
  char16_t dir[4096];
  kv::host::exe_directory(dir, 4096);
  return u8(dir);
}

}  // namespace kv::test
