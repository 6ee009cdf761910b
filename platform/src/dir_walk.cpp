// Folder entries through readdir and fstatat on the open folder.
#include "platform/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kv::dir {

bool walk(const std::string& folder, const std::function<bool(const Entry&)>& fn) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  const int fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    Entry entry{e->d_name, Kind::Other, 0, 0};
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0) {
      entry.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
      entry.size = static_cast<uint64_t>(st.st_size);
      entry.mtime = st.st_mtim.tv_sec;
    }
    if (!fn(entry)) break;
  }
  closedir(d);
  return true;
}

}  // namespace kv::dir
