// plenzo's shell over the UI library's entry table, on the headless host:
// the loop reaches the stage, and the frames reach the renderer.
#include <gtest/gtest.h>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/entry/entry.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/shell/shell.h"

namespace plenzo::test {
namespace {

using namespace kv::ui;

constexpr uint32_t kRed = 0xFF0000;

TEST(ShellWiring, TheLoopReachesTheStage) {
  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  ::plenzo::Shell shell(kv::ui::library_entry_points(), {});
  ASSERT_TRUE(plenzo::create_main_window(host));
  set_key_state(kv::host::kKeyShift, 1);
  ASSERT_EQ(shell.global_init(), 0);
  Stage* stage = current_stage();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(is_key_down(kv::host::kKeyShift), 0);  // cleared at start

  host.key_down(kv::keys::VK_SHIFT);
  host.mouse_down(kv::host::HeadlessHost::kRight, 5, 5);
  ::plenzo::main_loop();
  EXPECT_EQ(is_key_down(kv::host::kKeyShift), 1);
  EXPECT_EQ(stage->right_button, 1);

  const int32_t cls = register_component_class(u"box", nullptr);
  Instance* i = create_instance(cls, get_root(), 0, 0, kCreateVisible, 1);
  remove_instance(&i);
  EXPECT_NE(get_root()->container->first_child, nullptr);  // until the frame after the next record
  host.key_up(kv::keys::VK_SHIFT);
  host.mouse_up(kv::host::HeadlessHost::kRight, 5, 5);
  ::plenzo::main_loop();
  EXPECT_EQ(is_key_down(kv::host::kKeyShift), 0);
  EXPECT_EQ(stage->right_button, 0);
  EXPECT_EQ(get_root()->container->first_child, nullptr);

  shell.global_exit();
  EXPECT_EQ(current_stage(), nullptr);
}

// The program's entry table reaches the renderer: the shell creates the
// buffer, runs global_init and renders a frame after an event.
TEST(RenderWiring, TheShellRendersFramesThroughTheTable) {
  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight});
  ::plenzo::Shell shell(kv::ui::library_entry_points(), {});
  const kv::ui::UiEntryPoints& ui = shell.ui();
  ASSERT_NE(ui.render_init, nullptr);
  ASSERT_NE(ui.stage_render_frame, nullptr);
  ui.create_back_buffer(&host);
  ASSERT_EQ(shell.global_init(), 0);
  Instance* c = create_instance(register_component_class(u"box", nullptr), get_root(), 0, 0, kCreateVisible, 0x4001);
  draw_rect(c, 1, 1, 4, 4, Rgba{255, 0, 0, 255});
  ::plenzo::render_frame();
  EXPECT_EQ(host.pixel(2, 2), kRed);
  shell.global_exit();
  ui.destroy_back_buffer();
}

}  // namespace
}  // namespace plenzo::test
