// WritePackage through the real encrypt and through stubs in its place, and
// ReadPackage of built and of damaged packages.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <libgen.h>

#include "fifo_feeder.h"
#include "platform/clock.h"
#include "scriptpkg/format.h"
#include "scriptpkg/payload.h"
#include "scriptpkg/strip.h"
#include "replace_checks.h"
#include "scriptpkg_support.h"

namespace kv {
namespace {

using test::add_script;
using test::read_file;
using test::RecordingSink;
using test::set_security;
using test::TestFolder;
using test::u16;
using test::write_file;

// access with F_OK only tests that the path names something.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Keeps everything before the last '/'; a path without one comes back whole.
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Runs the real runner and looks at what the builder prepared around it:
// the arguments, encrypt's input, packet.cfg and its folder, and a copy of
// encrypt's output; `after` runs once encrypt has ended.
class WatchingRunner : public ProcessRunner {
 public:
  // argv holds encrypt's path, its input, its output, a fixed word and packet.cfg, in that order.
  // Input and config are read before the inner run because the temporary folder is gone once
  // WritePackage returns.
  int RunAndWait(const std::vector<std::string>& argv) override {
    seen = argv;
    input = read_file(argv[1]);
    config = read_file(argv[4]);
    struct stat st;
    // lstat with the 07777 mask gives the permission bits of the entry itself, and 0 when lstat
    // fails.
    config_mode = ::lstat(argv[4].c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    folder_mode = ::lstat(folder_of(argv[4]).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    const int rc = inner.RunAndWait(argv);
    // Output is read after encrypt ends and before `after`, so a test can change conditions
    // between encrypt and the builder's final write.
    output = read_file(argv[2]);
    if (after) after();
    return rc;
  }
  SpawnRunner inner;
  std::function<void()> after;
  std::vector<std::string> seen;
  std::vector<uint8_t> input, config, output;
  unsigned config_mode = 0, folder_mode = 0;
};

class NoTempSpace : public TempSpace {
 public:
  // With no temporary folder the builder stops with "Can't create config file.".
  std::unique_ptr<TempFolder> make() override { return nullptr; }
};

// Private folders that are remembered, to look for what is left in them.
class RecordingTempSpace : public TempSpace {
 public:
  std::unique_ptr<TempFolder> make() override {
    std::unique_ptr<TempFolder> f = PrivateTempFolder::create();
    // Only folders actually made are recorded; a null result is passed through.
    if (f) made.push_back(f->path());
    return f;
  }
  std::vector<std::string> made;
};

// The names in `folder`, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form makes a missing folder give an empty list instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class PackagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The builder runs own_folder + "/encrypt", so the real encrypt comes from KV_ENCRYPT_DIR
    // unless use_stub points elsewhere.
    state.own_folder = KV_ENCRYPT_DIR;
    // Messages, temporary space and runner; tests later swap services.temp and services.messages.
    services = {&sink, &temp, &runner};
  }
  void TearDown() override {
    // Frees the list's nodes and the security slot so each test starts empty, and drops the stub
    // variables.
    ClearScriptList(&slot, &state.list);
    unsetenv("KV_STUB_MODE");
    unsetenv("KV_STUB_LOG");
  }
  // encrypt's place taken by the stub, in a mode of its own.
  void use_stub(const char* mode) {
    // mkdir's result is ignored and any old link is removed first, so a loop can call use_stub
    // again without symlink failing on an existing name.
    const std::string folder = dir.path("stub");
    ::mkdir(folder.c_str(), 0700);
    ::unlink((folder + "/encrypt").c_str());
    ASSERT_EQ(::symlink(KV_STUB_PATH, (folder + "/encrypt").c_str()), 0);
    state.own_folder = folder;
    setenv("KV_STUB_MODE", mode, 1);
  }
  int write(const std::string& name, uint32_t flags, bool with_slot = true) {
    // The path is kept in a member because WritePackage takes it by pointer and may rewrite it, as
    // the lower-cased extension shows.
    path = u16(dir.path(name));
    return WritePackage(&state, services, &path, with_slot ? &slot : nullptr, flags);
  }
  std::string file() const { return text::to_utf8(path); }

