// Stands in for a program the launcher starts: appends one line to the file
// named by KV_STUB_RECORD: its argument count, its arguments and its current
// folder, separated by '|'.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("KV_STUB_RECORD");
  if (!record) return 2;
  std::string line = std::to_string(argc);
  for (int i = 0; i < argc; ++i) line += std::string("|") + argv[i];
  char cwd[PATH_MAX];
  line += std::string("|") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok ? 0 : 1;
}
