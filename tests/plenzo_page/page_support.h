// Fixtures of the configuration-page tests: libscan.so with a configuration
// selected (values_support.h), a tab panel kept in memory, and a host that
// records the programs it is asked to start.
#pragma once
#include <string>
#include <vector>

#include "libplenzo/host/headless_host.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/shell/services.h"
#include "values_support.h"

namespace kv::test {

// A tab panel as the page logic drives it: pages in order, each with its
// title and close box; build() makes the page of a tab after a position.
class MemoryTabPages : public plenzo::TabPages {
 public:
  struct Page {
    std::u16string title;
    bool close_box = true;
  };
  int page_count() override { return static_cast<int>(pages.size()); }
  int find(std::u16string_view title) override;
  std::u16string title(int index) override;
  void remove(int index) override;
  void select(int index) override { selected = index; }
  void set_close_box(int index, bool on) override;
  int build(int tab, int position) override;
  // The titles in order, joined by "|".
  std::string titles() const;

  std::vector<Page> pages;
  int selected = -1;
  int builds = 0;
};

// Records start_process and answers poll_process from a script.
class RecordingHost : public kv::host::HeadlessHost, public ::plenzo::ProgramSystem {
 public:
  intptr_t start_process(const std::string& path, const std::vector<std::string>& args) override {
    started.push_back({path, args});
    return 4242;
  }
  int poll_process(intptr_t) override {
    ++polls;
    return polls > running_polls ? 1 : 0;
  }
  struct Start {
    std::string path;
    std::vector<std::string> args;
  };
  std::vector<Start> started;
  int polls = 0;
  int running_polls = 0;  // polls that still see the program running
};

class PageTest : public ValuesTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string exe_dir() const;

  // The page's window side, living for the test.
  plenzo::PageContext page;
};

}  // namespace kv::test
