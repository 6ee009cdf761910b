// The user's private folder: where it lies follows from the user and the
// folders' states, never from the environment; and what a listener and the
// lock do when the folder goes while they are in use.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acl.h"
#include "other_user.h"
#include "platform/private_folder.h"
#include "platform/title_socket.h"
#include "platform/user_lock.h"
#include "private_root.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace lk = kv::user_lock;
namespace ts = kv::title_socket;
using kv::test::AclEntry;
using kv::test::OtherUser;
using kv::test::TempDir;

namespace {

// The test runner's home in the password database.
fs::path own_home() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? fs::path(pw->pw_dir) : fs::path();
}

// A folder of `uid`'s with `mode` (made when missing).
void own_folder(const fs::path& dir, uid_t uid, gid_t gid, mode_t mode) {
  fs::create_directories(dir);
  if (::getuid() != uid || ::getgid() != gid) {
    EXPECT_EQ(::chown(dir.c_str(), uid, gid), 0) << dir;
  }
  ::chmod(dir.c_str(), mode);
}

enum class Where { Runtime, Cache, None };

// Each row is one user with its folders in a state. The user looks for its
// private folder twice: with none of XDG_RUNTIME_DIR, XDG_CACHE_HOME and
// HOME set, and with each naming another folder of its own. Both find the
// same place, and the lock keeps a second holder out whatever the place.
// Under an ACL the mode's group bits are the ACL's mask: who else may write
// is read from the ACL's entries, and from its default ACL what files made
// in the folder will let others write.
TEST(PrivateFolder, ChosenFromTheUserNotTheEnvironment) {
  const uid_t me = ::getuid(), other = kv::test::kOtherUid;
  const uid_t alone = 60000 + static_cast<uid_t>(::getpid() % 5000);  // no account: a group of its own
  struct Row {
    const char* state;
    bool as_root;  // another owner, or the user switched to: root sets it up
    uid_t uid;
    gid_t gid;
    std::function<void(const fs::path& runtime, const fs::path& cache)> make;
    Where where;
    bool acl = false;  // skipped where the file system keeps no ACLs
  };
  const gid_t my_gid = ::getgid();
  // The runtime folder 0700 with `entries` as its ACL.
  auto acl_folder = [&](const fs::path& run, uid_t uid, gid_t gid, std::initializer_list<AclEntry> entries,
                        kv::test::AclKind kind = kv::test::AclKind::Access) {
    own_folder(run, uid, gid, 0700);
    EXPECT_TRUE(kv::test::set_acl(run, entries, kind)) << run;
  };
  using E = AclEntry;
  const std::vector<Row> rows = {
      {"a runtime folder of the user's own", false, me, my_gid,
       [&](const fs::path& run, const fs::path&) { own_folder(run, me, my_gid, 0700); }, Where::Runtime},
      {"no runtime folder: the home's cache folder is made", false, me, my_gid, [](const fs::path&, const fs::path&) {},
       Where::Cache},
      {"a runtime folder open to all", false, me, my_gid,
       [&](const fs::path& run, const fs::path&) { own_folder(run, me, my_gid, 0777); }, Where::Cache},
      {"a runtime folder of another user", true, me, my_gid,
       [&](const fs::path& run, const fs::path&) { own_folder(run, other, other, 0700); }, Where::Cache},
      {"a cache folder of another user", true, me, my_gid,
       [&](const fs::path&, const fs::path& cache) { own_folder(cache, other, other, 0700); }, Where::None},
      {"a cache folder open to all", false, me, my_gid,
       [&](const fs::path&, const fs::path& cache) { own_folder(cache, me, my_gid, 0777); }, Where::None},
      {"no home folder", false, me, my_gid,
       [](const fs::path&, const fs::path& cache) { fs::remove_all(cache.parent_path()); }, Where::None},
      {"a runtime folder its own group may write, no one else in that group", true, alone, alone,
       [&](const fs::path& run, const fs::path&) { own_folder(run, alone, alone, 0770); }, Where::Runtime},
      {"a runtime folder its own group may write, root in that group too", true, alone, 0,
       [&](const fs::path& run, const fs::path&) { own_folder(run, alone, 0, 0770); }, Where::None},
      {"a runtime folder another group may write", true, alone, alone,
       [&](const fs::path& run, const fs::path&) { own_folder(run, alone, 0, 0770); }, Where::None},
      {"a runtime folder whose ACL lets another user write", false, me, my_gid,
       [&](const fs::path& run, const fs::path&) {
         acl_folder(run, me, my_gid, {{E::UserObj, 7}, {E::User, 7, other}, {E::GroupObj, 0}, {E::Mask, 7}, {E::Other, 0}});
       },
       Where::Cache, true},
      {"a runtime folder whose ACL lets a group with another user in it write", true, alone, alone,
       [&](const fs::path& run, const fs::path&) {
         acl_folder(run, alone, alone, {{E::UserObj, 7}, {E::GroupObj, 0}, {E::Group, 7, 0}, {E::Mask, 7}, {E::Other, 0}});
       },
       Where::None, true},
      {"a runtime folder whose ACL lets others read, another user's write masked off", false, me, my_gid,
       [&](const fs::path& run, const fs::path&) {
         acl_folder(run, me, my_gid, {{E::UserObj, 7}, {E::User, 7, other}, {E::GroupObj, 5}, {E::Mask, 5}, {E::Other, 5}});
       },
       Where::Runtime, true},
      {"a runtime folder whose default ACL lets another user write what is made in it", false, me, my_gid,
       [&](const fs::path& run, const fs::path&) {
         acl_folder(run, me, my_gid, {{E::UserObj, 7}, {E::User, 7, other}, {E::GroupObj, 0}, {E::Mask, 7}, {E::Other, 0}},
                    kv::test::AclKind::Default);
       },
       Where::Cache, true},
  };
  TempDir probe{"kv-private-"};
  const bool acls = kv::test::acls_kept(probe.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    if ((row.as_root && !kv::test::can_switch_user()) || (row.acl && !acls)) continue;
    TempDir dir{"kv-private-"};
    ::chmod(dir.path().c_str(), 0755);
    const fs::path root = dir.path();
    const fs::path runtime = root / "run" / "user" / std::to_string(row.uid);
    fs::create_directories(runtime.parent_path());
    ::chmod((root / "run").c_str(), 0755);
    ::chmod(runtime.parent_path().c_str(), 0755);
    // Only the test's own user has a home in the password database.
    const fs::path home = row.uid == me ? root / own_home().relative_path() : fs::path();
    const fs::path cache = home.empty() ? fs::path() : home / ".cache";
    if (!home.empty()) own_folder(home, me, my_gid, 0700);
    const fs::path elsewhere = root / "elsewhere";
    for (const char* sub : {"", "run", "cache", "home"}) own_folder(elsewhere / sub, row.uid, row.gid, 0700);
    row.make(runtime, cache);

    const fs::path folder = row.where == Where::Runtime ? runtime / "kestravon"
                            : row.where == Where::Cache ? cache / ("kestravon-" + std::to_string(row.uid))
                                                        : fs::path();
    const std::string expected = folder.empty() ? "none" : folder.string() + "/";
    kv::test::ScopedEnv root_env(kv::test::kPrivateRootVariable, root.string());
    OtherUser user(
        row.uid,
        [&](const OtherUser::Child& c) {
          std::string said;
          for (const bool set : {false, true}) {
            for (const auto& [name, sub] :
                 {std::pair{"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", "cache"}, {"HOME", "home"}})
              set ? ::setenv(name, (elsewhere / sub).c_str(), 1) : ::unsetenv(name);
            const auto folder = kv::private_folder::get();
            said += (folder ? *folder : "none") + "\n";
          }
          lk::Hold first, second;
          const bool one = lk::try_take("ZevoCommLock", &first) == lk::Take::Held &&
                           lk::try_take("ZevoCommLock", &second) == lk::Take::Busy;
          said += one ? "one holder" : "not one holder";
          c.say(said);
          return 0;
        },
        {}, row.gid);
    EXPECT_EQ(user.heard(), expected + "\n" + expected + "\none holder");
    EXPECT_EQ(user.wait(), 0);
    if (row.where == Where::Cache) {
      EXPECT_EQ(fs::status(cache).permissions(), fs::perms::owner_all);
    }
  }
}

