// The configuration-list pages of a sheet: the application walks the list,
// this file cuts it into pages of 72 lines.
#include <string>

#include "sheets/rtf_sheet.h"

namespace kv::sheet {
namespace {

// Collects tab titles and rows from the list walk into page_ and flushes a page whenever the next
// item would pass budget_ lines; with out_ null nothing is written and only the pages are counted.
class ListPager : public SheetListSink {
 public:
  ListPager(int first_page, int total, int budget, std::string* out, const RtfPageHead& head)
      : first_page_(first_page), total_(total), budget_(budget), out_(out), head_(head) {}

  void tab_title(std::u16string_view title) override {
    // Room for 3 lines is asked though a title uses only 2. With a budget of 72 and 70 lines used,
    // 73 > 72 closes the page, so a title is never the last thing on a page, while a row at 70
    // lines still fits.
    if (lines_ + 3 > budget_) close_page();
    if (out_) write_rtf_list_tab_title(page_, title);
    lines_ += 2;
  }

  void row(std::u16string_view caption, std::u16string_view value) override {
    if (lines_ + 2 > budget_) close_page();
    // A page that opens with a row has had no title to emit the row definition, so the header adds
    // it.
    if (lines_ == 0) starts_with_row_ = true;
    if (out_) write_rtf_list_row(page_, caption, value);
    lines_ += 2;
  }

  // The pages, 0 when no line was used.
  int finish() {
    // Flushes the last partial page; close_page skips an empty one.
    close_page();
    return pages_;
  }

 private:
  void close_page() {
    if (lines_ == 0) return;
    ++pages_;
    // pages_ is already incremented here, so the first page written is numbered first_page_ + 1.
    if (out_) write_rtf_list_header(*out_, head_, page_, starts_with_row_, lines_, first_page_ + pages_, total_);
    page_.clear();
    lines_ = 0;
    starts_with_row_ = false;
  }

  int first_page_, total_, budget_;
  std::string* out_;
  const RtfPageHead& head_;
  std::string page_;
  int lines_ = 0;
  int pages_ = 0;
  bool starts_with_row_ = false;
};

}  // namespace

int write_sheet_configuration_list(const SheetListSource& list, int first_page, int total_pages, int line_budget,
                                   std::string* out, const RtfPageHead& head) {
  ListPager pager(first_page, total_pages, line_budget, out, head);
  // A walk that returns a negative value gives -1; a source with no walk gives 0 pages.
  if (list.walk && list.walk(pager) < 0) return -1;
  return pager.finish();
}

}  // namespace kv::sheet