  TestFolder dir;
  PackagerState state;
  ScriptListNode slot{};
  RecordingSink sink;
  PrivateTempSpace temp;
  WatchingRunner runner;
  PackagerServices services;
  std::u16string path;
};

const char kDemoScript[] = "'Description: Demo\r\nSub Main\r\n  Output$ = \"It's\" ' c\r\nEnd Sub\r\n";

TEST_F(PackagerTest, OneScriptPacksThroughEncryptIntoTheExpectedFile) {
  std::string description;
  const std::string body = StripScript(kDemoScript, &description);
  // The 42-byte stripped body is what the entry, first-stage and file sizes below derive from.
  ASSERT_EQ(body.size(), 42u);
  add_script(&state.list, u"T", body, description);

  ASSERT_EQ(write("T.scp", 0), 0) << (sink.errors.empty() ? "" : sink.errors[0]);
  EXPECT_TRUE(sink.errors.empty());
  const std::vector<uint8_t> f = read_file(file());
  // The 324-byte index, then encrypt's output, which is 1024 bytes longer than the 118-byte first
  // stage: 324 + 1024 + 118 = 1466.
  ASSERT_EQ(f.size(), 1466u);
  // Only twelve header bytes are set; platform and v2 stay zero for a 1D pack without flags.
  const uint8_t header[24] = {0x12, 0x07, 0x13, 0x20, 0x01, 0x00, 0x01, 0x00, 0x44, 0x01, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(f.data(), header, 24));
  // Body offset 0x44 = 68 = 24 + 44, right after header and entry. Size 0x2A = 42, type 0 for a
  // data script, then the name.
  uint8_t entry[44] = {0x44, 0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 0, 0, 'T'};
  EXPECT_EQ(0, std::memcmp(f.data() + 24, entry, 44));
  // The description block at 68 keeps the space after the colon and is NUL-padded to 256 bytes.
  uint8_t block[256] = {' ', 'D', 'e', 'm', 'o'};
  EXPECT_EQ(0, std::memcmp(f.data() + 68, block, 256));

  // The payload region is exactly what encrypt wrote, and it unscrambles to
  // the first stage: the same header and entry, the body, eight zeros.
  ASSERT_EQ(runner.output.size(), 1024u + 118u);
  EXPECT_TRUE(std::equal(runner.output.begin(), runner.output.end(), f.begin() + 324));
  std::vector<uint8_t> first;
  ASSERT_TRUE(UnscramblePayload(f.data() + 324, f.size() - 324, &first));
  std::vector<uint8_t> want(f.begin(), f.begin() + 68);
  want.insert(want.end(), body.begin(), body.end());
  want.insert(want.end(), 8, 0);
  EXPECT_EQ(first, want);
  EXPECT_EQ(runner.input, want) << "encrypt's input is the first stage";
  EXPECT_EQ(std::string(first.begin() + 68, first.begin() + 110),
            "\r\nSub Main\r\n  Output$ = \"It's\" \r\nEnd Sub\r\n");
}

TEST_F(PackagerTest, PacketConfigIsPrivateAndGoesWithItsFolder) {
  unsetenv("KESTRAVON_PACKET_KEY");
  add_script(&state.list, u"A", "X\r\n");
  ASSERT_EQ(write("a.scp", 0), 0);
  // None of the five arguments is the package's own name: they are paths inside the temporary
  // folder and a fixed word.
  ASSERT_EQ(runner.seen.size(), 5u);
  EXPECT_EQ(runner.seen[0], std::string(KV_ENCRYPT_DIR) + "/encrypt");
  const std::string temp_folder = folder_of(runner.seen[2]);
  EXPECT_EQ(runner.seen[1], temp_folder + "/first_stage.scp");
  EXPECT_EQ(runner.seen[2], temp_folder + "/PK.scp");
  EXPECT_EQ(runner.seen[3], "KT Marlo Visten");
  EXPECT_EQ(runner.seen[4], temp_folder + "/packet.cfg");
  EXPECT_EQ(std::string(runner.config.begin(), runner.config.end()),
            "CustomID=C000\r\nModuleID=C030\r\nHW_ID=C050\r\nSW_ID=C060\r\nKEY=B3E5\r\nFLASH_PSIZE=800\r\n"
            "PARAM_OFFSET=0\r\n");
  EXPECT_EQ(runner.config.size(), 97u);
  // packet.cfg and its folder are owner-only, and the folder is removed once the pack ends.
  EXPECT_EQ(runner.config_mode, 0600u);
  EXPECT_EQ(runner.folder_mode, 0700u);
  EXPECT_FALSE(exists(temp_folder));
}

TEST_F(PackagerTest, SecurityScriptAloneAndEightDataScriptsWithIt) {
  set_security(&slot, u"Guard", "SEC\r\n", "keeps watch");
  ASSERT_EQ(write("sec.scp", 0), 0);
  std::vector<uint8_t> f = read_file(file());
  PackageView view;
  ASSERT_EQ(ParsePackage(f.data(), f.size(), &view), PackageStatus::kOk);
  EXPECT_EQ(view.header.count, 1);
  // The security script alone still gives count 1 and the one-entry index of 324 bytes.
  EXPECT_EQ(view.header.payload_offset, 324u);
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_EQ(view.entries[0].type, kScriptTypeSecurity);
  EXPECT_STREQ(view.entries[0].name.data(), "Guard");
  EXPECT_STREQ(view.descriptions[0].data(), "keeps watch");

  for (int i = 0; i < 8; ++i) add_script(&state.list, u"S" + u16(std::to_string(i)), std::string(10 + i, 'a' + i));
  ASSERT_EQ(write("nine.scp", 0), 0) << sink.errors.size();
  f = read_file(file());
  ASSERT_EQ(ParsePackage(f.data(), f.size(), &view), PackageStatus::kOk);
  EXPECT_EQ(view.header.count, 9);
  // Nine entries: 24 + 9 × (44 + 256) = 2724.
  EXPECT_EQ(view.header.payload_offset, 2724u);
  // Bodies follow the 24 + 44 × 9 = 420 bytes of header and entries back to back. Data scripts
  // come first in list order and the security script last.
  uint32_t offset = 24 + 44 * 9;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.entries[i].body_offset, offset);
    EXPECT_EQ(view.entries[i].type, i < 8 ? kScriptTypeData : kScriptTypeSecurity);
    offset += view.entries[i].body_size;
  }
  // `offset` now ends the last body, so the file is the index, encrypt's 1024 extra bytes, the
  // first stage up to the last body, and its eight zeros.
  EXPECT_EQ(f.size(), 2724u + 1024u + offset + 8u);
  std::vector<uint8_t> first;
  ASSERT_TRUE(UnscramblePayload(f.data() + 2724, f.size() - 2724, &first));
  // The last 13 bytes are the security body "SEC\r\n" and the eight closing zeros.
  EXPECT_EQ(std::string(first.end() - 13, first.end()), "SEC\r\n" + std::string(8, '\0'));
}

