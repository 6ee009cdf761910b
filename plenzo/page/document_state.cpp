#include "plenzo/page/document_state.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "libplenzo/host/host.h"
#include "platform/temp_file.h"
#include "platform/text.h"

namespace plenzo {
namespace {

constexpr char kTempFolderPrefix[] = "kestravon-conf-";

struct CurrentDocument {
  std::u16string name;
  int from_scanner = 0;
  std::u16string temp;
};

CurrentDocument& state() {
  static CurrentDocument s;
  return s;
}

}  // namespace

// Kept whole: a path cut to a field would name another file.
void set_document_name(std::u16string_view path) { state().name.assign(path); }

const std::u16string& document_name() { return state().name; }

std::u16string document_file_name() {
  const std::u16string& n = state().name;
  const size_t slash = n.find_last_of(u"/\\");
  return slash == std::u16string::npos ? n : n.substr(slash + 1);
}

void set_came_from_scanner(int flag) { state().from_scanner = flag != 0 ? 1 : 0; }
int came_from_scanner() { return state().from_scanner; }

void remember_temp_config(std::u16string_view path) { state().temp.assign(path); }

void delete_temp_config() {
  std::u16string& temp = state().temp;
  if (!temp.empty()) {
    const std::string path = kv::host::native_path(temp.c_str());
    ::unlink(path.c_str());
    // The folder made for it goes with it.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
      const std::string folder = path.substr(0, slash);
      if (folder.substr(folder.find_last_of('/') + 1).rfind(kTempFolderPrefix, 0) == 0) ::rmdir(folder.c_str());
    }
  }
  temp.clear();
}

const std::u16string& temp_config() { return state().temp; }

std::u16string create_temp_config_file() {
  static constexpr char kSuffix[] = "_temp_.conf";
  // In a folder of its own: in a temporary folder others may write to (one
  // without the sticky bit) no one can put another file under its name
  // between the save and the download that reads it.
  const std::string folder = kv::create_temp_folder(kTempFolderPrefix);
  if (folder.empty()) return {};
  std::string path = folder + "/XXXXXX" + kSuffix;
  // mkostemps: O_EXCL, mode 0600, a name no other process holds.
  const int fd = ::mkostemps(path.data(), static_cast<int>(sizeof kSuffix - 1), O_CLOEXEC);
  if (fd < 0) {
    ::rmdir(folder.c_str());
    return {};
  }
  ::close(fd);
  return kv::text::from_utf8(path);
}

}  // namespace plenzo
