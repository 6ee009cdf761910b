// The UI core's registry, file stream, pack writers and intern table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/packs/packs.h"
#include "libplenzo/core/registry/registry.h"
#include "replace_checks.h"

namespace fs = std::filesystem;

namespace kv::ui::test {
namespace {

std::vector<uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_all(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// The top byte is widened before the shift by 24, since an int shift of a byte at 0x80 or more
// would go past the int's range.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kv-core-packs-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Only the three literal values and the step rule traced below are checked.
TEST(NameHash, FollowsTheStepRule) {
  EXPECT_EQ(name_hash("a"), 0x80u);
  EXPECT_EQ(name_hash("loadImg"), 0xF4B38344u);
  EXPECT_EQ(name_hash(""), 0u);
  // 40 bytes: step 2, the bytes at positions 40, 38, ..., 2 (from 1).
  std::string name;
  for (int i = 0; i < 40; ++i) name += static_cast<char>(i % 2 ? 'a' + i % 26 : 0x80 + i);  // signed bytes too
  // The hash starts from the name's length. For 40 bytes the loop takes every second byte from the
  // end, indexes 39, 37 and down to 1.
  uint32_t h = 40;
  for (int pos = 40; pos >= 2; pos -= 2)
    h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<signed char>(name[pos - 1]));
  EXPECT_EQ(name_hash(name.c_str()), h);
  std::string changed = name;
  // The loop stops at position 2, so index 0 never touches the hash.
  changed[0] = 'Z';  // position 1 is not mixed in
  EXPECT_EQ(name_hash(changed.c_str()), h);
}

int g_released = 0;

TEST(NameTableTest, InsertFindAndRemove) {
  NameTable t;
  int one = 1, two = 2;
  const ReleaseFn count = [](void*) { ++g_released; };
  // Inserting again under the same name with the same value is accepted and adds nothing. A
  // different value under that name is refused with -1.
  EXPECT_EQ(t.insert(&one, "x", count), 0);
  EXPECT_EQ(t.insert(&one, "x", count), 0) << "same name, same value";
  EXPECT_EQ(t.insert(&two, "x", count), -1) << "same name, other value";
  EXPECT_EQ(t.find("x"), &one);
  // The buckets are walked to count entries, which shows the repeated insert added no second
  // entry.
  int entries = 0;
  for (NameEntry* e : t.buckets)
    for (; e; e = e->next) ++entries;
  EXPECT_EQ(entries, 1);
  // Names in one bucket (hash mod 256) chain in insertion order.
  EXPECT_EQ(t.insert(&two, "y", count), 0);
  EXPECT_EQ(t.insert(&two, "z", nullptr), 0);
  // find_name walks the buckets from the lowest. y is found first when its bucket comes no later
  // than z's, and when both share a bucket, insertion order puts y first.
  EXPECT_STREQ(t.find_name(&two), name_hash("y") % 256 <= name_hash("z") % 256 ? "y" : "z");
  EXPECT_EQ(t.remove("nope"), -1);
  g_released = 0;
  EXPECT_EQ(t.remove("x"), 0);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(t.find("x"), nullptr);
  // This removes both y and z, which hold `two`, but only y has a release function, so the count
  // goes from 1 to 2.
  EXPECT_EQ(t.remove_value(&two), 0);
  EXPECT_EQ(g_released, 2) << "z has no release function";
  EXPECT_EQ(t.find("y"), nullptr);
  EXPECT_EQ(t.find("z"), nullptr);
}

std::vector<std::string> g_loaded;
int g_token_answer = 1;

TEST(Registry, ReadsObjectText) {
  Context ui({});
  ContextScope scope(ui);
  ASSERT_EQ(registry_init(), 0);
  // Table 1 holds field descriptors keyed as field@type. The cmds array has 32 slots, 0 to 31.
  const auto* d0 = static_cast<FieldDescriptor*>(registry_table(1)->find("cmds[0]@ShapeCmd"));
  const auto* d31 = static_cast<FieldDescriptor*>(registry_table(1)->find("cmds[31]@ShapeCmd"));
  ASSERT_TRUE(d0 && d31);
  EXPECT_EQ(d0->kind, 4);
  EXPECT_EQ(d0->size, 388);
  EXPECT_EQ(d0->offset, 4);
  // Each slot is 388 bytes from offset 4, so slot 31 sits at 4 + 31 * 388 = 12032.
  EXPECT_EQ(d31->offset, 4 + 31 * 388);
  EXPECT_EQ(registry_table(1)->find("cmds[32]@ShapeCmd"), nullptr);
  EXPECT_EQ(register_field("ShapeCmd", "cmds[0]", 1, 1, 1), 1) << "already there";

  EXPECT_EQ(register_function("loadImg", [](int argc, const char* const* argv) {
              g_loaded.push_back(std::to_string(argc) + ":" + argv[0]);
              return 0;
            }),
            0);
  // The token function answers g_token_answer only when both of its arguments are null, and 0
  // otherwise.
  EXPECT_EQ(register_token_function("token", [](void* a, void* b) { return a || b ? 0 : g_token_answer; }), 0);

  struct Case {
    std::string text;
    std::string stop_word;  // "" = read to the end
    std::vector<std::string> loaded;
    int token;
  };
  // Each case gives the word where reading is expected to stop, the loader calls it should make,
  // and the token answer. Unknown fields, a missing "=" or a token answer of 0 end the reading
  // early.
  const Case cases[] = {
      {"loadImg a.png\r\nloadImg\tb.png", "", {"1:a.png", "1:b.png"}, 1},
      {"new ShapeCmd { cmds[0] = 5 cmds[1] = { x { y } = } } loadImg c.png end", "end", {"1:c.png"}, 1},
      {"new ShapeCmd{cmds[2]=7}halt", "halt", {}, 1},
      {"new ShapeCmd { nosuch = 1 } more", "nosuch", {}, 1},  // an unknown field ends the block
      {"new ShapeCmd { cmds[3] 4 }", "4", {}, 1},        // so does a missing "="
      {"new ShapeCmd loadImg d.png", "", {"1:d.png"}, 1},  // no block
      {"new ShapeCmd { cmds[0] = 1 }", "{", {}, 0},        // the token function said no
      {"loadImg", "", {}, 1},
      {"", "", {}, 1},
  };
  for (const Case& c : cases) {
    g_loaded.clear();
    g_token_answer = c.token;
    int stop = -1;
    EXPECT_EQ(read_object_text(c.text.c_str(), static_cast<int>(c.text.size()), &stop), 0);
    // The stop is the first offset of the stop word. For "new ShapeCmd{cmds[2]=7}halt" that is 23,
    // where "halt" begins. With no stop word it is the text's whole length.
    const int want = c.stop_word.empty() ? static_cast<int>(c.text.size()) : static_cast<int>(c.text.find(c.stop_word));
    EXPECT_EQ(stop, want) << c.text;
    EXPECT_EQ(g_loaded, c.loaded) << c.text;
  }
  registry_exit();
  EXPECT_EQ(registry_table(0), nullptr);
  // With the registry gone, reading fails with -1 instead of running.
  EXPECT_EQ(read_object_text("x", 1, nullptr), -1);
}

TEST_F(TempDir, FileStreamReadsSeeksAndCutsAtTheEnd) {
  // Only kind 0 gives a stream here.
  EXPECT_EQ(file_stream_new(1), nullptr);
  FileStream* s = file_stream_new(0);
  ASSERT_NE(s, nullptr);
  // Before open, and again after close, the size is -1.
  EXPECT_EQ(s->size(s), -1);
  EXPECT_EQ(s->open(s, (dir_ / "none").c_str()), -1);
  write_all(dir_ / "f", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  ASSERT_EQ(s->open(s, (dir_ / "f").c_str()), 0);
  EXPECT_EQ(s->size(s), 10);
  char buf[16] = {};
  EXPECT_EQ(s->read(s, buf, 4), 4);
  EXPECT_EQ(s->tell(s), 4);
  EXPECT_EQ(s->seek(s, 7, SEEK_SET), 7);
  // Seeking to 7 in a 10-byte file leaves 3 bytes, so a read of 16 returns 3.
  EXPECT_EQ(s->read(s, buf, 16), 3) << "cut to what is left";
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(s->read(s, buf, 16), 0);
  // SEEK_END with -2 lands at 10 - 2 = 8.
  EXPECT_EQ(s->seek(s, -2, SEEK_END), 8);
  EXPECT_EQ(s->query(s), 0);
  s->close(s);
  EXPECT_EQ(s->size(s), -1);
  EXPECT_EQ(s->tell(s), 0);
  file_stream_free(s);
}

TEST(Scramble, IsItsOwnInverseAndKeyedByLength) {
  std::vector<uint8_t> a(100), b(101);
  for (size_t i = 0; i < b.size(); ++i) a[i % 100] = b[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> a0 = a, b0 = b;
  scramble_block(a.data(), a.size());
  scramble_block(b.data(), b.size());
  EXPECT_NE(a, a0);
  EXPECT_NE(std::vector<uint8_t>(b.begin(), b.begin() + 100), a) << "another length, another key";
  // A second pass with the same length gives back the original bytes for both the 100-byte and the
  // 101-byte block.
  scramble_block(a.data(), a.size());
  scramble_block(b.data(), b.size());
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
}

TEST_F(TempDir, ResourcePackTableContentsAndPadding) {
  // One plain content of 21 bytes, one stored scrambled (32 bytes), one neither.
  std::vector<uint8_t> plain = {'f', 't'};
  // 'f', 't' and 19 letters make the 21 bytes, which is less than the 32-byte slot it fills in the
  // pack.
  for (int i = 0; i < 19; ++i) plain.push_back(static_cast<uint8_t>('a' + i));
  std::vector<uint8_t> stored(32, 0x11);
  stored[0] = 'f';
  stored[1] = 't';
  const std::vector<uint8_t> stored_plain = stored;
  // The second input is written already scrambled, with its 'f', 't' start hidden until it is
  // unscrambled.
  scramble_block(stored.data(), stored.size());
  write_all(dir_ / "plain.res", plain);
  write_all(dir_ / "stored.res", stored);
  write_all(dir_ / "other.res", {'x', 'y', 'z'});

  auto slots = [](const std::vector<fs::path>& paths) {
    std::vector<char> s(paths.size() * 256, 0);
    // Each path takes a 256-byte slot. Copying at most 255 bytes into zeroed memory keeps a
    // terminator.
    for (size_t i = 0; i < paths.size(); ++i) std::strncpy(&s[i * 256], paths[i].c_str(), 255);
    return s;
  };
  const fs::path out = dir_ / "out.pak";
  auto names = slots({dir_ / "plain.res", dir_ / "stored.res"});
  ASSERT_EQ(write_resource_pack(out.c_str(), 2, names.data()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "out.pak.tmp")) << "the work file is gone";
  std::vector<uint8_t> pack = read_all(out);
  // 48 bytes of table, then one 32-byte slot for each of the two contents.
  ASSERT_EQ(pack.size(), 48u + 32 + 32);
  EXPECT_EQ(pack[0], 'd');
  EXPECT_EQ(pack[1], 'r');
  // The first two bytes are left readable, and the rest of the pack is unscrambled before it is
  // compared.
  scramble_block(pack.data() + 2, pack.size() - 2);
  const uint8_t table[48] = {'d', 'r', 0, 0, 1,   0, 0, 0, 48, 0, 0, 0, 32, 0, 0, 0,   //
                             'd', 'r', 0, 0, 1,   0, 0, 0, 80, 0, 0, 0, 32, 0, 0, 0,   //
                             'd', 'r', 0, 0, 255, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(pack.begin(), pack.begin() + 48), std::vector<uint8_t>(table, table + 48));
  std::vector<uint8_t> first(pack.begin() + 48, pack.begin() + 80);
  std::vector<uint8_t> want = plain;
  // The 21-byte content is padded to 32 with zeros.
  want.resize(32, 0);  // zero padding, never leftover memory
  EXPECT_EQ(first, want);
  EXPECT_EQ(std::vector<uint8_t>(pack.begin() + 80, pack.end()), stored_plain);

  struct Case {
    int count;
    std::vector<fs::path> paths;
    int result;
  };
  // Counts of 0 and 256 are refused. A missing file, a folder and a file of the wrong kind each
  // give their own result.
  const Case cases[] = {
      {0, {dir_ / "plain.res"}, 1},
      {256, {dir_ / "plain.res"}, 1},
      {2, {dir_ / "plain.res", dir_ / "missing.res"}, 3},
      {1, {dir_}, 2},  // a folder is no file
      {2, {dir_ / "plain.res", dir_ / "other.res"}, 1},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    std::vector<fs::path> paths = c.paths;
    // Pads the list to the case's count with a good file, so only the entry under test is bad.
    // Counts of 0 and 256 still get one path.
    paths.resize(std::max<size_t>(paths.size(), c.count > 0 && c.count < 256 ? c.count : 1), dir_ / "plain.res");
    auto n = slots(paths);
    // All 256 slots exist, so the writer never reads past the buffer whatever count it is given.
    n.resize(256 * 256, 0);
    // No failure leaves an output file or its work file behind.
    EXPECT_EQ(write_resource_pack(out.c_str(), c.count, n.data()), c.result) << c.count;
    EXPECT_FALSE(fs::exists(out)) << c.count;
    EXPECT_FALSE(fs::exists(dir_ / "out.pak.tmp"));
  }
}

// Both writers replace their output whole, and no work file of a fixed name
// is opened beside it (a link planted at such a name is not followed).
TEST_F(TempDir, PackWritersReplaceFilesThePlatformsWay) {
  std::vector<uint8_t> plain = {'f', 't', 'x'};
  write_all(dir_ / "plain.res", plain);
  std::vector<char> names(256, 0);
  std::strncpy(names.data(), (dir_ / "plain.res").c_str(), 255);
  // replace_faults runs the writer with out.pak as the output name, and each writer is expected to
  // come back with no faults.
  auto faults = kv::test::replace_faults(
      [&](const std::string& p) { return write_resource_pack(p.c_str(), 1, names.data()) == 0; }, "out.pak");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);

  std::vector<uint8_t> str = {7, 0, 0, 0, 2, 0, 0, 0, 'E', 0, 'd'};
  write_all(dir_ / "en.str", str);
  std::strncpy(names.data(), (dir_ / "en.str").c_str(), 255);
  faults = kv::test::replace_faults(
      [&](const std::string& p) { return build_lang_pack_from_paths(names.data(), 1, p.c_str()) == 0; }, "lang.pak");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);

  write_all(dir_ / "victim", {'k', 'e', 'e', 'p'});
  // A link to another file is planted at the work file's name before the pack is written.
  fs::create_symlink(dir_ / "victim", dir_ / "out.pak.tmp");
  std::strncpy(names.data(), (dir_ / "plain.res").c_str(), 255);
  ASSERT_EQ(write_resource_pack((dir_ / "out.pak").c_str(), 1, names.data()), 0);
  // The link's target still holds its own bytes, and the link is left where it was.
  EXPECT_EQ(read_all(dir_ / "victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.pak.tmp"));
}

// A string file: its first word, its name (UTF-16 bytes) and its data.
std::vector<uint8_t> string_file(uint32_t word, const std::u16string& name, const std::string& data,
                                 std::optional<uint32_t> name_size = std::nullopt) {
  std::vector<uint8_t> f;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(word);
  // The size field counts bytes, two per UTF-16 unit, unless `name_size` supplies a different
  // value.
  put32(name_size.value_or(static_cast<uint32_t>(name.size() * 2)));
  for (char16_t c : name) {
    f.push_back(static_cast<uint8_t>(c));
    f.push_back(static_cast<uint8_t>(c >> 8));
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

TEST_F(TempDir, LangPackFindsFilesBelowTheStringFolder) {
  fs::create_directories(dir_ / "strings" / "zz" / "deep");
  write_all(dir_ / "strings" / "en.str", string_file(0x00050007, u"EN", "hello"));
  write_all(dir_ / "strings" / "zz" / "deep" / "de.str", string_file(0x1234ABCD, u"Deutsch", ""));
  Context ui({});
  ContextScope scope(ui);
  // The names given to build_lang_pack are looked for below this folder, in subfolders too.
  set_lang_pack_folder((dir_ / "strings").c_str());
  const std::string out = (dir_ / "lang.pak").string();
  // The arguments are the string files, then the version, then the output path.
  const char* args[] = {"en.str", "de.str", "12", out.c_str()};
  testing::internal::CaptureStdout();
  ASSERT_EQ(build_lang_pack(args, 4), 0);
  // The full path of each file found is printed in argument order.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            (dir_ / "strings" / "en.str").string() + "\n" + (dir_ / "strings/zz/deep/de.str").string() + "\n");
  const std::vector<uint8_t> p = read_all(out);
  ASSERT_GE(p.size(), 16u);
  EXPECT_EQ(std::string(p.begin(), p.begin() + 8), "langpack");
  // The size word leaves out the 8-byte tag and counts itself and all that follows.
  EXPECT_EQ(le32(p, 8), p.size() - 8) << "counts itself and all after it";
  // Two records, then a 16-bit zero.
  EXPECT_EQ(le16(p, 12), 2);
  EXPECT_EQ(le16(p, 14), 0);
  // Record 1: length, header (version 12, first word's low half 7), index 1,
  // name size 4 + 2 + 2, "EN" and its terminator, then "hello".
  size_t at = 16;
  const uint32_t len1 = le32(p, at);
  // That is 4 for the length, 16 for the header, 2 for the index, 2 for the name size, 6 for "EN"
  // with its terminator and 5 for "hello", 35 in all.
  EXPECT_EQ(len1, 4u + 16 + 2 + 2 + 6 + 5);
  EXPECT_EQ(le16(p, at + 4), 0);
  EXPECT_EQ(le16(p, at + 6), 12);
  EXPECT_EQ(le16(p, at + 8), 7);
  for (size_t i = 10; i < 20; ++i) EXPECT_EQ(p[at + i], 0) << i;
  EXPECT_EQ(le16(p, at + 20), 1);
  // The name size is 4 bytes of "EN", 2 for the terminator and 2 more, 8 in all.
  EXPECT_EQ(le16(p, at + 22), 8);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + at + 24, p.begin() + at + 30), (std::vector<uint8_t>{'E', 0, 'N', 0, 0, 0}));
  EXPECT_EQ(std::string(p.begin() + at + 30, p.begin() + at + len1), "hello");
  at += len1;
  // The second file's first word is 0x1234ABCD, and its low half 0xABCD is kept.
  EXPECT_EQ(le16(p, at + 8), 0xABCD);
  EXPECT_EQ(le16(p, at + 20), 2) << "its place in the list";
  // "Deutsch" is 7 units, which is 14 bytes.
  EXPECT_EQ(le16(p, at + 22), 14 + 2 + 2);
  // The last record ends exactly at the end of the file.
  EXPECT_EQ(at + le32(p, at), p.size());

  // From full paths: every index 1, version 1.
  std::vector<char> slots(2 * 256, 0);
  std::strcpy(&slots[0], (dir_ / "strings" / "en.str").c_str());
  std::strcpy(&slots[256], (dir_ / "strings/zz/deep/de.str").c_str());
  // Every slot here holds a full path, so no folder search takes place.
  ASSERT_EQ(build_lang_pack_from_paths(slots.data(), 2, (dir_ / "paths.pak").c_str()), 0);
  const std::vector<uint8_t> q = read_all(dir_ / "paths.pak");
  EXPECT_EQ(le16(q, 16 + 6), 1);
  EXPECT_EQ(le16(q, 16 + 20), 1);
  // 16 + len1 is where the second record starts, and offset 20 from there is its index.
  EXPECT_EQ(le16(q, 16 + le32(q, 16) + 20), 1);

  // Missing or malformed string files: no output at all.
  write_all(dir_ / "strings" / "long.str", string_file(1, std::u16string(129, u'x'), "d"));       // 258 bytes
  // The name claims 40 bytes, but only 4 follow.
  write_all(dir_ / "strings" / "past.str", string_file(1, u"ab", "", 40));                       // past the end
  // Three bytes are fewer than the two 4-byte header words.
  write_all(dir_ / "strings" / "short.str", {1, 2, 3});
  // 128 units make 256 bytes, which is still accepted, while the 129 units of long.str are 258
  // bytes.
  write_all(dir_ / "strings" / "max.str", string_file(1, std::u16string(128, u'y'), "d"));        // 256: fine
  for (const char* bad : {"long.str", "past.str", "short.str", "missing.str"}) {
    fs::remove(out);
    const char* a[] = {"en.str", bad, "1", out.c_str()};
    testing::internal::CaptureStdout();
    // A good file next to a bad one still fails the whole build.
    EXPECT_EQ(build_lang_pack(a, 4), -1) << bad;
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(out)) << bad;
  }
  const char* ok[] = {"max.str", "1", out.c_str()};
  testing::internal::CaptureStdout();
  EXPECT_EQ(build_lang_pack(ok, 3), 0);
  testing::internal::GetCapturedStdout();
  // A single argument is too few to build anything.
  const char* too_few[] = {"x"};
  EXPECT_EQ(build_lang_pack(too_few, 1), -1);
}

TEST(Intern, KeepsTheFirstValueAndItsOwnCopies) {
  Context ui({});
  ContextScope scope(ui);
  char text[] = "alpha";
  InternEntry* e = intern(text, 7);
  ASSERT_NE(e, nullptr);
  // The existing entry is returned, and its value stays 7.
  EXPECT_EQ(intern("alpha", 9), e) << "an existing entry keeps its value";
  EXPECT_EQ(intern_value("alpha"), 7);
  // Looking up a name that is not there still creates its entry, with value 0.
  EXPECT_EQ(intern_value("beta"), 0) << "made on the way";
  // The table keeps its own copy of the name, so changing `text` leaves the copy unchanged.
  const char* copy = intern_name("alpha");
  EXPECT_NE(copy, text);
  text[0] = 'X';
  EXPECT_STREQ(copy, "alpha");
  intern_clear();
  // Texts handed out before a clear stay readable after it.
  EXPECT_STREQ(copy, "alpha") << "handed-out texts outlive a clear";
  EXPECT_EQ(intern_value("alpha"), 0) << "a new entry after the clear";
  intern_free();
}

// The table, the registry and the pack folder belong to the installed
// context: another context starts empty, and none installed stores nothing.
TEST(Intern, TableAndRegistryLiveInTheInstalledContext) {
  // With no context installed, nothing is stored, and registry_init fails with -1.
  EXPECT_EQ(intern("alpha", 1), nullptr);
  EXPECT_EQ(registry_init(), -1);
  Context first({});
  ContextScope in_first(first);
  ASSERT_NE(intern("alpha", 1), nullptr);
  ASSERT_EQ(registry_init(), 0);
  // What the clear keeps is freed when `first` goes away.
  intern_clear();  // what a clear keeps is freed with its context
  intern("beta", 2);
  {
    Context second({.lang_pack_folder = "elsewhere"});
    ContextScope in_second(second);
    EXPECT_EQ(intern_value("alpha"), 0);
    EXPECT_EQ(registry_table(0), nullptr);
    // Passing null sets the folder back to its default Config value.
    set_lang_pack_folder(nullptr);
    EXPECT_EQ(second.config.lang_pack_folder, Context::Config{}.lang_pack_folder);
  }
  // Once the inner scope ends, `first` is installed again, and its table and registry are as they
  // were left.
  EXPECT_EQ(intern_value("beta"), 2);
  EXPECT_NE(registry_table(1)->find("cmds[31]@ShapeCmd"), nullptr);
}

}  // namespace
}  // namespace kv::ui::test