TEST_F(PackagerTest, RefusedBeforeCreationLeavesAnExistingFileAlone) {
  // Nine data scripts exceed the 1D maximum of eight, which is checked before the target is
  // opened.
  for (int i = 0; i < 9; ++i) add_script(&state.list, u"S", "x");
  write_file(dir.path("old.scp"), test::bytes_of("old"));
  EXPECT_EQ(write("old.scp", 0), -1);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Too many scripts !\r\nMax: 8, Count: 9"});
  EXPECT_EQ(read_file(dir.path("old.scp")), test::bytes_of("old"));
  // Nine are fine on the 2D platform.
  sink.errors.clear();
  EXPECT_EQ(write("old.scp", kPackFlagPlatform2D), 0);

  std::u16string* none = nullptr;
  // A null path is refused with "Pointer error !".
  EXPECT_EQ(WritePackage(&state, services, none, &slot, 0), -1);
  EXPECT_EQ(sink.errors.back(), "Pointer error !");
  // When the system refuses the create, its strerror text follows on a second line.
  EXPECT_EQ(write("missing/x.scp", kPackFlagPlatform2D), -1);
  EXPECT_EQ(sink.errors.back(), std::string("Can't create packet !\r\n") + std::strerror(ENOENT));
}

TEST_F(PackagerTest, PackagesReplaceFilesThePlatformsWay) {
  add_script(&state.list, u"A", "x");
  // replace_faults drives WritePackage at pkg.scp through this callback, and the test requires
  // that it reports nothing.
  const auto faults = kv::test::replace_faults(
      [&](const std::string& p) {
        path = u16(p);
        return WritePackage(&state, services, &path, &slot, 0) == 0;
      },
      "pkg.scp");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(PackagerTest, ExtensionMustBeScpAndIsLowerCasedInPlace) {
  add_script(&state.list, u"A", "x");
  // The extension is matched regardless of case and rewritten to ".scp" both in `path` and on
  // disk. Any other extension, or none, is refused before a file exists.
  ASSERT_EQ(write("Mixed.SCP", 0), 0);
  EXPECT_EQ(path, u16(dir.path("Mixed.scp")));
  EXPECT_TRUE(exists(dir.path("Mixed.scp")));
  for (const char* name : {"pkg.sc", "pkg", "pkg.scpx", "pkg.scp.bak"}) {
    SCOPED_TRACE(name);
    sink.errors.clear();
    EXPECT_EQ(write(name, 0), -1);
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Packet name error !"});
    EXPECT_FALSE(exists(dir.path(name)));
  }
}

TEST_F(PackagerTest, SizeLimitCountsToTheLastBodyEnd) {
  struct Case {
    uint32_t flags;
    size_t body;
    bool ok;
    const char* message;
  };
  // One script: its body ends at 24 + 44 + size.
  const Case cases[] = {
      {0, 10240 - 68, true, ""},
      {0, 10240 - 67, false, "Package size limit (10k) reached."},
      {kPackFlagPlatform2D, 131072 - 68, true, ""},
      {kPackFlagPlatform2D, 131072 - 67, false, "Package size limit (128k) reached."},
  };
  // A body of 10240 - 68 bytes ends exactly at the limit and passes, while one byte more fails;
  // the 2D limit of 131072 works the same way. A passing file is 324 + 1024 + 68 + body + 8 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ClearScriptList(&slot, &state.list);
    sink.errors.clear();
    add_script(&state.list, u"Big", std::string(c.body, 'b'));
    EXPECT_EQ(write("big.scp", c.flags) == 0, c.ok);
    if (c.ok) {
      EXPECT_EQ(read_file(file()).size(), 324u + 1024u + 68u + c.body + 8u);
    } else {
      EXPECT_EQ(sink.errors, std::vector<std::string>{c.message});
      EXPECT_FALSE(exists(file())) << "no file after a failure";
    }
    ::unlink(file().c_str());
  }
  // The security script counts too.
  ClearScriptList(&slot, &state.list);
  // Two entries make a 24 + 88 = 112-byte index, so a security body of 10240 - 112 - 5000 + 1
  // bytes ends one byte past the limit.
  add_script(&state.list, u"A", std::string(5000, 'a'));
  set_security(&slot, u"S", std::string(10240 - 24 - 88 - 5000 + 1, 's'));
  sink.errors.clear();
  EXPECT_EQ(write("sec.scp", 0), -1);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Package size limit (10k) reached."});
}

