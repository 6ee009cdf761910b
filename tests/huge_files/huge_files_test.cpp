// Files from outside far longer than any format allows: every reader answers
// its own error at once, without reading the file, and the process lives. And
// long files within a format's length that are not of that format.
// Each reader runs in a child process whose address space is limited, so a
// reader that tried to hold the file would fail there, not on the machine.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "address_limit.h"
#include "docuvio/rtf/rtf_document.h"
#include "downloader_core/downloader.h"
#include "editor_company/company.h"
#include "editor_core/file_store.h"
#include "editor_core/script_files.h"
#include "firmware_package.h"
#include "packager_core/packager.h"
#include "platform/ini.h"
#include "platform/named_file.h"
#include "scriptpkg/payload.h"
#include "scriptpkg/runner.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using kv::test::kCanLimit;
using kv::test::limit_address_space;

namespace {

constexpr uint64_t kHuge = uint64_t{8} << 30;
// What a reader may map besides what the child holds: far less than the file.
constexpr uint64_t kRoom = uint64_t{1} << 30;

// An exception that leaves `body` ends the child as it would end a program,
// and never reaches the test runner's own handlers there.
std::string answer_of(const std::function<std::string()>& body) noexcept { return body(); }

// How a child ended: what it answered, or why it did not.
std::string in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string answer = answer_of(body);
    const ssize_t written = ::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) != 0) {
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended with status " + std::to_string(status);
  return answer;
}

// One of the scanner libraries, loaded in the child as plenzo loads it.
class Library {
 public:
  explicit Library(const char* file) : handle_(::dlopen((std::string(KV_BIN_DIR "/") + file).c_str(), RTLD_NOW)) {}
  template <class Fn>
  Fn* get(const char* name) const {
    return handle_ ? reinterpret_cast<Fn*>(::dlsym(handle_, name)) : nullptr;
  }

 private:
  void* handle_;
};

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A call of an export taking a UTF-16 path, once the library is loaded.
std::string call_path_export(const char* library, const char* name, const std::string& path) {
  Library lib(library);
  auto* fn = lib.get<int32_t(const char16_t*)>(name);
  if (!fn) return std::string("no ") + name;
  limit_address_space(kRoom);
  return std::to_string(fn(wide(path).c_str()));
}

// The same for an export that also writes a text.
std::string call_info_export(const char* library, const std::string& path, const char* name) {
  Library lib(library);
  auto* fn = lib.get<int32_t(const char16_t*, char16_t*)>(name);
  if (!fn) return std::string("no ") + name;
  limit_address_space(kRoom);
  char16_t out[256] = {};
  return std::to_string(fn(wide(path).c_str(), out));
}

// A number of this process from a /proc file: "rchar" of io (bytes read by
// every read call), "VmHWM" of status (peak resident set, kB); 0 when absent.
uint64_t proc_number(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  return 0;
}

// What `call` answers, followed by what it cost when that comes near the size
// of the file it was given: bytes read (unless it must pass the whole file
// through a check) and growth of the peak resident set.
std::string cheaply(uint64_t file_size, bool reads_whole, const std::function<std::string()>& call) {
  const uint64_t read_before = proc_number("/proc/self/io", "rchar");
  const uint64_t held_before = proc_number("/proc/self/status", "VmHWM");
  std::string answer = call();
  const uint64_t read = proc_number("/proc/self/io", "rchar") - read_before;
  const uint64_t held = (proc_number("/proc/self/status", "VmHWM") - held_before) * 1024;
  if (!reads_whole && read > file_size / 8) answer += " read " + std::to_string(read >> 20) + " MB";
  if (held > file_size / 8) answer += " held " + std::to_string(held >> 20) + " MB";
  return answer;
}

class RecordingHost : public kv::packager::PackagerHost {
 public:
  std::string last;
  void Box(const std::string& text, kv::packager::Icon) override { last = text; }
  bool AskOkCancel(const std::string&) override { return true; }
  bool AskYesNo(const std::string&) override { return false; }
  kv::packager::Answer AskYesNoCancel(const std::string&) override { return kv::packager::Answer::kNo; }
  std::vector<std::string> OpenFiles(const kv::packager::FileFilter&, bool) override { return {}; }
  std::optional<std::string> SaveFile(const kv::packager::FileFilter&) override { return std::nullopt; }
};

// The packager's answer to `act` on its own core: the result and the box shown.
std::string packager_answer(const std::function<int(kv::packager::Packager&)>& act) {
  RecordingHost host;
  kv::SpawnRunner runner;
  kv::PrivateTempSpace temp;
  kv::packager::Packager core(KV_BIN_DIR "/Ferroquill", host, runner, temp);
  limit_address_space(kRoom);
  return std::to_string(act(core)) + " " + host.last;
}

class HugeFiles : public ::testing::Test {
 protected:
  // One sparse file, which takes no room on the disk, under every name.
  std::string named(const std::string& name) {
    const fs::path p = dir_.path() / name;
    if (!fs::exists(huge_)) {
      std::ofstream(huge_, std::ios::binary).put('\0');
      fs::resize_file(huge_, kHuge);
    }
    fs::create_hard_link(huge_, p);
    return p.string();
  }

