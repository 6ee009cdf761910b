// The payload scheme (tokens, key start, running key) and encrypt, in
// process with a fixed seed and as the built program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "fifo_feeder.h"
#include "other_user.h"
#include "package_scramble.h"
#include "scriptpkg/payload.h"
#include "scriptpkg_support.h"

// Declared so that posix_spawn can hand the test's own environment to the built encrypt.
extern char** environ;

namespace kv {
namespace {

using test::read_file;
using test::TestFolder;
using test::write_file;

// Builds the header that BuildPayload is expected to begin with: the zeroed buffer gets the
// template first, then the token block derived from `seed` on top of it. The same seed always
// gives the same bytes here, which later tests rely on.
std::vector<uint8_t> header_for(uint32_t seed) {
  std::vector<uint8_t> h(kPayloadHeaderSize, 0);
  CopyPayloadTemplate(h.data());
  FillTokenBlock(h.data(), seed);
  return h;
}

// Each byte is i * 7 + (i >> 8), cut to 8 bits: i = 1 gives 7, i = 37 gives 259, stored as 3. The
// i >> 8 term makes i = 256 give 1 rather than 0, so the data does not repeat every 256 bytes.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return v;
}

// Runs the built encrypt; its standard output goes to `out_text`.
int run_encrypt(const std::vector<std::string>& args, const std::string& out_text) {
  // argv[0] is the full path of the built program, and posix_spawn (not posix_spawnp) runs p[0] as
  // given, so there is no PATH search.
  std::vector<std::string> argv = {std::string(KV_ENCRYPT_DIR) + "/encrypt"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> p;
  // data() gives a writable char* into each string. The strings in `argv` stay alive until
  // posix_spawn has returned.
  for (auto& a : argv) p.push_back(a.data());
  // posix_spawn needs the argument array to end in a null pointer.
  p.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only descriptor 1 is redirected, opened and truncated with mode 0600. The child inherits
  // standard input and error from the test.
  posix_spawn_file_actions_addopen(&fa, 1, out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  const int rc = posix_spawn(&pid, p[0], &fa, nullptr, p.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A spawn that fails also gives -1, the same value as a child that did not exit normally.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as -1, not as an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks the fixed layout of a 1024-byte header. Each token is seven bytes followed by a length
// byte, so a zero at pos + 7 means its string is empty. The key that ReadKeyStart finds must be
// the key of the last token, at 68.
void expect_header_layout(const uint8_t* h) {
  EXPECT_EQ(0, std::memcmp(h, "BIN\0KT MARLO VISTEN\0", 20));
  for (size_t i = 20; i < 36; ++i) EXPECT_EQ(h[i], 0xFF) << i;
  for (size_t pos = kTokenBlockStart; pos < 76; pos += kTokenSize) {
    EXPECT_GE(CheckToken(h, pos), 0) << pos;
    EXPECT_EQ(h[pos + 7], 0) << "an empty string follows the token at " << pos;
  }
  for (size_t i = 76; i < 79; ++i) EXPECT_EQ(h[i], 0) << i;
  for (size_t i = 79; i < 512; ++i) EXPECT_EQ(h[i], 0xFF) << i;
  for (size_t i = 512; i < 1024; ++i) EXPECT_EQ(h[i], 0) << i;
  EXPECT_EQ(ReadKeyStart(h, kPayloadHeaderSize), CheckToken(h, 68));
}

TEST(Payload, HeaderHoldsTemplateAndFiveTokens) {
  // Takes in 0 and the largest uint32 value, so that token filling is checked at both ends of the
  // seed range.
  for (uint32_t seed : {0u, 1u, 1700000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    expect_header_layout(header_for(seed).data());
  }
}

TEST(Payload, TokenTestChecksTheCodeAndWhereItsStringEnds) {
  std::vector<uint8_t> h = header_for(42);
  const int key = CheckToken(h.data(), 36);
  ASSERT_GE(key, 0);
  char code[9];
  // Ties the two ways to a key together: CheckToken's result must match the key that
  // CheckCodeToKey gives for the code make_check_code derives from the same token bytes.
  make_check_code(h.data() + 36, code);
  EXPECT_EQ(key, CheckCodeToKey(code));

  // A token near the end: its string must end by byte 512.
  std::memcpy(h.data() + 500, h.data() + 36, 7);
  // The length byte sits at 507, so a 4-byte string fills 508..511 and ends exactly at 512. That
  // is accepted.
  h[507] = 4;
  EXPECT_EQ(CheckToken(h.data(), 500), key);
  // A length of 5 would run to byte 512, one past the end, so the token is refused.
  h[507] = 5;
  EXPECT_EQ(CheckToken(h.data(), 500), -1);
  // A token at 505 fits in 505..511, but its length byte would be at 512, outside the region, so
  // it is refused.
  std::memcpy(h.data() + 505, h.data() + 36, 7);
  EXPECT_EQ(CheckToken(h.data(), 505), -1);

  // A lower-case character is no code character.
  std::vector<uint8_t> bad = header_for(42);
  bad[36] = 'a';
  EXPECT_EQ(CheckToken(bad.data(), 36), -1);
  // One bad token is enough to make the whole key-start read fail.
  EXPECT_EQ(ReadKeyStart(bad.data(), bad.size()), -1);
}

TEST(Payload, KeyStartIsReadPastTokenStrings) {
  const std::vector<uint8_t> plain = header_for(7);
  const int key = ReadKeyStart(plain.data(), plain.size());
  ASSERT_GE(key, 0);
  // Same tokens, the second one followed by a 3-byte string.
  std::vector<uint8_t> h(kPayloadHeaderSize, 0xFF);
  std::memcpy(h.data(), plain.data(), 52);
  // Byte 51 is the length byte of the second token, at 44. A value of 3 makes its string 52..54,
  // so the third token has to start at 55.
  h[51] = 3;
  // Moves the last three tokens (3 × 8 bytes) to 55..78. The walk then reaches them only by
  // stepping over the 3-byte string, and it must still give the same key.
  std::memcpy(h.data() + 55, plain.data() + 52, 24);
  EXPECT_EQ(ReadKeyStart(h.data(), h.size()), key);

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // 55 lies inside the third token and 69 inside the fifth. Setting byte 51 to 0xFF declares a
  // 255-byte string, so the walk jumps to 307, where no token can be found.
  const Case broken[] = {{"not BIN", 1, 'X'}, {"BIN without its NUL", 3, ' '}, {"third token", 52 + 3, 'a'},
                         {"fifth token", 68 + 1, '-'}, {"second string covers the third token", 51, 0xFF}};
  for (const Case& c : broken) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = plain;
    b[c.at] = c.value;
    EXPECT_EQ(ReadKeyStart(b.data(), b.size()), -1);
  }
  // One byte short of a full header is refused even though every token lies inside it.
  EXPECT_EQ(ReadKeyStart(plain.data(), kPayloadHeaderSize - 1), -1);
}

TEST(Payload, SameSeedSameBytesAndUnscrambleRestoresTheInput) {
  // The sizes straddle the 128-byte key block (127, 128, 129) and add the empty and a large input.
  for (size_t n : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{129}, size_t{131072}}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> input = pattern(n);
    const std::vector<uint8_t> a = BuildPayload(input.data(), n, 1234);
    ASSERT_EQ(a.size(), kPayloadHeaderSize + n);
    EXPECT_EQ(a, BuildPayload(input.data(), n, 1234));
    if (n >= 128) {
      // Checked only when a full block exists: the first 128 payload bytes must not equal the
      // input.
      EXPECT_NE(0, std::memcmp(a.data() + kPayloadHeaderSize, input.data(), 128));
    }
    std::vector<uint8_t> back;
    ASSERT_TRUE(UnscramblePayload(a.data(), a.size(), &back));
    EXPECT_EQ(back, input);
  }
  const std::vector<uint8_t> input = pattern(300);
  const std::vector<uint8_t> a = BuildPayload(input.data(), input.size(), 1234);
  const std::vector<uint8_t> b = BuildPayload(input.data(), input.size(), 1235);
  // Bytes 36..75 are the five tokens, so seeds that differ by one must give different tokens.
  EXPECT_NE(0, std::memcmp(a.data() + 36, b.data() + 36, 40)) << "another second, other tokens";
}

TEST(Payload, RunningKeyRestartsEvery128Bytes) {
  std::vector<uint8_t> zeros(3 * kKeyBlockLength + 5, 0);
  // On zeros the output is the key stream itself. Three whole blocks plus 5 bytes also cover a
  // partial last block.
  ScramblePayloadBytes(zeros.data(), zeros.size(), 0x3C);
  // The first key byte is the start value passed in, 0x3C.
  EXPECT_EQ(zeros[0], 0x3C);
  EXPECT_NE(zeros[1], zeros[0]);
  // Every byte equals the one at the same offset in the first block, so the key starts over every
  // kKeyBlockLength bytes.
  for (size_t i = 0; i < zeros.size(); ++i) EXPECT_EQ(zeros[i], zeros[i % kKeyBlockLength]) << i;
}

TEST(Encrypt, AppendsHeaderAndScrambledInput) {
  TestFolder dir;
  const std::string in = dir.path("in.bin"), out = dir.path("out.bin");
  const std::vector<uint8_t> input = pattern(129);
  write_file(in, input);
  const std::vector<uint8_t> before = test::bytes_of("earlier run");
  // Fills the output beforehand to show that encrypt appends rather than truncates.
  write_file(out, before);
  const char* argv[] = {"encrypt", in.c_str(), out.c_str(), "KT Marlo Visten", "cfg"};
  // The third argument is the seed: the appended bytes must match BuildPayload called with the
  // same 99.
  ASSERT_EQ(EncryptMain(5, argv, 99), 0);
  const std::vector<uint8_t> got = read_file(out);
  // The file grows by 1024 header bytes plus the 129 input bytes.
  ASSERT_EQ(got.size(), before.size() + 1024 + 129);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
  const std::vector<uint8_t> payload(got.begin() + static_cast<long>(before.size()), got.end());
  EXPECT_EQ(payload, BuildPayload(input.data(), input.size(), 99));

  // The label argument changes nothing.
  std::remove(out.c_str());
  const char* other[] = {"encrypt", in.c_str(), out.c_str(), "another label", "cfg"};
  ASSERT_EQ(EncryptMain(5, other, 99), 0);
  EXPECT_EQ(read_file(out), payload);
}

TEST(Encrypt, FailsWithStatusOneAndWritesNothing) {
  TestFolder dir;
  const std::string in = dir.path("in.bin"), out = dir.path("out.bin");
  write_file(in, pattern(10));
  const std::string missing_dir_out = dir.path("no/such/out.bin");
  const std::string missing_in = dir.path("missing.bin");

  struct Case {
    const char* what;
    std::vector<const char*> argv;
    const char* printed;
  };
  // The argument count must be exactly five. A wrong count or a missing input fails without
  // printing anything, and only an output that cannot be opened prints "open error!!!".
  const Case cases[] = {
      {"three arguments", {"encrypt", in.c_str(), out.c_str(), "label"}, ""},
      {"five arguments", {"encrypt", in.c_str(), out.c_str(), "label", "cfg", "x"}, ""},
      {"no input", {"encrypt", missing_in.c_str(), out.c_str(), "label", "cfg"}, ""},
      {"output cannot open", {"encrypt", in.c_str(), missing_dir_out.c_str(), "label", "cfg"}, "open error!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_EQ(EncryptMain(static_cast<int>(c.argv.size()), c.argv.data(), 5), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    // read_file gives an empty vector for a file that does not exist, so this also covers the
    // output never having been made.
    EXPECT_TRUE(read_file(out).empty());
  }

  // A header whose tokens fail its own test: nothing is written, instead of
  // the input unscrambled.
  std::vector<uint8_t> header = header_for(5);
  header[68] = '*';
  EXPECT_EQ(ScrambleAndAppend(in, out, header.data()), AppendResult::kBadHeader);
  EXPECT_TRUE(read_file(out).empty());
  EXPECT_EQ(access(out.c_str(), F_OK), -1);

  // A write that fails part-way (here past a file-size limit, as on a full
  // disk) leaves the output as it was.
  const std::vector<uint8_t> earlier = test::bytes_of("earlier run");
  write_file(out, earlier);
  // Forked so that the file-size limit and the ignored signal stay in the child and do not reach
  // the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
    // process, so EncryptMain can report status 1.
    signal(SIGXFSZ, SIG_IGN);  // as the program's start-up does
    // The 600-byte limit is below 11 existing bytes + 1024 + 10, so the append has to stop
    // part-way through.
    const rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    const char* argv[] = {"encrypt", in.c_str(), out.c_str(), "label", "cfg"};
    // _exit skips the atexit handlers and static destructors that the child shares with the test
    // framework.
    _exit(EncryptMain(5, argv, 5));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(out), earlier);
}

// A link at the output's name in a sticky folder open to all is followed
// only when it is the user's own, whatever fs.protected_symlinks says:
// another user may have planted it to have the payload appended to a file of
// the user's.
TEST(Encrypt, OutputLinkInAStickyFolderIsFollowedOnlyWhenTheUsersOwn) {
  if (!test::can_switch_user()) GTEST_SKIP() << "needs root to give a link to another user";
  TestFolder dir;
  const std::string in = dir.path("in.bin"), victim = dir.path("notes.txt"), shared = dir.path("shared");
  const std::string link = shared + "/out.scp";
  write_file(in, pattern(10));
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  // 01777 makes the folder writable by all and sticky, the way /tmp is.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  struct Case {
    const char* what;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link", test::kOtherUid, false},
      {"the user's own link", geteuid(), true},
  };
  const std::vector<uint8_t> notes = test::bytes_of("the user's notes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(victim, notes);
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself, not of the file it points to.
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const char* argv[] = {"encrypt", in.c_str(), link.c_str(), "label", "cfg"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(EncryptMain(5, argv, 5), c.followed ? 0 : 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.followed ? "" : "open error!!!");
    // The victim grows by 1024 + 10 bytes only when the link is followed.
    EXPECT_EQ(read_file(victim).size(), notes.size() + (c.followed ? 1024 + 10 : 0));
    struct stat st{};
    EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link stays a link";
    // Removed so that the next case can make the link again under the same name.
    unlink(link.c_str());
  }
}

// A fifo, a device or a folder at the output's name (another user may plant
// a fifo in a shared folder and read the payload, or leave it unread to hold
// the packager up) is refused at once: status 1, "open error!!!", and not a
// byte goes into it.
TEST(Encrypt, OutputThatIsNoFileIsRefusedAtOnce) {
  TestFolder dir;
  const std::string in = dir.path("in.bin"), fifo = dir.path("out.scp"), folder = dir.path("out.dir");
  write_file(in, pattern(10));
  ASSERT_TRUE(test::make_fifo(fifo));
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const auto encrypt = [&](const std::string& out) {
    const char* argv[] = {"encrypt", in.c_str(), out.c_str(), "label", "cfg"};
    testing::internal::CaptureStdout();
    const int status = EncryptMain(5, argv, 5);
    return std::make_pair(status, testing::internal::GetCapturedStdout());
  };
  struct Case {
    const char* what;
    // Runs encrypt on its output; what went into the fifo comes back in `received`.
    std::function<std::pair<int, std::string>(std::string& received)> run;
  };
  const Case cases[] = {
      {"a fifo its planter reads",
       [&](std::string& received) {
         // Opened non-blocking, so it does not wait for a writer, and a writer opening the fifo
         // then finds a reader present. The reads after encrypt drain whatever got into the fifo.
         const int planter = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         const auto result = encrypt(fifo);
         char buf[4096];
         ssize_t n;
         while ((n = read(planter, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
         close(planter);
         return result;
       }},
      {"a fifo nobody reads",
       [&](std::string& received) { return test::into_fifo(fifo, received, [&] { return encrypt(fifo); }); }},
      {"a device", [&](std::string&) { return encrypt("/dev/null"); }},
      {"a folder", [&](std::string&) { return encrypt(folder); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string received;
    // Every kind of non-file gives status 1 and the same message, and in the fifo cases nothing at
    // all may arrive.
    EXPECT_EQ(c.run(received), std::make_pair(1, std::string("open error!!!")));
    EXPECT_EQ(received.size(), 0u) << "bytes went into the fifo";
  }
}

TEST(Encrypt, BuiltProgramWritesExactly1024BytesForAnEmptyInput) {
  TestFolder dir;
  const std::string in = dir.path("empty.bin"), out = dir.path("PK.scp"), text = dir.path("stdout.txt");
  write_file(in, {});
  // The built program gets four arguments, like EncryptMain's five with argv[0].
  ASSERT_EQ(run_encrypt({in, out, "KT Marlo Visten", dir.path("packet.cfg")}, text), 0);
  const std::vector<uint8_t> got = read_file(out);
  // An empty input gives the header alone, exactly 1024 bytes.
  ASSERT_EQ(got.size(), 1024u);
  expect_header_layout(got.data());
  EXPECT_TRUE(read_file(text).empty());

  // A second run appends.
  const std::vector<uint8_t> input = pattern(131072);
  write_file(in, input);
  // Different label and configuration arguments, and the same output: the new payload is appended
  // after the first.
  ASSERT_EQ(run_encrypt({in, out, "x", "y"}, text), 0);
  const std::vector<uint8_t> both = read_file(out);
  ASSERT_EQ(both.size(), 1024u + 1024u + input.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), both.begin()));
  std::vector<uint8_t> back;
  // The second payload starts at byte 1024, directly after the first header.
  ASSERT_TRUE(UnscramblePayload(both.data() + 1024, both.size() - 1024, &back));
  EXPECT_EQ(back, input);

  EXPECT_EQ(run_encrypt({in, out, "x"}, text), 1);
  EXPECT_EQ(run_encrypt({in, dir.path("none/PK.scp"), "x", "y"}, text), 1);
  // The text file is truncated on each run, so it holds only the last run's message.
  EXPECT_EQ(read_file(text), test::bytes_of("open error!!!"));
  // Neither failed run changed the output.
  EXPECT_EQ(read_file(out).size(), both.size());
}

}  // namespace
}  // namespace kv