TEST_F(PackagerTest, NamesAreCutTo31BytesAndAMissingBodyIsRefused) {
  add_script(&state.list, u16(std::string(40, 'N')), "x");
  add_script(&state.list, u"caf\u00e9", "y");
  ASSERT_EQ(write("names.scp", kPackFlagV2), 0);
  const std::vector<uint8_t> f = read_file(file());
  // Header byte 13 carries the v2 flag.
  EXPECT_EQ(f[13], 2) << "v2 flag";
  // The 32-byte name field starts at entry offset 12; 40 'N's are cut to 31 with a NUL last.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()) + 24 + 12, 32), std::string(31, 'N') + '\0');
  // The non-ASCII character becomes the single byte 0xE9, giving four bytes and a NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()) + 68 + 12, 5), std::string("caf\xe9", 5))
      << "ANSI, then NUL";

  ScriptListNode* n = add_script(&state.list, u"Empty", "");
  // The body is released with delete[] and set to null while size stays 3, which the builder
  // refuses without creating the file.
  delete[] n->data;
  n->data = nullptr;
  n->size = 3;
  EXPECT_EQ(write("nobody.scp", 0), -1);
  EXPECT_EQ(sink.errors.back(), "Script buffer error !");
  EXPECT_FALSE(exists(file()));
}

