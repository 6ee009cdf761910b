// Stands in for scan and Scanvira in the downloader's tests: the nine
// functions the downloader calls, scripted through stub_set and observed
// through stub_get and stub_last_path.
//   search_error  GetError after SearchComPort (0: IsConneted answers 1)
//   upgrade       what Upgrade returns
//   kilobytes     how many readings of GetUpgradeProgress count up by one;
//                 then 99999999; 0: the progress never moves
//   hold          while non-zero the progress stays where it is
//   fail_at       GetError answers fail_code once the progress reached this
//   fail_code
//   port_gone     GetPortErrorText says the port COM<upgrade_port> went away
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::map<std::string, int> g_values;
std::string g_last_path;
std::string g_last_bytes;
bool g_searched = false;
int g_progress = 0;

int& value(const char* key) { return g_values[key]; }
void count(const char* key) { ++g_values[std::string("calls_") + key]; }

std::string narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

}  // namespace

STUB_EXPORT void stub_set(const char* key, int v) {
  std::lock_guard<std::mutex> l(g_lock);
  if (std::strcmp(key, "reset") == 0) {
    g_values.clear();
    g_last_path.clear();
    g_last_bytes.clear();
    g_searched = false;
    g_progress = 0;
    return;
  }
  value(key) = v;
}

STUB_EXPORT int stub_get(const char* key) {
  std::lock_guard<std::mutex> l(g_lock);
  if (std::strcmp(key, "progress") == 0) return g_progress;
  return value(key);
}

// The path Upgrade got, and the file's bytes as they were then.
STUB_EXPORT void stub_last_upgrade(char* path, int path_size, char* bytes, int bytes_size, int* length) {
  std::lock_guard<std::mutex> l(g_lock);
  std::snprintf(path, static_cast<size_t>(path_size), "%s", g_last_path.c_str());
  const size_t n = std::min<size_t>(g_last_bytes.size(), static_cast<size_t>(bytes_size));
  std::memcpy(bytes, g_last_bytes.data(), n);
  *length = static_cast<int>(g_last_bytes.size());
}

STUB_EXPORT int SearchComPort(const char16_t* port, int flag) {
  std::lock_guard<std::mutex> l(g_lock);
  count("SearchComPort");
  value("search_flag") = flag;
  value("search_port") = std::atoi(narrow(port).c_str() + 3);
  g_searched = true;
  return 0;
}

STUB_EXPORT int IsConneted() {
  std::lock_guard<std::mutex> l(g_lock);
  count("IsConneted");
  return g_searched && value("search_error") == 0 ? 1 : 0;
}

STUB_EXPORT int GetError() {
  std::lock_guard<std::mutex> l(g_lock);
  count("GetError");
  if (g_searched && value("search_error")) return value("search_error");
  if (value("fail_at") && g_progress >= value("fail_at")) return value("fail_code");
  return 0;
}

STUB_EXPORT void ClearError() {
  std::lock_guard<std::mutex> l(g_lock);
  count("ClearError");
}

STUB_EXPORT int SetUpgradeCom(int port) {
  std::lock_guard<std::mutex> l(g_lock);
  count("SetUpgradeCom");
  value("upgrade_port") = port;
  return 6;
}

STUB_EXPORT int ResetUpgradeProgress() {
  std::lock_guard<std::mutex> l(g_lock);
  count("ResetUpgradeProgress");
  g_progress = 0;
  return 0;
}

STUB_EXPORT int Upgrade(const char16_t* path) {
  std::lock_guard<std::mutex> l(g_lock);
  count("Upgrade");
  g_last_path = narrow(path);
  struct stat st{};
  if (::lstat(g_last_path.c_str(), &st) == 0) value("file_mode") = static_cast<int>(st.st_mode & 07777);
  const std::string folder = g_last_path.substr(0, g_last_path.rfind('/'));
  if (::stat(folder.c_str(), &st) == 0) value("folder_mode") = static_cast<int>(st.st_mode & 07777);
  std::ifstream in(g_last_path, std::ios::binary);
  g_last_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return value("upgrade");
}

STUB_EXPORT int GetUpgradeProgress() {
  std::lock_guard<std::mutex> l(g_lock);
  count("GetUpgradeProgress");
  if (!value("hold") && value("kilobytes") > 0 && g_progress < 99999999) {
    g_progress = g_progress >= value("kilobytes") ? 99999999 : g_progress + 1;
  }
  return g_progress;
}

STUB_EXPORT int ExitHostLinkMode() {
  std::lock_guard<std::mutex> l(g_lock);
  count("ExitHostLinkMode");
  return 0;
}

STUB_EXPORT int GetPortErrorText(char16_t* out, int capacity) {
  std::lock_guard<std::mutex> l(g_lock);
  const std::string text = value("port_gone") ? "COM" + std::to_string(value("upgrade_port")) + " went away." : "";
  const size_t n = std::min(text.size(), static_cast<size_t>(std::max(capacity - 1, 0)));
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(text[i]);
  if (capacity > 0) out[n] = 0;
  return static_cast<int>(text.size());
}
