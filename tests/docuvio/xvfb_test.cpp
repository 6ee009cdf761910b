// The program on a real X server (Xvfb, no window manager): Docuvio started
// as plenzo starts it, on a Data Matrix sheet with a list page; the screen
// read back with xwd and kept as docuvio_preview.png in this test's build
// folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>

#include "docuvio/core/preview.h"
#include "platform/clock.h"
#include "private_root.h"
#include "sheet_fixture.h"
#include "support.h"
#include "xvfb_server.h"

extern char** environ;

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;

// Starts a program with extra environment; its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& e : env_extra) {
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
    env.push_back(e);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

QImage screen_shot(const std::string& display, const fs::path& dir) {
  const RunResult xwd = run_in(dir, {"xwd", "-root", "-silent", "-display", display, "-out", (dir / "s.xwd").string()});
  if (xwd.status != 0) return QImage();
  const RunResult pnm = run_in(dir, {"xwdtopnm", (dir / "s.xwd").string()});
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(pnm.out.data()), static_cast<int>(pnm.out.size()), "PPM");
  return img;
}

TEST(Xvfb, PreviewWindowShowsTheSheet) {
  for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "xwininfo"})
    if (!kv::test::find_program(tool)) GTEST_SKIP() << tool << " is not installed";
  kv::test::sheets::ScratchDir dir;
  const fs::path plenzo = dir.path() / "DovoverAviduvor";
  fs::create_directories(plenzo);
  SheetRecipe recipe;
  recipe.format = 1;
  for (int i = 0; i < 4; ++i) recipe.slot_data.push_back(slot_text(i, 60));
  recipe.list = sample_list(12);
  const Sheet sheet = make_sheet(recipe);
  const fs::path file = plenzo / "KESTRAVON F384.rtf";
  write_sheet(file, sheet);
  const fs::path runtime = kv::test::make_runtime_folder(dir.path() / "root");

  kv::test::XvfbServer server;
  const std::string display = server.start(*kv::test::find_program("Xvfb"), "1024x768x24", true);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const pid_t viewer = spawn({std::string(KV_BIN_DIR) + "/DovoverAviduvor/Docuvio", file.string() + " 200"},
                             {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=",
                              "XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + dir.path().string(),
                              std::string(kv::test::kPrivateRootVariable) + "=" + (dir.path() / "root").string()});
  ASSERT_GT(viewer, 0);

  // The window, once it has painted the first page, its first picture and
  // the thumbnails (at most a minute on the platform clock).
  QImage shot;
  const QRect page_text(290, 168, 330, 36);  // the title line
  const QRect picture(520, 380, 120, 120);
  auto thumb_top = [](int t) { return (Preview::kThumbTop + t * (Preview::kThumbHeight + Preview::kThumbGap)) / 15; };
  auto painted = [&](const QImage& s) {
    return !s.isNull() && dark_pixels(s, page_text) > 100 && dark_pixels(s, picture) > 2000 &&
           s.pixel(Preview::kThumbLeft / 15 + 20, thumb_top(2) + 120) == qRgb(255, 255, 255);
  };
  for (int i = 0; i < 600 && !painted(shot); ++i) {
    const RunResult info =
        run_in(dir.path(), {"xwininfo", "-display", display, "-name", "Kestravon Programming Sheet"});
    if (info.status == 0) shot = screen_shot(display, dir.path());
    if (!painted(shot)) kv::clock::sleep(100);
  }
  ::kill(viewer, SIGTERM);
  int status = 0;
  ::waitpid(viewer, &status, 0);
  ASSERT_FALSE(shot.isNull()) << "no window";
  shot.save(QString::fromLatin1(KV_TEST_OUT_DIR "/docuvio_preview.png"));
  EXPECT_EQ(shot.size(), QSize(1024, 768));

  // The window fills the screen: the thumbnail strip on the left, the page in the middle.
  EXPECT_EQ(shot.pixel(60, 700), qRgb(0x3c, 0x40, 0x48));
  EXPECT_GT(dark_pixels(shot, page_text), 100);  // the title block's text
  // A white page and its first picture's modules further down.
  EXPECT_EQ(shot.pixel(250, 500) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_GT(dark_pixels(shot, picture), 2000);
  // Three thumbnails (two symbol pages and a list page), white.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(shot.pixel(Preview::kThumbLeft / 15 + 20, thumb_top(t) + 120), qRgb(255, 255, 255)) << t;
}

}  // namespace

}  // namespace docuvio::test