// The folder goes while a listener and the lock are in use: a cache cleaner
// removes it, the user moves it away, only the socket file goes, or the
// runtime folder itself goes (the place is then the cache folder). The
// listener's descriptor wakes as for a message; it binds again, a message
// posted then arrives, and a second process still finds the lock busy.
TEST(PrivateFolder, RemovedWhileInUseMessagesStillArriveAndTheLockHolds) {
  const std::string title = "Kestravon Dravelkit";
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> remove;
    bool moves_to_cache;
  };
  const Case cases[] = {
      {"the folder removed", [](const fs::path& f) { fs::remove_all(f); }, false},
      {"the folder moved away", [](const fs::path& f) { fs::rename(f, f.parent_path() / "moved"); }, false},
      {"the socket file removed", [&](const fs::path& f) { fs::remove(f / title); }, false},
      {"the runtime folder removed", [](const fs::path& f) { fs::remove_all(f.parent_path()); }, true},
  };
  auto second_take = [] {
    OtherUser second(::geteuid(), [](const OtherUser::Child&) {
      lk::Hold hold;
      switch (lk::try_take("ZevoCommLock", &hold)) {
        case lk::Take::Held: return 1;
        case lk::Take::Busy: return 2;
        case lk::Take::Unavailable: return 3;
      }
      return 4;
    });
    return second.wait();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir{"kv-private-"};
    kv::test::PrivateRoot root(dir.path());
    const fs::path cache = dir.path() / own_home().relative_path() / ".cache";
    fs::create_directories(cache.parent_path());
    auto listener = ts::Listener::bind(title);
    ASSERT_TRUE(listener);
    lk::Hold hold;
    ASSERT_EQ(lk::try_take("ZevoCommLock", &hold), lk::Take::Held);

    c.remove(root.folder());
    pollfd p{listener->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the listener heard nothing";
    EXPECT_EQ(listener->receive(0), std::nullopt);
    const fs::path place = c.moves_to_cache ? cache / ("kestravon-" + std::to_string(::getuid())) : root.folder();
    EXPECT_EQ(listener->path(), (place / title).string());
    EXPECT_EQ(ts::send(title, {32, 2}), ts::SendResult::Sent);
    EXPECT_EQ(listener->receive(0), (ts::Datagram{32, 2}));
    EXPECT_EQ(second_take(), 2) << "1: a second process took the lock, 3: unavailable";

    hold.release();
    EXPECT_EQ(second_take(), 1) << "free once let go";
    listener.reset();
    EXPECT_FALSE(fs::exists(place / title)) << "the listener removed the socket it bound again";
  }
}

}  // namespace
