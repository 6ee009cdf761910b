// Loading libraries by their Windows logical name from the program's own
// folder ("scan.dll" -> <folder>/libscan.so), never from the search path.
#pragma once
#include <string>

namespace kv::dynlib {

// "scan.dll" -> "libscan.so", "Upgrav.dll" -> "libUpgrav.so"; other names unchanged.
std::string file_name(const std::string& logical);
// Folder (with no trailing '/') of the shared object or program that holds `addr`.
std::string module_dir(const void* addr);
// Folder of the running program, or the one set below.
std::string program_dir();
// Makes `dir` count as the running program's folder, for module_dir of the
// program's own code too ("" undoes it): tests and benchmarks are built apart
// from the installed layout and set it before main.
void set_program_dir(const std::string& dir);
// Loads `logical` from `dir`; nullptr when missing. Handles stay loaded for the process.
void* load(const std::string& logical, const std::string& dir);
void* symbol(void* handle, const char* name);

}  // namespace kv::dynlib
