// Stands in for encrypt in the builder's tests. KV_STUB_MODE chooses:
//   record  - writes its arguments, open descriptors and standard streams to
//             $KV_STUB_LOG, then writes no output
//   hang    - never ends by itself
//   nothing - ends at once without output
//   fail    - says "open error!!!" and ends with a failure status, without
//             output, as encrypt does when it cannot open a file
//   short   - writes an output one byte shorter than a payload
//   notbin  - writes an output of the right size that does not begin "BIN"
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long file_size(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool is_dev_null(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
         S_ISCHR(a.st_mode);
}

void record(int argc, char** argv) {
  const char* log = std::getenv("KV_STUB_LOG");
  if (!log) return;
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string("arg:") + argv[i] + "\n";
  DIR* d = opendir("/proc/self/fd");
  std::vector<int> fds;
  if (d) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != dirfd(d)) fds.push_back(fd);
    }
    closedir(d);
  }
  text += "fds:";
  for (int fd : fds) text += " " + std::to_string(fd);
  text += "\n";
  text += std::string("null:") + (is_dev_null(0) && is_dev_null(1) && is_dev_null(2) ? "yes" : "no") + "\n";
  text += std::string("session:") + (getsid(0) == getpid() ? "own" : "shared") + "\n";
  if (FILE* f = std::fopen(log, "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void write_output(const char* path, long size, const char* start) {
  FILE* f = std::fopen(path, "ab");
  if (!f) return;
  std::vector<char> bytes(static_cast<size_t>(size), 0);
  std::memcpy(bytes.data(), start, std::min<size_t>(4, bytes.size()));
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = std::getenv("KV_STUB_MODE");
  const std::string m = mode ? mode : "nothing";
  if (m == "record") record(argc, argv);
  if (m == "hang")
    for (;;) pause();
  if (m == "fail") {
    std::fputs("open error!!!", stdout);
    return 1;
  }
  if (argc == 5 && (m == "short" || m == "notbin")) {
    const long in = file_size(argv[1]);
    if (m == "short") write_output(argv[2], in + 1023, "BIN");
    else write_output(argv[2], in + 1024, "NIB");
  }
  return 0;
}
