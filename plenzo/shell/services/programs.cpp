// Starting and watching the tool programs and the viewer, the sheet path,
// the click into the window after a tool ends, and the communication lock.
#include <algorithm>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "plenzo/shell/services.h"

namespace plenzo {

namespace {

intptr_t g_watched = -1;               // the last started program
std::vector<intptr_t> g_unwatched;     // earlier ones, reaped when they end
bool g_multi_instance = false;

std::u16string folder16() {
  char16_t dir[4096];
  exe_directory(dir, sizeof dir / sizeof dir[0]);
  return dir;
}

std::string utf8(const char16_t* s) { return kv::text::to_utf8(std::u16string_view(s, kv::text::u16len(s))); }

void reap_unwatched(Host& h) {
  std::erase_if(g_unwatched, [&](intptr_t pid) { return h.poll_process(pid) == 1; });
}

void start(const char* subfolder, const char16_t* name, const char16_t* params) {
  Host* h = host();
  if (!h || !name) return;
  std::string file = utf8(name);
  for (char& c : file)
    if (c == '\\') c = '/';
  if (file.size() >= 4) {
    std::string ext = file.substr(file.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".exe") file.resize(file.size() - 4);
  }
  const std::string path = native_path(folder16().c_str()) + subfolder + file;
  std::vector<std::string> args;
  if (params && *params) args.push_back(utf8(params));  // one argument, never through a shell
  reap_unwatched(*h);
  if (g_watched > 0) g_unwatched.push_back(g_watched);
  g_watched = h->start_process(path, args);
}

}  // namespace

void run_companion(const char16_t* name, const char16_t* params) { start("Ferroquill/", name, params); }

void run_viewer(const char16_t* name, const char16_t* params) { start("DovoverAviduvor/", name, params); }

int poll_child_process() {
  Host* h = host();
  if (h) reap_unwatched(*h);
  if (g_watched <= 0) return 1;
  if (h && h->poll_process(g_watched) == 0) return 0;
  g_watched = -1;
  return 1;
}

char16_t* build_sheet_path(char16_t* out, size_t capacity, const char16_t* model) {
  if (!out || capacity == 0) return out;
  std::u16string path = folder16() + u"DovoverAviduvor/";
  // The model comes from a scanner or a file: it must stay one file name.
  for (const char16_t* p = model; p && *p; ++p) path += (*p == u'/' || *p == u'\\') ? u'_' : *p;
  path += u".rtf";
  const size_t n = std::min(path.size(), capacity - 1);
  std::copy_n(path.begin(), n, out);
  out[n] = 0;
  return out;
}

void simulate_click() {
  Host* h = host();
  if (!h) return;
  // Into our own window only: activate it and queue the clicks there.
  h->activate();
  for (int i = 0; i < 10; ++i) {
    h->post_record({kEventLeftDown, 10, 10});
    h->post_record({kEventLeftUp, 10, 10});
  }
}

void set_multi_instance(int flag) { g_multi_instance = flag != 0; }

int acquire_comm_lock() {
  if (g_multi_instance) return 1;
  Host* h = host();
  return h ? h->take_comm_lock() : 1;
}

void release_comm_lock() {
  if (Host* h = host()) h->drop_comm_lock();
}

}  // namespace plenzo
