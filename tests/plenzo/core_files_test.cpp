// The UI core's file helpers: drives, folder listings, deletion and search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/files/dir_listing.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace kv::ui::test {
namespace {

// Sets or removes one environment variable for the object's lifetime and puts back what was there
// before, or removes it again if it had none. Only the pointer to the name is kept, so the name
// must outlive the Env.
class Env {
 public:
  Env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
    // Time functions read TZ only through tzset, so a restored TZ takes effect only after this
    // call.
    tzset();
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Listed {
  std::string folder, name, time, size;
};

// Collects each entry list_directory reports, with its texts turned to UTF-8. `folders` set to 1
// asks for subfolders and 0 for files, and `first_only` set to 1 stops after one entry. The call's
// own result goes to `result` when that is given.
std::vector<Listed> list(const std::u16string& folder, int first_only, int folders, int* result = nullptr) {
  std::vector<Listed> out;
  const int r = list_directory(
      folder.c_str(),
      [](void* user, const DirEntryInfo* e) {
        // The lambda captures nothing, so it converts to a plain callback; the vector is reached
        // through the user pointer passed as `&out`.
        static_cast<std::vector<Listed>*>(user)->push_back({kv::text::to_utf8(e->folder), kv::text::to_utf8(e->name),
                                                            kv::text::to_utf8(e->time_text),
                                                            kv::text::to_utf8(e->size_text)});
      },
      &out, first_only, folders);
  if (result) *result = r;
  return out;
}

class CoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kv-core-files-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // FirstOnlyAndUnreadableFolders strips the owner's read right from the folder, and remove_all
    // could not list it without this.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void file(const std::string& name, size_t size) {
    std::ofstream(dir_ / name, std::ios::binary) << std::string(size, 'x');
  }
  // Appending an empty part adds the trailing separator, so the folder is passed the way the
  // listing expects.
  std::u16string folder16() const { return (dir_ / "").u16string(); }
  fs::path dir_;
};

TEST_F(CoreFiles, SizeAndTimeTexts) {
  Env tz("TZ", "UTC0");
  // Env has only called setenv; localtime picks up the new zone only after tzset.
  tzset();
  for (auto [name, size] : std::map<std::string, size_t>{{"empty", 0}, {"k1023", 1023}, {"k1024", 1024}, {"k5000", 5000}})
    file(name, size);
  // A sparse file of 5 GiB: the whole size counts, not its low 32 bits.
  {
    const int fd = ::open((dir_ / "huge").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(ftruncate(fd, int64_t{5} << 30), 0);
    ::close(fd);
  }
  // 7 March 2019 09:05 (UTC here) for one file.
  timespec times[2] = {{1551949500, 0}, {1551949500, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "k5000").c_str(), times, 0), 0);
  int result = -1;
  std::map<std::string, Listed> by_name;
  for (const Listed& l : list(folder16(), 0, 0, &result)) by_name[l.name] = l;
  EXPECT_EQ(result, 1);
  // The expected sizes work out to whole KiB rounded down but never under 1K: 5000 / 1024 = 4.88
  // gives "4K", 1023 gives "1K" rather than 0, and 5 << 30 / 1024 gives 5242880.
  ASSERT_EQ(by_name.size(), 5u);
  EXPECT_EQ(by_name["empty"].size, "1K");
  EXPECT_EQ(by_name["k1023"].size, "1K");
  EXPECT_EQ(by_name["k1024"].size, "1K");
  EXPECT_EQ(by_name["k5000"].size, "4K");
  EXPECT_EQ(by_name["huge"].size, "5242880K");
  // Month, day and year come first, then two spaces and the time in 24-hour form.
  EXPECT_EQ(by_name["k5000"].time, "03/07/2019  09:05");
  EXPECT_EQ(by_name["k5000"].folder, (dir_ / "").string()) << "the folder as given";
}

TEST_F(CoreFiles, HiddenDevicesAndDotsAreNeverListed) {
  file("plain.txt", 3);
  file(".x", 3);
  file("ro.txt", 3);
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read);
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  fs::create_symlink(dir_ / "plain.txt", dir_ / "link.txt");
  fs::create_directories(dir_ / "sub");
  fs::create_directories(dir_ / ".hidden");
  std::vector<std::string> files, folders;
  for (const Listed& l : list(folder16(), 0, 0)) files.push_back(l.name);
  for (const Listed& l : list(folder16(), 0, 1)) folders.push_back(l.name);
  std::sort(files.begin(), files.end());
  // Left out are the dot file, the fifo and the link that points nowhere, while the link to a
  // plain file counts as that file.
  EXPECT_EQ(files, (std::vector<std::string>{"link.txt", "plain.txt", "ro.txt"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"sub"}));
  // A callback may be left out; the answer stays.
  EXPECT_EQ(list_directory(folder16().c_str(), nullptr, nullptr, 0, 0), 1);
}

