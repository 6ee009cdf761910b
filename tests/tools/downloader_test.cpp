// The downloader: the model tables, packages and payloads, the library
// binding, the check and the download thread against scanner-sim with
// stand-in libraries (pacing, errors, both roads), the window, and whole
// downloads through the real scan and Upgrav.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

#include "downloader_window.h"
#include "fifo_feeder.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/serial.h"
#include "scriptpkg/format.h"
#include "scriptpkg/runner.h"
#include "sim_process.h"
#include "test_main.h"
#include "tools_test_support.h"

using namespace kv::downloader;
using kv::tools::test::ReadFile;
using kv::tools::test::ToolsFolder;
using kv::tools::test::WriteFile;

namespace {

// What the download thread showed, in order.
class RecordingView : public DownloaderView {
 public:
  void Log(const std::string& text) override {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> l(m_);
      log_ += text;
      hook = on_log;
    }
    if (hook) hook(text);
  }
  void ClearLog() override {
    std::lock_guard<std::mutex> l(m_);
    log_.clear();
  }
  void SetProgress(int p) override {
    std::lock_guard<std::mutex> l(m_);
    progress_.push_back(p);
  }
  void SetBusy(bool b) override {
    std::lock_guard<std::mutex> l(m_);
    busy_.push_back(b);
  }
  std::string log() const {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  std::vector<int> progress() const {
    std::lock_guard<std::mutex> l(m_);
    return progress_;
  }
  std::vector<bool> busy() const {
    std::lock_guard<std::mutex> l(m_);
    return busy_;
  }
  // Runs on the thread after each log line (tests act on the scanner there).
  std::function<void(const std::string&)> on_log;

 private:
  mutable std::mutex m_;
  std::string log_;
  std::vector<int> progress_;
  std::vector<bool> busy_;
};

// A package with one script: header, entry, description, then `payload`
// bytes; `offset` replaces the payload offset when not 0.
std::string SyntheticPackage(uint8_t platform, uint8_t v2, size_t payload, uint32_t offset = 0) {
  kv::PackageHeader h;
  h.count = 1;
  h.payload_offset = offset ? offset : kv::PayloadOffsetFor(1);
  h.platform = platform;
  h.v2 = v2;
  std::string out(kv::PayloadOffsetFor(1), '\0');
  kv::EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  kv::PackageEntry e;
  e.body_size = 7;
  std::snprintf(e.name.data(), e.name.size(), "one");
  kv::EncodeEntry(e, reinterpret_cast<uint8_t*>(out.data()) + kv::kPackageHeaderSize);
  for (size_t i = 0; i < payload; ++i) out.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  return out;
}

std::string PayloadOf(const std::string& package) { return package.substr(kv::PayloadOffsetFor(1)); }

// A package the packager makes of `scripts` (name, text) with the real encrypt.
std::string PackWithPackager(const QTemporaryDir& dir, uint8_t platform,
                             const std::vector<std::pair<QString, std::string>>& scripts) {
  kv::tools::test::ScriptedPackagerHost host;
  kv::SpawnRunner runner;
  kv::PrivateTempSpace space;
  kv::packager::Packager packager(ToolsFolder().toStdString(), host, runner, space);
  packager.SetPlatform(platform);
  std::vector<std::string> paths;
  for (const auto& [name, text] : scripts) {
    WriteFile(dir.filePath(name), text);
    paths.push_back(dir.filePath(name).toStdString());
  }
  packager.AddFiles(paths);
  host.save.push_back(dir.filePath("made.scp").toStdString());
  packager.Pack();
  return ReadFile(dir.filePath("made.scp"));
}

struct StubLibrary {
  using Set = void (*)(const char*, int);
  using Get = int (*)(const char*);
  using Last = void (*)(char*, int, char*, int, int*);
  Set set = nullptr;
  Get get = nullptr;
  Last last = nullptr;
  explicit StubLibrary(const char* logical) {
    void* h = kv::dynlib::load(logical, KV_STUB_LIBRARIES);
    if (!h) return;
    set = reinterpret_cast<Set>(kv::dynlib::symbol(h, "stub_set"));
    get = reinterpret_cast<Get>(kv::dynlib::symbol(h, "stub_get"));
    last = reinterpret_cast<Last>(kv::dynlib::symbol(h, "stub_last_upgrade"));
    set("reset", 0);
  }
  std::string last_path() const {
    char path[1024], bytes[1];
    int n = 0;
    last(path, sizeof path, bytes, 0, &n);
    return path;
  }
  std::string last_bytes() const {
    std::string b(1 << 20, '\0');
    char path[1024];
    int n = 0;
    last(path, sizeof path, b.data(), static_cast<int>(b.size()), &n);
    b.resize(static_cast<size_t>(n));
    return b;
  }
};

// The folders of this test's temporary files: the DL.scp folders go there.
class TempRoot {
 public:
  TempRoot() : saved_(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir_.path().toUtf8()); }
  ~TempRoot() { qputenv("TMPDIR", saved_); }
  // DL.scp folders left in it.
  int left() const { return static_cast<int>(QDir(dir_.path()).entryList({"kvdl-*"}, QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

std::vector<std::string> Sim(const char* vendor, const char* model, const char* firmware) {
  return {"--vendor", vendor, "--id", model, "--firmware", firmware};
}

DownloadRequest Request(const QTemporaryDir& dir, const std::string& package, int data = 1, int security = 0,
                        const char* port = "COM7") {
  const QString path = dir.filePath("pkg.scp");
  WriteFile(path, package);
  DownloadRequest rq;
  rq.package = *BrowsePackage(path.toStdString()).package;
  rq.port = port;
  rq.data_script = data;
  rq.security_script = security;
  return rq;
}

}  // namespace

class DownloaderCore : public QObject {
  Q_OBJECT
 private slots:
  void modelClasses() {
    struct Case {
      const char* vendor;
      const char* model;
      const char* firmware;
      int expected;
    };
    const Case cases[] = {
        {"ZEVO", "KESTRAVON F814BT", "2.50", 0},  // row F814 already fits
        {"ZEVO", "KESTRAVON F814BT", "2.00", 3},  // F814 and F814BT both want more
        {"ZEVO", "KESTRAVON F814BT", "3.01", 0},
        {"ZEVO", "KESTRAVON A334", "0.00", 1},
        {"ZEVO", "KESTRAVON A334", "2.05", 1},
        {"ZEVO", "KESTRAVON F364", "1.04", 3},
        {"ZEVO", "KESTRAVON F364", "3.00", 0},  // a greater major number fits
        {"ZEVO", "KESTRAVON PA834BT", "0.99", 3},
        {"ZEVO", "KESTRAVON PA834BT", "1.00", 1},
        {"ZEVO", "A334", "2.00", 3},  // the maker's model text starts after ten characters
        {"VORN", "ORV727-3", "3.50", 0},  // ORV727 comes first
        {"VORN", "ORV587-2", "1.99", 1},  // ORV587 fits at 1.00
        {"VORN", "ORV524", "0.00", 1},
        {"MOVRA", "OSVA6987", "2.04", 3},
        {"MOVRA", "OSVA6987", "2.05", 0},
        {"MOVRA", "OSVA 6474E+", "2.01", 0},
        {"ABCD", "KESTRAVON A334", "9.99", 3},
        {"ZEV", "KESTRAVON A334", "9.99", 3},
    };
    for (const Case& c : cases) {
      uint8_t block[kIdentityBlockSize] = {};
      std::memcpy(block, c.vendor, std::strlen(c.vendor));
      std::memcpy(block + 64, c.model, std::strlen(c.model));
      std::memcpy(block + 192, c.firmware, std::strlen(c.firmware));
      QVERIFY2(LookupModelClass(block) == c.expected, c.model);
    }
    QVERIFY(!FirmwareReaches("2.00", "2.01"));
    QVERIFY(FirmwareReaches("3.00", "2.05"));
    QVERIFY(FirmwareReaches("2.05", "2.05"));
    QVERIFY(FirmwareReaches("10.00", "9.99"));
    QVERIFY(!FirmwareReaches("", "0.01"));
    QVERIFY(FirmwareReaches("", "0.00"));
  }

  void commandLineAndPackages() {
    QVERIFY(IsOemCommandLine({"2"}));
    QVERIFY(IsOemCommandLine({"2x", "1"}));
    QVERIFY(!IsOemCommandLine({"1"}));
    QVERIFY(!IsOemCommandLine({}));
    QVERIFY(!IsOemCommandLine({""}));

    QTemporaryDir dir;
    const std::string missing = dir.filePath("none.scp").toStdString();
    QCOMPARE(BrowsePackage(missing).error, "Can not open file: " + missing + " (2)");
    WriteFile(dir.filePath("short.scp"), "\x12\x07\x13");
    QCOMPARE(BrowsePackage(dir.filePath("short.scp").toStdString()).error, std::string("Error: Unknown Package file."));
    std::string wrong = SyntheticPackage(1, 0, 10);
    wrong[0] = 0;
    WriteFile(dir.filePath("wrong.scp"), wrong);
    QCOMPARE(BrowsePackage(dir.filePath("wrong.scp").toStdString()).error, std::string("Error: Unknown Package file."));
    WriteFile(dir.filePath("good.scp"), SyntheticPackage(1, 2, 10));
    const auto good = BrowsePackage(dir.filePath("good.scp").toStdString());
    QVERIFY(good.package && good.error.empty());
    QCOMPARE(good.package->platform, uint8_t{1});
    QCOMPARE(good.package->v2, uint8_t{2});

    // The payload runs from the offset to the end; an offset inside the
    // header or at or past the end gives none.
    const std::pair<uint32_t, size_t> payloads[] = {{0, 1500}, {24, 1800}, {1823, 1}, {1824, 0}, {5000, 0}, {23, 0}};
    for (const auto& [offset, size] : payloads) {
      const std::string pkg = SyntheticPackage(1, 0, 1500, offset);
      WriteFile(dir.filePath("p.scp"), pkg);
      const Payload p = LoadPackagePayload(dir.filePath("p.scp").toStdString());
      QVERIFY(p.opened);
      QCOMPARE(p.bytes.size(), size);
      if (size) QCOMPARE(std::string(p.bytes.begin(), p.bytes.end()), pkg.substr(offset ? offset : 324));
    }
    QVERIFY(!LoadPackagePayload(missing).opened);
    // A fifo is no package (a reader that took it for one would get a good
    // one), and nothing waits on it.
    const std::string fifo = dir.filePath("pipe.scp").toStdString();
    QVERIFY(kv::test::make_fifo(fifo));
    const std::string pkg = SyntheticPackage(1, 2, 10);
    QCOMPARE(kv::test::through_fifo(fifo, pkg, [&] { return BrowsePackage(fifo).error; }),
             "Can not open file: " + fifo + " (22)");
    QVERIFY(!kv::test::through_fifo(fifo, pkg, [&] { return LoadPackagePayload(fifo).opened; }));
  }

  void libraryBinding() {
    ScannerLibrary lib;
    QVERIFY(lib.Bind(kScanLibrary, ToolsFolder().toStdString()));
    QCOMPARE(lib.name(), std::string("scan.dll"));
    QCOMPARE(lib.bound_count(), kBoundNames);
    QVERIFY(lib.function("SearchComPort") != nullptr);
    // Only from the folder given: none there, none bound.
    QTemporaryDir empty;
    QVERIFY(!lib.Bind(kScanviraLibrary, empty.path().toStdString()));
    QVERIFY(!lib.bound());
    QCOMPARE(lib.bound_count(), size_t{0});
    // The stand-in lacks most names; the nine called are there.
    QVERIFY(lib.Bind(kScanviraLibrary, KV_STUB_LIBRARIES));
    QCOMPARE(lib.bound_count(), size_t{9});
    QVERIFY(lib.function("InitDLLConfig") == nullptr);
    lib.Drop();
    QVERIFY(!lib.bound() && lib.function("Upgrade") == nullptr);
  }

  void noSuchPort() {
    QTemporaryDir ports;
    qputenv("KESTRAVON_PORT_DIR", ports.path().toUtf8());
    kv::clock::set_scale(20);
    RecordingView view;
    Downloader d(ToolsFolder().toStdString(), false, view);
    QTemporaryDir dir;
    QCOMPARE(d.RunDownload(Request(dir, SyntheticPackage(1, 0, 100), 1, 0, "COM9")), -1);
    QCOMPARE(view.log(), std::string("Connect...\r\nError: Failed to open COM Port. (5)\r\n"));
    QCOMPARE(view.progress().back(), 0);
    QCOMPARE(view.busy(), (std::vector<bool>{true, false}));
  }
};

class DownloadThread : public QObject {
  Q_OBJECT

  struct Bench {
    QTemporaryDir dir;
    TempRoot temp;
    kv::test::SimProcess sim;
    RecordingView view;
    StubLibrary scan{"scan.dll"}, scanvira{"scanvira.dll"};
    std::unique_ptr<Downloader> d;
    explicit Bench(std::vector<std::string> sim_args, bool oem = false) : sim(std::move(sim_args), 7) {
      d = std::make_unique<Downloader>(KV_STUB_LIBRARIES, oem, view);
    }
    int run(const std::string& package, int data = 1, int security = 0) {
      return d->RunDownload(Request(dir, package, data, security));
    }
  };

 private slots:
  void initTestCase() { kv::clock::set_scale(20); }

  void pacesTheBarByKilobytes() {
    Bench b(Sim("ZEVO", "KESTRAVON A334", "2.05"));
    QVERIFY(b.sim.running() && b.scan.set);
    b.scan.set("kilobytes", 4);
    const std::string pkg = SyntheticPackage(1, 0, 5000);
    QCOMPARE(b.run(pkg), 0);
    QCOMPARE(b.view.log(),
             std::string("Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\nFinish."));
    // Steps 3..13 of the check, 15 after the file, 17 and 19 before Upgrade;
    // then 4 kilobytes of (94 - 19) / 4 = 18 each, then 97 and 100.
    std::vector<int> want = {0, 3, 5, 7, 9, 11, 13, 15, 17, 19};
    for (int p = 20; p <= 19 + 4 * 18; ++p) want.push_back(p);
    want.insert(want.end(), {97, 100});
    QCOMPARE(b.view.progress(), want);
    QCOMPARE(b.view.busy(), (std::vector<bool>{true, false}));
    // The library got the port number and the payload in DL.scp, in a
    // private folder that is gone now.
    QCOMPARE(b.scan.get("upgrade_port"), 7);
    QCOMPARE(b.scan.get("calls_ResetUpgradeProgress"), 1);
    QCOMPARE(b.scan.get("calls_ClearError"), 1);
    QCOMPARE(b.scan.get("calls_SearchComPort"), 0);
    QCOMPARE(b.scan.get("calls_ExitHostLinkMode"), 0);
    const std::string path = b.scan.last_path();
    QVERIFY2(QString::fromStdString(path).endsWith("/DL.scp"), path.c_str());
    QCOMPARE(b.scan.last_bytes(), PayloadOf(pkg));
    QCOMPARE(b.scan.get("file_mode"), 0600);
    QCOMPARE(b.scan.get("folder_mode"), 0700);
    QCOMPARE(b.temp.left(), 0);
    QCOMPARE(b.d->library().name(), std::string("scan.dll"));

    // 500 bytes count as one kilobyte: one reading takes the bar to 94.
    b.scan.set("reset", 0);
    b.scan.set("kilobytes", 1);
    QCOMPARE(b.run(SyntheticPackage(1, 0, 500)), 0);
    const auto p = b.view.progress();
    QCOMPARE(std::vector<int>(p.end() - 4, p.end()), (std::vector<int>{93, 94, 97, 100}));
  }

  void libraryFailures() {
    Bench b(Sim("ZEVO", "KESTRAVON A334", "2.05"));
    const std::string pkg = SyntheticPackage(1, 0, 3000);
    const std::string head = "Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\n";
    // Upgrade refuses.
    b.scan.set("upgrade", 34);
    QCOMPARE(b.run(pkg), -1);
    QCOMPARE(b.view.log(), head + "Error: Communication failed. (34)\r\n");
    QCOMPARE(b.scan.get("calls_ExitHostLinkMode"), 1);
    QCOMPARE(b.view.progress().back(), 0);
    // An error during the transfer.
    b.scan.set("reset", 0);
    b.scan.set("kilobytes", 3);
    b.scan.set("fail_at", 2);
    b.scan.set("fail_code", 17);
    QCOMPARE(b.run(pkg), -1);
    QCOMPARE(b.view.log(), head + "Error: Communication failed. (17)\r\n");
    QCOMPARE(b.scan.get("calls_ExitHostLinkMode"), 1);
    // The library's word on its port follows the failure.
    b.scan.set("calls_ExitHostLinkMode", 0);
    b.scan.set("port_gone", 1);
    QCOMPARE(b.run(pkg), -1);
    QCOMPARE(b.view.log(), head + "Error: Communication failed. (17)\r\nCOM7 went away.\r\n");
    QCOMPARE(b.scan.get("calls_ExitHostLinkMode"), 1);
    // No progress at all: given up after 600 s of the project clock.
    // (The clock runs fast only once the check is done.)
    b.scan.set("reset", 0);
    uint64_t t0 = 0;
    b.view.on_log = [&](const std::string& line) {
      if (line != "Download...\r\n") return;
      kv::clock::set_scale(20000);
      t0 = kv::clock::now_ms();
    };
    QCOMPARE(b.run(pkg), -1);
    const uint64_t waited = kv::clock::now_ms() - t0;
    kv::clock::set_scale(20);
    b.view.on_log = nullptr;
    QCOMPARE(b.view.log(), head + "Error: Communication failed. (13)\r\n");
    QVERIFY2(waited >= 600000, qPrintable(QString::number(waited)));
    QCOMPARE(b.scan.get("calls_ExitHostLinkMode"), 1);
    QCOMPARE(b.temp.left(), 0);
    // No scan library in the folder.
    QTemporaryDir empty;
    Downloader bare(empty.path().toStdString(), false, b.view);
    QCOMPARE(bare.RunDownload(Request(b.dir, pkg)), -1);
    QCOMPARE(b.view.log(), head + "Error: Failed to load Scan_2d_zevo.dll\r\n");
  }

  void firstGenerationRoad() {
    Bench b(Sim("ZEVO", "KESTRAVON F814", "2.50"));
    const std::string pkg = SyntheticPackage(0, 0, 2048);
    b.scanvira.set("kilobytes", 2);
    QCOMPARE(b.run(pkg), 0);
    QCOMPARE(b.d->library().name(), std::string("scanvira.dll"));
    QCOMPARE(b.scanvira.get("calls_SearchComPort"), 1);
    QCOMPARE(b.scanvira.get("search_flag"), 1);
    QCOMPARE(b.scanvira.get("search_port"), 7);
    QCOMPARE(b.scanvira.get("upgrade_port"), 7);
    // Scanvira leaves host link at the end.
    QCOMPARE(b.scanvira.get("calls_ExitHostLinkMode"), 1);
    QCOMPARE(b.scanvira.last_bytes(), PayloadOf(pkg));
    QCOMPARE(b.view.progress().back(), 100);

    const std::string head = "Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\n";
    b.scanvira.set("reset", 0);
    b.scanvira.set("search_error", 17);
    QCOMPARE(b.run(pkg), -1);
    QCOMPARE(b.view.log(), head + "Error: Please scan \"Host Link\" command first.\r\n");
    QCOMPARE(b.scanvira.get("calls_Upgrade"), 0);
    b.scanvira.set("search_error", 2);
    QCOMPARE(b.run(pkg), -1);
    QCOMPARE(b.view.log(), head + "Error: Failed to open COM Port. (2)\r\n");
    // A 2D package next: scan takes Scanvira's place.
    b.sim.command("id model KESTRAVON A334");
    b.scan.set("kilobytes", 1);
    QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), 0);
    QCOMPARE(b.d->library().name(), std::string("scan.dll"));
  }

  // The scanner is unplugged while the check asks who it is: the failure is
  // followed by why, from the check's own connection.
  void aScannerUnpluggedDuringTheCheckSaysSo() {
    Bench b(Sim("ZEVO", "KESTRAVON A334", "2.05"));
    const std::string device = kv::port_device_path(7);
    b.view.on_log = [&](const std::string& line) {
      if (line == "Get info...\r\n") b.sim.stop();
    };
    QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), -1);
    b.view.on_log = nullptr;
    QCOMPARE(b.view.log(), "Connect...\r\nGet info...\r\nError: Failed to get info. (7)\r\nCOM7 (" + device +
                               ") went away: the scanner was unplugged or switched off.\r\n");
    QCOMPARE(b.scan.get("calls_Upgrade"), 0);
  }

  void checkRefusals() {
    const std::string head = "Connect...\r\nGet info...\r\n";
    {
      // A class-0 scanner with a 2D package: nothing is sent.
      Bench b(Sim("ZEVO", "KESTRAVON F814", "2.50"));
      QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), -1);
      QCOMPARE(b.view.log(), head + "Error: Model mismatch.\r\n");
      QCOMPARE(b.scan.get("calls_Upgrade"), 0);
      QCOMPARE(b.view.progress(), (std::vector<int>{0, 3, 5, 7, 9, 0}));
    }
    {
      Bench b(Sim("ABCD", "KESTRAVON A334", "2.05"));
      QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), -1);
      QCOMPARE(b.view.log(), head + "Error: This device does not support the function.\r\n");
    }
    {
      // Engine revision '1' against a v2 package.
      auto args = Sim("ZEVO", "KESTRAVON A334", "2.05");
      args.insert(args.end(), {"--id-item", "ext=0.9-2.0-0.90.01"});
      Bench b(args);
      QCOMPARE(b.run(SyntheticPackage(1, 2, 100)), -1);
      QCOMPARE(b.view.log(), head +
                                 "Rev. ERROR : Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.01\r\n"
                                 "Please update Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.02\r\n");
      // Revision '2' passes and is named; a v2 flag of 0 does not ask.
      b.sim.command("id ext 0.9-2.0-0.90.02");
      b.scan.set("kilobytes", 1);
      QCOMPARE(b.run(SyntheticPackage(1, 2, 100)), 0);
      QVERIFY(b.view.log().find("Get info...\r\nScanner Ferroquill Premium Rev. 0.9-2.0-0.90.02\r\nSetting...") !=
              std::string::npos);
      b.sim.command("id-clear ext");
      QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), 0);
    }
    {
      // Host link off, OEM wording.
      Bench b(Sim("ZEVO", "KESTRAVON A334", "2.05"), true);
      b.sim.command("host-link off");
      QCOMPARE(b.run(SyntheticPackage(1, 0, 100)), -1);
      QCOMPARE(b.view.log(), head + "Error: Please scan \"ORV Set Up Link\" command first.\r\n");
    }
    {
      // A payload offset past the end: nothing sent, no folder left.
      Bench b(Sim("ZEVO", "KESTRAVON A334", "2.05"));
      QCOMPARE(b.run(SyntheticPackage(1, 0, 100, 10000)), -1);
      QCOMPARE(b.view.log(),
               head + "Setting...\r\nLoad file...\r\nError: Failed to load Package file.\r\n");
      QCOMPARE(b.scan.get("calls_Upgrade"), 0);
      QCOMPARE(b.temp.left(), 0);
      // An empty payload likewise.
      QCOMPARE(b.run(SyntheticPackage(1, 0, 0)), -1);
      QCOMPARE(b.scan.get("calls_Upgrade"), 0);
    }
  }
};

