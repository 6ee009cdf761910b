/*
 * Runs one download on a worker thread. The protocol library first checks the scanner's model,
 * firmware and host link and sets its script options. The package payload is then written to a
 * private temporary folder and handed to the bound scanner library, whose upgrade progress moves
 * the bar. Every stage logs through DownloaderView and advances one shared counter that is the
 * progress percentage itself. Any failure ends the chain with -1, returns the bar to 0 and
 * re-enables the window.
 */
#include "downloader_core/downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "protocol/kestravon.h"
#include "protocol/port_failure.h"
#include "scan/plain_errors.h"
#include "scriptpkg/format.h"
#include "scriptpkg/runner.h"

namespace kv::downloader {

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

// Reads exactly `n` bytes at `offset`; false on a short read.
bool ReadAt(int fd, uint8_t* out, size_t n, off_t offset) {
  // pread may return fewer bytes than asked, so the loop resumes where it stopped. An interrupted
  // call is retried, and end of file or an error gives false.
  while (n > 0) {
    const ssize_t r = ::pread(fd, out, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

// Creates `path` anew (never through a link, never over an existing file),
// owner-only, and writes `bytes` into it.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL fails if the name exists and O_NOFOLLOW refuses a symbolic link there, so the bytes
  // only land in a file this call created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

// Only the first argument's first character decides. No arguments, or an empty first one, pick the
// standard wording.
bool IsOemCommandLine(const std::vector<std::string>& args) { return !args.empty() && !args[0].empty() && args[0][0] == '2'; }

BrowseResult BrowsePackage(const std::string& path) {
  BrowseResult r;
  const int fd = kv::named_file::open_read(path.c_str(), kScriptPackageFileMax);
  // EFBIG from the size-limited open is not reported as an open error. The file falls through to
  // the unknown-package text, since head stays zeroed and read is false.
  if (fd < 0 && errno != EFBIG) {
    r.error = Format("Can not open file: %s (%d)", path.c_str(), errno);
    return r;
  }
  uint8_t head[kPackageHeaderSize] = {};
  // A file longer than a package can be is none.
  const bool read = fd >= 0 && ReadAt(fd, head, sizeof head, 0);
  if (fd >= 0) ::close(fd);
  const PackageHeader h = DecodeHeader(head);
  if (!read || h.magic != kPackageMagic) {
    r.error = "Error: Unknown Package file.";
    return r;
  }
  r.package = Package{path, h.platform, h.v2};
  return r;
}

Payload LoadPackagePayload(const std::string& path) {
  Payload p;
  const int fd = kv::named_file::open_read(path.c_str(), kScriptPackageFileMax);
  if (fd < 0) return p;
  // opened is set as soon as the file opens. A caller can therefore tell an unopenable file from
  // one that opened but yields no payload.
  p.opened = true;
  struct stat st{};
  uint8_t head[kPackageHeaderSize];
  if (::fstat(fd, &st) == 0 && ReadAt(fd, head, sizeof head, 0)) {
    const PackageHeader h = DecodeHeader(head);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // A payload that starts inside the header or at or past the end is none.
    if (h.magic == kPackageMagic && h.payload_offset >= kPackageHeaderSize && h.payload_offset < size) {
      // Example: a 5000-byte package whose payload offset is 512 gives 4488 bytes read from offset
      // 512. A short read empties bytes, so a partial payload is never returned.
      p.bytes.resize(size - h.payload_offset);
      if (!ReadAt(fd, p.bytes.data(), p.bytes.size(), h.payload_offset)) p.bytes.clear();
    }
  }
  ::close(fd);
  return p;
}

Downloader::Downloader(std::string folder, bool oem, DownloaderView& view)
    : folder_(std::move(folder)), oem_(oem), view_(view) {}

Downloader::~Downloader() { Wait(); }

bool Downloader::Start(const DownloadRequest& request) {
  if (running_.exchange(true)) return false;
  // The previous thread has already stored false but may still be finishing, so it is joined
  // before thread_ is reused.
  Wait();  // the thread of the download before, ended by itself
  thread_.start([this, request] {
    RunDownload(request);
    running_.store(false);
  });
  return true;
}

void Downloader::Wait() { thread_.join(); }

void Downloader::Step(int* counter, int by) {
  *counter += by;
  view_.SetProgress(*counter);
}

std::string Downloader::HostLinkError() const {
  return oem_ ? "Error: Please scan \"ORV Set Up Link\" command first.\r\n"
              : "Error: Please scan \"Host Link\" command first.\r\n";
}

int Downloader::WaitForSearch() {
  // A connection wins over an error seen on the same pass. Polling repeats every kPollMs.
  for (;;) {
    if (library_.IsConneted()) return 0;
    if (const int e = library_.GetError()) return e;
    if (!clock::sleep(kPollMs)) return -1;
  }
}

void Downloader::LogPortFailure(const std::string& why) {
  if (!why.empty()) view_.Log(why + "\r\n");
}

void Downloader::ForceExitHostLink(const std::string& port) {
  // Runs after the protocol library failed to open the port. Scanvira replaces any other binding,
  // and only a connected scanner is told to leave host link mode. Every failure here is silent.
  if (!library_.Bind(kScanviraLibrary, folder_)) return;
  const std::u16string wide = text::from_utf8(port);
  library_.SearchComPort(wide.c_str(), 1);
  if (WaitForSearch() != 0) return;
  view_.Log("Exit HostLink mode...\r\n");
  library_.ExitHostLinkMode();
  library_.Drop();
  clock::sleep(kRescueSettleMs);
}

int Downloader::CheckScannerAndSetScripts(const DownloadRequest& rq, int* counter) {
  view_.Log("Connect...\r\n");
  Step(counter);
  // The port goes over in the ANSI code page with the baud rate appended, so "COM7" becomes
  // "COM7:115200,".
  const std::string port_text = text::to_ansi(text::from_utf8(rq.port)) + ":115200,";
  std::string why;
  const HConnect h = proto::search_com(port_text.c_str(), why);
  // With no handle there is nothing to disconnect, so -2 returns at once and skips the final step.
  if (h == KV_INVALID_HCONNECT) {
    view_.Log(Format("Error: Failed to open COM Port. (%d)\r\n", GetLastErrorCode(h)));
    LogPortFailure(why);
    ForceExitHostLink(rq.port);
    return -2;
  }
  Step(counter);
  view_.Log("Get info...\r\n");
  const int result = [&] {
    // Zeroed before each read: the lookup reads fixed offsets whatever the texts' lengths.
    uint8_t block[kIdentityBlockSize] = {};
    if (GetDeviceInfo(h, block, 0x0F) != KV_OK) {
      view_.Log(Format("Error: Failed to get info. (%d)\r\n", GetLastErrorCode(h)));
      return -1;
    }
    const int model_class = LookupModelClass(block);
    // Packages with the v2 flag also need the second info block, whose revision character must be
    // '2'.
    if (rq.package.v2 == kV2Flag) {
      std::memset(block, 0, sizeof block);
      if (GetDeviceInfo(h, block, 0x10) != KV_OK || block[kRevisionOffset] - '0' != 2) {
        view_.Log("Rev. ERROR : Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.01\r\n");
        view_.Log("Please update Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.02\r\n");
        return -1;
      }
      view_.Log(Format("Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.%02x\r\n", block[kRevisionOffset] - '0'));
    }
    // Only class 2D scanners are asked about host link, and this happens before the support and
    // model tests. An unlinked 2D scanner therefore gets the host-link error even for a package
    // that would not fit it.
    if (model_class == kClass2D && CheckHostLink(h) != KV_OK) {
      view_.Log(HostLinkError());
      return -1;
    }
    Step(counter);
    if (model_class == kClassNone) {
      view_.Log("Error: This device does not support the function.\r\n");
      return -1;
    }
    // Platform byte 0 needs class 0 and byte 1 needs class 1. kClassNone has already been turned
    // away.
    if (model_class != rq.package.platform) {
      view_.Log("Error: Model mismatch.\r\n");
      return -1;
    }
    Step(counter);
    view_.Log("Setting...\r\n");
    TransmissionSettings s{};
    s.script_number = 1;
    s.data_script = static_cast<uint8_t>(rq.data_script);
    s.security_script = static_cast<uint8_t>(rq.security_script);
    if (SetTransmission(h, &s, KV_TX_SCRIPT_NUMBER | KV_TX_DATA_SCRIPT | KV_TX_SECURITY_SCRIPT) != KV_OK) {
      view_.Log(Format("Error: Failed to set. (%d)\r\n", GetLastErrorCode(h)));
      return -1;
    }
    Step(counter);
    return 0;
  }();
  // A port that went away during the check says so after the failure.
  if (result != 0) LogPortFailure(proto::connection_port_failure(h));
  // The connection is closed after every check that opened it. A full pass moves counter from 1 to
  // 13 in six steps.
  Disconnect(h);
  Step(counter);
  return result;
}

int Downloader::RunDownload(const DownloadRequest& rq) {
  int counter = 1;
  view_.SetBusy(true);
  view_.SetProgress(0);
  view_.ClearLog();
  // DL.scp's private folder; it goes with everything in it on every road out.
  std::unique_ptr<PrivateTempFolder> temp;
  const int result = [&] {
    if (CheckScannerAndSetScripts(rq, &counter) != 0) return -1;
    view_.Log("Load file...\r\n");
    const Payload payload = LoadPackagePayload(rq.package.path);
    if (!payload.opened) view_.Log("Error: Can not open file.\r\n");
    std::string dl_path;
    // An empty payload gets no folder, so it ends in the load error. An unopenable file logs both
    // errors.
    if (!payload.bytes.empty()) temp = PrivateTempFolder::create("kvdl-");
    if (temp) dl_path = temp->path() + "/" + kPayloadName;
    if (!temp || !WriteNewFile(dl_path, payload.bytes)) {
      view_.Log("Error: Failed to load Package file.\r\n");
      return -1;
    }
    Step(&counter);
    view_.Log("Download...\r\n");
    const std::u16string port = text::from_utf8(rq.port);
    // kPlatform1D packages go through Scanvira, which must also find the scanner on the port.
    // Other packages only bind the scan library.
    if (rq.package.platform == kPlatform1D) {
      if (!library_.Bind(kScanviraLibrary, folder_)) {
        view_.Log("Error: Failed to load Scan_1d_zevo.dll\r\n");
        return -1;
      }
      library_.SearchComPort(port.c_str(), 1);
      const int e = WaitForSearch();
      if (e == kv::scan::kPlainNoScanner) {
        view_.Log(HostLinkError());
        LogPortFailure(library_.PortErrorText());
        return -1;
      }
      if (e != 0) {
        view_.Log(Format("Error: Failed to open COM Port. (%d)\r\n", e));
        LogPortFailure(library_.PortErrorText());
        return -1;
      }
    } else if (!library_.Bind(kScanLibrary, folder_)) {
      view_.Log("Error: Failed to load Scan_2d_zevo.dll\r\n");
      return -1;
    }
    Step(&counter);
    library_.ClearError();
    Step(&counter);
    // The port number is read past three characters: "COM7" gives 7, "COM12" gives 12, and three
    // characters or fewer give 0.
    library_.SetUpgradeCom(std::atoi(rq.port.size() > 3 ? rq.port.c_str() + 3 : ""));
    library_.ResetUpgradeProgress();
    const std::u16string wide_path = text::from_utf8(dl_path);
    // A nonzero return is the library's error code. After it, as after every later communication
    // failure, the scanner is asked to leave host link mode.
    if (const int r = library_.Upgrade(wide_path.c_str())) {
      view_.Log(Format("Error: Communication failed. (%d)\r\n", r));
      LogPortFailure(library_.PortErrorText());
      library_.ExitHostLinkMode();
      return -1;
    }

    // The bar moves with the kilobytes the library reports, up to 94.
    const int kilobytes = std::max<int>(1, static_cast<int>(payload.bytes.size() / 1024));
    const int step = (94 - counter) / kilobytes;
    int target = counter, last = 0;
    uint64_t last_change = clock::now_ms();
    for (;;) {
      if (const int e = library_.GetError()) {
        view_.Log(Format("Error: Communication failed. (%d)\r\n", e));
        LogPortFailure(library_.PortErrorText());
        library_.ExitHostLinkMode();
        return -1;
      }
      const int progress = library_.GetUpgradeProgress();
      // A value above 10000 ends the loop as done. Any other change of value counts as one step.
      if (progress > 10000) break;
      if (progress != last) {
        last = progress;
        target += step;
        last_change = clock::now_ms();
      } else if (clock::now_ms() - last_change >= kNoProgressLimitMs) {
        view_.Log(Format("Error: Communication failed. (%d)\r\n", kv::scan::kPlainUpgradeFailed));
        LogPortFailure(library_.PortErrorText());
        library_.ExitHostLinkMode();
        return -1;
      }
      while (counter < target) view_.SetProgress(++counter);
      // A sleep cut short by a stop request leaves with -1 and no error line.
      if (!clock::sleep(kPaceMs)) return -1;
    }
    if (rq.package.platform == kPlatform1D) library_.ExitHostLinkMode();
    clock::sleep(kFinishStepMs);
    view_.SetProgress(97);
    clock::sleep(kFinishStepMs);
    view_.SetProgress(100);
    view_.Log("Finish.");
    return 0;
  }();
  temp.reset();
  view_.SetBusy(false);
  // A connection failure's -2 reaches the caller as -1.
  if (result != 0) view_.SetProgress(0);
  return result;
}

}  // namespace kv::downloader