TEST_F(CoreFiles, FirstOnlyAndUnreadableFolders) {
  int result = -1;
  // A missing folder and a folder with no matching entry both give an empty list and a result of
  // 0.
  EXPECT_TRUE(list((dir_ / "missing/").u16string(), 0, 0, &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(list(folder16(), 1, 1, &result).empty());
  EXPECT_EQ(result, 0) << "no folder in it";
  file("a", 1);
  file("b", 1);
  EXPECT_EQ(list(folder16(), 1, 0, &result).size(), 1u);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(list(folder16(), 1, 1, &result).size(), 0u);
  EXPECT_EQ(result, 0);
  // An old-style folder on a configured drive, with its backslash.
  Env drives("KESTRAVON_DRIVES", "T=" + dir_.string());
  // With KESTRAVON_DRIVES mapping T to the temp folder, the drive path resolves there and lists
  // files a and b.
  EXPECT_EQ(list(u"T:\\", 0, 0, &result).size(), 2u);
  if (geteuid() != 0) {  // root reads any folder
    // Write and search rights stay but read is gone, so the folder can no longer be listed.
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::owner_exec);
    EXPECT_TRUE(list(folder16(), 0, 0, &result).empty());
    EXPECT_EQ(result, 0);
  }
}

TEST_F(CoreFiles, UsableDrivesHonourTheNoDrivesPolicy) {
  fs::create_directories(dir_ / "c");
  fs::create_directories(dir_ / "d");
  Env drives("KESTRAVON_DRIVES", "C=" + (dir_ / "c").string() + ";D=" + (dir_ / "d").string() + ";E=" +
                                     (dir_ / "none").string());
  struct Case {
    std::optional<std::string> machine, user;
    uint32_t mask;
  };
  // Each drive letter is one bit counted from A: C is 0x4 and D is 0x8. "8" in the last case is
  // read as 8, which is D's bit, so only C remains.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0xC},  // E's folder does not exist
      {"0x4", "0x8", 0x8},                // the machine value wins: only C is hidden
      {std::nullopt, "0x8", 0x4},
      {"0", "0xC", 0xC},                  // a machine value of 0 still keeps the user value out
      {"junk", "8", 0x4},                 // not a number: as if not set
  };
  for (const Case& c : cases) {
    // Both variables are set inside the loop, so each case's values are undone before the next
    // case runs.
    Env m("KESTRAVON_NODRIVES_MACHINE", c.machine);
    Env u("KESTRAVON_NODRIVES_USER", c.user);
    EXPECT_EQ(get_usable_drives(), c.mask) << c.machine.value_or("-") << " " << c.user.value_or("-");
  }
  // This is destroyed before `drives`, which puts back the original value last.
  Env none("KESTRAVON_DRIVES", std::nullopt);
  EXPECT_EQ(get_usable_drives(), 0x4u) << "C=/ by default";
}

TEST_F(CoreFiles, DeletionAndSearch) {
  for (const char* n : {"a.tmp", "b.tmp", "c.txt", ".d.tmp"}) file(n, 1);
  fs::create_directories(dir_ / "e.tmp");
  // Gives 1 when the file is removed and 0 when there is nothing left to remove.
  EXPECT_EQ(delete_file_w((dir_ / "c.txt").u16string().c_str()), 1);
  EXPECT_EQ(delete_file_w((dir_ / "c.txt").u16string().c_str()), 0);
  EXPECT_EQ(delete_file_a((dir_ / "nothing").c_str()), 0);

  // A context is installed before the search because find_close takes no handle, so the search is
  // not tracked in `d` alone.
  Context ui({});
  ContextScope scope(ui);
  FindData d;
  std::vector<std::string> found;
  for (int ok = find_first_file((dir_ / "*.tmp").u16string().c_str(), &d); ok; ok = find_next_file(&d))
    found.push_back(kv::text::to_utf8(d.name) + ((d.attributes & kAttrDirectory) ? "/" : "") +
                    ((d.attributes & kAttrHidden) ? "h" : ""));
  find_close();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{".d.tmph", "a.tmp", "b.tmp", "e.tmp/"}));

  // "?" matches one character, which leaves a.tmp and b.tmp. The dot file and the folder e.tmp
  // survive.
  EXPECT_EQ(delete_matching_files((dir_ / "?.tmp").u16string().c_str(), folder16().c_str(), 0), 1);
  EXPECT_FALSE(fs::exists(dir_ / "a.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "b.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / ".d.tmp")) << "hidden entries are not of the kind";
  EXPECT_TRUE(fs::exists(dir_ / "e.tmp"));
  // Only the hidden file and the folder still match, so nothing is deleted and the call reports 0.
  EXPECT_EQ(delete_matching_files((dir_ / "*.tmp").u16string().c_str(), folder16().c_str(), 0), 0);
  EXPECT_EQ(get_drive_type(dir_.u16string().c_str()), kDriveFixed);
  EXPECT_EQ(get_drive_type((dir_ / "none").u16string().c_str()), kDriveNoRootDir);
  char16_t exe[1024];
  EXPECT_GT(get_module_file_name(exe, 1024), 0);
  EXPECT_EQ(kv::text::to_utf8(exe), fs::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace kv::ui::test
