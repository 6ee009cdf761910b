// The viewer's option commands: datagrams on the socket named by the window
// title become type-17 records; each sets its option and rebuilds the sheet.
// The socket's thread ends with the program whatever fails under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app_fixture.h"
#include "child_process.h"
#include "plenzo/app/window_state.h"
#include "platform/clock.h"
#include "platform/title_socket.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"

namespace plenzo::test {
namespace {

int g_builds = 0;

// The window's sheet flow builds into the scratch folder and counts its builds.
void count_builds() {
  kv::sheet::NulvoSheetHooks& hooks = window_state().configuration.sheet_flow.hooks();
  hooks.model_text = [] {
    ++g_builds;
    return u"";
  };
  hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t*) {
    static std::u16string path;
    path = std::u16string(scratch().begin(), scratch().end()) + u"sheet.rtf";
    path.copy(out, capacity - 1);
    out[std::min(path.size(), capacity - 1)] = 0;
    return out;
  };
}

// Waits (bounded by the platform clock) until the socket's thread queued a record.
bool wait_queued(size_t n) {
  const uint64_t end = kv::clock::now_ms() + 5000;
  while (app_host().queued() < n) {
    if (kv::clock::now_ms() >= end) return false;
    kv::clock::sleep(2);
  }
  return true;
}

// The window's sheet hooks and the sheet options as each test found them.
class Messages : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    hooks_ = window_state().configuration.sheet_flow.hooks();
    options_ = kv::sheet::sheet_options();
  }
  void TearDown() override {
    window_state().configuration.sheet_flow.hooks() = hooks_;
    kv::sheet::sheet_options() = options_;
    AppTest::TearDown();
  }

 private:
  kv::sheet::NulvoSheetHooks hooks_;
  kv::sheet::SheetOptions options_;
};

TEST_F(Messages, EachDatagramSetsItsOptionAndRebuildsOnce) {
  count_builds();
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
  g_builds = 0;
  ASSERT_EQ(kv::title_socket::send("Kestravon Dravelkit", {32, 2}), kv::title_socket::SendResult::Sent);
  ASSERT_TRUE(wait_queued(1));
  pump();
  EXPECT_EQ(kv::sheet::sheet_options().format, 2);
  EXPECT_EQ(g_builds, 1);

  const kv::sheet::SheetOptions before = kv::sheet::sheet_options();
  ASSERT_EQ(kv::title_socket::send("Kestravon Dravelkit", {0, 5}), kv::title_socket::SendResult::Sent);
  ASSERT_TRUE(wait_queued(1));
  pump();
  const kv::sheet::SheetOptions after = kv::sheet::sheet_options();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(g_builds, 2);

  for (auto [id, field] : {std::pair{30, 0}, {31, 1}, {33, 3}}) {
    ASSERT_EQ(kv::title_socket::send("Kestravon Dravelkit", {id, 7}), kv::title_socket::SendResult::Sent);
    ASSERT_TRUE(wait_queued(1));
    pump();
    const kv::sheet::SheetOptions& o = kv::sheet::sheet_options();
    const int32_t values[4] = {o.list_mode, o.model_mode, o.format, o.default_mode};
    EXPECT_EQ(values[field], 7) << id;
  }
  EXPECT_EQ(g_builds, 5);
}

TEST_F(Messages, ADatagramOfAnotherSizeIsDropped) {
  count_builds();
  g_builds = 0;
  const auto path = kv::title_socket::path_for("Kestravon Dravelkit");
  ASSERT_TRUE(path.has_value());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path->c_str(), sizeof addr.sun_path - 1);
  const uint8_t seven[7] = {32, 0, 0, 0, 3, 0, 0};
  ASSERT_EQ(::sendto(fd, seven, sizeof seven, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 7);
  ::close(fd);
  // A good datagram after it: only that one arrives.
  ASSERT_EQ(kv::title_socket::send("Kestravon Dravelkit", {31, 1}), kv::title_socket::SendResult::Sent);
  ASSERT_TRUE(wait_queued(1));
  EXPECT_EQ(app_host().queued(), 1u);
  pump();
  EXPECT_EQ(g_builds, 1);
  EXPECT_NE(kv::sheet::sheet_options().format, 3);
}

// The socket's thread never holds up the program's end: with no descriptor
// left to stop it by, none starts (and SIGTERM keeps its default, so it still
// ends the program); a wait that keeps failing ends it, said once.
TEST(MessageSocket, AFailureUnderItsThreadNeverHoldsUpTheEnd) {
  struct Case {
    const char* fault;
    const char* said;
    int status;
  } cases[] = {
      {"eventfd", "plenzo: the viewer's options cannot reach this window: no event descriptor for its thread (",
       128 + SIGTERM},
      {"poll", "plenzo: the viewer's options and SIGTERM no longer reach this window: poll failed (", 0},
  };
  for (const Case& c : cases) {
    ChildProcess p({std::string(KV_TEST_BIN_DIR) + "/test_plenzo_app", "--socket-fault", c.fault}, {}, true);
    ASSERT_TRUE(p.started()) << c.fault;
    int said = 0;
    bool stopped = false;
    while (auto line = p.read_line()) {
      said += line->rfind(c.said, 0) == 0;
      stopped = stopped || *line == "stopped";
    }
    EXPECT_EQ(said, 1) << c.fault;
    EXPECT_TRUE(stopped) << c.fault;
    EXPECT_EQ(p.wait(), c.status) << c.fault;
  }
}

}  // namespace
}  // namespace plenzo::test