class DownloaderUi : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kv::clock::set_scale(20); }

  void layout() {
    kv::downloader::DownloaderWindow w(QStringLiteral("/nowhere"), false);
    QCOMPARE(w.size(), QSize(546, 380));
    QCOMPARE(w.windowTitle(), QStringLiteral("Downloader"));
    const std::pair<int, QRect> places[] = {{118, {95, 105, 80, 24}},  {119, {320, 105, 80, 24}},
                                            {113, {420, 105, 100, 24}}, {111, {20, 145, 380, 24}},
                                            {114, {420, 145, 100, 24}}, {110, {20, 185, 280, 24}},
                                            {112, {320, 185, 80, 24}},  {115, {420, 185, 100, 24}},
                                            {116, {20, 225, 500, 100}}};
    for (const auto& [id, rect] : places) QCOMPARE(w.control<QWidget>(id)->geometry(), rect);
    QCOMPARE(w.control<QComboBox>(118)->currentText(), QStringLiteral("Disable"));
    QCOMPARE(w.control<QComboBox>(119)->itemText(1), QStringLiteral("Enable"));
    QVERIFY(!w.control<QPushButton>(115)->isEnabled());
    QVERIFY(w.control<QPushButton>(115)->isDefault());
    QStringList texts;
    for (QLabel* l : w.findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("2. Connect the scanner and enter \"Host Link Mode\".")));
    kv::downloader::DownloaderWindow oem(QStringLiteral("/nowhere"), true);
    QStringList oem_texts;
    for (QLabel* l : oem.findChildren<QLabel*>()) oem_texts << l->text() + "@" + QString::number(l->width());
    QVERIFY(oem_texts.contains(QStringLiteral("2. Connect the scanner and enter \"ORV Set Up Link Mode\".@440")));
  }

  void browseAndDownload() {
    QTemporaryDir dir;
    TempRoot temp;
    kv::test::SimProcess sim(Sim("ZEVO", "KESTRAVON A334", "2.05"), 7);
    StubLibrary scan("scan.dll");
    scan.set("kilobytes", 3);
    scan.set("hold", 1);
    std::vector<QString> errors;
    kv::downloader::DownloaderWindow w(QStringLiteral(KV_STUB_LIBRARIES), false,
                                       {[&](const QString& e) { errors.push_back(e); }, nullptr, nullptr});
    w.show();
    // The port list knows the simulator's port.
    auto* ports = w.control<kv::downloader::PortList>(112);
    ports->Refresh();
    QVERIFY(ports->findText(QStringLiteral("COM7")) >= 0);
    ports->setCurrentText(QStringLiteral("COM7"));
    ports->Refresh();  // the choice is kept
    QCOMPARE(ports->currentText(), QStringLiteral("COM7"));
    // A file that is no package.
    WriteFile(dir.filePath("bad.scp"), "not a package at all");
    w.BrowseTo(dir.filePath("bad.scp").toStdString());
    QCOMPARE(errors, std::vector<QString>{QStringLiteral("Error: Unknown Package file.")});
    QVERIFY(!w.control<QPushButton>(115)->isEnabled());
    // A package: Download on, the path shown.
    WriteFile(dir.filePath("ok.scp"), SyntheticPackage(1, 0, 3000));
    w.BrowseTo(dir.filePath("ok.scp").toStdString());
    QVERIFY(w.control<QPushButton>(115)->isEnabled());
    QCOMPARE(w.control<QLineEdit>(111)->text(), dir.filePath("ok.scp"));
    // Enter starts the download; the three controls go off, the choices stay.
    QTest::keyClick(&w, Qt::Key_Return);
    QVERIFY(w.core().running());
    for (int id : {115, 114, 112}) QVERIFY(!w.control<QWidget>(id)->isEnabled());
    for (int id : {118, 119, 113}) QVERIFY(w.control<QWidget>(id)->isEnabled());
    QTRY_VERIFY(w.control<QPlainTextEdit>(116)->toPlainText().contains("Download..."));
    // Closing is refused while it runs.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    scan.set("hold", 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w.core().running(), 20000);
    QTRY_COMPARE(w.control<QProgressBar>(110)->value(), 100);
    QTRY_COMPARE(w.control<QPlainTextEdit>(116)->toPlainText(),
                 QStringLiteral("Connect...\nGet info...\nSetting...\nLoad file...\nDownload...\nFinish."));
    QTRY_VERIFY(w.control<QPushButton>(115)->isEnabled() && w.control<QPushButton>(114)->isEnabled());
    QVERIFY(w.control<QWidget>(112)->isEnabled());
    QCOMPARE(temp.left(), 0);
    QVERIFY(w.close());
  }
};

