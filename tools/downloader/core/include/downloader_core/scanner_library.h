// The downloader's binding of one scanner library ("scan.dll" or
// "scanvira.dll") by name from the program's folder: 67 names, of which nine
// are called. A library once loaded stays in the process (a thread of it may
// still run); dropping the binding only forgets its functions.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kv::downloader {

constexpr char kScanLibrary[] = "scan.dll";
constexpr char kScanviraLibrary[] = "scanvira.dll";
constexpr size_t kBoundNames = 67;

// The names bound, in table order.
extern const std::array<const char*, kBoundNames> kExportNames;

class ScannerLibrary {
 public:
  // Binds `logical` from `folder` unless it is bound already; another bound
  // library is dropped first. False when the library cannot be loaded or
  // lacks one of the nine functions the downloader calls.
  bool Bind(const std::string& logical, const std::string& folder);
  void Drop();
  bool bound() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // A bound function by name; null when the library lacks it or none is bound.
  void* function(const char* name) const;
  size_t bound_count() const;

  // The nine functions the downloader calls (bound() must hold).
  int SearchComPort(const char16_t* port, int flag) const { return search_(port, flag); }
  int IsConneted() const { return is_connected_(); }
  int GetError() const { return get_error_(); }
  void ClearError() const { clear_error_(); }
  int SetUpgradeCom(int port) const { return set_upgrade_com_(port); }
  int ResetUpgradeProgress() const { return reset_progress_(); }
  int Upgrade(const char16_t* path) const { return upgrade_(path); }
  int GetUpgradeProgress() const { return get_progress_(); }
  int ExitHostLinkMode() const { return exit_host_link_(); }
  // Beside the 67: the library's GetPortErrorText, why its port could not be
  // used or went away (UTF-8); empty when it has no word or the export.
  std::string PortErrorText() const;

 private:
  std::string name_;
  std::array<void*, kBoundNames> table_{};
  int (*search_)(const char16_t*, int) = nullptr;
  int (*is_connected_)() = nullptr;
  int (*get_error_)() = nullptr;
  void (*clear_error_)() = nullptr;
  int (*set_upgrade_com_)(int) = nullptr;
  int (*reset_progress_)() = nullptr;
  int (*upgrade_)(const char16_t*) = nullptr;
  int (*get_progress_)() = nullptr;
  int (*exit_host_link_)() = nullptr;
  int (*port_error_text_)(char16_t*, int) = nullptr;
};

}  // namespace kv::downloader
