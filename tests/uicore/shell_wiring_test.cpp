// The program's entry-point table drives the stage from the shell's loop.
#include "libplenzo/core/stage/key_states.h"
#include "plenzo/app/app.h"
#include "plenzo/shell/shell.h"
#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

// Runs the real entry-point table against a headless host: one main_loop pass delivers the queued
// key and mouse records, and a second pass collects an instance that was removed in between.
TEST(ShellWiring, TheLoopReachesTheStage) {
  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  ::plenzo::set_entry_points(&::plenzo::application_ui_entry_points(), nullptr);
  ASSERT_TRUE(plenzo::create_main_window(host));
  // Shift is marked down before global_init, so the check after it shows that initialization
  // clears the key states.
  set_key_state(kv::host::kKeyShift, 1);
  ASSERT_EQ(plenzo::global_init(), 0);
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
  // Removal only marks the container deleted, so it stays linked to the root until a later
  // main_loop pass collects it.
  remove_instance(&i);
  EXPECT_NE(get_root()->container->first_child, nullptr);  // until the frame after the next record
  host.key_up(kv::keys::VK_SHIFT);
  host.mouse_up(kv::host::HeadlessHost::kRight, 5, 5);
  ::plenzo::main_loop();
  EXPECT_EQ(is_key_down(kv::host::kKeyShift), 0);
  EXPECT_EQ(stage->right_button, 0);
  EXPECT_EQ(get_root()->container->first_child, nullptr);

  plenzo::global_exit();
  // global_exit tears the stage down, so no current stage remains afterwards.
  EXPECT_EQ(current_stage(), nullptr);
  ::plenzo::set_entry_points(nullptr, nullptr);
}

}  // namespace
}  // namespace kv::ui::test