TEST_F(PackagerTest, EncryptStubSeesTheArgumentVectorAndNoOutputIsReported) {
  use_stub("record");
  const std::string log = dir.path("stub.log");
  setenv("KV_STUB_LOG", log.c_str(), 1);
  add_script(&state.list, u"A", "x");
  // In record mode the stub writes no output, so the pack fails as if encrypt produced nothing.
  // The unusual target name is never among encrypt's arguments.
  EXPECT_EQ(write("with space's \"quote\".scp", 0), -1);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Can't open temp file."});
  EXPECT_FALSE(exists(file()));
  const std::string temp_folder = folder_of(runner.seen[2]);
  EXPECT_FALSE(exists(temp_folder));
  const std::vector<uint8_t> seen = read_file(log);
  // The log has one arg line per argument exactly as passed, followed by the stub's further report
  // lines.
  EXPECT_EQ(std::string(seen.begin(), seen.end()),
            "arg:" + state.own_folder + "/encrypt\narg:" + temp_folder + "/first_stage.scp\narg:" + temp_folder +
                "/PK.scp\narg:KT Marlo Visten\narg:" + temp_folder + "/packet.cfg\nfds: 0 1 2\nnull:yes\n"
                "session:own\n");
}

TEST_F(PackagerTest, HangingEncryptIsKilledAtTheTimeOut) {
  use_stub("hang");
  add_script(&state.list, u"A", "x");
  // The clock is set back to scale 1 before the checks, so later tests see an unscaled clock.
  clock::set_scale(1000);
  const uint64_t start = clock::now_ms();
  EXPECT_EQ(write("hang.scp", 0), -1);
  const uint64_t waited = clock::now_ms() - start;
  clock::set_scale(1);
  // The stub never ends, so the builder waits at least kEncryptTimeoutMs on the scaled clock
  // before failing.
  EXPECT_GE(waited, kEncryptTimeoutMs);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Failed to Transition."});
  EXPECT_FALSE(exists(file()));
  // The temporary folder is removed even after encrypt is killed.
  EXPECT_FALSE(exists(folder_of(runner.seen[2])));
}

TEST_F(PackagerTest, WrongEncryptOutputOrNoTempFolderFails) {
  struct Case {
    const char* stub;
    const char* message;
  };
  const Case cases[] = {
      {"short", "Failed to Transition."},
      {"notbin", "Failed to Transition."},
      {"nothing", "Can't open temp file."},
      {nullptr, "Failed to Transition."},  // no encrypt at all
  };
  add_script(&state.list, u"A", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stub ? c.stub : "none");
    // Without a stub, own_folder is the test folder, which holds no encrypt.
    if (c.stub) use_stub(c.stub);
    else state.own_folder = dir.path();
    sink.errors.clear();
    EXPECT_EQ(write("bad.scp", 0), -1);
    EXPECT_EQ(sink.errors, std::vector<std::string>{c.message});
    EXPECT_FALSE(exists(file()));
  }
  NoTempSpace no_temp;
  services.temp = &no_temp;
  sink.errors.clear();
  EXPECT_EQ(write("bad.scp", 0), -1);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Can't create config file."});
  EXPECT_FALSE(exists(file()));
}

// Records each message with what the folder `folder` holds and which of
// the run's temporary folders are still there as it shows.
class LookingSink : public RecordingSink {
 public:
  LookingSink(std::string folder, const RecordingTempSpace* temp) : folder_(std::move(folder)), temp_(temp) {}
  void error(const std::string& text) override {
    RecordingSink::error(text);
    // Takes the snapshot at the moment each message is raised, which proves cleanup happens before
    // the message and not after it.
    seen.push_back(names_in(folder_));
    for (const std::string& f : temp_->made)
      if (exists(f)) seen.back().push_back(f);
  }
  std::vector<std::vector<std::string>> seen;

 private:
  std::string folder_;
  const RecordingTempSpace* temp_;
};

