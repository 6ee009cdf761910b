// Whether a writer of whole files replaces them the suite's one way
// (platform/replace_file.h), tried through what only that way does: a
// private file stays private, a read-only file is refused and kept, a file
// in a folder the user cannot write (reached through a link) is rewritten in
// place, a write that fails part way leaves the old file whole (in place as
// well), and no work file or old copy is left behind. Header only, without a test
// framework, so the GoogleTest and the Qt test programs both use it.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_text.h"
#include "plain_file_user.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace kv::test {

// A uid no account needs, for a child that saves as a user without root's
// rights.
constexpr uid_t kPlainUid = 54322;

using FileWriter = std::function<bool(const std::string& path)>;

// What went wrong, one line each; empty when `write` (which writes its whole
// file at `path` and says whether it did) behaves. The files it is given are
// all named `name`, each in a folder of its own, and hold `old` before.
inline std::vector<std::string> replace_faults(const FileWriter& write, const std::string& name = "file",
                                               const std::string& old = "old") {
  namespace fs = std::filesystem;
  const auto& read = read_text;
  auto mode = [](const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  std::vector<std::string> faults;
  TempDir scratch{"kv-replace-"}, data_home{"kv-replace-data-"};
  const fs::path dir = scratch.path();
  // Where a rewrite in place of a file in a closed folder keeps its old copy.
  const ScopedEnv data("XDG_DATA_HOME", data_home.path().string());
  const mode_t old_mask = ::umask(022);
  for (const char* sub : {"private", "read-only", "full", "linked", "closed"}) fs::create_directory(dir / sub);

  const fs::path priv = dir / "private" / name;
  std::ofstream(priv, std::ios::binary) << old;
  ::chmod(priv.c_str(), 0600);
  if (!write(priv.string()))
    faults.push_back("a private file was not written");
  else if (read(priv) == old)
    faults.push_back("a private file kept its old content");
  if (mode(priv) != 0600) {
    char text[64];
    std::snprintf(text, sizeof text, "a private file (0600) came out %04o", mode(priv));
    faults.push_back(text);
  }

  const fs::path ro = dir / "read-only" / name;
  std::ofstream(ro, std::ios::binary) << old;
  ::chmod(ro.c_str(), 0444);
  if (write(ro.string())) faults.push_back("a read-only file was written");
  if (read(ro) != old || mode(ro) != 0444) faults.push_back("a read-only file changed");

  // A write that fails part way (here at the file-size limit) leaves the old
  // file whole.
  auto at_size_limit = [&](const std::string& path) {
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &small);
    write(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
  };
  const fs::path full = dir / "full" / name;
  std::ofstream(full, std::ios::binary) << old;
  at_size_limit(full.string());
  if (read(full) != old) faults.push_back("a failed write did not leave the old file whole");

  // A link in a folder the user may write, to a writable file in a folder
  // the user may not write.
  const fs::path closed = dir / "closed" / name, link = dir / "linked" / name;
  std::ofstream(closed, std::ios::binary) << old;
  fs::create_symlink(closed, link);
  const uid_t user = PlainFileUser::uid();
  for (const fs::path& p : {dir, dir / "linked", dir / "closed", closed, link}) (void)::lchown(p.c_str(), user, user);
  ::chmod(closed.c_str(), 0644);
  ::chmod((dir / "closed").c_str(), 0555);
  struct stat before{};
  ::stat(closed.c_str(), &before);
  bool wrote;
  {
    PlainFileUser plain;
    at_size_limit(link.string());
    if (read(closed) != old) faults.push_back("a failed rewrite in place did not leave the old file whole");
    wrote = write(link.string());
  }
  struct stat after{};
  ::stat(closed.c_str(), &after);
  if (!wrote)
    faults.push_back("a writable file in a closed folder was not written through a link");
  else if (read(closed) == old || after.st_ino != before.st_ino)
    faults.push_back("a writable file in a closed folder was not rewritten in place");
  if (!fs::is_symlink(link)) faults.push_back("the link was replaced");
  ::chmod((dir / "closed").c_str(), 0755);

  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory() ? e.path().parent_path() != dir : e.path().filename() != name)
      faults.push_back("left behind: " + e.path().string());
  for (const auto& e : fs::recursive_directory_iterator(data_home.path()))
    if (!e.is_directory()) faults.push_back("old copy left behind: " + e.path().string());
  ::umask(old_mask);
  return faults;
}

// The faults on one line each, for a test's message.
inline std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += f + "\n";
  return out;
}

}  // namespace kv::test
