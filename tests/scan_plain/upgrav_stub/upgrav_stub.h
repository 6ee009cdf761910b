// The test side of the scripted Upgrav stand-in (upgrav_stub.cpp): its
// scripting and inspection calls, found in the copy loaded from a folder,
// the same copy scan loads from there.
#pragma once
#include <string>

#include <platform/dynlib.h>

namespace kv::test {

struct UpgravStub {
  void (*set)(const char* key, int value) = nullptr;
  int (*get)(const char* key) = nullptr;
  void (*last_path)(char* out, int cap) = nullptr;

  // Loads the stand-in from `dir`; false when it or one of its calls is missing.
  bool load(const std::string& dir) {
    void* h = kv::dynlib::load("Upgrav.dll", dir);
    if (!h) return false;
    set = reinterpret_cast<decltype(set)>(kv::dynlib::symbol(h, "upgrav_stub_set"));
    get = reinterpret_cast<decltype(get)>(kv::dynlib::symbol(h, "upgrav_stub_get"));
    last_path = reinterpret_cast<decltype(last_path)>(kv::dynlib::symbol(h, "upgrav_stub_last_path"));
    return set && get && last_path;
  }
};

}  // namespace kv::test