class Downloads : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Every library's clock reads this once, when first used.
    qputenv("KESTRAVON_CLOCK_SCALE", "20");
    kv::clock::set_scale(20);
  }

  void secondGenerationThroughScan() {
    QTemporaryDir dir;
    TempRoot temp;
    // A 2D package made by the packager with the real encrypt.
    const std::string package = PackWithPackager(dir, 1, {{"a.ds2", "'Description: first\r\nOutput$ = Input$\r\n"},
                                                         {"b.ds2", std::string(3000, 'Z') + "\r\n"}});
    QCOMPARE(package.size(), size_t{24 + 600 + 1024 + 24 + 88 + (2 + 16 + 2) + 3002 + 8});
    kv::test::SimProcess sim(Sim("ZEVO", "KESTRAVON A334", "2.05"), 7);
    QVERIFY(sim.running());
    RecordingView view;
    Downloader d(ToolsFolder().toStdString(), false, view);
    DownloadRequest rq = Request(dir, package, 1, 0);
    QCOMPARE(d.RunDownload(rq), 0);
    QCOMPARE(view.log(), std::string("Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\nFinish."));
    QCOMPARE(view.progress().back(), 100);
    QCOMPARE(temp.left(), 0);

    // The check's frames follow the search's identification.
    const std::vector<std::vector<uint8_t>> want = {
        kv::test::hex("7E D6 00 01 00 00 10 00 00 00 00 00 01 00 00 00 02 00 00 00 03 00 00 C7 7E"),
        kv::test::hex("7E 80 05 02 00 00 00 87 7E"),
        kv::test::hex("7E CC 00 00 00 00 0C 02 00 00 00 02 01 00 00 02 02 00 00 C1 7E"),
        kv::test::hex("7E 8B 00 00 00 00 0F 02 00 00 01 01 02 01 00 01 02 02 02 00 01 00 87 7E")};
    const auto frames = sim.host_frames();
    const auto at = std::find(frames.begin(), frames.end(), want[0]);
    QVERIFY(at != frames.end() && at != frames.begin());
    QCOMPARE(kv::test::to_hex(*(at - 1)).substr(0, 11), std::string("7E D6 00 01"));  // the identification
    QVERIFY(frames.end() - at >= 4);
    for (size_t i = 0; i < want.size(); ++i) QCOMPARE(kv::test::to_hex(*(at + i)), kv::test::to_hex(want[i]));

    // The scanner received the package from its payload offset on.
    const QString received = dir.filePath("received.bin");
    QVERIFY(sim.command("upgrade save " + received.toStdString()));
    QCOMPARE(ReadFile(received), package.substr(kv::PayloadOffsetFor(2)));
    std::vector<std::string> status;
    sim.command("upgrade status", status);
    QVERIFY(std::find(status.begin(), status.end(), "name DL.scp") != status.end());
  }

  void firstGenerationThroughScanvira() {
    // The boot loader's dialogue keeps to short quiet times: a slower clock.
    qputenv("KESTRAVON_CLOCK_SCALE", "4");
    kv::clock::set_scale(4);
    QTemporaryDir dir;
    TempRoot temp;
    const std::string package = PackWithPackager(dir, 0, {{"one.ds1", "'Description: 1D\r\nOutput$ = Input$\r\n"}});
    QCOMPARE(package[12], char{0});
    // The scanner answers the check as a class-0 model; once the check has
    // let it go it sits in its boot loader, where Scanvira's search with the
    // upgrade flag finds it.
    kv::test::SimProcess sim(Sim("ZEVO", "KESTRAVON F814", "2.50"), 7);
    QVERIFY(sim.running());
    RecordingView view;
    view.on_log = [&](const std::string& line) {
      if (line != "Load file...\r\n") return;
      sim.command("gen1 on");
      sim.command("gen1 boot-prompt on");
    };
    Downloader d(ToolsFolder().toStdString(), false, view);
    QCOMPARE(d.RunDownload(Request(dir, package, 1, 1)), 0);
    QCOMPARE(view.log(), std::string("Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\nFinish."));
    QCOMPARE(view.progress().back(), 100);
    QCOMPARE(d.library().name(), std::string("scanvira.dll"));
    QCOMPARE(temp.left(), 0);
    // The check switched both scripts on; the loader took the payload after
    // its 1024-byte header (filled up with 0x1A to its blocks).
    bool set_both = false;
    for (const auto& f : sim.host_frames())
      set_both = set_both || kv::test::to_hex(f).rfind("7E 8B 00 00 00 00 0F 02 00 00 01 01 02 01 00 01 02 02 02 00 01 01", 0) == 0;
    QVERIFY(set_both);
    std::vector<std::string> uploads;
    QVERIFY(sim.command("boot uploads", uploads));
    QCOMPARE(uploads.front().substr(0, 8), std::string("806C000 "));
    const QString stored = dir.filePath("stored.bin");
    QVERIFY(sim.command("boot save 806C000 " + stored.toStdString()));
    const std::string body = package.substr(kv::PayloadOffsetFor(1) + 1024);
    const std::string got = ReadFile(stored);
    QCOMPARE(got.substr(0, body.size()), body);
    QVERIFY(got.find_first_not_of('\x1A', body.size()) == std::string::npos);

    // The same scanner in host-link mode: Scanvira finds it by its identity
    // (without a map, the vendor pattern "ZEVO" stands for the allowed
    // models) and sends it to its boot loader itself.
    sim.command("boot reset");
    sim.command("gen1 boot-prompt off");
    sim.command("gen1 off");
    view.on_log = [&](const std::string& line) {
      if (line == "Load file...\r\n") sim.command("gen1 on");
    };
    QCOMPARE(d.RunDownload(Request(dir, package, 1, 1)), 0);
    QCOMPARE(view.log(), std::string("Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\nFinish."));
    std::vector<std::string> commands;
    sim.command("boot commands", commands);
    QVERIFY(std::find(commands.begin(), commands.end(), "uploadex 806c000") != commands.end());
    // An OEM scanner in host-link mode is refused by that pattern; at its
    // boot prompt no identity is read, and it would be served.
    sim.command("gen1 off");
    sim.command("gen1 identity hardware VORN");
    QCOMPARE(d.RunDownload(Request(dir, package, 1, 1)), -1);
    QCOMPARE(view.log(), std::string("Connect...\r\nGet info...\r\nSetting...\r\nLoad file...\r\nDownload...\r\n"
                                     "Error: Failed to open COM Port. (2)\r\n"));
    QCOMPARE(temp.left(), 0);
  }
};

EDITOR_TEST_CLASS(DownloaderCore)
EDITOR_TEST_CLASS(DownloadThread)
EDITOR_TEST_CLASS(DownloaderUi)
EDITOR_TEST_CLASS(Downloads)

#include "downloader_test.moc"
