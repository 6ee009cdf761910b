// The UI library's own entry-point table.
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/core/entry/entry.h"
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer.h"

namespace kv::ui {

namespace {

// Built by the compiler: the table is read-only and no state of the library.
constexpr UiEntryPoints kTable{
    .render_init = [] { return static_cast<int>(render_init()); },
    .render_exit = &render_exit,
    .stage_init = [] { stage_init(); },
    .stage_exit = [] { stage_exit(); },
    .stage = &current_stage,
    .set_right_button = &set_right_button,
    .dispatch_mouse_down = [](Stage* s, int32_t x, int32_t y) { dispatch_mouse_down(s, x, y); },
    .dispatch_mouse_up = [](Stage* s, int32_t x, int32_t y) { dispatch_mouse_up(s, x, y); },
    .dispatch_double_click = [](Stage* s, int32_t x, int32_t y) { dispatch_double_click(s, x, y); },
    .dispatch_mouse_move = [](Stage* s, int32_t x, int32_t y, int32_t held) { dispatch_mouse_move(s, x, y, held); },
    .dispatch_mouse_leave = [](Stage* s, int32_t held) { dispatch_mouse_leave(s, held); },
    .dispatch_key_down = [](Stage* s, int32_t code) { dispatch_key_down(s, code); },
    .dispatch_key_up = [](Stage* s, int32_t code) { dispatch_key_up(s, code); },
    .dispatch_char = [](Stage* s, int32_t unit, int32_t high) { dispatch_char(s, unit, high); },
    .dispatch_wheel = [](Stage* s, int32_t a, int32_t b) { dispatch_wheel(s, a, b); },
    .set_key_state = &set_key_state,
    .run_timers = &run_timers,
    .create_back_buffer = [](kv::host::Host* window) { create_back_buffer(window); },
    .destroy_back_buffer = &destroy_back_buffer,
    .blit_back_buffer = &blit_back_buffer,
    .stage_render_frame = &stage_render_frame,
    .stage_collect_deleted = &stage_collect_deleted,
};

}  // namespace

// Returns the same compile-time table on every call, so a shell may keep the reference for the
// whole run. Entries written as lambdas forward to the library function of the same name, and
// render_init's result is cast to int. Captureless lambdas convert to the plain function pointers
// the table holds, which lets the whole table be constexpr. The other entries take the functions'
// addresses directly. No entry is left null, so dispatch_record and render_frame reach every part
// of the library through it.
const UiEntryPoints& library_entry_points() { return kTable; }

}  // namespace kv::ui
