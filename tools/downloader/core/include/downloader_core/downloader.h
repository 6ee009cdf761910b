// The downloader below its window: the chosen package, the scanner check over
// the protocol library, the payload in a private temporary folder, and the
// download thread that sends it through scan or Scanvira. The thread reports
// only through DownloaderView, whose calls the window queues to itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloader_core/model_table.h"
#include "downloader_core/scanner_library.h"
#include "platform/thread.h"

namespace kv::downloader {

// The pacing loop gives up after this long without progress (project clock).
constexpr uint32_t kNoProgressLimitMs = 600000;
constexpr uint32_t kPollMs = 50;        // library search
constexpr uint32_t kPaceMs = 100;       // upgrade progress
constexpr uint32_t kFinishStepMs = 1000;
constexpr uint32_t kRescueSettleMs = 5000;
constexpr char kPayloadName[] = "DL.scp";

// "2..." is the OEM wording (ORV Set Up Link), anything else the standard one.
bool IsOemCommandLine(const std::vector<std::string>& args);

struct Package {
  std::string path;   // UTF-8
  uint8_t platform = 0;  // header byte 12: 0 goes through Scanvira, else scan
  uint8_t v2 = 0;        // header byte 13
};

// Reads the header of a chosen package. The package, or the text of the
// error box ("Can not open file: %s (%d)", "Error: Unknown Package file.").
struct BrowseResult {
  std::optional<Package> package;
  std::string error;
};
BrowseResult BrowsePackage(const std::string& path);

// The payload of a package: the bytes from its payload offset to its end,
// read within the file's size. Empty when the file does not open, is no
// package, or its payload offset lies inside the header or at or past the end.
struct Payload {
  bool opened = false;
  std::vector<uint8_t> bytes;
};
Payload LoadPackagePayload(const std::string& path);

// What the download thread shows; called on the thread.
class DownloaderView {
 public:
  virtual ~DownloaderView() = default;
  virtual void Log(const std::string& text) = 0;  // appended as it is
  virtual void ClearLog() = 0;
  virtual void SetProgress(int percent) = 0;
  // Download, Browse and the port list off (true) or on again.
  virtual void SetBusy(bool busy) = 0;
};

// Everything a download needs, copied at the click.
struct DownloadRequest {
  Package package;
  std::string port;  // "COM7"
  int data_script = 0;      // 0 Disable, 1 Enable
  int security_script = 0;
};

class Downloader {
 public:
  // `folder` holds the scanner libraries; `oem` picks the wording.
  Downloader(std::string folder, bool oem, DownloaderView& view);
  // Waits for a running download (the window refuses to close meanwhile).
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Starts the download thread; false while one runs.
  bool Start(const DownloadRequest& request);
  bool running() const { return running_.load(); }
  // Waits until the thread has ended.
  void Wait();

  // The thread's body and its parts, for tests on the caller's thread.
  int RunDownload(const DownloadRequest& request);
  // The check over the protocol library; advances `counter` by its steps.
  // 0, -1 (a failure, logged) or -2 (no connection; the rescue ran).
  int CheckScannerAndSetScripts(const DownloadRequest& request, int* counter);

  ScannerLibrary& library() { return library_; }
  const std::string& folder() const { return folder_; }
  bool oem() const { return oem_; }

 private:
  void Step(int* counter, int by = 2);
  void ForceExitHostLink(const std::string& port);
  // Why the port could not be used or went away, as a log line of its own.
  void LogPortFailure(const std::string& why);
  // Polls the search of the bound library: 0 connected, else its error
  // (-1 when the thread was asked to stop).
  int WaitForSearch();
  std::string HostLinkError() const;

  std::string folder_;
  bool oem_;
  DownloaderView& view_;
  ScannerLibrary library_;
  std::atomic<bool> running_{false};
  Thread thread_;
};

}  // namespace kv::downloader
