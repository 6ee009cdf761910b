// The per-user folders, the program folder and the debug switch.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/no_follow.h"
#include "platform/user_folders.h"
#include "plenzo/identity/identity.h"

namespace plenzo {
namespace {

struct FolderState {
  bool program_known = false;
  std::string program;
  int debug = 0;
};

FolderState& folders() {
  static FolderState s;
  return s;
}

}  // namespace

std::string data_folder() {
  // Looked at on every use: what another user made or can change is never
  // read as the user's access rules or switch, nor written as the user's log.
  // A text only: each use opens the folder and goes through what it opened.
  const auto data = kv::user_folders::open_data();
  return data ? data->path() + "/" : std::string();
}

int documents_folder(std::string& out) {
  const std::optional<std::string> docs = kv::user_folders::documents();
  out = docs.value_or(std::string());
  return docs ? 1 : 0;
}

int get_documents_folder(std::string& out) { return documents_folder(out); }

int make_directory(const std::string& path) {
  if (path.empty()) return 0;
  return ::mkdir(path.c_str(), 0777) == 0 ? 1 : 0;
}

int create_folder(const std::string& path) { return make_directory(path); }

void remember_program_folder(const std::string& path) {
  FolderState& s = folders();
  if (s.program_known) return;
  s.program = path;
  s.program_known = true;
  init_debug_switch();
}

void note_program_folder(const std::string& path) { remember_program_folder(path); }

const std::string& get_program_folder() { return folders().program; }

std::string virtual_store_path() {
  // The XDG data folder the user's data folder lies in (a text: it need not
  // be usable; without a place, "/").
  std::string base = kv::user_folders::data_path().value_or("/ZEVO");
  base.erase(base.rfind('/'));
  if (base.empty()) base = "/";
  size_t slash = base.rfind('/');
  std::string parent = slash == std::string::npos || slash == 0 ? std::string("/") : base.substr(0, slash + 1);
  return parent + "Local/";
}

std::string virtual_store_folder() { return virtual_store_path() + "VirtualStore/"; }

std::string get_virtual_store_folder(const std::string& path) {
  return virtual_store_folder() + (path.size() > 3 ? path.substr(3) : std::string());
}

void init_debug_switch() {
  const auto data = kv::user_folders::open_data();
  folders().debug = data && file_exists_in(*data, "debug.txt") ? 1 : 0;
}

int debug_switch_on() { return folders().debug; }

void append_debug_log(const std::string& text) {
  if (folders().debug == 0) return;
  const auto data = kv::user_folders::open_data();
  if (!data) return;
  // As every log the suite writes: a link planted at the name is not
  // followed, and a fifo there neither blocks nor takes the line.
  std::FILE* f = kv::no_follow::fopen_write_at(data->fd(), "debug.log", "ab");
  if (f == nullptr) return;
  std::fputs(text.c_str(), f);
  std::fputs("\n", f);
  std::fclose(f);
}

void log_line(const std::string& text) { append_debug_log(text); }

}  // namespace plenzo