  kv::test::TempDir dir_{"kv-huge-"};
  fs::path huge_ = dir_.path() / "huge";
};

TEST_F(HugeFiles, EveryReaderRefusesThemWithItsOwnError) {
  struct Case {
    const char* reader;
    std::string answer;  // what the reader gives for the huge file
    std::function<std::string()> run;
  };
  const std::string map = named("param.mmap"), plain_map = named("param.map"), conf = named("a.conf"),
                    pkg = named("fw.pkg"), bin = named("fw.bin"), ini = named("serial.ini"), script = named("s.ds1"),
                    security = named("s.ssc"), package = named("p.scp"), sheet = named("sheet.rtf");
  const std::string encrypted = (dir_.path() / "out.scp").string();
  const std::vector<Case> cases = {
      {"scan: the map", "-1", [&] { return call_path_export("libscan.so", "InitDLLConfig", map); }},
      {"scan: a plain map, stored first", "-1 nothing stored",
       [&] {
         const std::string r = call_path_export("libscan.so", "InitDLLConfig", plain_map);
         return r + (fs::exists(plain_map + ".mmap") ? " stored" : " nothing stored");
       }},
      {"Scanvira: the map", "-1", [&] { return call_path_export("libscanvira.so", "InitDLLConfig", map); }},
      {"scan: a configuration opened", "5", [&] { return call_path_export("libscan.so", "OpenConfFile", conf); }},
      {"Scanvira: a configuration opened", "5",
       [&] { return call_path_export("libscanvira.so", "OpenConfFile", conf); }},
      {"scan: a configuration listed", "5",
       [&] { return call_info_export("libscan.so", conf, "get_ConfFileInfo"); }},
      {"scan: a firmware package listed", "-1",
       [&] { return call_info_export("libscan.so", pkg, "get_BinFileInfo"); }},
      {"scan: a firmware package to upgrade", "5", [&] { return call_path_export("libscan.so", "Upgrade", pkg); }},
      {"the firmware package reader", "-27", [&] {
         limit_address_space(kRoom);
         return std::to_string(kv::LoadPackage(pkg.c_str()));
       }},
      {"Scanvira: a firmware file listed", "5",
       [&] { return call_info_export("libscanvira.so", bin, "get_BinFileInfo"); }},
      {"Scanvira: a firmware file to upgrade", "5",
       [&] { return call_path_export("libscanvira.so", "Upgrade", bin); }},
      {"Upgrav: a firmware package sent", "-3",
       [&] {
         Library lib("libUpgrav.so");
         auto* start = lib.get<int(const char*)>("start_upgrade");
         if (!start) return std::string("no start_upgrade");
         limit_address_space(kRoom);
         return std::to_string(start(pkg.c_str()));
       }},
      {"scan: serial settings", "0",
       [&] {
         Library lib("libscan.so");
         auto* set = lib.get<int(const char16_t*, char*)>("SetEngineCommStateByINI");
         if (!set) return std::string("no SetEngineCommStateByINI");
         limit_address_space(kRoom);
         char out[64] = {};
         return std::to_string(set(wide(ini).c_str(), out));
       }},
      {"settings file", "none",
       [&] {
         limit_address_space(kRoom);
         return kv::ini::load(ini) ? std::string("read") : std::string("none");
       }},
      {"editor: the company setting", "none",
       [&] {
         limit_address_space(kRoom);
         return kv::editor::ReadIniValue(ini, "Global", "Company", 31) ? std::string("read") : std::string("none");
       }},
      {"editor: a script", "27",
       [&] {
         limit_address_space(kRoom);
         kv::editor::PosixFileStore files;
         int error = 0;
         const bool read = files.Read(script, kv::editor::kMaxScriptFileSize - 1, error).has_value();
         return read ? std::string("read") : std::to_string(error);
       }},
      {"packager: a script added", "-1 File is too large: " + script + ".",
       [&] { return packager_answer([&](kv::packager::Packager& p) { return p.AddScriptToList(script); }); }},
      {"packager: a security script added", "-1 File is too large: " + security + ".",
       [&] { return packager_answer([&](kv::packager::Packager& p) { return p.AddSecurityScript(security); }); }},
      {"packager: a package imported", "0 Unkonw packet !",
       [&] { return packager_answer([&](kv::packager::Packager& p) { return p.ImportPath(package) ? 1 : 0; }); }},
      {"encrypt: its input", "1 nothing written",
       [&] {
         limit_address_space(kRoom);
         const char* argv[] = {"encrypt", package.c_str(), encrypted.c_str(), "KT Marlo Visten", "packet.cfg"};
         const int r = kv::EncryptMain(5, argv, 1);
         return std::to_string(r) + (fs::exists(encrypted) ? " written" : " nothing written");
       }},
      {"downloader: a package chosen", "Error: Unknown Package file.",
       [&] {
         limit_address_space(kRoom);
         return kv::downloader::BrowsePackage(package).error;
       }},
      {"downloader: a package sent", "not opened",
       [&] {
         limit_address_space(kRoom);
         return std::string(kv::downloader::LoadPackagePayload(package).opened ? "opened" : "not opened");
       }},
      {"Docuvio: a sheet", "none",
       [&] {
         limit_address_space(kRoom);
         return docuvio::rtf::read_file(sheet) ? std::string("read") : std::string("none");
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(in_child(c.run), c.answer) << c.reader;
}

// A disc image named as firmware: long, yet within the length a package may
// have. Every reader tells it from its first bytes, before reading the rest or
// taking memory for it; a file that begins as a package but is damaged is
// passed through its CRC without being held.
TEST_F(HugeFiles, AForeignFileIsToldFromItsFirstBytes) {
  constexpr uint64_t kImage = uint64_t{700} << 20, kDamaged = uint64_t{256} << 20;
  auto sparse = [&](const std::string& name, const std::string& first_bytes, uint64_t size) {
    const fs::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << first_bytes;
    fs::resize_file(p, size);
    return p.string();
  };
  // An ISO 9660 image begins with 32 KiB of zeros.
  const std::string image = sparse("disc.bin", std::string(16, '\0'), kImage);
  const std::string damaged = sparse("damaged.pkg", "GKPC", kDamaged);
  // get_BinFileInfo of a library, as the file browser describes a file.
  auto listed = [&](const char* library, const std::string& file, uint64_t size, bool reads_whole) {
    return [=] {
      Library lib(library);
      auto* describe = lib.get<int32_t(const char16_t*, char16_t*)>("get_BinFileInfo");
      if (!describe) return std::string("no get_BinFileInfo");
      limit_address_space(kRoom);
      char16_t out[256] = {};
      return cheaply(size, reads_whole,
                     [&] { return describe(wide(file).c_str(), out) != 0 ? std::string("refused") : "described"; });
    };
  };
  struct Case {
    const char* reader;
    std::string answer;
    std::function<std::string()> run;
  };
  const std::vector<Case> cases = {
      {"scan: the image listed", "refused", listed("libscan.so", image, kImage, false)},
      {"Scanvira: the image listed", "refused", listed("libscanvira.so", image, kImage, false)},
      {"scan: a damaged package listed", "refused", listed("libscan.so", damaged, kDamaged, true)},
      {"scan: the image to upgrade", "5",
       [&] {
         Library lib("libscan.so");
         auto* upgrade = lib.get<int32_t(const char16_t*)>("Upgrade");
         if (!upgrade) return std::string("no Upgrade");
         limit_address_space(kRoom);
         return cheaply(kImage, false, [&] { return std::to_string(upgrade(wide(image).c_str())); });
       }},
      {"Upgrav: the image sent", "-3",
       [&] {
         Library lib("libUpgrav.so");
         auto* start = lib.get<int(const char*)>("start_upgrade");
         if (!start) return std::string("no start_upgrade");
         limit_address_space(kRoom);
         return cheaply(kImage, false, [&] { return std::to_string(start(image.c_str())); });
       }},
      {"the firmware package reader", "-120",
       [&] {
         limit_address_space(kRoom);
         return cheaply(kImage, false, [&] { return std::to_string(kv::LoadPackage(image.c_str())); });
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(in_child(c.run), c.answer) << c.reader;
}

// A map within its length that the memory left cannot hold: the library
// answers the map's error instead of letting the failure end the process.
TEST_F(HugeFiles, AnExportOutOfMemoryAnswersItsError) {
  const fs::path map = dir_.path() / "long.mmap";
  std::ofstream(map, std::ios::binary).put('\0');
  fs::resize_file(map, 48u << 20);
  const std::string answer = in_child([&] {
    Library lib("libscan.so");
    auto* init = lib.get<int32_t(const char16_t*)>("InitDLLConfig");
    if (!init) return std::string("no InitDLLConfig");
    limit_address_space(16u << 20);
    return std::to_string(init(wide(map.string()).c_str()));
  });
  EXPECT_EQ(answer.rfind("ended", 0), std::string::npos) << answer;
  if (kCanLimit) {
    EXPECT_EQ(answer, "-1");
  }
}

// A reader that runs out of memory part-way lets go of the file: a program
// that catches it and goes on (Docuvio refusing a sheet) keeps no descriptor.
TEST_F(HugeFiles, AReadThatRunsOutOfMemoryLetsGoOfTheFile) {
  const fs::path file = dir_.path() / "long.rtf";
  std::ofstream(file, std::ios::binary).put('{');
  fs::resize_file(file, 48u << 20);
  const std::string answer = in_child([&] {
    auto open_files = [] {
      std::error_code ec;
      return std::distance(fs::directory_iterator("/proc/self/fd", ec), fs::directory_iterator());
    };
    const auto before = open_files();
    limit_address_space(16u << 20);
    std::string read;
    try {
      read = kv::named_file::read_all(file.string(), uint64_t{64} << 20) ? "read" : "not read";
    } catch (const std::bad_alloc&) {
      read = "out of memory";
    }
    return read + ", " + std::to_string(open_files() - before) + " kept open";
  });
  EXPECT_EQ(answer, kCanLimit ? "out of memory, 0 kept open" : "read, 0 kept open");
}

}  // namespace