// Whatever fails, a package already at the path stays as it was, byte for
// byte, the message says what failed, with the system's reason on a second
// line where the system refused, and nothing is left beside it or in the
// run's temporary folder, already while the message shows; a pack that
// succeeds replaces it.
TEST_F(PackagerTest, AFailedPackLeavesTheOldPackageAsItWas) {
  RecordingTempSpace recorded;
  NoTempSpace no_temp;
  const std::string out = dir.path("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
  const std::string target = out + "/old.scp";
  add_script(&state.list, u"Old", "old body\r\n", "the old one");
  ASSERT_EQ(write("out/old.scp", 0), 0);
  const std::vector<uint8_t> old = read_file(target);
  ASSERT_FALSE(old.empty());
  struct stat old_stat;
  ASSERT_EQ(::stat(target.c_str(), &old_stat), 0);
  // A folder where a package was asked for.
  ASSERT_EQ(::mkdir((out + "/folder.scp").c_str(), 0700), 0);
  // Sorted, as names_in returns them.
  const std::vector<std::string> there{"folder.scp", "old.scp"};
  LookingSink looking(out, &recorded);
  services.messages = &looking;

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A one-byte soft RLIMIT_FSIZE makes any longer write fail with EFBIG.
  auto full = [&] {
    rlimit small = saved;
    small.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &small);
  };
  // Undoes every arrangement: the encrypt folder, the temporary space, the after hook and the
  // target's mode. It also loads a fresh list holding the one script "New".
  auto reset = [&] {
    state.own_folder = KV_ENCRYPT_DIR;
    services.temp = &recorded;
    runner.after = nullptr;
    ::chmod(target.c_str(), old_stat.st_mode & 07777);
    ClearScriptList(&slot, &state.list);
    add_script(&state.list, u"New", "new body\r\n", "the new one");
    recorded.made.clear();
    looking.errors.clear();
    looking.seen.clear();
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;
    int reason;  // the errno whose text is the second line, 0 for none
    // Only the folder case aims at folder.scp.
    const char* name = "old.scp";
  };
  const Case cases[] = {
      {"no encrypt", [&] { state.own_folder = dir.path(); }, "Failed to Transition.", 0},
      {"encrypt fails and writes nothing", [&] { use_stub("fail"); }, "Can't open temp file.", 0},
      {"encrypt writes too little", [&] { use_stub("short"); }, "Failed to Transition.", 0},
      {"no temporary folder", [&] { services.temp = &no_temp; }, "Can't create config file.", 0},
      {"scripts too large", [&] { add_script(&state.list, u"Big", std::string(kSizeLimit1D, 'b')); },
       "Package size limit (10k) reached.", 0},
      {"file-size limit from the start", full, "Can't create packet !", EFBIG},
      {"file-size limit after encrypt", [&] { runner.after = full; }, "Can't create packet !", EFBIG},
      {"read-only package", [&] { ::chmod(target.c_str(), 0444); }, "Can't create packet !", EACCES},
      {"a folder", [] {}, "Can't create packet !", EISDIR, "folder.scp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // SIGXFSZ is ignored around the write, so reaching the file-size limit gives a write error
    // instead of ending the test process.
    const auto handler = ::signal(SIGXFSZ, SIG_IGN);
    c.arrange();
    const int result = write(std::string("out/") + c.name, 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(result, -1);
    const std::string message = c.reason ? std::string(c.message) + "\r\n" + std::strerror(c.reason) : c.message;
    EXPECT_EQ(looking.errors, std::vector<std::string>{message});
    // At the moment of the message, out holds only the old package and the folder, and no
    // temporary folder remains.
    EXPECT_EQ(looking.seen, std::vector<std::vector<std::string>>{there}) << "beside it as the message shows";
    EXPECT_EQ(read_file(target), old) << "the old package changed";
    EXPECT_EQ(names_in(out), there);
    for (const std::string& f : recorded.made) EXPECT_FALSE(exists(f)) << "left behind: " << f;
  }

  reset();
  // After all the failures, a normal pack to the same path succeeds and replaces the old contents.
  ASSERT_EQ(write("out/old.scp", 0), 0) << (looking.errors.empty() ? "" : looking.errors[0]);
  const std::vector<uint8_t> now = read_file(target);
  PackageView view;
  ASSERT_EQ(ParsePackage(now.data(), now.size(), &view), PackageStatus::kOk);
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_STREQ(view.entries[0].name.data(), "New");
  EXPECT_STREQ(view.descriptions[0].data(), "the new one");
  EXPECT_EQ(names_in(out), there);
  // One run makes exactly one temporary folder, and it is gone by the end.
  ASSERT_EQ(recorded.made.size(), 1u);
  EXPECT_FALSE(exists(recorded.made[0]));
}

// A package index of entries with the given types and names; descriptions
// hold "d<i>" without room for anything behind.
std::vector<uint8_t> index_file(const std::vector<std::pair<uint32_t, std::string>>& entries, uint8_t platform,
                                size_t cut = 0) {
  // Writes the header and entries with body sizes 100 + i and no body offset, and fills every
  // description with 256 'd' bytes and no NUL. The payload region is 1024 zero bytes with no
  // bodies, and a nonzero `cut` truncates the result.
  const uint16_t count = static_cast<uint16_t>(entries.size());
  std::vector<uint8_t> f(PayloadOffsetFor(count) + 1024, 0);
  PackageHeader h;
  h.count = count;
  h.payload_offset = PayloadOffsetFor(count);
  h.platform = platform;
  EncodeHeader(h, f.data());
  for (size_t i = 0; i < entries.size(); ++i) {
    PackageEntry e;
    e.body_size = static_cast<uint32_t>(100 + i);
    e.type = entries[i].first;
    // A 32-byte name fills the field with no NUL.
    std::memcpy(e.name.data(), entries[i].second.data(), std::min<size_t>(32, entries[i].second.size()));
    EncodeEntry(e, f.data() + 24 + 44 * i);
    // Descriptions follow all entries, at 24 + 44 × count + 256 × i.
    uint8_t* d = f.data() + 24 + 44 * count + 256 * i;
    std::memset(d, 'd', 256);
  }
  if (cut) f.resize(cut);
  return f;
}

TEST_F(PackagerTest, ReadBackGivesNamesSizesAndDescriptionsWithoutBodies) {
  state.platform = kPlatform2D;
  add_script(&state.list, u"First", "one", "first one");
  add_script(&state.list, u"Second", "second", "");
  set_security(&slot, u"Lock", "sec", "the lock");
  ASSERT_EQ(write("round.scp", kPackFlagPlatform2D), 0);

  PackagerState other;
  other.platform = kPlatform2D;
  ScriptListNode other_slot{};
  // Reads into a fresh state; the security entry lands in other_slot and data scripts in the list.
  ASSERT_EQ(ReadPackage(&other, &sink, &path, &other_slot), 0);
  EXPECT_TRUE(sink.questions.empty());
  ASSERT_EQ(CountScripts(&other.list), 2u);
  const ScriptListNode* a = other.list.head;
  const ScriptListNode* b = a->next;
  EXPECT_EQ(std::u16string(a->name), u"First");
  EXPECT_EQ(a->size, 3u);
  EXPECT_STREQ(a->description, "first one");
  // Bodies are not loaded, so data stays null while size keeps the recorded length.
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(std::u16string(b->name), u"Second");
  EXPECT_STREQ(b->description, "");
  EXPECT_EQ(std::u16string(other_slot.name), u"Lock");
  EXPECT_EQ(other_slot.size, 3u);
  EXPECT_STREQ(other_slot.description, "the lock");
  ClearScriptList(&other_slot, &other.list);
}

TEST_F(PackagerTest, ForeignPlatformAsksAndCancelKeepsTheList) {
  // Platform byte 1 against a 1D state raises the question. Declining returns -1 and leaves list
  // and platform untouched, with no error.
  write_file(dir.path("2d.scp"), index_file({{0, "New"}}, 1));
  add_script(&state.list, u"Kept", "k");
  path = u16(dir.path("2d.scp"));
  sink.answer = false;
  EXPECT_EQ(ReadPackage(&state, &sink, &path, &slot), -1);
  EXPECT_EQ(sink.questions, std::vector<std::string>{
                                "The selected package does not match current platform, do you want to change to "
                                "Ferroquill Premium 2.0 platform?"});
  EXPECT_EQ(state.platform, kPlatform1D);
  ASSERT_EQ(CountScripts(&state.list), 1u);
  EXPECT_EQ(std::u16string(state.list.head->name), u"Kept");
  EXPECT_TRUE(sink.errors.empty());

  sink.answer = true;
  // Accepting switches the platform and replaces the list with the package's one script.
  EXPECT_EQ(ReadPackage(&state, &sink, &path, &slot), 0);
  EXPECT_EQ(state.platform, kPlatform2D);
  ASSERT_EQ(CountScripts(&state.list), 1u);
  EXPECT_EQ(std::u16string(state.list.head->name), u"New");

  write_file(dir.path("1d.scp"), index_file({{0, "Old"}}, 0));
  path = u16(dir.path("1d.scp"));
  // A platform-0 package now asks the other way, and the answer is still yes.
  EXPECT_EQ(ReadPackage(&state, &sink, &path, &slot), 0);
  EXPECT_EQ(sink.questions.back(),
            "The selected package does not match current platform, do you want to change to Ferroquill Premium 1.0 "
            "platform?");
  EXPECT_EQ(state.platform, kPlatform1D);
}

TEST_F(PackagerTest, DamagedPackagesAreRefusedAndLeaveNoHalfList) {
  std::vector<std::pair<uint32_t, std::string>> seventeen(17, {0, "n"});
  std::vector<uint8_t> zero_count = index_file({{0, "a"}}, 0);
  // Zeroes the count, so the index claims no scripts.
  zero_count[6] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
    bool list_cleared;
  };
  // Damage in the index is found before the list is touched, so "Before" survives. A wrong entry
  // type or more data scripts than the list holds is found while loading, and the list is cleared,
  // never left half filled.
  const Case cases[] = {
      {"count 0", zero_count, "Unkonw packet !", false},
      {"ten bytes", std::vector<uint8_t>(10, 0x12), "Unkonw packet !", false},
      {"one byte short of its descriptions", index_file({{0, "a"}, {0, "b"}}, 0, 623), "Unkonw packet !", false},
      {"entry of type 2", index_file({{0, "a"}, {2, "b"}}, 0), "Wrong script type !", true},
      {"seventeen data scripts", index_file(seventeen, 0), "Out of node memory !", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScriptList(&slot, &state.list);
    add_script(&state.list, u"Before", "b");
    sink.errors.clear();
    write_file(dir.path("bad.scp"), c.bytes);
    path = u16(dir.path("bad.scp"));
    EXPECT_EQ(ReadPackage(&state, &sink, &path, &slot), -1);
    EXPECT_EQ(sink.errors, std::vector<std::string>{c.message});
    EXPECT_EQ(CountScripts(&state.list), c.list_cleared ? 0u : 1u);
    // A free node can still be taken after each refusal.
    EXPECT_EQ(TakeFreeNode(&state.list) != nullptr, true);
  }
  sink.errors.clear();
  path = u16(dir.path("absent.scp"));
  EXPECT_EQ(ReadPackage(&state, &sink, &path, &slot), -1);
  // A null path or a null slot fails with "Pointer error !".
  EXPECT_EQ(ReadPackage(&state, &sink, nullptr, &slot), -1);
  EXPECT_EQ(ReadPackage(&state, &sink, &path, nullptr), -1);
  EXPECT_EQ(sink.errors, (std::vector<std::string>{"Can't open packet !", "Pointer error !", "Pointer error !"}));
}

// A fifo named as the package is no file (a reader that took it for one
// would get a good package), and nothing waits on it.
TEST_F(PackagerTest, AFifoIsAPackageThatDoesNotOpen) {
  const std::string fifo = dir.path("pipe.scp");
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const std::vector<uint8_t> good = index_file({{0, "a"}}, 0);
  path = u16(fifo);
  sink.errors.clear();
  // through_fifo feeds a valid package into the fifo while ReadPackage runs. The read must still
  // fail and return.
  EXPECT_EQ(kv::test::through_fifo(fifo, std::string(good.begin(), good.end()),
                                   [&] { return ReadPackage(&state, &sink, &path, &slot); }),
            -1);
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Can't open packet !"});
}

TEST_F(PackagerTest, ReaderCutsNamesAndDescriptionsAndTakesTheLastSecurityEntry) {
  // Two security entries, two unnamed data entries, an unterminated 32-byte name and a non-ASCII
  // name.
  write_file(dir.path("odd.scp"),
             index_file({{0, std::string(32, 'L')}, {1, "S1"}, {0, ""}, {0, ""}, {1, "S2"}, {0, "\xe9t\xe9"}}, 0));
  path = u16(dir.path("odd.scp"));
  ASSERT_EQ(ReadPackage(&state, &sink, &path, &slot), 0);
  ASSERT_EQ(CountScripts(&state.list), 4u) << "unnamed entries are distinct nodes";
  const ScriptListNode* n = state.list.head;
  // The unterminated name and description are cut to 31 and 255 characters.
  EXPECT_EQ(std::u16string(n->name), std::u16string(31, u'L'));
  EXPECT_EQ(std::string(n->description), std::string(255, 'd'));
  // The fourth data node is entry 5, whose 0xE9 bytes read as U+00E9.
  EXPECT_EQ(std::u16string(n->next->next->next->name), u"\u00e9t\u00e9");
  EXPECT_EQ(std::u16string(slot.name), u"S2");
  // The later security entry, index 4, replaces the first, with size 100 + 4 = 104.
  EXPECT_EQ(slot.size, 104u);
}

}  // namespace
}  // namespace kv
