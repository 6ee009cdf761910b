// Libraries by their Windows logical names, loaded by absolute path only.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>

#include "platform/dynlib.h"

namespace kv::dynlib {

namespace {

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string absolute(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return {};
}

}  // namespace

std::string file_name(const std::string& logical) {
  if (logical.size() > 4) {
    std::string ext = logical.substr(logical.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") return "lib" + logical.substr(0, logical.size() - 4) + ".so";
  }
  return logical;
}

namespace {

std::string exe_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return buf;
}

std::string& stand_in_dir() {
  static std::string dir;
  return dir;
}

}  // namespace

void set_program_dir(const std::string& dir) { stand_in_dir() = dir; }

std::string program_dir() {
  if (!stand_in_dir().empty()) return stand_in_dir();
  const std::string exe = exe_path();
  return exe.empty() ? std::string() : dir_of(exe);
}

std::string module_dir(const void* addr) {
  Dl_info info{};
  // The main program may be reported by a relative argv[0] (and the working
  // folder may have changed since); /proc knows it for sure.
  if (!dladdr(addr, &info) || !info.dli_fname || info.dli_fname[0] != '/') return program_dir();
  std::string path = absolute(info.dli_fname);
  if (path.empty() || path == exe_path()) return program_dir();
  return dir_of(path);
}

void* load(const std::string& logical, const std::string& dir) {
  std::string name = file_name(logical);
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos) return nullptr;
  std::string folder = absolute(dir);
  if (folder.empty()) return nullptr;
  // An absolute path: dlopen never searches for it.
  std::string path = (folder == "/" ? "" : folder) + "/" + name;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* symbol(void* handle, const char* name) {
  if (!handle || !name) return nullptr;
  return dlsym(handle, name);
}

}  // namespace kv::dynlib
